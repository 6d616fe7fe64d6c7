// One run of the booter: construction takes the working directory and
// rebuilds the hidden names; BootVak creates the JVM in this process, calls
// the application's static boot method on the main thread and destroys the
// JVM when the method returns. Everything is reported to the boot log only.
#include "VakBooter.h"
#include "vak_handover.h"
#include "vak_io.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// The scrambled hidden names (str_*, numbers_*), generated for each build
// tree from its settings; the plain texts never reach the program.
#include "hidden_names.inc"

#if VAK_JDK_GENERATION == 5
static const JVM_version BUILD_JVM_VERSION = v1_5;
static const BootLogMessage BUILD_LINE = LOG_BUILD_JDK5;
#elif VAK_JDK_GENERATION == 14
static const JVM_version BUILD_JVM_VERSION = v1_4;
static const BootLogMessage BUILD_LINE = LOG_BUILD_JDK14;
#else
#error "VAK_JDK_GENERATION must be 5 or 14"
#endif

static LPCTSTR const bootLogTexts[] = {
    "デモ用の実行です。\n",
    "製品版の実行です。\n",
    "JSDK 5を使用します。\n",
    "JSDK 1.4を使用します。\n",
    "カレントディレクトリパス用のメモリーの割り当てに失敗しました。\n",
    "メモリー不足なので、エラー終了します。\n",
    "Java実行環境(JVM)に関するデータを取得する際にエラーがありました。\n",
    "カレントディレクトリパスが取得されていません。\n",
    "オプション設定でエラーがありました。\n",
    VAK_BOOTER_LOG_JVM_NOT_CREATED,
    "起動クラスがみつかりません。\n",
    "起動メソッドがみつかりません。\n",
    "起動パラメータの作成に失敗しました。\n",
    "アプリケーションを起動します。\n",
    "アプリケーションで例外が発生しました。\n",
    "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n",
    "終了しました。\n",
};
static_assert(sizeof(bootLogTexts) / sizeof(bootLogTexts[0]) == LOG_FINISHED + 1,
              "one text for every boot log message");

// The results that the start command reads in the exit status.
static_assert(BOOT_JVM_CREATE_FAILED == vak_handover::booterJvmNotCreated
                  && BOOT_CLASS_NOT_FOUND == vak_handover::booterClassNotFound
                  && BOOT_NO_MEMORY == vak_handover::booterFailed,
              "BootResult as vak_handover.h has it");

LPCTSTR const OPENING_LINE_FORMAT = "起動処理を開始します。開始時刻：%04d年%02d月%02d日%02d時%02d分%02d秒\n";
LPCTSTR const ARGUMENT_LINE_FORMAT = "引数 [%d]: %s\n";

LPCTSTR bootLogText(BootLogMessage id)
{
    return bootLogTexts[id];
}

static char XMX_OPTION[] = "-Xmx1g";
static const size_t PATH_BUFFER_SIZE = 300;
static const size_t CURDIR_BUFFER_STEP = 100;

_TCHAR* toOrg(LPCTSTR str, const int* numbers)
{
    int len = numbers[0];
    // Four bytes per character, as the scrambled form was laid out for.
    _TCHAR* orgStr = static_cast<_TCHAR*>(LocalAlloc(3, 4 * static_cast<size_t>(len) + 4));
    if (orgStr == nullptr)
        return nullptr;
    for (int i = 0; i < len; i++)
        orgStr[i] = str[numbers[i + 1]];
    orgStr[len] = 0;
    return orgStr;
}

VakBooter::VakBooter(FILE* lpLogFile) : hHeap(0), lpLogFile(lpLogFile), hCallerDir(-1), bStartHandover(false)
{
    initialize();
}

VakBooter::~VakBooter()
{
}

void VakBooter::initialize()
{
    lpJavaHomePath = nullptr;
    lpRuntimeLibPath = nullptr;
    jvmVersion = BUILD_JVM_VERSION;
    _ftprintf(lpLogFile, bootLogText(BUILD_LINE));

    // getcwd is given one byte less than the block: a path of 100*k - 2
    // characters is the longest that the k-th attempt takes.
    size_t buflen = CURDIR_BUFFER_STEP;
    char* buf = static_cast<char*>(LocalAlloc(0, buflen));
    bool outOfMemory = buf == nullptr;
    while (buf != nullptr) {
        if (getcwd(buf, buflen - 1) != nullptr)
            break;
        if (errno != ERANGE) {
            // The directory is gone or unreadable: no path, and not a memory problem.
            buf = nullptr;
            break;
        }
        buflen += CURDIR_BUFFER_STEP;
        buf = static_cast<char*>(LocalReAlloc(buf, buflen));
        outOfMemory = buf == nullptr;
    }
    if (outOfMemory)
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY_FOR_CURDIR));
    pCurDirPath = buf;

    lpKeyStr = toOrg(str_key, numbers_key);
    lpPrgName = toOrg(str_datafile, numbers_datafile);
    lpMainClassName = toOrg(str_bootclass, numbers_bootclass);
    lpBootMethodName = toOrg(str_bootmethod, numbers_bootmethod);
    lpBootMethodSignature = toOrg(str_bootmethodsignature, numbers_bootmethodsignature);
}

int VakBooter::GetPaths()
{
    return 0;
}

int VakBooter::CollectJavaEnvInfo()
{
    lpJavaHomePath = static_cast<_TCHAR*>(HeapAlloc(hHeap, 1, PATH_BUFFER_SIZE));
    lpRuntimeLibPath = static_cast<_TCHAR*>(HeapAlloc(hHeap, 1, PATH_BUFFER_SIZE));
    if (lpJavaHomePath == nullptr || lpRuntimeLibPath == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
        return -1;
    }
    return GetPaths();
}

_TCHAR* VakBooter::SetJarOption()
{
    static const char prefix[] = "-Djava.class.path=";
    if (pCurDirPath == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_CURDIR));
        return nullptr;
    }
    // VAK_CLASSPATH wins even when set to the empty text.
    const char* cpenv = std::getenv("VAK_CLASSPATH");
    if (cpenv == nullptr)
        cpenv = std::getenv("CLASSPATH");
    size_t cpenvlen = cpenv != nullptr ? std::strlen(cpenv) : 0;
    size_t optlen = std::strlen(pCurDirPath) + std::strlen(lpPrgName) + cpenvlen + 21;
    _TCHAR* lpJarPathOption = static_cast<_TCHAR*>(LocalAlloc(0, optlen));
    if (lpJarPathOption == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
        return nullptr;
    }
    std::strcpy(lpJarPathOption, prefix);
    std::strcat(lpJarPathOption, pCurDirPath);
    std::strcat(lpJarPathOption, "/");
    std::strcat(lpJarPathOption, lpPrgName);
    if (cpenvlen > 0) {
        std::strcat(lpJarPathOption, ":");
        std::strcat(lpJarPathOption, cpenv);
    }
    return lpJarPathOption;
}

int VakBooter::CreateJVM(JavaVM** lppJVM, JNIEnv** lppJNIEnv)
{
    _TCHAR* lpJarPathOption = SetJarOption();
    if (lpJarPathOption == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_OPTION_FAILED));
        return -1;
    }

    char* jvmOptions_tmp[10];
    int nOptions = 0;
    jvmOptions_tmp[nOptions++] = XMX_OPTION;
    jvmOptions_tmp[nOptions++] = lpJarPathOption;

    // Sized by the type: a JavaVMOption is 8 bytes only with 32-bit pointers.
    JavaVMOption* jvmOptions = static_cast<JavaVMOption*>(
        HeapAlloc(hHeap, 1, static_cast<size_t>(nOptions) * sizeof(JavaVMOption)));
    if (jvmOptions == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
        return -1;
    }
    for (int i = 0; i < nOptions; i++)
        jvmOptions[i].optionString = jvmOptions_tmp[i];

    JavaVMInitArgs jvmArgs;
    jvmArgs.version = JNI_VERSION_1_4;
    jvmArgs.nOptions = nOptions;
    jvmArgs.options = jvmOptions;
    jvmArgs.ignoreUnrecognized = JNI_TRUE;
    if (TakeStartHandover(&jvmArgs) != 0) {
        _ftprintf(lpLogFile, bootLogText(LOG_OPTION_FAILED));
        return -1;
    }
    if (hCallerDir >= 0)
        RestoreCallerEnvironment();
    TakeStartJvmChoices(&jvmArgs);

    // The JVM ends the process itself when it cannot start at all (a working
    // directory it cannot name, a heap it cannot reserve), without flushing
    // this stream: the log must show how far the booter got.
    std::fflush(lpLogFile);
    jint res = JNI_CreateJavaVM(lppJVM, reinterpret_cast<void**>(lppJNIEnv), &jvmArgs);
    if (res < 0) {
        _ftprintf(lpLogFile, bootLogText(LOG_JVM_CREATE_FAILED));
        return 3;
    }
    if (EnterCallerDirectory() != 0) {
        _ftprintf(lpLogFile, bootLogText(LOG_OPTION_FAILED));
        return -1;
    }
    return 0;
}

// ---- For the installation's start command ----
//
// The start command runs boot and the booter in a directory of the user's
// laid out as the installation, and the application must still behave as if
// started where the user stands (vak_handover.h). It hands over, in
// VAK_BOOTER_HANDOVER=D,O,E,F[,K], open descriptors: D the caller's working directory, O and E the caller's
// standard output and error (-1: closed there), F a file of JVM options, each
// ended by a zero byte, that follow the booter's own, and K the reading end
// of a pipe whose other end only the start command and its keeper hold: when
// both have ended, however they ended, the kernel ends the booter through it,
// so that no JVM runs on in the run's directory. The JVM is created here,
// so that the class path and the class-data archives are checked as they were
// recorded; the options name the caller's directory as user.dir, and the
// process moves there once the JVM exists (EnterCallerDirectory).

static bool parseDescriptor(const char** p, int* fd, char end)
{
    char* after = nullptr;
    errno = 0;
    long value = std::strtol(*p, &after, 10);
    if (after == *p || *after != end || errno != 0 || value < -1 || value > 65535)
        return false;
    *fd = static_cast<int>(value);
    *p = after + 1;
    return true;
}

// Far more than the start command writes (its options and arguments, which
// the kernel bounds at a few MiB): the count then fits a jint, and the option
// array's size a 32-bit size_t.
static const off_t MAX_HANDOVER_OPTIONS_SIZE = 16 * 1024 * 1024;

// Each handed-over descriptor is a distinct one above the standard streams,
// not the boot log's, and of its kind: a forged handover that would put one
// in another's place is refused, not half taken.
static bool distinctDescriptors(const int* fds, int count, int logFd)
{
    for (int i = 0; i < count; i++) {
        if (fds[i] == -1)
            continue;
        if (fds[i] <= STDERR_FILENO || fds[i] == logFd || fcntl(fds[i], F_GETFD) < 0)
            return false;
        for (int k = 0; k < i; k++)
            if (fds[k] == fds[i])
                return false;
    }
    return true;
}

static bool isOfType(int fd, mode_t type)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The kernel sends this process a KILL once nobody holds the pipe's writing
// end. One already gone before the watch was set is seen as a hang-up.
static bool watchKeeper(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETOWN, getpid()) != 0
        || fcntl(fd, F_SETSIG, SIGKILL) != 0 || fcntl(fd, F_SETFL, flags | O_ASYNC) != 0)
        return false;
    struct pollfd watched = {fd, POLLIN, 0};
    return poll(&watched, 1, 0) == 0;
}

static bool putStream(int from, int to)
{
    if (from < 0)
        return close(to) == 0 || errno == EBADF;
    if (dup2(from, to) < 0)
        return false;
    return from == to || close(from) == 0;
}

int VakBooter::TakeStartHandover(JavaVMInitArgs* lpJvmArgs)
{
    const char* handover = std::getenv(VAK_HANDOVER_VARIABLE);
    if (handover == nullptr)
        return 0;
    const char* p = handover;
    int dirFd, outFd, errFd, optionsFd, keeperFd = -1;
    if (!parseDescriptor(&p, &dirFd, ',') || !parseDescriptor(&p, &outFd, ',') || !parseDescriptor(&p, &errFd, ','))
        return -1;
    const char* last = std::strchr(p, ',');
    if (last == nullptr ? !parseDescriptor(&p, &optionsFd, '\0')
                        : !parseDescriptor(&p, &optionsFd, ',') || !parseDescriptor(&p, &keeperFd, '\0') || keeperFd < 0)
        return -1;
    if (dirFd < 0 || optionsFd < 0)
        return -1;
    // The application never sees it, nor what it names; nor where the
    // version probe's JRE home wrote its note.
    unsetenv(VAK_HANDOVER_VARIABLE);
    unsetenv(VAK_HANDOVER_ANSWER_LOG_VARIABLE);
    const int handed[] = {dirFd, outFd, errFd, optionsFd, keeperFd};
    if (!distinctDescriptors(handed, 5, fileno(lpLogFile)) || !isOfType(dirFd, S_IFDIR))
        return -1;
    if (keeperFd >= 0 && (!isOfType(keeperFd, S_IFIFO) || !watchKeeper(keeperFd)))
        return -1;

    struct stat st;
    if (fstat(optionsFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_HANDOVER_OPTIONS_SIZE)
        return -1;
    size_t size = static_cast<size_t>(st.st_size);
    _TCHAR* text = static_cast<_TCHAR*>(LocalAlloc(0, size + 1));
    if (text == nullptr)
        return -1;
    if (vak_io::readAllAt(optionsFd, text, size) != size)
        return -1;
    close(optionsFd);
    if (size > 0 && text[size - 1] != '\0')
        return -1;
    text[size] = 0;

    jint added = 0;
    for (size_t i = 0; i < size; i++)
        added += text[i] == '\0' ? 1 : 0;
    JavaVMOption* options = static_cast<JavaVMOption*>(
        LocalAlloc(LMEM_ZEROINIT, static_cast<size_t>(lpJvmArgs->nOptions + added) * sizeof(JavaVMOption)));
    if (options == nullptr)
        return -1;
    jint n = 0;
    for (; n < lpJvmArgs->nOptions; n++)
        options[n].optionString = lpJvmArgs->options[n].optionString;
    for (size_t at = 0; at < size; at += std::strlen(text + at) + 1)
        options[n++].optionString = text + at;
    lpJvmArgs->options = options;
    lpJvmArgs->nOptions = n;

    // The JVM's own messages, and everything of the application's, go where
    // the user sees them, not to boot's lines in the run's log.
    if (!putStream(outFd, STDOUT_FILENO) || !putStream(errFd, STDERR_FILENO))
        return -1;
    hCallerDir = dirFd;
    bStartHandover = true;
    return 0;
}

// boot set the runtime's library paths for this program; the start command
// hands over what the caller had (VAK_BOOTER_KEPT_<name>, or nothing where the
// caller had none), put back before the JVM makes java.library.path of it, so
// that the application and its children see the caller's environment.
void VakBooter::RestoreCallerEnvironment()
{
    for (const char* name : vak_handover::keptVariables) {
        char kept[64];
        std::snprintf(kept, sizeof kept, VAK_HANDOVER_KEPT_PREFIX "%s", name);
        const char* value = std::getenv(kept);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
        unsetenv(kept);
    }
}

// Beside the handover, VAK_BOOTER_JVM names what the start command decided
// for the JVM, as words split by ',': "no-own-heap-limit" leaves the booter's
// -Xmx1g out, so that a RAM percentage among the handed-over options takes
// effect (an explicit -Xmx wins over it); "report-unrecognized" has the JVM
// refuse options it does not know, as plain java does. Read only once the
// handover was taken.
void VakBooter::TakeStartJvmChoices(JavaVMInitArgs* lpJvmArgs)
{
    const char* choices = std::getenv(VAK_HANDOVER_JVM_VARIABLE);
    if (hCallerDir < 0 || choices == nullptr)
        return;
    auto chosen = [choices](const char* word) {
        size_t n = std::strlen(word);
        for (const char* p = choices; (p = std::strstr(p, word)) != nullptr; p += n)
            if ((p == choices || p[-1] == ',') && (p[n] == ',' || p[n] == '\0'))
                return true;
        return false;
    };
    if (chosen(VAK_HANDOVER_JVM_NO_OWN_HEAP_LIMIT) && lpJvmArgs->nOptions > 0
        && lpJvmArgs->options[0].optionString == XMX_OPTION) {
        for (jint i = 1; i < lpJvmArgs->nOptions; i++)
            lpJvmArgs->options[i - 1] = lpJvmArgs->options[i];
        lpJvmArgs->nOptions--;
    }
    if (chosen(VAK_HANDOVER_JVM_REPORT_UNRECOGNIZED))
        lpJvmArgs->ignoreUnrecognized = JNI_FALSE;
    unsetenv(VAK_HANDOVER_JVM_VARIABLE);
}

int VakBooter::EnterCallerDirectory()
{
    if (hCallerDir < 0)
        return 0;
    if (fchdir(hCallerDir) != 0)
        return -1;
    close(hCallerDir);
    hCallerDir = -1;
    // The JVM names its working directory as it loads classes: one removed
    // since the start command opened it, or too long to name, is refused here,
    // where the start command can tell why, not as a missing boot class.
    char probe[PATH_MAX];
    return getcwd(probe, sizeof probe) != nullptr ? 0 : -1;
}

// NewStringUTF takes modified UTF-8, in which a character outside the Basic
// Multilingual Plane is a surrogate pair of two 3-byte sequences. Returns the
// length of the well-formed 4-byte sequence at `s`, or 0.
static int fourByteSequenceAt(const unsigned char* s)
{
    if (s[0] < 0xF0 || s[0] > 0xF4)
        return 0;
    unsigned char low = s[0] == 0xF0 ? 0x90 : 0x80;
    unsigned char high = s[0] == 0xF4 ? 0x8F : 0xBF;
    if (s[1] < low || s[1] > high)
        return 0;
    if ((s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
        return 0;
    return 4;
}

static _TCHAR* putSurrogate(_TCHAR* out, unsigned unit)
{
    *out++ = static_cast<_TCHAR>(0xE0 | (unit >> 12));
    *out++ = static_cast<_TCHAR>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<_TCHAR>(0x80 | (unit & 0x3F));
    return out;
}

// Returns `text` itself when it holds no 4-byte sequence, a re-encoded copy
// otherwise, or null when no memory is left for the copy.
static LPCTSTR toModifiedUTF8(LPCTSTR text)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    size_t len = std::strlen(text);
    size_t i = 0;
    while (i < len && fourByteSequenceAt(in + i) == 0)
        i++;
    if (i == len)
        return text;
    // Each 4-byte sequence becomes 6 bytes.
    _TCHAR* copy = static_cast<_TCHAR*>(LocalAlloc(0, len + len / 2 + 1));
    if (copy == nullptr)
        return nullptr;
    _TCHAR* out = copy;
    for (i = 0; i < len;) {
        if (fourByteSequenceAt(in + i) != 0) {
            unsigned cp = ((in[i] & 0x07u) << 18) | ((in[i + 1] & 0x3Fu) << 12)
                          | ((in[i + 2] & 0x3Fu) << 6) | (in[i + 3] & 0x3Fu);
            cp -= 0x10000;
            out = putSurrogate(out, 0xD800 + (cp >> 10));
            out = putSurrogate(out, 0xDC00 + (cp & 0x3FF));
            i += 4;
        } else {
            *out++ = text[i++];
        }
    }
    *out = 0;
    return copy;
}

// argsArray[i] = argv[i], each logged first, in modified UTF-8 as given.
int VakBooter::SetArguments(JNIEnv* lpJNIEnv, jobjectArray argsArray, int argc, _TCHAR** argv)
{
    for (int i = 1; i < argc; i++) {
        std::fprintf(lpLogFile, ARGUMENT_LINE_FORMAT, i, argv[i]);
        LPCTSTR text = toModifiedUTF8(argv[i]);
        if (text == nullptr) {
            _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
            return BOOT_NO_MEMORY;
        }
        jstring element = lpJNIEnv->NewStringUTF(text);
        if (element == nullptr) {
            _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
            return BOOT_ARGS_FAILED;
        }
        lpJNIEnv->SetObjectArrayElement(argsArray, i, element);
        lpJNIEnv->DeleteLocalRef(element);
    }
    return 0;
}

// For the start command: the arguments as the java launcher makes them, from
// their bytes in the platform's encoding (sun.jnu.encoding, which the JVM
// takes from the locale), so that the application is given what plain java
// gives it, for bytes that are not of that encoding too. Logged as
// SetArguments logs them, each line before its string is made.
int VakBooter::SetArgumentsAsJavaDoes(JNIEnv* lpJNIEnv, jobjectArray argsArray, int argc, _TCHAR** argv)
{
    // String encoding = System.getProperty("sun.jnu.encoding");
    jclass systemClass = lpJNIEnv->FindClass("java/lang/System");
    jmethodID getProperty = systemClass == nullptr ? nullptr
                            : lpJNIEnv->GetStaticMethodID(systemClass, "getProperty",
                                                          "(Ljava/lang/String;)Ljava/lang/String;");
    jstring property = getProperty == nullptr ? nullptr : lpJNIEnv->NewStringUTF("sun.jnu.encoding");
    jobject encoding = property == nullptr ? nullptr
                       : lpJNIEnv->CallStaticObjectMethod(systemClass, getProperty, property);
    // Charset charset = Charset.isSupported(encoding) ? Charset.forName(encoding) : null;
    jclass charsetClass = lpJNIEnv->FindClass("java/nio/charset/Charset");
    jmethodID isSupported = charsetClass == nullptr ? nullptr
                            : lpJNIEnv->GetStaticMethodID(charsetClass, "isSupported", "(Ljava/lang/String;)Z");
    jmethodID forName = charsetClass == nullptr ? nullptr
                        : lpJNIEnv->GetStaticMethodID(charsetClass, "forName",
                                                      "(Ljava/lang/String;)Ljava/nio/charset/Charset;");
    jclass stringClass = lpJNIEnv->FindClass("java/lang/String");
    jmethodID withCharset = stringClass == nullptr ? nullptr
                            : lpJNIEnv->GetMethodID(stringClass, "<init>", "([BLjava/nio/charset/Charset;)V");
    jmethodID withDefault = stringClass == nullptr ? nullptr : lpJNIEnv->GetMethodID(stringClass, "<init>", "([B)V");
    if (isSupported == nullptr || forName == nullptr || withCharset == nullptr || withDefault == nullptr
        || lpJNIEnv->ExceptionCheck()) {
        _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
        return BOOT_ARGS_FAILED;
    }
    jobject charset = nullptr;
    if (encoding != nullptr && lpJNIEnv->CallStaticBooleanMethod(charsetClass, isSupported, encoding))
        charset = lpJNIEnv->CallStaticObjectMethod(charsetClass, forName, encoding);
    if (lpJNIEnv->ExceptionCheck()) {
        _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
        return BOOT_ARGS_FAILED;
    }

    for (int i = 1; i < argc; i++) {
        std::fprintf(lpLogFile, ARGUMENT_LINE_FORMAT, i, argv[i]);
        // byte[] bytes = argv[i]; argsArray[i] = new String(bytes, charset) or new String(bytes);
        jsize length = static_cast<jsize>(std::strlen(argv[i]));
        jbyteArray bytes = lpJNIEnv->NewByteArray(length);
        if (bytes != nullptr)
            lpJNIEnv->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(argv[i]));
        jobject element = bytes == nullptr || lpJNIEnv->ExceptionCheck() ? nullptr
                          : charset != nullptr ? lpJNIEnv->NewObject(stringClass, withCharset, bytes, charset)
                                               : lpJNIEnv->NewObject(stringClass, withDefault, bytes);
        if (element == nullptr || lpJNIEnv->ExceptionCheck()) {
            _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
            return BOOT_ARGS_FAILED;
        }
        lpJNIEnv->SetObjectArrayElement(argsArray, i, element);
        lpJNIEnv->DeleteLocalRef(element);
        lpJNIEnv->DeleteLocalRef(bytes);
    }
    return 0;
}

int VakBooter::BootVak(int argc, _TCHAR** argv, _TCHAR** /*envp*/)
{
    if (lpKeyStr == nullptr || lpPrgName == nullptr || lpMainClassName == nullptr
        || lpBootMethodName == nullptr || lpBootMethodSignature == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
        return BOOT_NO_MEMORY;
    }
    if (CollectJavaEnvInfo() != 0) {
        _ftprintf(lpLogFile, bootLogText(LOG_JAVA_ENV_INFO_FAILED));
        return BOOT_ENV_INFO_FAILED;
    }

    JavaVM* lpJVM = nullptr;
    JNIEnv* lpJNIEnv = nullptr;
    int res = CreateJVM(&lpJVM, &lpJNIEnv);
    if (res != 0)
        return res;

    // Class javaClass = Class.forName(mainClassName);
    jclass javaClass = lpJNIEnv->FindClass(lpMainClassName);
    if (javaClass == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_CLASS_NOT_FOUND));
        return BOOT_CLASS_NOT_FOUND;
    }
    // Method bootMethod = javaClass.getMethod(bootMethodName, String[].class); static only
    jmethodID bootMethod = lpJNIEnv->GetStaticMethodID(javaClass, lpBootMethodName, lpBootMethodSignature);
    if (bootMethod == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_METHOD_NOT_FOUND));
        return BOOT_METHOD_NOT_FOUND;
    }

    // String[] argsArray = new String[argc];
    jsize argsNum = argc;
    jclass strClass = lpJNIEnv->FindClass("java/lang/String");
    jobjectArray argsArray = strClass != nullptr ? lpJNIEnv->NewObjectArray(argsNum, strClass, nullptr) : nullptr;
    if (argsArray == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
        return BOOT_ARGS_FAILED;
    }

    // argsArray[0] = key; argsArray[i] = argv[i];
    jstring element = lpJNIEnv->NewStringUTF(lpKeyStr);
    if (element == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_ARGS_FAILED));
        return BOOT_ARGS_FAILED;
    }
    lpJNIEnv->SetObjectArrayElement(argsArray, 0, element);
    res = bStartHandover ? SetArgumentsAsJavaDoes(lpJNIEnv, argsArray, argc, argv)
                         : SetArguments(lpJNIEnv, argsArray, argc, argv);
    if (res != 0)
        return res;

    jvalue* lpBootArgs = static_cast<jvalue*>(HeapAlloc(hHeap, 1, sizeof(jvalue)));
    if (lpBootArgs == nullptr) {
        _ftprintf(lpLogFile, bootLogText(LOG_NO_MEMORY));
        return BOOT_NO_MEMORY;
    }
    lpBootArgs[0].l = argsArray;

    _ftprintf(lpLogFile, bootLogText(LOG_STARTING_APPLICATION));
    // Everything so far must be on disk before the application runs: it may
    // end the process itself with System.exit.
    std::fflush(lpLogFile);

    // MainClass.bootMethod(argsArray);
    lpJNIEnv->CallStaticVoidMethodA(javaClass, bootMethod, lpBootArgs);

    int result = BOOT_OK;
    if (lpJNIEnv->ExceptionCheck()) {
        // Shown on standard error as java shows an uncaught exception.
        lpJNIEnv->ExceptionDescribe();
        lpJNIEnv->ExceptionClear();
        _ftprintf(lpLogFile, bootLogText(LOG_APPLICATION_EXCEPTION));
        result = BOOT_APPLICATION_EXCEPTION;
    }
    _ftprintf(lpLogFile, bootLogText(LOG_APPLICATION_ENDED));
    // Waits for every non-daemon thread of the application.
    lpJVM->DestroyJavaVM();
    return result;
}
