// The run's directory of a user whose home cannot hold the per-user one
// (none, one that does not exist, one that cannot be written): made for this
// run alone below $TMPDIR or /tmp, and removed after it, through
// descriptors only, so that nothing is followed through a link.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

// Where the private directory was made, for its removal.
int privateParent = -1;
char privateName[32];

// Everything in `dir` (taken over). Entries removed while the directory is
// read may make the reading skip others: it reads again until none is left.
bool removeEntries(int dir)
{
    DIR* entries = fdopendir(dir);
    if (entries == nullptr) {
        close(dir);
        return false;
    }
    bool removed = true, left = true;
    for (int pass = 0; left && removed && pass < 8; ++pass) {
        rewinddir(entries);
        left = false;
        for (struct dirent* e; (e = readdir(entries)) != nullptr;) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            left = true;
            if (unlinkat(dirfd(entries), e->d_name, 0) == 0)
                continue;
            // A directory: opened without following a link, emptied, removed.
            // One the application made read-only is the user's to open up.
            int sub = openat(dirfd(entries), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 && errno == EACCES && fchmodat(dirfd(entries), e->d_name, 0700, AT_SYMLINK_NOFOLLOW) == 0)
                sub = openat(dirfd(entries), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                fchmod(sub, 0700);
            removed = sub >= 0 && removeEntries(sub) && unlinkat(dirfd(entries), e->d_name, AT_REMOVEDIR) == 0;
        }
    }
    closedir(entries);
    return removed;
}

const char* const privateLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const size_t privateRandomLength = 10;

// One of this user's private directories, by its name and kind.
bool isPrivateDirectoryName(const char* name)
{
    size_t prefix = std::strlen(packageName);
    if (std::strncmp(name, packageName, prefix) != 0 || name[prefix] != '-')
        return false;
    const char* random = name + prefix + 1;
    return std::strlen(random) == privateRandomLength && std::strspn(random, privateLetters) == privateRandomLength;
}

// A private directory that a start left behind when it was killed: the
// user's own, prepared for a run (log/ is made after the lock is taken),
// and its lock free, so that no start, boot or booter works there any more.
// The lock is held while it is removed.
void sweepIfLeft(int parent, const char* name)
{
    int dir = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat st;
    int lock = -1;
    if (fstat(dir, &st) == 0 && st.st_uid == getuid() && (st.st_mode & 07777) == 0700 &&
        fstatat(dir, "log", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        lock = openat(dir, lockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock >= 0 && fstat(lock, &st) == 0 && S_ISREG(st.st_mode) && flock(lock, LOCK_EX | LOCK_NB) == 0 &&
        removeEntries(dir))
        unlinkat(parent, name, AT_REMOVEDIR);
    else
        close(dir);
    if (lock >= 0)
        close(lock);
}

void sweepLeftDirectories(int parent)
{
    int copy = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = copy < 0 ? nullptr : fdopendir(copy);
    if (entries == nullptr) {
        if (copy >= 0)
            close(copy);
        return;
    }
    for (struct dirent* e; (e = readdir(entries)) != nullptr;)
        if (isPrivateDirectoryName(e->d_name))
            sweepIfLeft(parent, e->d_name);
    closedir(entries);
}

// As mkdtemp, but in a directory reached by the checked walk, relative to its
// descriptor. A base whose real path holds a ':' cannot hold the run.
OpenedDirectory makeBelow(const char* base)
{
    OpenedDirectory parent = openExistingDirectory(base);
    if (parent.fd < 0)
        return parent;
    char* realPath = realPathOf(parent);
    if (std::strchr(realPath, ':') != nullptr) {
        report(MSG_COLON_IN_TMPDIR, commandName, parent.path, realPath);
        std::free(realPath);
        close(parent.fd);
        parent.fd = -1;
        parent.status = STATUS_CANNOT_MAKE;
        return parent;
    }
    std::free(realPath);
    sweepLeftDirectories(parent.fd);
    int error = EEXIST;
    privateName[0] = '\0';
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        unsigned char random[10];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            error = errno;
            break;
        }
        int n = std::snprintf(privateName, sizeof privateName - sizeof random, "%s-", packageName);
        if (n < 0 || static_cast<size_t>(n) >= sizeof privateName - sizeof random)
            n = 0;
        for (unsigned char r : random)
            privateName[n++] = privateLetters[r % std::strlen(privateLetters)];
        privateName[n] = '\0';
        error = mkdirat(parent.fd, privateName, 0700) == 0 ? 0 : errno;
    }
    OpenedDirectory d;
    d.path = std::strcmp(parent.path, "/") == 0 ? join("/", privateName) : join(parent.path, "/", privateName);
    if (error == 0)
        d.fd = openat(parent.fd, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
        report(MSG_CANNOT_MAKE, commandName, d.path, std::strerror(error != 0 ? error : errno));
        d.status = STATUS_CANNOT_MAKE;
        close(parent.fd);
    } else {
        privateParent = parent.fd;
    }
    std::free(parent.path);
    return d;
}

}  // namespace

// Below $TMPDIR when it is an absolute path that the class path can hold,
// else (or when it cannot be used) below /tmp.
OpenedDirectory makePrivateDirectory()
{
    const char* base = std::getenv("TMPDIR");
    if (base != nullptr && base[0] == '/' && std::strchr(base, ':') == nullptr) {
        OpenedDirectory d = makeBelow(base);
        if (d.fd >= 0)
            return d;
        std::free(d.path);
    }
    return makeBelow("/tmp");
}

void removePrivateDirectory(const OpenedDirectory& d, int lock)
{
    // Opened again: the run's own descriptor may be closed, and reading
    // through a copy would share its position.
    int contents = openat(privateParent, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // boot and the booter hold the run's lock as long as they live; no other
    // start takes this directory, so waiting for a lock of its own to be
    // granted waits for them alone.
    int waited = -1;
    if (lock >= 0) {
        close(lock);
        waited = contents < 0 ? -1 : openat(contents, lockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (waited >= 0 && flock(waited, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    if (contents < 0 || !removeEntries(contents) || unlinkat(privateParent, privateName, AT_REMOVEDIR) != 0)
        report(MSG_CANNOT_REMOVE_PRIVATE, commandName, d.path, std::strerror(errno));
    if (waited >= 0)
        close(waited);
}

}  // namespace start_command
