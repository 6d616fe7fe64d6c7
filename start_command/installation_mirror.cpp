// The installation: where it lies, its mirror in the run's directory (a
// link to each of its entries), log/ and tmp/, and one generation of the log.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

// 1. The directory this program lies in, with every link resolved: also when
// it is started through a link on PATH.
char* findInstallationDirectory()
{
    char* self = realpath("/proc/self/exe", nullptr);
    if (self == nullptr) {
        report(MSG_NO_INSTALLATION, commandName, "/proc/self/exe", std::strerror(errno));
        return nullptr;
    }
    *std::strrchr(self, '/') = '\0';
    if (*self == '\0')
        std::strcpy(self, "/");
    return self;
}

namespace {

// Names of the links this command made, with their targets, as NUL-separated
// pairs: repair replaces or removes only those, never a file of the user's or
// the application's.
const char* const madeLinksFile = ".installation-links";

struct Text {
    char* data = nullptr;
    size_t length = 0;
};

void appendBytes(Text& t, const char* bytes, size_t n)
{
    char* grown = static_cast<char*>(std::realloc(t.data, t.length + n));
    if (grown == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "realloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    t.data = grown;
    std::memcpy(t.data + t.length, bytes, n);
    t.length += n;
}

// A text with its terminating NUL.
void append(Text& t, const char* s)
{
    appendBytes(t, s, std::strlen(s) + 1);
}

Text readMadeLinks(int dir)
{
    Text t;
    // O_NONBLOCK: a FIFO in its place must not hold the run; it is no record.
    int fd = openat(dir, madeLinksFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return t;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return t;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        appendBytes(t, buffer, static_cast<size_t>(n));
    close(fd);
    // Keep whole pairs only: a torn file loses entries, never invents them.
    size_t end = 0, strings = 0;
    for (size_t i = 0; i < t.length; ++i)
        if (t.data[i] == '\0' && ++strings % 2 == 0)
            end = i + 1;
    t.length = end;
    return t;
}

// Walks the (name, target) pairs of `made`: from `*at`, the next pair, or
// false at the end.
bool nextPair(const Text& made, size_t* at, const char** name, const char** target)
{
    if (*at >= made.length)
        return false;
    *name = made.data + *at;
    *target = *name + std::strlen(*name) + 1;
    *at = static_cast<size_t>(*target - made.data) + std::strlen(*target) + 1;
    return true;
}

// The target this command recorded for `name`, or null.
const char* madeTarget(const Text& made, const char* name)
{
    size_t at = 0;
    for (const char *n, *target; nextPair(made, &at, &n, &target);)
        if (std::strcmp(n, name) == 0)
            return target;
    return nullptr;
}

// The text of the link `name` in `dir` when it is one, else null.
char* linkText(int dir, const char* name)
{
    char buffer[PATH_MAX];
    ssize_t n = readlinkat(dir, name, buffer, sizeof buffer - 1);
    if (n < 0)
        return nullptr;
    buffer[n] = '\0';
    return join(buffer, "");
}

bool isMirrored(const char* name)
{
    // log/, tmp/ and runs/ are the user's own; the others are this command's or the user's.
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strcmp(name, "log") != 0 &&
           std::strcmp(name, "tmp") != 0 && std::strcmp(name, runsDirectory) != 0 &&
           std::strcmp(name, madeLinksFile) != 0 && std::strcmp(name, lockFile) != 0 && std::strchr(name, '/') == nullptr;
}

// A FIFO, socket or device: nothing the application can use, and a FIFO
// would hold the JVM that opens it.
bool isSpecial(const struct stat& st)
{
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Puts the link in place in one step, so that a run never sees it missing.
bool placeLink(int dir, const char* name, const char* target)
{
    const char* temporary = ".installation-link.new";
    unlinkat(dir, temporary, 0);
    return symlinkat(target, dir, temporary) == 0 && renameat(dir, temporary, dir, name) == 0;
}

bool writeMadeLinks(int dir, const Text& made)
{
    const char* temporary = ".installation-links.new";
    unlinkat(dir, temporary, 0);
    int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = made.length == 0 || write(fd, made.data, made.length) == static_cast<ssize_t>(made.length);
    return close(fd) == 0 && written && renameat(dir, temporary, dir, madeLinksFile) == 0;
}

}  // namespace

// A link in the run's directory `runDir` (path `runPath`) to each entry of
// the installation, made or repaired where this command recorded it.
int mirrorInstallation(int runDir, const char* runPath, const char* installation)
{
    DIR* entries = opendir(installation);
    if (entries == nullptr) {
        report(MSG_NO_INSTALLATION, commandName, installation, std::strerror(errno));
        return STATUS_NO_INSTALLATION;
    }
    Text before = readMadeLinks(runDir);
    Text after;
    bool changed = false;
    int status = 0;
    while (const dirent* e = readdir(entries)) {
        if (!isMirrored(e->d_name))
            continue;
        char* target = join(installation, "/", e->d_name);
        char* current = linkText(runDir, e->d_name);
        const char* recorded = madeTarget(before, e->d_name);
        struct stat st;
        bool found = false, missing = false;
        if (current == nullptr) {
            found = fstatat(runDir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
            missing = !found && errno == ENOENT;
        }
        if (found && isSpecial(st)) {
            char* shown = join(runPath, "/", e->d_name);
            report(MSG_NOT_PREPARABLE, commandName, shown);
            std::free(shown);
            status = STATUS_CANNOT_PREPARE;
        } else if (current != nullptr && std::strcmp(current, target) == 0) {
            append(after, e->d_name);
            append(after, target);
            changed = changed || recorded == nullptr || std::strcmp(recorded, target) != 0;
        } else if (missing || (current != nullptr && recorded != nullptr && std::strcmp(current, recorded) == 0)) {
            if (!placeLink(runDir, e->d_name, target)) {
                int error = errno;
                char* shown = join(runPath, "/", e->d_name);
                report(MSG_CANNOT_PREPARE, commandName, shown, std::strerror(error));
                std::free(shown);
                status = STATUS_CANNOT_PREPARE;
            } else {
                append(after, e->d_name);
                append(after, target);
            }
            changed = true;
        }
        // Anything else in its place is the user's or the application's: kept.
        std::free(current);
        std::free(target);
    }
    closedir(entries);
    // Links made for entries the installation no longer has.
    size_t at = 0;
    for (const char *name, *target; nextPair(before, &at, &name, &target);) {
        // A name with a '/' or one of the user's own was never this command's
        // to make: it is dropped from the record, and nothing is removed.
        if (!isMirrored(name)) {
            changed = true;
            continue;
        }
        if (madeTarget(after, name) != nullptr)
            continue;
        char* current = linkText(runDir, name);
        if (current != nullptr && std::strcmp(current, target) == 0)
            unlinkat(runDir, name, 0);
        std::free(current);
        changed = true;
    }
    if (changed && !writeMadeLinks(runDir, after)) {
        int error = errno;
        char* shown = join(runPath, "/", madeLinksFile);
        report(MSG_CANNOT_PREPARE, commandName, shown, std::strerror(error));
        std::free(shown);
        status = STATUS_CANNOT_PREPARE;
    }
    std::free(before.data);
    std::free(after.data);
    return status;
}

// The installation another than `installation` that the run's directory
// mirrors, while it still lies there (allocated), else null: a directory
// that mirrors nothing yet, this installation, or one that is gone, is this
// installation's to take without re-pointing another's links.
char* mirroredElsewhere(int runDir, const char* installation)
{
    Text made = readMadeLinks(runDir);
    size_t at = 0;
    const char *name = nullptr, *target = nullptr;
    char* other = nullptr;
    if (nextPair(made, &at, &name, &target)) {
        char* ours = join(installation, "/", name);
        size_t length = std::strlen(target), named = std::strlen(name);
        if (std::strcmp(target, ours) != 0 && length > named + 1 && target[length - named - 1] == '/'
            && std::strcmp(target + length - named, name) == 0) {
            other = join(target, "");
            other[length - named - 1] = '\0';
            struct stat st;
            if (stat(other, &st) != 0 || !S_ISDIR(st.st_mode)) {
                std::free(other);
                other = nullptr;
            }
        }
        std::free(ours);
    }
    std::free(made.data);
    return other;
}

// log/ and tmp/ of the run's directory: real directories, the user's own.
int openOwnSubdirectory(const OpenedDirectory& runDirectory, const char* name, int* fd)
{
    OpenedDirectory d = openOwnDirectory(runDirectory, name);
    std::free(d.path);
    *fd = d.fd;
    return d.fd < 0 ? statusBelowUserDirectory(d) : 0;
}

// ---- 5. One generation of the log ----

namespace {

// Replacing or removing a file frees its blocks in the caller's time: on ext4
// a fraction of a millisecond to several, which every start would wait for.
// The previous generation is set aside under a name of its own instead, and
// removed once boot runs (dropSetAsideLogs).
char* setAsideName(const char* name)
{
    return join(".", name, ".1.old");
}

// What this run set aside: boot.log's and launcher.log's.
char* setAside[2];

}  // namespace

// log/NAME becomes log/NAME.1.
int keepPreviousLog(int logDir, const char* runPath, const char* name)
{
    char* previous = join(name, ".1");
    struct stat st;
    // Only a regular NAME.1 is set aside, and only when NAME is there to
    // take its place: anything else meets the rename below as it always did.
    if (fstatat(logDir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstatat(logDir, previous, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        char* aside = setAsideName(name);
        size_t slot = 0;
        while (slot < 2 && setAside[slot] != nullptr)
            ++slot;
        if (slot < 2 && renameat(logDir, previous, logDir, aside) == 0)
            setAside[slot] = aside;
        else
            std::free(aside);
    }
    int renamed = renameat(logDir, name, logDir, previous);
    int error = errno;
    if (renamed == 0 || error == ENOENT) {
        std::free(previous);
        return 0;
    }
    // The previous generation stays where it was.
    for (char*& aside : setAside) {
        char* expected = setAsideName(name);
        if (aside != nullptr && std::strcmp(aside, expected) == 0 && renameat(logDir, aside, logDir, previous) == 0) {
            std::free(aside);
            aside = nullptr;
        }
        std::free(expected);
    }
    char* shown = join(runPath, "/log/", previous);
    report(MSG_CANNOT_KEEP_LOG, commandName, shown, std::strerror(error));
    std::free(shown);
    std::free(previous);
    return STATUS_CANNOT_PREPARE;
}

void dropSetAsideLogs(int logDir)
{
    for (char*& aside : setAside) {
        if (aside != nullptr)
            unlinkat(logDir, aside, 0);
        std::free(aside);
        aside = nullptr;
    }
}

}  // namespace start_command
