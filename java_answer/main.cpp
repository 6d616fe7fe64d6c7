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
//      what that java would print (answer_file.cpp): the answer recorded
//      next to it, when it is whole and its fingerprint is the runtime's as
//      it is now. Its standard output and error, byte for byte, and its status.
//   3. In every other case: exec runtime/bin/java with the same arguments
//      (argv[0] too) and the same environment.
//
// Exit statuses of its own: 127 when it cannot find itself or the runtime's
// java is missing, 126 when that java cannot be executed (as a shell says).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "answer_file.h"

#ifndef VAK_ANSWER_RUNTIME
#error "VAK_ANSWER_RUNTIME is the runtime's directory relative to this program's"
#endif

namespace {

using namespace java_answer;

// English only, as the runtime's java speaks.
enum MessageId { MSG_NO_OWN_PLACE, MSG_PATH_TOO_LONG, MSG_CANNOT_RUN, MSG_COUNT };

struct Message {
    MessageId id;  // kept beside the text so that the table order is checked
    const char* text;
};

constexpr Message messages[] = {
    {MSG_NO_OWN_PLACE, "java: cannot find its own place (/proc/self/exe): %s\n"},
    {MSG_PATH_TOO_LONG, "java: the path of the runtime's java is too long: %s/%s\n"},
    {MSG_CANNOT_RUN, "java: cannot run %s: %s\n"},
};
static_assert(sizeof messages / sizeof messages[0] == MSG_COUNT, "one table row per message id");

constexpr bool tableInIdOrder()
{
    for (int i = 0; i < MSG_COUNT; ++i)
        if (messages[i].id != i)
            return false;
    return true;
}
static_assert(tableInIdOrder(), "table rows stand in the order of their ids");

void say(MessageId id, const char* a, const char* b = "")
{
    std::fprintf(stderr, messages[id].text, a, b);
}

void writeAll(int fd, const char* bytes, size_t n)
{
    // As java's own streams: a stream that cannot take the text does not change the status.
    while (n > 0) {
        ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        n -= static_cast<size_t>(written);
    }
}

// The whole answer file into `text`; its length, or 0.
size_t readAnswerFile(const char* path, char* text, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    size_t length = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<size_t>(st.st_size) <= size) {
        size_t want = static_cast<size_t>(st.st_size);
        while (length < want) {
            ssize_t n = read(fd, text + length, want - length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            length += static_cast<size_t>(n);
        }
        // A file that grew or shrank while it was read is no answer.
        if (length != want)
            length = 0;
    }
    close(fd);
    return length;
}

// Step 2: true when it answered; the process then ends with the answer's status.
bool answered(const char* ownDir, const char* runtimeDir, int* status)
{
    if (environmentChangesAnswer())
        return false;
    char path[PATH_MAX];
    int n = std::snprintf(path, sizeof path, "%s/%s", ownDir, answerFileName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return false;
    static char text[answerFileLimit];
    size_t length = readAnswerFile(path, text, sizeof text);
    char current[fingerprintLimit];
    size_t currentLength = fingerprint(runtimeDir, current, sizeof current);
    Answer answer;
    if (length == 0 || currentLength == 0 || !parseAnswer(text, length, current, currentLength, answer))
        return false;
    writeAll(STDOUT_FILENO, answer.out, answer.outLength);
    writeAll(STDERR_FILENO, answer.err, answer.errLength);
    *status = answer.status;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Step 1.
    char ownDir[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", ownDir, sizeof ownDir - 1);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof ownDir - 1) {
        say(MSG_NO_OWN_PLACE, n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG));
        return 127;
    }
    ownDir[n] = '\0';
    *std::strrchr(ownDir, '/') = '\0';
    char runtimeDir[PATH_MAX];
    char java[PATH_MAX];
    int r = std::snprintf(runtimeDir, sizeof runtimeDir, "%s/%s", ownDir, VAK_ANSWER_RUNTIME);
    int j = std::snprintf(java, sizeof java, "%s/bin/java", runtimeDir);
    if (r < 0 || static_cast<size_t>(r) >= sizeof runtimeDir || j < 0 || static_cast<size_t>(j) >= sizeof java) {
        say(MSG_PATH_TOO_LONG, ownDir, VAK_ANSWER_RUNTIME "/bin/java");
        return 127;
    }

    // Step 2.
    int status = 0;
    if (argc == 2 && std::strcmp(argv[1], "-version") == 0 && answered(ownDir, runtimeDir, &status))
        return status;

    // Step 3.
    execv(java, argv);
    int error = errno;
    say(MSG_CANNOT_RUN, java, std::strerror(error));
    return error == ENOENT || error == ENOTDIR ? 127 : 126;
}
