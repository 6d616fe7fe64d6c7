// The making of a user's class-data archive, in a process of its own that no
// start waits for: the start that finds none goes on without it at once.
//
// The JVM serves an application class from an archive only when the jar's
// URL, as the class loader wrote it, is the jar's path as recorded: it strips
// "file:" and does not decode the rest. A jar whose real path holds a
// character that a file: URL escapes (a space, '#', '%', '[', non-ASCII, ...)
// is therefore never served. So the dump names each jar by a path below
// archive/<place>/jars/ (a hard link, or a copy with the jar's times); once
// dumped, each becomes a symbolic link to the installation's jar. A later JVM
// takes those names as the same files as its class path (device and inode),
// and makes each class's code source from the link's real path: the jar in
// the installation, as plain java names it.
//
//   making        archive/<place>/.lock held (by the start, then here)
//                 <name>.failed written first: a making that dies counts
//   the names     jars/<entry>, and every jar beside one, as hard links
//   the dump      java -Xshare:dump, at low priority, for at most makingSeconds
//   publishing    jars/ made links; the archive synced, its check made, both
//                 renamed into place; the marker and older archives removed
//   making.log    what happened, with java's output when it failed
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

// The vendor's heap and -XX options: they shape what the archive holds.
const char* const dumpOptions[] = {
#include "start_dump_options.inc"
    nullptr};

// A dump takes seconds; one that takes this long is stuck.
const int makingSeconds = 180;

const char* const jarsDirectory = "jars";
const char* const makingLog = "making.log";

char* expandAppDir(const char* option, const char* installation)
{
    static const char appDir[] = "$APPDIR";
    char* text = join("", "");
    const char* at = option;
    for (const char* found; (found = std::strstr(at, appDir)) != nullptr; at = found + sizeof appDir - 1) {
        char* piece = strndup(at, static_cast<size_t>(found - at));
        if (piece == nullptr)
            _exit(STATUS_SYSTEM);
        char* longer = join(text, piece, installation);
        std::free(piece);
        std::free(text);
        text = longer;
    }
    char* whole = join(text, at);
    std::free(text);
    return whole;
}

bool endsWith(const char* s, const char* tail)
{
    size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

// The jar, or a copy with its size and times: what the dump records of it.
bool nameJar(const char* source, int jars, const char* name)
{
    if (linkat(AT_FDCWD, source, jars, name, 0) == 0)
        return true;
    int in = open(source, O_RDONLY | O_CLOEXEC);
    int out = in >= 0 ? openat(jars, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    struct stat st, made;
    // A short copy would be recorded by its own size: it is no copy.
    bool copied = out >= 0 && fstat(in, &st) == 0 && vak_io::copyAll(in, out) && fstat(out, &made) == 0 &&
                  made.st_size == st.st_size;
    if (copied) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        copied = futimens(out, times) == 0;
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    return copied;
}

// jars/<dir>/ for an entry's directory, made as needed; -1 when it cannot be.
int openJarsSubdirectory(int jars, const char* entry)
{
    int dir = fcntl(jars, F_DUPFD_CLOEXEC, 0);
    char* path = join(entry, "");
    char* part = path;
    for (char* slash; dir >= 0 && (slash = std::strchr(part, '/')) != nullptr; part = slash + 1) {
        *slash = '\0';
        mkdirat(dir, part, 0700);
        int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(dir);
        dir = next;
    }
    std::free(path);
    return dir;
}

// Each jar of the class path and each jar beside one: a jar's manifest may
// name its neighbours, which the dump then records by their names here too.
// `link` false: named for the dump; true: made links to the installation's.
bool nameJars(int jars, const char* installation, bool link)
{
    bool named = true;
    for (const char* const* entry = applicationClassPathEntries; named && *entry != nullptr; ++entry) {
        const char* slash = std::strrchr(*entry, '/');
        char* dirName = slash == nullptr ? join("", "") : strndup(*entry, static_cast<size_t>(slash - *entry + 1));
        char* source = join(installation, "/", dirName);
        int target = openJarsSubdirectory(jars, *entry);
        DIR* d = target >= 0 ? opendir(source) : nullptr;
        named = d != nullptr;
        for (struct dirent* e; named && (e = readdir(d)) != nullptr;) {
            if (!endsWith(e->d_name, ".jar") || !isPlainPath(e->d_name))
                continue;
            char* jar = join(source, e->d_name);
            struct stat st;
            if (stat(jar, &st) == 0 && S_ISREG(st.st_mode)) {
                if (!link) {
                    unlinkat(target, e->d_name, 0);
                    named = nameJar(jar, target, e->d_name);
                } else {
                    // Replaced in one step: a JVM never finds the name missing.
                    unlinkat(target, ".link", 0);
                    named = symlinkat(jar, target, ".link") == 0 && renameat(target, ".link", target, e->d_name) == 0;
                }
            }
            std::free(jar);
        }
        if (d != nullptr)
            closedir(d);
        if (target >= 0)
            close(target);
        std::free(source);
        std::free(dirName);
    }
    return named;
}

long long millisecondsSince(const struct timespec& start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// java -Xshare:dump of the class list into `temporary`; its output into `output`.
// It reads no option of the caller's environment, and dies with this process.
bool dump(const ArchivePlace& place, const char* temporary, const char* installation, const ArchiveRuntime& runtime,
          int output, bool* timedOut)
{
    int dumpOptionCount = 0;
    while (dumpOptions[dumpOptionCount] != nullptr)
        ++dumpOptionCount;
    char** argv = static_cast<char**>(std::calloc(static_cast<size_t>(dumpOptionCount) + 12, sizeof(char*)));
    if (argv == nullptr)
        return false;
    int n = 0;
    argv[n++] = runtime.java;
    argv[n++] = const_cast<char*>("-Xshare:dump");
    // Its warnings (classes it skips) are not the run's business; errors are.
    argv[n++] = const_cast<char*>("-Xlog:cds=error");
    argv[n++] = const_cast<char*>("-Xmx1g");
    // A crash leaves no file behind, in the user's directory or here.
    argv[n++] = const_cast<char*>("-XX:-CreateCoredumpOnCrash");
    for (int i = 0; i < dumpOptionCount; ++i)
        argv[n++] = expandAppDir(dumpOptions[i], installation);
    argv[n++] = join("-XX:SharedClassListFile=", runtime.classList);
    argv[n++] = join("-XX:ErrorFile=", place.path, "/.dump-error.log");
    char* archive = join(place.path, "/", temporary);
    argv[n++] = join("-XX:SharedArchiveFile=", archive);
    std::free(archive);
    argv[n++] = const_cast<char*>("-cp");
    char* jars = join(place.path, "/", jarsDirectory);
    argv[n++] = classPathBelow(jars);
    std::free(jars);
    argv[n] = nullptr;

    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigprocmask(SIG_UNBLOCK, &child, nullptr);
        // Nothing of the caller's environment; but a JVM in the C locale
        // cannot open files whose paths are not ASCII, its own included.
        char utf8[] = "LC_ALL=C.UTF-8";
        char* envp[] = {utf8, nullptr};
        if (fchdir(place.dir) == 0 && dup2(output, STDOUT_FILENO) >= 0 && dup2(output, STDERR_FILENO) >= 0)
            execve(runtime.java, argv, envp);
        _exit(127);
    }
    int status = -1;
    struct timespec wait = {makingSeconds, 0}, start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        long long left = makingSeconds * 1000LL - millisecondsSince(start);
        wait.tv_sec = static_cast<time_t>(left / 1000);
        wait.tv_nsec = static_cast<long>(left % 1000) * 1000000;
        if (left <= 0 || (sigtimedwait(&child, nullptr, &wait) < 0 && errno == EAGAIN)) {
            *timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
    }
    unlinkat(place.dir, ".dump-error.log", 0);
    return pid > 0 && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

DIR* openListing(int parent, const char* name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (d == nullptr && fd >= 0)
        close(fd);
    return d;
}

void removeTreeAt(int parent, const char* name)
{
    DIR* d = openListing(parent, name);
    if (d == nullptr) {
        unlinkat(parent, name, 0);
        return;
    }
    int fd = dirfd(d);
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (unlinkat(fd, e->d_name, 0) != 0 && (errno == EISDIR || errno == EPERM))
            removeTreeAt(fd, e->d_name);
    }
    closedir(d);
    unlinkat(parent, name, AT_REMOVEDIR);
}

namespace {

// Archives of this place from other jars or runtimes, and what came with them.
void removeOtherArchives(const ArchivePlace& place)
{
    DIR* d = openListing(place.dir, ".");
    if (d == nullptr)
        return;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        bool ours = endsWith(e->d_name, ".jsa") || endsWith(e->d_name, ".jsa.check") || endsWith(e->d_name, ".failed") ||
                    (e->d_name[0] == '.' && endsWith(e->d_name, ".new"));
        if (ours && std::strcmp(e->d_name, place.name) != 0 && std::strcmp(e->d_name, place.checkName) != 0)
            unlinkat(place.dir, e->d_name, 0);
    }
    closedir(d);
}

void make(const ArchivePlace& place, const char* installation, const ArchiveRuntime& runtime)
{
    char failed[80], temporary[80];
    std::snprintf(failed, sizeof failed, "%s.failed", place.name);
    std::snprintf(temporary, sizeof temporary, ".%s.new", place.name);
    int log = openat(place.dir, makingLog, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int marker = openat(place.dir, failed, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker >= 0)
        close(marker);
    // What an earlier making that was stopped or killed left.
    unlinkat(place.dir, temporary, 0);
    unlinkat(place.dir, place.name, 0);
    unlinkat(place.dir, place.checkName, 0);
    removeTreeAt(place.dir, jarsDirectory);
    // The sweep's record of where the installation lay.
    unlinkat(place.dir, "installation", 0);
    bool recorded = symlinkat(installation, place.dir, "installation") == 0;

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char* archive = join(place.path, "/", place.name);
    int output = memfd_create("dump-output", MFD_CLOEXEC);
    mkdirat(place.dir, jarsDirectory, 0700);
    int jars = openat(place.dir, jarsDirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool timedOut = false;
    bool made = recorded && output >= 0 && jars >= 0 && nameJars(jars, installation, false) &&
                dump(place, temporary, installation, runtime, output, &timedOut) && nameJars(jars, installation, true);
    int fd = made ? openat(place.dir, temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    made = fd >= 0 && fsync(fd) == 0 && renameat(place.dir, temporary, place.dir, place.name) == 0 &&
           recordArchiveCheck(place.dir, place.checkName, fd, false) && fsync(place.dir) == 0;
    if (fd >= 0)
        close(fd);
    if (made) {
        unlinkat(place.dir, failed, 0);
        removeOtherArchives(place);
        reportTo(log, MSG_ARCHIVE_MADE, commandName, archive, static_cast<int>(millisecondsSince(start)));
    } else {
        unlinkat(place.dir, temporary, 0);
        unlinkat(place.dir, place.name, 0);
        unlinkat(place.dir, place.checkName, 0);
        removeTreeAt(place.dir, jarsDirectory);
        reportTo(log, MSG_ARCHIVE_NOT_MADE, commandName, place.path);
        if (timedOut)
            reportTo(log, MSG_ARCHIVE_MAKING_TIMED_OUT, commandName, makingSeconds);
        if (output >= 0)
            appendNotes(log, output);
    }
    std::free(archive);
}

}  // namespace

bool startArchiveMaking(const ArchivePlace& place, int lock, const char* installation, const ArchiveRuntime& runtime)
{
    pid_t first = fork();
    if (first < 0)
        return false;
    if (first == 0) {
        // Its own session: the terminal's signals, and its hang-up, are the start's.
        setsid();
        if (fork() != 0)
            _exit(0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            if (s != SIGKILL && s != SIGSTOP)
                signal(s, SIG_DFL);
        setpriority(PRIO_PROCESS, 0, 19);
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3 && null >= 0; ++fd)
            dup2(null, fd);
        // Only the place and its lock stay open: nothing of the start's is held.
        unsigned low = static_cast<unsigned>(place.dir < lock ? place.dir : lock);
        unsigned high = static_cast<unsigned>(place.dir < lock ? lock : place.dir);
        if (low > 3)
            close_range(3, low - 1, 0);
        if (high > low + 1)
            close_range(low + 1, high - 1, 0);
        close_range(high + 1, ~0U, 0);
        make(place, installation, runtime);
        _exit(0);
    }
    int status;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace start_command
