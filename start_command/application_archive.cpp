// The application's class path and its class-data archive, as the
// application's JVM gets them from this installation where it lies.
//
// The JDK makes the code source of a class that an archive serves from the
// name its jar had when the archive was dumped, and the JVM checks each such
// name against the jar's size and time. So the archive is dumped for the
// installation where it lies, from the class list of the build's training
// runs: the Debian package's postinst dumps one for every user, and a start
// of an installation that has none (the .tar.gz, one moved or unpacked
// anywhere) has the user's own made (archive_maker.cpp), in
// archive/<place>/ of the per-user directory, under a name that changes
// whenever the installation's jars or its runtime do. An archive is optional:
// whatever is wrong with one, the start goes on without it and says why in
// launcher.log.
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

const char* const applicationClassPathEntries[] = {
#include "start_class_path.inc"
    nullptr};

namespace {

const char* const archiveDirectory = "archive";
const char* const makingLog = "making.log";

// A failed making is tried again this long after.
const time_t retryAfter = 24 * 60 * 60;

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

ArchiveRuntime runtimeFiles(const char* installation)
{
    ArchiveRuntime r;
    r.classList = join(installation, "/", VAK_START_APP_CLASS_LIST);
    r.java = join(installation, "/runtime/bin/java");
    r.modules = join(installation, "/runtime/lib/modules");
    char* vmDir = join(r.classList, "");
    *std::strrchr(vmDir, '/') = '\0';
    r.libjvm = join(vmDir, "/libjvm.so");
    std::free(vmDir);
    return r;
}

void freeRuntimeFiles(ArchiveRuntime& r)
{
    std::free(r.classList);
    std::free(r.java);
    std::free(r.modules);
    std::free(r.libjvm);
}

// The package's archive, dumped by its postinst after the files were put in
// place: root's, in directories only root can change, and newer than every
// file it was dumped from (an input changed since counts as one not seen).
bool systemArchiveHolds(const char* installation, const ArchiveRuntime& runtime)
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
    for (const char* const* entry = applicationClassPathEntries; holds && *entry != nullptr; ++entry) {
        char* jar = join(installation, "/", *entry);
        holds = older(jar);
        std::free(jar);
    }
    return holds;
}

// The package's archive is taken only with its check, root's like it, and
// its bytes as made.
bool systemArchiveWhole(int log)
{
    char* dirPath = join(VAK_START_SYSTEM_ARCHIVE, "");
    char* slash = std::strrchr(dirPath, '/');
    *slash = '\0';
    const char* name = slash + 1;
    char* checkName = join(name, ".check");
    int dir = open(dirPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    ArchiveCheck check;
    bool whole = dir >= 0 && fstatat(dir, checkName, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == 0 &&
                 (st.st_mode & 022) == 0 && checkArchive(dir, name, checkName, false, &check) == ARCHIVE_WHOLE;
    if (!whole)
        reportTo(log, MSG_SYSTEM_ARCHIVE_NOT_WHOLE, commandName, VAK_START_SYSTEM_ARCHIVE);
    if (dir >= 0)
        close(dir);
    std::free(checkName);
    std::free(dirPath);
    return whole;
}

// The first character of `path` that a file: URL writes escaped, as words.
const char* firstEscaped(const char* path)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p != '\0'; ++p) {
        char one[2] = {static_cast<char>(*p), '\0'};
        if (isPlainPath(one))
            continue;
        if (*p >= 0x80)
            return "a character outside ASCII";
        if (*p == ' ')
            return "a space";
        if (*p == ':')
            return "':', the class path's separator";
        static char quoted[8];
        if (*p < 0x20 || *p == 0x7f)
            std::snprintf(quoted, sizeof quoted, "\\x%02x", *p);
        else
            std::snprintf(quoted, sizeof quoted, "'%c'", *p);
        return quoted;
    }
    return nullptr;
}

// Places whose installation is gone, and archives of the older layout
// (<place>-<inputs>.jsa at the top), go. A place being made is left alone.
void sweepArchives(int archive, int log)
{
    DIR* d = openListing(archive, ".");
    if (d == nullptr)
        return;
    for (struct dirent* e; (e = readdir(d)) != nullptr;) {
        const char* name = e->d_name;
        size_t n = std::strlen(name);
        bool hex = n >= 16 && std::strspn(name, "0123456789abcdef") == 16;
        if (hex && n > 16 && name[16] == '-' && (std::strstr(name, ".jsa") != nullptr)) {
            unlinkat(archive, name, 0);
            continue;
        }
        if (!hex || n != 16)
            continue;
        int place = openat(archive, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (place < 0)
            continue;
        char target[4096];
        ssize_t t = readlinkat(place, "installation", target, sizeof target - 1);
        bool gone = false;
        if (t > 0) {
            target[t] = '\0';
            char* jar = join(target, "/", applicationClassPathEntries[0]);
            struct stat st;
            gone = stat(jar, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
            std::free(jar);
        }
        int lock = gone ? openat(place, ".lock", O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (gone && (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) == 0)) {
            removeTreeAt(archive, name);
            reportTo(log, MSG_ARCHIVE_SWEPT, commandName, target);
        }
        if (lock >= 0)
            close(lock);
        close(place);
    }
    closedir(d);
}

// The sweep at most once a day, on the stamp's time.
void sweepWhenDue(int archive, int log)
{
    struct stat st;
    time_t now = time(nullptr);
    if (fstatat(archive, ".swept", &st, AT_SYMLINK_NOFOLLOW) == 0 && now - st.st_mtim.tv_sec < retryAfter &&
        st.st_mtim.tv_sec <= now)
        return;
    int stamp = openat(archive, ".swept", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (stamp >= 0) {
        futimens(stamp, nullptr);
        close(stamp);
    }
    sweepArchives(archive, log);
}

// Whether an earlier making of this archive failed (or died) less than a
// day ago; noted when so.
bool failedLately(const ArchivePlace& place, int log)
{
    char failed[80];
    std::snprintf(failed, sizeof failed, "%s.failed", place.name);
    struct stat st;
    time_t now = time(nullptr);
    if (fstatat(place.dir, failed, &st, AT_SYMLINK_NOFOLLOW) != 0 || now - st.st_mtim.tv_sec >= retryAfter ||
        st.st_mtim.tv_sec > now)
        return false;
    char when[64];
    struct tm local;
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", localtime_r(&st.st_mtim.tv_sec, &local));
    char* logPath = join(place.path, "/", makingLog);
    reportTo(log, MSG_ARCHIVE_FAILED_LATELY, commandName, when, logPath);
    std::free(logPath);
    return true;
}

}  // namespace

bool isPlainPath(const char* path)
{
    // What a file: URL keeps as it is, without ':', which splits a class path.
    static const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$&'()*+,-./@_~";
    return path[std::strspn(path, plain)] == '\0';
}

char* classPathBelow(const char* directory)
{
    char* path = join("", "");
    for (const char* const* entry = applicationClassPathEntries; *entry != nullptr; ++entry) {
        char* longer = join(path, *path == '\0' ? "" : ":", directory);
        std::free(path);
        path = join(longer, "/", *entry);
        std::free(longer);
    }
    return path;
}

char* applicationClassPath(const char* installation)
{
    return classPathBelow(installation);
}

OpenedDirectory openArchiveDirectory(const OpenedDirectory& userDirectory)
{
    if (VAK_START_APP_CLASS_LIST[0] == '\0')
        return OpenedDirectory{};
    return openOwnDirectory(userDirectory, archiveDirectory);
}

namespace {

// The place's names: its directory by the installation's path, the archive
// by what it is made from. False when a jar or a runtime file is missing.
bool nameThePlace(const char* installation, const ArchiveRuntime& runtime, char placeName[20], ArchivePlace* at)
{
    Hash place, inputs;
    place.add(installation);
    bool complete = addFile(inputs, runtime.classList) && addFile(inputs, runtime.modules) &&
                    addFile(inputs, runtime.libjvm) && addFile(inputs, runtime.java);
    for (const char* const* entry = applicationClassPathEntries; complete && *entry != nullptr; ++entry) {
        char* jar = join(installation, "/", *entry);
        complete = addFile(inputs, jar);
        std::free(jar);
    }
    std::snprintf(placeName, 20, "%016" PRIx64, place.value);
    std::snprintf(at->name, sizeof at->name, "%016" PRIx64 ".jsa", inputs.value);
    std::snprintf(at->checkName, sizeof at->checkName, "%s.check", at->name);
    return complete;
}

// The JVM is given real paths, which it records and checks: the place's,
// when the JVM can share classes from the jars' names there (noted if not).
char* plainPlacePath(const OpenedDirectory& archiveDir, const char* placeName, int log)
{
    char* archivePath = realPathOf(archiveDir);
    char* placePath = join(archivePath, "/", placeName);
    std::free(archivePath);
    const char* escaped = firstEscaped(placePath);
    for (const char* const* entry = applicationClassPathEntries; escaped == nullptr && *entry != nullptr; ++entry)
        escaped = firstEscaped(*entry);
    if (escaped == nullptr)
        return placePath;
    reportTo(log, MSG_ARCHIVE_PATH_NOT_PLAIN, commandName, placePath, escaped);
    std::free(placePath);
    return nullptr;
}

// None, one half made, or one damaged: made anew for later starts, unless a
// making is under way or failed lately.
void makeAnew(const OpenedDirectory& archiveDir, const ArchivePlace& at, ArchiveState state, const char* installation,
              const ArchiveRuntime& runtime, int log)
{
    int lock = openat(at.dir, ".lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    char* archive = join(at.path, "/", at.name);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        reportTo(log, MSG_ARCHIVE_BEING_MADE, commandName, archive);
    } else if (state == ARCHIVE_DAMAGED) {
        reportTo(log, MSG_ARCHIVE_DAMAGED, commandName, archive);
        unlinkat(at.dir, at.name, 0);
        unlinkat(at.dir, at.checkName, 0);
        if (startArchiveMaking(at, lock, installation, runtime))
            reportTo(log, MSG_ARCHIVE_MAKING, commandName, archive);
    } else if (!failedLately(at, log) && startArchiveMaking(at, lock, installation, runtime)) {
        reportTo(log, MSG_ARCHIVE_MAKING, commandName, archive);
        // A new place is often an installation moved: the old one's archive goes now.
        sweepArchives(archiveDir.fd, log);
    }
    if (lock >= 0)
        close(lock);
    std::free(archive);
}

// The user's own archive of this place, when it is whole.
ApplicationArchive usersArchive(const OpenedDirectory& archiveDir, const char* installation,
                                const ArchiveRuntime& runtime, int log)
{
    ApplicationArchive chosen;
    sweepWhenDue(archiveDir.fd, log);
    char placeName[20];
    ArchivePlace at;
    if (!nameThePlace(installation, runtime, placeName, &at) ||
        (at.path = plainPlacePath(archiveDir, placeName, log)) == nullptr)
        return chosen;
    OpenedDirectory placeDir = openOwnDirectory(archiveDir, placeName);
    at.dir = placeDir.fd;
    if (at.dir < 0) {
        reportTo(log, MSG_ARCHIVE_DIRECTORY_UNUSABLE, commandName, placeDir.path);
        std::free(at.path);
        return chosen;
    }
    ArchiveCheck check;
    ArchiveState state = checkArchive(at.dir, at.name, at.checkName, true, &check);
    if (state == ARCHIVE_WHOLE) {
        chosen.path = join(at.path, "/", at.name);
        chosen.placeDir = at.dir;
        std::snprintf(chosen.name, sizeof chosen.name, "%s", at.name);
        chosen.onTrial = !check.tried;
    } else {
        makeAnew(archiveDir, at, state, installation, runtime, log);
        close(at.dir);
    }
    std::free(at.path);
    return chosen;
}

}  // namespace

ApplicationArchive applicationArchive(const OpenedDirectory& archiveDir, const char* installation, int log)
{
    ApplicationArchive chosen;
    if (VAK_START_APP_CLASS_LIST[0] == '\0')
        return chosen;
    ArchiveRuntime runtime = runtimeFiles(installation);
    if (systemArchiveHolds(installation, runtime) && systemArchiveWhole(log))
        chosen.path = join(VAK_START_SYSTEM_ARCHIVE, "");
    else if (archiveDir.fd >= 0)
        chosen = usersArchive(archiveDir, installation, runtime, log);
    freeRuntimeFiles(runtime);
    return chosen;
}

void archiveRunEnded(ApplicationArchive& archive, int status, int log)
{
    if (archive.placeDir < 0)
        return;
    char checkName[48];
    std::snprintf(checkName, sizeof checkName, "%s.check", archive.name);
    if (archive.onTrial) {
        // The JVM's own crash handler ends it by SIGABRT after a SIGSEGV or SIGBUS.
        bool crashed = status == 128 + SIGABRT || status == 128 + SIGSEGV || status == 128 + SIGBUS ||
                       status == 128 + SIGILL;
        if (crashed) {
            char failed[80];
            std::snprintf(failed, sizeof failed, "%s.failed", archive.name);
            unlinkat(archive.placeDir, archive.name, 0);
            unlinkat(archive.placeDir, checkName, 0);
            int marker = openat(archive.placeDir, failed, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (marker >= 0)
                close(marker);
            reportTo(log, MSG_ARCHIVE_DROPPED, commandName, archive.path, status - 128);
        } else {
            ArchiveCheck check;
            if (readArchiveCheck(archive.placeDir, checkName, &check)) {
                check.tried = true;
                writeArchiveCheck(archive.placeDir, checkName, check);
            }
        }
    }
    close(archive.placeDir);
    archive.placeDir = -1;
}

}  // namespace start_command
