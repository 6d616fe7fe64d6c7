// jre-home/bin/java of an installation with its own runtime.
//
// boot asks its JRE home's java for -version before every start (its
// version probe); the bundled runtime's answer is known when the build makes
// it, so this program gives it without starting a JVM, and runs the
// runtime's own java for everything else:
//
//   1. Its own place: /proc/self/exe, every link resolved; the runtime lies
//      at VAK_ANSWER_RUNTIME from its directory (the installation's layout).
//   2. Called exactly as `java -version`, where nothing around it changes
//      what that java would print and no limit of the process's may stop a
//      JVM (answer_file.cpp): the answer recorded next to it, when it is
//      whole and its fingerprint is the runtime's as it is now. Its standard
//      output and error, byte for byte, and its status.
//      Where only the files' times differ (a copy, an unpacker that sets
//      times to now), their bytes decide, once: the answer is taken again for
//      the new times, beside the record where this user may replace it, else
//      in the user's state directory (kept_answer.cpp); a runtime whose bytes
//      differ is remembered there too, so that its bytes are read only once.
//   3. In every other case: exec runtime/bin/java with the same arguments
//      (argv[0] too) and the same environment. For -version, inside the start
//      command's boot (VAK_JAVA_ANSWER_LOG with boot's handover), why, in one
//      line of the run's launcher.log.
//
// Exit statuses of its own: 127 when it cannot find itself or the runtime's
// java is missing, 126 when that java cannot be executed (as a shell says).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "answer_file.h"
#include "kept_answer.h"
#include "vak_handover.h"
#include "vak_io.h"
#include "vak_message_table.h"

#ifndef VAK_ANSWER_RUNTIME
#error "VAK_ANSWER_RUNTIME is the runtime's directory relative to this program's"
#endif

namespace {

using namespace java_answer;

// English only, as the runtime's java speaks.
enum MessageId {
    MSG_NO_OWN_PLACE,
    MSG_PATH_TOO_LONG,
    MSG_CANNOT_RUN,
    MSG_WHY_VARIABLE,
    MSG_WHY_FLAGS_FILE,
    MSG_WHY_WORKING_DIRECTORY,
    MSG_WHY_LIMIT,
    MSG_WHY_NO_RECORD,
    MSG_WHY_FILE_MISSING,
    MSG_WHY_CONDITIONS,
    MSG_WHY_UNREADABLE,
    MSG_WHY_CHANGING,
    MSG_WHY_CHANGED,
    MSG_COUNT
};

using Message = vak_messages::Monolingual<MessageId>;

constexpr Message messages[] = {
    {MSG_NO_OWN_PLACE, "java: cannot find its own place (/proc/self/exe): %s\n"},
    {MSG_PATH_TOO_LONG, "java: the path of the runtime's java is too long: %s/%s\n"},
    {MSG_CANNOT_RUN, "java: cannot run %s: %s\n"},
    // The lines for launcher.log, each after the JRE home's java and " -version: ".
    {MSG_WHY_VARIABLE, "%sthe runtime's java answers, as %s is set\n"},
    {MSG_WHY_FLAGS_FILE, "%sthe runtime's java answers, as %s is in the working directory\n"},
    {MSG_WHY_WORKING_DIRECTORY, "%sthe runtime's java answers, as the working directory has no name%s\n"},
    {MSG_WHY_LIMIT, "%sthe runtime's java answers, as %s may stop a JVM\n"},
    {MSG_WHY_NO_RECORD, "%sthe runtime's java answers, as no whole answer is recorded in %s\n"},
    {MSG_WHY_FILE_MISSING, "%sthe runtime's java answers, as its %s is missing or not a regular file\n"},
    {MSG_WHY_CONDITIONS, "%sthe runtime's java answers, as the answer was recorded for a JVM with another %s\n"},
    {MSG_WHY_UNREADABLE, "%sthe runtime's java answers, as its files cannot be read%s\n"},
    {MSG_WHY_CHANGING, "%sthe runtime's java answers, as its files changed while they were read%s\n"},
    {MSG_WHY_CHANGED, "%sthe runtime's java answers, as its %s is not the one the answer was recorded for\n"},
};
static_assert(vak_messages::isTableInIdOrder(messages, MSG_COUNT), "one table row per message id, in id order");

void say(MessageId id, const char* a, const char* b = "")
{
    std::fprintf(stderr, messages[id].text, a, b);
}

// As java's own streams: a stream that cannot take the text does not change the status.
void writeAll(int fd, const char* bytes, size_t n)
{
    vak_io::writeAll(fd, bytes, n);
}

// The whole answer file into `text`; its length, or 0.
size_t readAnswerFile(const char* path, char* text, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // A file that shrank while it was read is no answer.
    size_t length = vak_io::readWholeFile(fd, text, size);
    close(fd);
    return length;
}

// Why the runtime's java answers -version, for the log.
struct Why {
    MessageId id = MSG_COUNT;
    const char* detail = "";
};

// The first file whose bytes differ between two answers' contents.
const char* firstDiffering(const uint64_t* a, const uint64_t* b)
{
    for (size_t i = 0; i < fingerprintFileCount; ++i)
        if (a[i] != b[i])
            return fingerprintFile(i);
    return "";
}

// Step 2, where the files' times differ from the record's: what their bytes
// say, from the user's kept answer or read now. True when the record stands.
bool sameBytes(const char* ownDir, const char* runtimeDir, const Record& record, const Fingerprint& current, Why* why)
{
    if (!sameConditions(record, current)) {
        *why = {MSG_WHY_CONDITIONS, "heap mode"};
        return false;
    }
    static char keptText[answerFileLimit];
    size_t keptLength = readKeptAnswer(runtimeDir, keptText, sizeof keptText);
    Record kept;
    if (keptLength > 0 && parseRecord(keptText, keptLength, kept) && sameFingerprint(kept, current)) {
        if (std::memcmp(kept.content, record.content, sizeof kept.content) == 0)
            return true;
        *why = {MSG_WHY_CHANGED, firstDiffering(kept.content, record.content)};
        return false;
    }
    uint64_t content[fingerprintFileCount];
    if (!contentOf(runtimeDir, content)) {
        *why = {MSG_WHY_UNREADABLE, ""};
        return false;
    }
    static Fingerprint after;
    if (!fingerprint(runtimeDir, after) || after.length != current.length ||
        std::memcmp(after.text, current.text, current.length) != 0) {
        *why = {MSG_WHY_CHANGING, ""};
        return false;
    }
    bool same = std::memcmp(content, record.content, sizeof content) == 0;
    // The answer again, for the times of now and the bytes as read.
    static char text[answerFileLimit];
    size_t length = formatAnswer(current, content, record.answer, text, sizeof text);
    if (length > 0 && !(same && replaceAnswerBeside(ownDir, text, length)))
        keepAnswer(runtimeDir, text, length);
    if (!same)
        *why = {MSG_WHY_CHANGED, firstDiffering(content, record.content)};
    return same;
}

// Step 2: true when it answered; the process then ends with the answer's status.
bool answered(const char* ownDir, const char* runtimeDir, int* status, Why* why)
{
    // First, with little stack used: under a small stack limit this program too must reach the exec.
    if (const char* limit = limitStoppingJvm()) {
        *why = {MSG_WHY_LIMIT, limit};
        return false;
    }
    EnvironmentChange change;
    if (const char* what = environmentChangingAnswer(&change)) {
        *why = {change == CHANGE_VARIABLE    ? MSG_WHY_VARIABLE
                : change == CHANGE_FLAGS_FILE ? MSG_WHY_FLAGS_FILE
                                              : MSG_WHY_WORKING_DIRECTORY,
                change == CHANGE_WORKING_DIRECTORY ? "" : what};
        return false;
    }
    static char path[PATH_MAX];
    int n = std::snprintf(path, sizeof path, "%s/%s", ownDir, answerFileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return false;
    static char text[answerFileLimit];
    size_t length = readAnswerFile(path, text, sizeof text);
    Record record;
    if (length == 0 || !parseRecord(text, length, record)) {
        *why = {MSG_WHY_NO_RECORD, path};
        return false;
    }
    static Fingerprint current;
    const char* missing = "";
    if (!fingerprint(runtimeDir, current, &missing)) {
        *why = {MSG_WHY_FILE_MISSING, missing};
        return false;
    }
    if (!sameFingerprint(record, current) && !sameBytes(ownDir, runtimeDir, record, current, why))
        return false;
    writeAll(STDOUT_FILENO, record.answer.out, record.answer.outLength);
    writeAll(STDERR_FILENO, record.answer.err, record.answer.errLength);
    *status = record.answer.status;
    return true;
}

// One line in the run's launcher.log, when boot's probe of the start command
// runs this program: the variable names the log from the run's directory,
// and the handover beside it is taken out before the application runs.
void noteWhy(const char* java, const Why& why)
{
    const char* log = std::getenv(VAK_HANDOVER_ANSWER_LOG_VARIABLE);
    if (why.id == MSG_COUNT || log == nullptr || std::getenv(VAK_HANDOVER_VARIABLE) == nullptr)
        return;
    // Only the log the start command made: never created here, nor through a link.
    int fd = open(log, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    static char prefix[PATH_MAX + 16], line[2 * PATH_MAX + 256];
    std::snprintf(prefix, sizeof prefix, "%s -version: ", java);
    int n = std::snprintf(line, sizeof line, messages[why.id].text, prefix, why.detail);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && n > 0 &&
        static_cast<size_t>(n) < sizeof line)
        writeAll(fd, line, static_cast<size_t>(n));
    close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    // Step 1.
    static char ownDir[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", ownDir, sizeof ownDir - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof ownDir - 1) {
        say(MSG_NO_OWN_PLACE, n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG));
        return 127;
    }
    ownDir[n] = '\0';
    *std::strrchr(ownDir, '/') = '\0';
    static char runtimeDir[PATH_MAX];
    static char java[PATH_MAX];
    int r = std::snprintf(runtimeDir, sizeof runtimeDir, "%s/%s", ownDir, VAK_ANSWER_RUNTIME);
    int j = std::snprintf(java, sizeof java, "%s/bin/java", runtimeDir);
    if (r < 0 || static_cast<size_t>(r) >= sizeof runtimeDir || j < 0 || static_cast<size_t>(j) >= sizeof java) {
        say(MSG_PATH_TOO_LONG, ownDir, VAK_ANSWER_RUNTIME "/bin/java");
        return 127;
    }

    // Step 2.
    int status = 0;
    bool probe = argc == 2 && std::strcmp(argv[1], "-version") == 0;
    Why why;
    if (probe && answered(ownDir, runtimeDir, &status, &why))
        return status;
    if (probe)
        noteWhy(argv[0], why);

    // Step 3.
    execv(java, argv);
    int error = errno;
    say(MSG_CANNOT_RUN, java, std::strerror(error));
    return error == ENOENT || error == ENOTDIR ? 127 : 126;
}
