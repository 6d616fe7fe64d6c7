// vak_java_answer_record RUNTIME ANSWER-FILE: the build's recorder, never
// installed. Runs RUNTIME/bin/java -version, as the answering program would
// be asked, and writes what it printed (each stream on its own), its status
// and the runtime's fingerprint into ANSWER-FILE, whole or not at all.
//
// It records nothing, and removes an older answer, when the run would not
// stand for later ones: the runtime changed during the run (its files'
// times or bytes), the JVM ended by
// a signal, or both streams carried text (their order would be lost).
// Status 0 with or without an answer; 1 when it could not do its work.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "answer_file.h"
#include "vak_io.h"
#include "vak_message_table.h"

namespace {

using namespace java_answer;

enum MessageId {
    MSG_USAGE,
    MSG_FAILED,
    MSG_RECORDED,
    MSG_NOT_RECORDED_CHANGED,
    MSG_NOT_RECORDED_SIGNAL,
    MSG_NOT_RECORDED_BOTH_STREAMS,
    MSG_NOT_RECORDED_NO_FINGERPRINT,
    MSG_NOT_RECORDED_LIMIT,
    MSG_COUNT
};

using Message = vak_messages::Monolingual<MessageId>;

constexpr Message messages[] = {
    {MSG_USAGE, "usage: vak_java_answer_record RUNTIME ANSWER-FILE%s%s\n"},
    {MSG_FAILED, "vak_java_answer_record: %s: %s\n"},
    {MSG_RECORDED, "Bundled runtime: the answer of %s -version recorded in %s\n"},
    {MSG_NOT_RECORDED_CHANGED, "Bundled runtime: no answer of %s -version recorded: the runtime changed while it "
                               "ran%s; its java answers every probe itself\n"},
    {MSG_NOT_RECORDED_SIGNAL, "Bundled runtime: no answer of %s -version recorded: it ended by signal %s; its java "
                              "answers every probe itself\n"},
    {MSG_NOT_RECORDED_BOTH_STREAMS, "Bundled runtime: no answer of %s -version recorded: it printed on both standard "
                                    "output and standard error%s; its java answers every probe itself\n"},
    {MSG_NOT_RECORDED_NO_FINGERPRINT, "Bundled runtime: no answer of %s -version recorded: a file of its fingerprint "
                                      "is missing%s; its java answers every probe itself\n"},
    {MSG_NOT_RECORDED_LIMIT, "Bundled runtime: no answer of %s -version recorded: the build runs under %s; its "
                             "java answers every probe itself\n"},
};
static_assert(vak_messages::isTableInIdOrder(messages, MSG_COUNT), "one table row per message id, in id order");

void say(MessageId id, const char* a = "", const char* b = "")
{
    std::printf(messages[id].text, a, b);
    std::fflush(stdout);
}

int fail(const char* what)
{
    std::fprintf(stderr, messages[MSG_FAILED].text, what, std::strerror(errno));
    return 1;
}

struct Capture {
    char bytes[answerFileLimit];
    size_t length = 0;
};
Capture out, err;

// The runtime's java -version, both streams read until it closes them.
bool runVersion(const char* java, int* waitStatus)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(outPipe[1], STDOUT_FILENO) < 0 ||
            dup2(errPipe[1], STDERR_FILENO) < 0)
            _exit(127);
        execl(java, java, "-version", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    Capture* captures[2] = {&out, &err};
    int streams = 2;
    while (streams > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            Capture& c = *captures[i];
            char scratch[4096];
            bool room = c.length < sizeof c.bytes;
            ssize_t n = room ? read(fds[i].fd, c.bytes + c.length, sizeof c.bytes - c.length)
                             : read(fds[i].fd, scratch, sizeof scratch);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --streams;
            } else if (room) {
                c.length += static_cast<size_t>(n);
            } else {
                // More than an answer may hold: it cannot be recorded.
                errno = EFBIG;
                return false;
            }
        }
    }
    while (waitpid(pid, waitStatus, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool writeWhole(const char* path, const char* text, size_t length)
{
    char temporary[PATH_MAX];
    int n = std::snprintf(temporary, sizeof temporary, "%s.new", path);
    if (n < 0 || static_cast<size_t>(n) >= sizeof temporary) {
        errno = ENAMETOOLONG;
        return false;
    }
    unlink(temporary);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (!vak_io::writeAll(fd, text, length)) {
        close(fd);
        unlink(temporary);
        return false;
    }
    // The mode whatever the umask: read by every user who starts the application.
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0 || close(fd) != 0 || rename(temporary, path) != 0) {
        unlink(temporary);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        say(MSG_USAGE);
        return 2;
    }
    // Both as absolute paths: the run goes on in the runtime's directory.
    static char runtime[PATH_MAX], answerPath[PATH_MAX], cwd[PATH_MAX], java[PATH_MAX];
    if (realpath(argv[1], runtime) == nullptr)
        return fail(argv[1]);
    if (argv[2][0] != '/' && getcwd(cwd, sizeof cwd) == nullptr)
        return fail(".");
    int a = std::snprintf(answerPath, sizeof answerPath, "%s%s%s", cwd, cwd[0] != '\0' ? "/" : "", argv[2]);
    int n = std::snprintf(java, sizeof java, "%s/bin/java", runtime);
    if (a < 0 || static_cast<size_t>(a) >= sizeof answerPath || n < 0 || static_cast<size_t>(n) >= sizeof java) {
        errno = ENAMETOOLONG;
        return fail(argv[2]);
    }
    // The run the answer stands for: none of the variables that make the
    // answering program step aside, in the runtime's own directory, where no
    // flags file of the JVM's lies.
    for (const char* const* name = optionVariables; *name != nullptr; ++name)
        unsetenv(*name);
    if (chdir(runtime) != 0)
        return fail(runtime);
    if (unlink(answerPath) != 0 && errno != ENOENT)
        return fail(answerPath);

    static Fingerprint before, after;
    static uint64_t content[fingerprintFileCount], contentAfter[fingerprintFileCount];
    if (!fingerprint(".", before) || !contentOf(".", content) || environmentChangingAnswer() != nullptr) {
        say(MSG_NOT_RECORDED_NO_FINGERPRINT, java);
        return 0;
    }
    // An answer taken under a limit that may stop the JVM would stand for runs without it.
    if (const char* limit = limitStoppingJvm()) {
        say(MSG_NOT_RECORDED_LIMIT, java, limit);
        return 0;
    }
    int waitStatus = 0;
    if (!runVersion(java, &waitStatus))
        return fail(java);
    if (!fingerprint(".", after) || before.length != after.length ||
        std::memcmp(before.text, after.text, before.length) != 0 || !contentOf(".", contentAfter) ||
        std::memcmp(content, contentAfter, sizeof content) != 0) {
        say(MSG_NOT_RECORDED_CHANGED, java);
        return 0;
    }
    if (WIFSIGNALED(waitStatus)) {
        char signal[16];
        std::snprintf(signal, sizeof signal, "%d", WTERMSIG(waitStatus));
        say(MSG_NOT_RECORDED_SIGNAL, java, signal);
        return 0;
    }
    if (out.length > 0 && err.length > 0) {
        say(MSG_NOT_RECORDED_BOTH_STREAMS, java);
        return 0;
    }
    Answer answer{out.bytes, out.length, err.bytes, err.length, WEXITSTATUS(waitStatus)};
    static char text[answerFileLimit];
    size_t length = formatAnswer(before, content, answer, text, sizeof text);
    if (length == 0) {
        errno = EFBIG;
        return fail(answerPath);
    }
    if (!writeWhole(answerPath, text, length))
        return fail(answerPath);
    say(MSG_RECORDED, java, answerPath);
    return 0;
}
