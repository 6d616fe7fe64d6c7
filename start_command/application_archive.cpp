// The application's class path and its class-data archive, as the
// application's JVM gets them from this installation where it lies.
//
// The JDK makes the code source of a class that an archive serves from the
// name its jar had when the archive was dumped, taken as a path from user.dir;
// and the JVM checks each such name, as it was given, against the jar's size
// and time. Names relative to the run's directory would therefore be wrong
// once the application works where the user stands. So the archive is dumped
// here, with each jar named by its real path in the installation, from the
// class list of the build's training runs: the Debian package's postinst
// dumps one for every user, and a start of an installation that has none
// (the .tar.gz, one moved or unpacked anywhere) dumps the user's own once, in
// archive/ of the per-user directory, under a name that changes whenever the
// installation's path, its jars or its runtime do.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

const char* const classPathEntries[] = {
#include "start_class_path.inc"
    nullptr};

// The vendor's heap and -XX options: they shape what the archive holds.
const char* const dumpOptions[] = {
#include "start_dump_options.inc"
    nullptr};

const char* const archiveDirectory = "archive";

// FNV-1a, 64 bits: names, not secrets.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void add(const void* bytes, size_t n)
    {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < n; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }
    void add(const char* s) { add(s, std::strlen(s) + 1); }
};

// What changes when a file is replaced, rewritten or touched.
bool addFile(Hash& h, const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const long long facts[] = {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                               static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                               static_cast<long long>(st.st_mtim.tv_nsec)};
    h.add(facts, sizeof facts);
    return true;
}

char* expandAppDir(const char* option, const char* installation)
{
    static const char appDir[] = "$APPDIR";
    char* text = join("", "");
    const char* at = option;
    for (const char* found; (found = std::strstr(at, appDir)) != nullptr; at = found + sizeof appDir - 1) {
        char* piece = strndup(at, static_cast<size_t>(found - at));
        if (piece == nullptr)
            std::exit(STATUS_SYSTEM);
        char* longer = join(text, piece, installation);
        std::free(piece);
        std::free(text);
        text = longer;
    }
    char* whole = join(text, at);
    std::free(text);
    return whole;
}

// The runtime's files that the archive belongs to: the JVM refuses an
// archive of another build of it, and the modules it was dumped from.
struct RuntimeFiles {
    char* classList;
    char* java;
    char* modules;
    char* libjvm;
};

RuntimeFiles runtimeFiles(const char* installation)
{
    RuntimeFiles r;
    r.classList = join(installation, "/", VAK_START_APP_CLASS_LIST);
    r.java = join(installation, "/runtime/bin/java");
    r.modules = join(installation, "/runtime/lib/modules");
    char* vmDir = join(r.classList, "");
    *std::strrchr(vmDir, '/') = '\0';
    r.libjvm = join(vmDir, "/libjvm.so");
    std::free(vmDir);
    return r;
}

// The package's archive, dumped by its postinst after the files were put in
// place: root's, in directories only root can change, and newer than every
// file it was dumped from (an input changed since counts as one not seen).
bool systemArchiveHolds(const char* installation, const RuntimeFiles& runtime)
{
    if (std::strcmp(installation, VAK_START_PACKAGE_PREFIX) != 0)
        return false;
    const char* archive = VAK_START_SYSTEM_ARCHIVE;
    struct stat st;
    if (lstat(archive, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 022) != 0)
        return false;
    char* dir = join(archive, "");
    for (char* slash; (slash = std::strrchr(dir, '/')) != nullptr && slash != dir;) {
        *slash = '\0';
        struct stat d;
        if (lstat(dir, &d) != 0 || !S_ISDIR(d.st_mode) || d.st_uid != 0 || (d.st_mode & 022) != 0) {
            std::free(dir);
            return false;
        }
    }
    std::free(dir);
    auto older = [&st](const char* path) {
        struct stat input;
        return stat(path, &input) == 0 && (input.st_ctim.tv_sec < st.st_mtim.tv_sec ||
                                           (input.st_ctim.tv_sec == st.st_mtim.tv_sec &&
                                            input.st_ctim.tv_nsec <= st.st_mtim.tv_nsec));
    };
    bool holds = older(runtime.classList) && older(runtime.modules) && older(runtime.libjvm);
    for (const char* const* entry = classPathEntries; holds && *entry != nullptr; ++entry) {
        char* jar = join(installation, "/", *entry);
        holds = older(jar);
        std::free(jar);
    }
    return holds;
}

// Archives of this installation's path under an older name go: one per
// place the user runs the application from.
void removeOlderArchives(int dir, const char* prefix, const char* keep)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (d == nullptr) {
        if (fd >= 0)
            close(fd);
        return;
    }
    size_t n = std::strlen(prefix);
    for (struct dirent* e; (e = readdir(d)) != nullptr;)
        if (std::strncmp(e->d_name, prefix, n) == 0 && std::strcmp(e->d_name, keep) != 0)
            unlinkat(dir, e->d_name, 0);
    closedir(d);
}

// java -Xshare:dump of the class list, into `temporary` in `dir`. Its output
// goes to the run's log; it reads no option of the caller's environment.
bool dumpArchive(int dir, const char* dirPath, const char* temporary, const char* installation,
                 const RuntimeFiles& runtime, const char* classPath, int log)
{
    int dumpOptionCount = 0;
    while (dumpOptions[dumpOptionCount] != nullptr)
        ++dumpOptionCount;
    char** argv = static_cast<char**>(std::calloc(static_cast<size_t>(dumpOptionCount) + 11, sizeof(char*)));
    if (argv == nullptr)
        std::exit(STATUS_SYSTEM);
    int n = 0;
    argv[n++] = runtime.java;
    argv[n++] = const_cast<char*>("-Xshare:dump");
    // Its warnings (classes it skips) are not the run's business; errors are.
    argv[n++] = const_cast<char*>("-Xlog:cds=error");
    argv[n++] = const_cast<char*>("-Xmx1g");
    const int firstMade = n;
    for (int i = 0; i < dumpOptionCount; ++i)
        argv[n++] = expandAppDir(dumpOptions[i], installation);
    argv[n++] = join("-XX:SharedClassListFile=", runtime.classList);
    char* directory = join(dirPath, "/");
    argv[n++] = join("-XX:SharedArchiveFile=", directory, temporary);
    std::free(directory);
    const int lastMade = n;
    argv[n++] = const_cast<char*>("-cp");
    argv[n++] = const_cast<char*>(classPath);
    argv[n] = nullptr;
    char* envp[] = {nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, dir);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
    pid_t pid = -1;
    int error = posix_spawn(&pid, runtime.java, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (error == 0)
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    for (int i = firstMade; i < lastMade; ++i)
        std::free(argv[i]);
    std::free(argv);
    return error == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long long millisecondsSince(const struct timespec& start)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace

char* applicationClassPath(const char* installation)
{
    char* path = join("", "");
    for (const char* const* entry = classPathEntries; *entry != nullptr; ++entry) {
        char* longer = join(path, *path == '\0' ? "" : ":", installation);
        std::free(path);
        path = join(longer, "/", *entry);
        std::free(longer);
    }
    return path;
}

OpenedDirectory openArchiveDirectory(const OpenedDirectory& userDirectory)
{
    if (VAK_START_APP_CLASS_LIST[0] == '\0')
        return OpenedDirectory{};
    return openOwnDirectory(userDirectory, archiveDirectory);
}

char* applicationArchive(const OpenedDirectory& archiveDir, const char* installation, int log)
{
    if (VAK_START_APP_CLASS_LIST[0] == '\0')
        return nullptr;
    RuntimeFiles runtime = runtimeFiles(installation);
    char* archive = nullptr;
    if (systemArchiveHolds(installation, runtime)) {
        archive = join(VAK_START_SYSTEM_ARCHIVE, "");
    } else if (archiveDir.fd >= 0) {
        Hash place, inputs;
        place.add(installation);
        bool complete = addFile(inputs, runtime.classList) && addFile(inputs, runtime.modules) &&
                        addFile(inputs, runtime.libjvm) && addFile(inputs, runtime.java);
        for (const char* const* entry = classPathEntries; complete && *entry != nullptr; ++entry) {
            char* jar = join(installation, "/", *entry);
            complete = addFile(inputs, jar);
            std::free(jar);
        }
        char prefix[24], name[64], temporary[80];
        std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "-", place.value);
        std::snprintf(name, sizeof name, "%s%016" PRIx64 ".jsa", prefix, inputs.value);
        std::snprintf(temporary, sizeof temporary, ".%s.new", name);
        // Starts of the same user wait here for one dump rather than make two.
        int lock = complete ? openat(archiveDir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (lock >= 0 && flock(lock, LOCK_EX) == 0) {
            struct stat st;
            if (fstatat(archiveDir.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
                archive = join(archiveDir.path, "/", name);
            } else {
                char* classPath = applicationClassPath(installation);
                unlinkat(archiveDir.fd, temporary, 0);
                struct timespec start;
                clock_gettime(CLOCK_MONOTONIC, &start);
                int output = memfd_create("dump-output", MFD_CLOEXEC);
                if (output >= 0 &&
                    dumpArchive(archiveDir.fd, archiveDir.path, temporary, installation, runtime, classPath, output) &&
                    renameat(archiveDir.fd, temporary, archiveDir.fd, name) == 0) {
                    archive = join(archiveDir.path, "/", name);
                    reportTo(log, MSG_ARCHIVE_MADE, commandName, archive, static_cast<int>(millisecondsSince(start)));
                    removeOlderArchives(archiveDir.fd, prefix, name);
                } else {
                    unlinkat(archiveDir.fd, temporary, 0);
                    reportTo(log, MSG_ARCHIVE_NOT_MADE, commandName, archiveDir.path);
                    if (output >= 0)
                        appendNotes(log, output);
                    output = -1;
                }
                if (output >= 0)
                    close(output);
                std::free(classPath);
            }
        }
        if (lock >= 0)
            close(lock);
    }
    std::free(runtime.classList);
    std::free(runtime.java);
    std::free(runtime.modules);
    std::free(runtime.libjvm);
    return archive;
}

}  // namespace start_command
