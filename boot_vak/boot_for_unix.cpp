// Launcher `boot`. The stages run in this order, each one printing its own
// failure and `main` adding the stage message and the exit status:
//
//   parseArgs (JRE home from -jrehome or PATH)       -> 1
//   checkJavaVersion: java -version into ./tmp        -> 2
//   edit_LD_LIBRARY_PATH                              -> 3
//   setenv LD_LIBRARY_PATH, NLSPATH, XFILESEARCHPATH  -> 4
//   fork                                              -> 5
//     parent: returns 0 at once
//     child:  execs ./vak14[_demo] or ./vak50[_demo] (status 1 if it cannot)
#include "boot_for_unix.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vak_fault_switch.h"
#include "vak_handover.h"
#include "vak_message_table.h"

// ---- Messages ----

namespace {

// Each value is the index of its row in `messages`, so a new id needs its row at the same place in
// the table; the two static_asserts below stop the build otherwise. MSG_COUNT must stay last,
// since it stands for the number of ids. The MSG_HELP ids must stay consecutive because
// displayHelp counts through them.
enum MessageId {
    MSG_STARTING,
    MSG_PARSING,
    MSG_PARSE_FAILED,
    MSG_CHECKING_VERSION,
    MSG_CHECK_FAILED,
    MSG_SETTING_LD_LIBRARY_PATH,
    MSG_EDIT_LD_LIBRARY_PATH_FAILED,
    MSG_LD_LIBRARY_PATH_VALUE,
    MSG_SET_LD_LIBRARY_PATH_FAILED,
    MSG_SET_NLSPATH_FAILED,
    MSG_SET_XFILESEARCHPATH_FAILED,
    MSG_EXECUTING_BOOT_PROGRAM,
    MSG_FORK_FAILED,
    MSG_EXECUTING_NAME,
    MSG_EXEC_FAILED,

    MSG_JREHOME_NOT_SPECIFIED,
    MSG_JREHOME_NOT_ABSOLUTE,
    MSG_JVERSION_NOT_SPECIFIED,
    MSG_OUT_OF_MEMORY,
    MSG_UNKNOWN_OPTION,
    MSG_JVERSION_INVALID,
    MSG_DECIDE_FROM_PATH_FAILED,

    MSG_HELP_1,
    MSG_HELP_2,
    MSG_HELP_3,
    MSG_HELP_4,
    MSG_HELP_5,
    MSG_HELP_6,
    MSG_HELP_7,
    MSG_HELP_8,
    MSG_HELP_9,
    MSG_HELP_10,
    MSG_HELP_11,
    MSG_HELP_12,
    MSG_HELP_13,

    MSG_REALPATH_FAILED,
    MSG_PATH_NOT_SET,
    MSG_SCANDIR_FAILED,
    MSG_HIT_NOT_ABSOLUTE,
    MSG_JAVA_NOT_IN_PATH,

    MSG_TIME_FAILED,
    MSG_LOCALTIME_FAILED,
    MSG_TMP_CREATE_FAILED,
    MSG_TMP_NAME_FAILED,
    MSG_JAVA_NOT_RUN,
    MSG_JAVA_ERROR_CODE,
    MSG_INVALID_VERSION,
    MSG_TMP_OPEN_FAILED,
    MSG_TMP_READ_FAILED,
    MSG_VERSION_MISMATCH,
    MSG_TMP_REMOVE_FAILED,

    MSG_COUNT
};

using Message = vak_messages::Bilingual<MessageId>;

// Texts that end in "\n" are formats; the others are printed as one line.
constexpr Message messages[] = {
    {MSG_STARTING, "starting ...", "起動処理を開始します。"},
    {MSG_PARSING, "parsing arguments...", "引数の解析を開始します。"},
    {MSG_PARSE_FAILED, "failed to parse arguments.", "オプションの解析に失敗しました。"},
    {MSG_CHECKING_VERSION, "checking Java version ...", "Javaのバージョンをチェックします。"},
    {MSG_CHECK_FAILED, "failed to check java version.", "Javaバージョンのチェックに失敗しました。"},
    {MSG_SETTING_LD_LIBRARY_PATH, "setting LD_LIBRARY_PATH ...", "環境変数LD_LIBRARY_PATHを設定します。"},
    {MSG_EDIT_LD_LIBRARY_PATH_FAILED, "failed to edit \"LD_LIBRARY_PATH\".",
     "環境変数\"LD_LIBRARY_PATH\"の作成に失敗しました。"},
    {MSG_LD_LIBRARY_PATH_VALUE, "environment variable \"LD_LIBRARY_PATH\": %s\n",
     "環境変数LD_LIBRARY_PATHの設定値：%s\n"},
    {MSG_SET_LD_LIBRARY_PATH_FAILED, "failed to set environment variable \"LD_LIBRARY_PATH\".",
     "環境変数\"LD_LIBRARY_PATH\"の設定に失敗しました。"},
    {MSG_SET_NLSPATH_FAILED, "failed to set environment variable \"NLSPATH\".",
     "環境変数\"NLSPATH\"の設定に失敗しました。"},
    {MSG_SET_XFILESEARCHPATH_FAILED, "failed to set environment variable \"XFILESEARCHPATH\".",
     "環境変数\"XFILESEARCHPATH\"の設定に失敗しました。"},
    {MSG_EXECUTING_BOOT_PROGRAM, "executing boot program ...", "実行モードに対応した起動プログラムを実行します。"},
    {MSG_FORK_FAILED, "failed to execute child process. error:%s\n", "子プロセスの起動に失敗しました。エラー：%s\n"},
    {MSG_EXECUTING_NAME, "executing %s ...\n", "%sを実行します。\n"},
    {MSG_EXEC_FAILED, "failed to execute boot program. error:%s\n",
     "起動プログラムの実行ができませんでした。エラー：%s\n"},

    {MSG_JREHOME_NOT_SPECIFIED, "top directory path of JRE not specified.",
     "JREのトップディレクトリのパスが指定されていません。"},
    {MSG_JREHOME_NOT_ABSOLUTE, "failed to convert top directory path of JRE to absolute path.",
     "JREのトップディレクトリのパスを絶対パスに変換できませんでした。"},
    {MSG_JVERSION_NOT_SPECIFIED, "java version not specified.", "Javaバージョンが指定されていません。"},
    {MSG_OUT_OF_MEMORY, "failed to allocate memory", "メモリー不足です。"},
    {MSG_UNKNOWN_OPTION, "unknown option specified. option:%s\n", "未知のオプションが指定されています。オプション：%s\n"},
    {MSG_JVERSION_INVALID, "java version not specified or invalid version number specified.",
     "Javaのバージョンが指定されていないか、間違った番号をバージョンとして指定しています。"},
    {MSG_DECIDE_FROM_PATH_FAILED, "failed to decide JRE top directory path from environment variable \"PATH\"",
     "JREのトップディレクトリパスを環境変数\"PATH\"から推測するのに失敗しました。"},

    {MSG_HELP_1, "boot [-demo] [-jversion <number>] [-jrehome <path>] [-help] [-j [-args ...]",
     "boot [-demo] [-jversion <number>] [-jrehome <path>] [-help] [-j] [-args ...]"},
    // The usage line stands apart from the option list.
    {MSG_HELP_2, "", ""},
    {MSG_HELP_3, "-jversion <number> : specify version of JDK (number must be one of 1.4, 1.5, 5)",
     "-jversion <number> : 使用するJREのJDKバージョン(numberは 1.4, 1.5, 5 のどれか)"},
    {MSG_HELP_4, "-jrehome <path> : specify path of top direcotry of JRE",
     "-jrehome <path> : Javaの実行環境(JRE)のトップディレクトリのパス"},
    {MSG_HELP_5, "-help : display help", "-help : ヘルプ"},
    {MSG_HELP_6, "-j : display messages in japanese after this option",
     "-j : -j以降のオプションの処理でのメッセージを日本語表示にする"},
    {MSG_HELP_7, "-args : all options after this option will be passed to the main program",
     "-args : このオプションのあとにつづくオプションはそのままメインのプログラムに渡される"},
    {MSG_HELP_8, "notes>", "解説＞"},
    {MSG_HELP_9, "if -help specified, all other options will be ignored.", "-helpがあった場合は，他のオプションは無視する．"},
    {MSG_HELP_10, "if -help not specified, -jversion must be specified.",
     "-helpがなかった場合は，-jversionが必ずないといけない．"},
    {MSG_HELP_11, "if -jrehome not specified, search path where \"java\" exists from environment variable \"PATH\"",
     "-jrehomeを指定しない場合は、環境変数PATHからjavaのあるパスを検索し、設定する"},
    {MSG_HELP_12, "ex>", "例＞"},
    {MSG_HELP_13, "boot -demo -jversion 1.4 -jrehome /var/jdk1_4/jre -args -f myclasses.jar -dt",
     "boot -demo -jversion 1.4 -jrehome /var/jdk1_4/jre -args -f myclasses.jar -dt"},

    {MSG_REALPATH_FAILED, "failed to convert the path(%s) to absolute path. err: %s\n",
     "パス(%s)を絶対パスに変換できませんでした。エラー：%s\n"},
    {MSG_PATH_NOT_SET, "environment variable \"PATH\" not found.", "環境変数\"PATH\"が定義されていません。"},
    {MSG_SCANDIR_FAILED, "failed to scandir. error:%s\n", "scandirの実行に失敗しました。エラー：%s\n"},
    {MSG_HIT_NOT_ABSOLUTE, "failed to directory path where \"java\" exists to absolute path.",
     "\"java\"のあるディレクトリパスを絶対パスに変換できませんでした。"},
    {MSG_JAVA_NOT_IN_PATH, "\"java\" not found in paths listed in environment variable \"PATH\"",
     "環境変数\"PATH\"に定義されているパスに\"java\"が存在するパスがありません。"},

    {MSG_TIME_FAILED, "failed to call time(time_t *t). error:%s\n", "time(time_t *t)の起動に失敗しました。エラー：%s\n"},
    {MSG_LOCALTIME_FAILED, "failed to call localtime(const time_t *time)",
     "localtime(const time_t *time)の起動に失敗しました。"},
    {MSG_TMP_CREATE_FAILED, "failed to create temporary file in %s. error:%s\n",
     "%sに一時ファイルを作成するのに失敗しました。エラー：%s\n"},
    {MSG_TMP_NAME_FAILED, "failed to create the name of temporary file which will be created in %s.\n",
     "%sにつくる一時ファイル名の作成に失敗しました。\n"},
    {MSG_JAVA_NOT_RUN, "failed to execute \"java\" to check java version.",
     "Javaのバージョンのチェックのために\"java\"を起動しようとしましたが失敗しました。"},
    {MSG_JAVA_ERROR_CODE, "\"java\" may return an error code. but continue...",
     "\"java\"がエラーを返したかもしれませんが続行します。"},
    {MSG_INVALID_VERSION, "invalid version", "無効なバージョンです。"},
    {MSG_TMP_OPEN_FAILED, "failed to open temporary file(%s) in %s.error:%s\n",
     "一時ファイル(%s)のオープンに失敗しました。(ディレクトリ：%s)エラー：%s\n"},
    {MSG_TMP_READ_FAILED, "failed to read from temporary file(%s) in %s. error:%s\n",
     "一時ファイル(%s)の読込に失敗しました。(ディレクトリ：%s) エラー：%s\n"},
    {MSG_VERSION_MISMATCH, "java version specified with -jversion may be different from JRE version. but continue...",
     "-jversionで指定したバージョンとJREのバージョンが違うかもしれませんが、続行します。"},
    {MSG_TMP_REMOVE_FAILED, "failed to remove temporary file(%s). but continue... error:%s\n",
     "一時ファイル(%s)の削除に失敗しましたが、続行します。エラー：%s\n"},
};

static_assert(vak_messages::isTableInIdOrder(messages, MSG_COUNT), "one table row per message id, in id order");

const char* text(MessageId id)
{
    return vak_messages::textOf(messages[id], inJapanese);
}

// The text goes through "%s", so a percent sign in it is printed as it stands, and the line end is
// added here. A text that already ends in a line end belongs to printFormatted, which adds none.
void print(MessageId id)
{
    std::printf("%s\n", text(id));
}

// Only for the table's texts that end in "\n"; their arguments are alike in both languages.
// The last named parameter is an int: va_start on an enum, which is promoted, is undefined.
void printFormatted(int id, ...)
{
    va_list ap;
    va_start(ap, id);
    std::vprintf(text(static_cast<MessageId>(id)), ap);
    va_end(ap);
}

// ---- Heap and system calls, one seam for test builds ----

#ifdef VAK_ALLOC_SWITCH
// Test builds only: VAK_FAIL_ALLOC="malloc:3,setenv:1" makes the third heap
// allocation and the first setenv of the run fail. Besides "malloc" the names
// "scandir" (fails with ENOMEM), "setenv", "fork" and "spawn" (EAGAIN) and
// "remove" (the temporary file vanishes just before the launcher removes it)
// are known.
bool refuse(const char* what)
{
    static const char* const names[] = {"malloc", "scandir", "setenv", "fork", "remove", "spawn", nullptr};
    static int calls[sizeof names / sizeof names[0]];
    return vak_fault::refuses(names, calls, what);
}
#else
constexpr bool refuse(const char*)
{
    return false;
}
#endif

// The memory comes from malloc, or null is returned without a message; the caller prints the
// message and releases the block with std::free.
void* bootAlloc(size_t size)
{
    if (refuse("malloc"))
        return nullptr;
    return std::malloc(size);
}

char* copyText(const char* from)
{
    size_t length = std::strlen(from);
    char* to = static_cast<char*>(bootAlloc(length + 1));
    if (to != nullptr)
        std::memcpy(to, from, length + 1);
    return to;
}

// pathfilter keeps only entries named "java", so the count tells whether the directory has one. On
// success the caller owns the list and gives it to releaseEntries; on failure the result is -1 and
// errno holds the reason, which decideJavaHomeFromPATH examines.
int scanJavaEntries(const char* dir, dirent*** list)
{
    if (refuse("scandir")) {
        errno = ENOMEM;
        return -1;
    }
    return scandir(dir, list, pathfilter, alphasort);
}

// scandir allocates each entry as well as the array, so the entries go first, while the array that
// points to them still exists.
void releaseEntries(dirent** list, int count)
{
    for (int i = 0; i < count; i++)
        std::free(list[i]);
    std::free(list);
}

// Its only caller is main, which BOOT_FOR_UNIX_NO_MAIN leaves out; the attribute keeps such a
// build free of an unused-function warning. An existing variable is replaced, not extended, so an
// LD_LIBRARY_PATH the caller had does not survive in this process.
[[maybe_unused]] int setVariable(const char* name, const char* value)
{
    if (refuse("setenv")) {
        errno = ENOMEM;
        return -1;
    }
    return setenv(name, value, 1);
}

// Unlike the other wrappers, this one returns the error number itself and leaves errno out of it,
// as posix_spawn does. The child gets the launcher's current environment; main runs the probe
// before it sets the library paths, so java still sees the caller's values.
int spawnProcess(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[])
{
    if (refuse("spawn"))
        return EAGAIN;
    return posix_spawn(pid, path, actions, attributes, argv, environ);
}

[[maybe_unused]] pid_t forkProcess()
{
    if (refuse("fork")) {
        errno = EAGAIN;
        return -1;
    }
    return fork();
}

// Takes the length apart from the text, so that the tail of a shortened path can be tested. The
// length test comes first: without it the subtraction could point before the start of `s`.
bool endsWith(const char* s, size_t length, const char* tail)
{
    size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::memcmp(s + length - tailLength, tail, tailLength) == 0;
}

}  // namespace

// ---- Launch settings ----

bool inJapanese = false;

// The `invalid` version makes parseArgs refuse a command line without -jversion, and the null
// pointers let the destructor run correctly after a parse that stopped at any point.
BootSetting::BootSetting()
    : javaVersion(invalid), javaHome(nullptr), help(none), currentDirectory(nullptr), args(nullptr), argNum(0),
      demo(false)
{
}

BootSetting::~BootSetting()
{
    if (javaHome != nullptr) {
        std::free(javaHome);
        javaHome = nullptr;
    }
    if (currentDirectory != nullptr) {
        std::free(currentDirectory);
        currentDirectory = nullptr;
    }
    // The strings in args are the process's own; only the array is ours.
    std::free(args);
    args = nullptr;
}

// Reads the options from left to right; of a repeated -jrehome or -jversion the last one counts.
// -help and -args both end the reading, so a -help after -args goes to the main program, and an
// unknown option before -help still fails. The version and the JRE home are settled after the
// loop, once all options are known.
bool BootSetting::parseArgs(int argc, char** argv)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-demo") == 0) {
            demo = true;
        } else if (std::strcmp(arg, "-j") == 0) {
            inJapanese = true;
        } else if (std::strcmp(arg, "-help") == 0) {
            help = usage;
            break;
        } else if (std::strcmp(arg, "-jrehome") == 0) {
            if (i + 1 >= argc) {
                print(MSG_JREHOME_NOT_SPECIFIED);
                return false;
            }
            // The new path is made before the old one is released, so a failure leaves `javaHome`
            // as it was, for the destructor to free. A home given by an earlier -jrehome is freed
            // only when its replacement exists.
            char* home = toAbsolutePath(argv[++i]);
            if (home == nullptr) {
                print(MSG_JREHOME_NOT_ABSOLUTE);
                return false;
            }
            std::free(javaHome);
            javaHome = home;
        } else if (std::strcmp(arg, "-jversion") == 0) {
            if (i + 1 >= argc) {
                print(MSG_JVERSION_NOT_SPECIFIED);
                return false;
            }
            const char* value = argv[++i];
            // An unknown number is not refused at once but stored as `invalid`: a later -jversion
            // can still correct it, and a later -help still shows the help. The check after the
            // loop reports it.
            if (std::strcmp(value, "1.4") == 0)
                javaVersion = jdk1_4;
            else if (std::strcmp(value, "1.5") == 0 || std::strcmp(value, "5") == 0)
                javaVersion = jdk1_5;
            else
                javaVersion = invalid;
        } else if (std::strcmp(arg, "-args") == 0) {
            // For "boot -jversion 5 -args a b", argc is 6 and i is 3, so argNum is 2. The array
            // then gets four places: "boot", "a", "b" and the closing null that execv needs.
            argNum = argc - i - 1;
            // With nothing after -args, `args` stays null and argNum 0; main sees the 0 and starts
            // the booter with its name alone.
            if (argNum == 0)
                break;
            args = static_cast<char**>(bootAlloc((static_cast<size_t>(argNum) + 2) * sizeof(char*)));
            if (args == nullptr) {
                print(MSG_OUT_OF_MEMORY);
                return false;
            }
            // Static because args[0] is read by execv in main, long after this method has
            // returned. The booter gets it as its argument zero, and the user's arguments begin at
            // index 1.
            static char bootArg0[] = "boot";
            args[0] = bootArg0;
            for (int k = 1; k <= argNum; k++)
                args[k] = argv[i + k];
            args[argNum + 1] = nullptr;
            break;
        } else {
            printFormatted(MSG_UNKNOWN_OPTION, arg);
            return false;
        }
    }

    // Help needs neither a version nor a JRE, so it returns before both checks; otherwise a plain
    // "boot -help" would fail for lack of -jversion.
    if (help != none)
        return true;
    if (javaVersion == invalid) {
        print(MSG_JVERSION_INVALID);
        return false;
    }
    if (javaHome == nullptr && !decideJavaHomeFromPATH()) {
        print(MSG_DECIDE_FROM_PATH_FAILED);
        return false;
    }
    return true;
}

// Prints the whole range of help ids in order, in the language chosen so far; a -j that stands
// after -help is never read.
void displayHelp(BootSetting& /*bs*/)
{
    for (int id = MSG_HELP_1; id <= MSG_HELP_13; id++)
        print(static_cast<MessageId>(id));
}

// ---- JRE location ----

char* BootSetting::toAbsolutePath(const char* path)
{
    // realpath needs a buffer of PATH_MAX bytes. The result is then copied into a block of its own
    // length, which the caller owns, and the large buffer is released on every way out.
    char* work = static_cast<char*>(bootAlloc(PATH_MAX));
    if (work == nullptr) {
        print(MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // realpath never writes more than PATH_MAX bytes; longer results fail with ENAMETOOLONG.
    if (realpath(path, work) == nullptr) {
        printFormatted(MSG_REALPATH_FAILED, path, std::strerror(errno));
        std::free(work);
        return nullptr;
    }
    char* absolute = copyText(work);
    std::free(work);
    if (absolute == nullptr)
        print(MSG_OUT_OF_MEMORY);
    return absolute;
}

int pathfilter(const dirent* direntp)
{
    return std::strcmp(direntp->d_name, "java") == 0 ? 1 : 0;
}

// Takes the first PATH entry that ends in "bin" and contains "java". From "/opt/jdk/bin" it makes
// "/opt/jdk" and then prefers "/opt/jdk/jre" if that opens; "/opt/jdk/jre/bin" gives
// "/opt/jdk/jre" without a further look. On success `javaHome` owns the result; on failure it
// stays null and a message has been printed.
bool BootSetting::decideJavaHomeFromPATH()
{
    const char* value = std::getenv("PATH");
    if (value == nullptr)
        value = std::getenv("path");
    if (value == nullptr) {
        print(MSG_PATH_NOT_SET);
        return false;
    }
    // strtok_r writes zero bytes over the colons, and getenv returns the environment's own text,
    // so the splitting works on a copy. Otherwise the programs started later would inherit a PATH
    // cut off after its first entry.
    char* entries = copyText(value);
    if (entries == nullptr) {
        print(MSG_OUT_OF_MEMORY);
        return false;
    }

    char* hit = nullptr;
    char* state = nullptr;
    for (char* entry = strtok_r(entries, ":", &state); entry != nullptr; entry = strtok_r(nullptr, ":", &state)) {
        size_t length = std::strlen(entry);
        if (length < 3)
            continue;
        dirent** list = nullptr;
        int count = scanJavaEntries(entry, &list);
        // An entry of PATH that does not exist or cannot be read is common and only skipped. A
        // lack of memory ends the search, since going on could pass over the right directory and
        // choose a later one.
        if (count < 0) {
            if (errno == ENOMEM) {
                printFormatted(MSG_SCANDIR_FAILED, std::strerror(errno));
                std::free(entries);
                return false;
            }
            continue;
        }
        bool found = count > 0 && endsWith(entry, length, "bin");
        releaseEntries(list, count);
        if (!found)
            continue;
        // `entry` points into `entries`, so the absolute path must be made before `entries` is
        // released after the loop.
        hit = toAbsolutePath(entry);
        if (hit == nullptr) {
            print(MSG_HIT_NOT_ABSOLUTE);
            std::free(entries);
            return false;
        }
        break;
    }
    std::free(entries);
    if (hit == nullptr) {
        print(MSG_JAVA_NOT_IN_PATH);
        return false;
    }

    // The candidate is the hit without its "bin" and one "/" before it; a path
    // shorter than "bin" leaves the root, the empty text.
    size_t length = std::strlen(hit);
    // A result such as "/" has no "bin" to take off. The home becomes the empty text, to which
    // checkJavaVersion appends "/bin/java", giving a path from the root.
    if (length < 3) {
        hit[0] = '\0';
        javaHome = hit;
        return true;
    }
    // "/opt/jdk/bin" has 12 characters: 9 remain without "bin", and 8 without the slash, which
    // leaves "/opt/jdk". For "/bin" the length goes from 4 to 1 to 0, the empty text again.
    length -= 3;
    if (length > 0 && hit[length - 1] == '/')
        --length;
    hit[length] = '\0';
    if (length >= 3 && endsWith(hit, length, "jre")) {
        javaHome = hit;
        return true;
    }

    // Five more bytes: four for "/jre" and one for the closing zero, which the second memcpy
    // copies along.
    char* withJre = static_cast<char*>(bootAlloc(length + 5));
    if (withJre == nullptr) {
        print(MSG_OUT_OF_MEMORY);
        std::free(hit);
        return false;
    }
    std::memcpy(withJre, hit, length);
    std::memcpy(withJre + length, "/jre", 5);
    // A JDK keeps its JRE in "jre"; a directory opens for reading as well as a file.
    FILE* probe = std::fopen(withJre, "r");
    // Exactly one of the two blocks becomes `javaHome`, and the other is freed here, so the
    // destructor has a single one to release.
    if (probe != nullptr) {
        std::fclose(probe);
        std::free(hit);
        javaHome = withJre;
    } else {
        std::free(withJre);
        javaHome = hit;
    }
    return true;
}

// ---- Java version probe ----

namespace {

// Relative to the working directory. The launcher creates only files in it, so the directory must
// already exist; without it the first open fails and the version check ends with a message.
const char* const TMP_DIR = "./tmp";

// Runs "<home>/bin/java -version" with both streams on `outputFile`, without a
// shell, so that no character of the home or the name is interpreted. Returns
// the wait status, with the shell's exit codes 127 (not found) and 126 (cannot
// execute) for a program that cannot be started; -1 when nothing could be run.
// posix_spawn borrows the launcher's memory until the exec instead of copying
// it as fork does: about 0.3 ms less per start on the machine of bench/README.md.
int runJavaVersion(const char* javaPath, const char* outputFile)
{
    // Built like a wait status, in which the exit code stands in the second byte: 126 << 8 is
    // 32256, and (32256 >> 8) & 0xff gives 126 back. That is how checkJavaVersion reads the
    // result, whether or not a child ever ran.
    const int cannotExecute = 126 << 8;
    // Created again if it has gone, as the shell's ">" would.
    int fd = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return cannotExecute;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        close(fd);
        return -1;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        close(fd);
        return -1;
    }
    // As system() does: an interrupt from the terminal ends java, not the
    // launcher, which then goes on and removes its file.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction savedInt, savedQuit;
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    // An ignored signal stays ignored across an exec, so java would inherit SIG_IGN from the lines
    // above. The set names the signals that the child puts back to their default. One that the
    // launcher itself was started with as ignored is left out, so java goes on ignoring it too.
    sigset_t defaults;
    sigemptyset(&defaults);
    if (savedInt.sa_handler != SIG_IGN)
        sigaddset(&defaults, SIGINT);
    if (savedQuit.sa_handler != SIG_IGN)
        sigaddset(&defaults, SIGQUIT);

    // From here on each step runs only if the ones before it succeeded. A failure leaves `result`
    // at -1 and still passes through the clean-up at the end, which restores the signals. The flag
    // matters as much as the set: without POSIX_SPAWN_SETSIGDEF the set has no effect.
    int error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // dup2 clears close-on-exec on its target, also when fd already is 1 or 2.
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    // Both streams are duplicates of one open file and share its write position, so what java
    // writes to one does not overwrite the other. java -version prints on standard error, so that
    // stream must reach the file.
    if (error == 0)
        error = posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    pid_t pid = 0;
    int result = -1;
    if (error == 0) {
        char* const argv[] = {const_cast<char*>(javaPath), const_cast<char*>("-version"), nullptr};
        error = spawnProcess(&pid, javaPath, &actions, &attributes, argv);
        if (error == ENOEXEC) {
            // As a shell does: an executable text without "#!" is a script for sh.
            char* const shArgv[] = {const_cast<char*>("sh"), const_cast<char*>(javaPath),
                                    const_cast<char*>("-version"), nullptr};
            error = spawnProcess(&pid, "/bin/sh", &actions, &attributes, shArgv);
        }
        // posix_spawn reports a failed creation and a failed exec alike; these
        // two are what a failed creation gives.
        if (error == EAGAIN || error == ENOMEM)
            result = -1;
        else if (error != 0)
            result = (error == ENOENT || error == ENOTDIR ? 127 : 126) << 8;
        else
            while (waitpid(pid, &result, 0) < 0) {
                // An interrupted wait is simply repeated, since the child is still running. Any
                // other error means that no status can be had, and the probe counts as not run.
                if (errno != EINTR) {
                    result = -1;
                    break;
                }
            }
    }
    // Put back on every path, success or not: an ignored signal also survives the fork and exec in
    // main, so the booter would otherwise start with both signals ignored.
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    return result;
}

}  // namespace

// Returns false only for a read error; a file without the version gives true with `*found` false.
// The line `java version "1.5.0_22"` has 24 characters with its line end, and the search for "1.5"
// covers the first 23 and succeeds. A last line that is just "1.5" without a line end has length
// 3, not more than vlen, and does not count.
bool findVersionInFile(FILE* in, const char* versionStr, bool* found)
{
    const size_t vlen = std::strlen(versionStr);
    *found = false;
    // fgets takes at most 99 characters at a time, so a longer line arrives in several pieces,
    // each searched by itself.
    char buf[100];
    while (!*found && std::fgets(buf, sizeof buf, in) != nullptr) {
        // Only an occurrence followed by one more character of the same piece
        // counts: one that lies wholly in the piece without its last character.
        size_t length = std::strlen(buf);
        *found = length > vlen && memmem(buf, length - 1, versionStr, vlen) != nullptr;
    }
    return !std::ferror(in);
}

namespace {

// Makes the probe's empty file in ./tmp, its name in `tmpfilename`: one of the
// ten names of the current second, after the time with no suffix.
// Launchers that probe in the same second share its ten names, and each
// frees its name within moments: when all ten are taken, the ten names of
// the time then are tried again, for up to two seconds, before the names
// count as exhausted.
bool createVersionFile(char (&tmpfilename)[50])
{
    const int rounds = 100;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    int fd = -1;
    for (int round = 0; fd < 0; round++) {
        time_t now = time(nullptr);
        if (now == static_cast<time_t>(-1)) {
            printFormatted(MSG_TIME_FAILED, std::strerror(errno));
            return false;
        }
        struct tm* local = localtime(&now);
        if (local == nullptr) {
            print(MSG_LOCALTIME_FAILED);
            return false;
        }
        std::snprintf(tmpfilename, sizeof tmpfilename, "%s/.ver_tmp_%04d%02d%02d%02d%02d%02d", TMP_DIR,
                      local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                      local->tm_sec);
        size_t epos = std::strlen(tmpfilename);
        for (int attempt = 0; attempt < 10; attempt++) {
            if (attempt > 0) {
                tmpfilename[epos] = static_cast<char>('0' + attempt - 1);
                tmpfilename[epos + 1] = '\0';
            }
            fd = open(tmpfilename, O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd >= 0)
                break;
            if (errno != EEXIST) {
                printFormatted(MSG_TMP_CREATE_FAILED, TMP_DIR, std::strerror(errno));
                return false;
            }
        }
        if (fd < 0 && round + 1 == rounds) {
            printFormatted(MSG_TMP_NAME_FAILED, TMP_DIR);
            return false;
        }
        if (fd < 0)
            nanosleep(&pause, nullptr);
    }
    close(fd);
    return true;
}

}  // namespace

bool checkJavaVersion(BootSetting& bs)
{
    char tmpfilename[50];
    if (!createVersionFile(tmpfilename))
        return false;

    const char* home = bs.getJavaHomePath();
    size_t homeLength = std::strlen(home);
    char* javaPath = static_cast<char*>(bootAlloc(homeLength + sizeof "/bin/java"));
    if (javaPath == nullptr) {
        print(MSG_OUT_OF_MEMORY);
        removeFile(tmpfilename);
        return false;
    }
    std::memcpy(javaPath, home, homeLength);
    std::memcpy(javaPath + homeLength, "/bin/java", sizeof "/bin/java");
    // Pending output must not be written twice, once by the probe's child.
    std::fflush(stdout);
    int status = runJavaVersion(javaPath, tmpfilename);
    std::free(javaPath);
    if (status == -1) {
        print(MSG_JAVA_NOT_RUN);
        removeFile(tmpfilename);
        return false;
    }
    if (((status >> 8) & 0xff) != 0)
        print(MSG_JAVA_ERROR_CODE);

    const char* versionStr = nullptr;
    switch (bs.getJavaVersion()) {
    case jdk1_4:
        versionStr = "1.4";
        break;
    case jdk1_5:
        versionStr = "1.5";
        break;
    default:
        print(MSG_INVALID_VERSION);
        removeFile(tmpfilename);
        return false;
    }

    FILE* in = std::fopen(tmpfilename, "rt");
    if (in == nullptr) {
        printFormatted(MSG_TMP_OPEN_FAILED, tmpfilename, TMP_DIR, std::strerror(errno));
        removeFile(tmpfilename);
        return false;
    }
    bool found = false;
    if (!findVersionInFile(in, versionStr, &found)) {
        int readError = errno;
        std::fclose(in);
        printFormatted(MSG_TMP_READ_FAILED, tmpfilename, TMP_DIR, std::strerror(readError));
        removeFile(tmpfilename);
        return false;
    }
    std::fclose(in);
    if (!found)
        print(MSG_VERSION_MISMATCH);
    removeFile(tmpfilename);
    return true;
}

// A failed removal is reported but not returned, so a leftover file never changes the outcome of
// the version check. Its name stays taken, and launchers of the same second pass on to the next
// digit.
void removeFile(const char* filename)
{
#ifdef VAK_ALLOC_SWITCH
    if (refuse("remove"))
        std::remove(filename);
#endif
    if (std::remove(filename) != 0)
        printFormatted(MSG_TMP_REMOVE_FAILED, filename, std::strerror(errno));
}

// ---- Runtime library environment ----

char* edit_LD_LIBRARY_PATH(BootSetting& bs)
{
    // The order is the search order in the finished path. JDK 1.4 uses the first three directories
    // and JDK 1.5 all five, so an entry put among the first three would change both.
    static const char* const dirs[] = {"lib/i386/client", "lib/i386", "lib/i386/native_threads", "lib/i386/motif21",
                                       "lib/i386/xawt"};
    const char* home = bs.getJavaHomePath();
    jversion version = bs.getJavaVersion();
    size_t count = version == jdk1_5 ? 5 : 3;
    // Starts with 1 for the closing zero; each directory adds 2, for the slash after the home and
    // the colon behind it. With the home "/j" and JDK 1.4 this gives 1 + 19 + 12 + 27 = 59, while
    // the text and its zero take 58, as the last directory has no colon. A change of `dirs` or
    // `count` must go along with the formats below.
    size_t size = 1;
    for (size_t i = 0; i < count; i++)
        size += std::strlen(home) + std::strlen(dirs[i]) + 2;
    char* value = static_cast<char*>(bootAlloc(size));
    if (value == nullptr) {
        print(MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    if (version == jdk1_4) {
        std::snprintf(value, size, "%s/%s:%s/%s:%s/%s", home, dirs[0], home, dirs[1], home, dirs[2]);
    } else if (version == jdk1_5) {
        std::snprintf(value, size, "%s/%s:%s/%s:%s/%s:%s/%s:%s/%s", home, dirs[0], home, dirs[1], home, dirs[2], home,
                      dirs[3], home, dirs[4]);
    } else {
        print(MSG_INVALID_VERSION);
        std::free(value);
        return nullptr;
    }
    // The caller owns the block; main frees it once the variable is set.
    return value;
}

const char* const NLSPATH_VALUE = "/usr/dt/lib/nls/msg/%L/%N.cat";
const char* const XFILESEARCHPATH_VALUE = "/usr/dt/app-defaults/%L/Dt";

// ---- Main sequence ----

#ifndef BOOT_FOR_UNIX_NO_MAIN
int main(int argc, char** argv)
{
    print(MSG_STARTING);
    BootSetting bs;  // released by its destructor on every return
    print(MSG_PARSING);
    if (!bs.parseArgs(argc, argv)) {
        print(MSG_PARSE_FAILED);
        return 1;
    }
    if (bs.isHelpRequested()) {
        displayHelp(bs);
        return 0;
    }

    print(MSG_CHECKING_VERSION);
    if (!checkJavaVersion(bs)) {
        print(MSG_CHECK_FAILED);
        return 2;
    }

    print(MSG_SETTING_LD_LIBRARY_PATH);
    char* ld_library_path = edit_LD_LIBRARY_PATH(bs);
    if (ld_library_path == nullptr) {
        print(MSG_EDIT_LD_LIBRARY_PATH_FAILED);
        return 3;
    }
    printFormatted(MSG_LD_LIBRARY_PATH_VALUE, ld_library_path);

    const struct {
        const char* name;
        const char* value;
        MessageId failure;
    } variables[] = {
        {"LD_LIBRARY_PATH", ld_library_path, MSG_SET_LD_LIBRARY_PATH_FAILED},
        {"NLSPATH", NLSPATH_VALUE, MSG_SET_NLSPATH_FAILED},
        {"XFILESEARCHPATH", XFILESEARCHPATH_VALUE, MSG_SET_XFILESEARCHPATH_FAILED},
    };
    for (const auto& variable : variables) {
        if (setVariable(variable.name, variable.value) != 0) {
            print(variable.failure);
            std::free(ld_library_path);
            return 4;
        }
    }
    std::free(ld_library_path);

    print(MSG_EXECUTING_BOOT_PROGRAM);
    // Both processes would otherwise write what is still buffered.
    std::fflush(stdout);
    pid_t childPID = forkProcess();
    if (childPID < 0) {
        printFormatted(MSG_FORK_FAILED, std::strerror(errno));
        return 5;
    }
    if (childPID > 0)
        return 0;

    const char* bootName = nullptr;
    if (bs.getJavaVersion() == jdk1_4)
        bootName = bs.isForDemo() ? "./" VAK_BOOTER_JDK14_DEMO : "./" VAK_BOOTER_JDK14;
    else
        bootName = bs.isForDemo() ? "./" VAK_BOOTER_JDK5_DEMO : "./" VAK_BOOTER_JDK5;
    printFormatted(MSG_EXECUTING_NAME, bootName);
    // The booter replaces this process and its unwritten buffer.
    std::fflush(stdout);
    if (bs.getNumberOfArgs() != 0)
        execv(bootName, bs.getArgs());
    else
        execl(bootName, "boot", static_cast<char*>(nullptr));
    printFormatted(MSG_EXEC_FAILED, std::strerror(errno));
    return 1;
}
#endif
