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
#include <sys/random.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

// Where the private directory was made, for its removal.
int privateParent = -1;
char privateName[32];

// A directory that nobody but the user (and root) can change, or a sticky one
// as /tmp, where each entry can be replaced by its owner alone.
int openTemporaryBase(const char* path)
{
    if (path == nullptr || path[0] != '/' || std::strchr(path, ':') != nullptr)
        return -1;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return -1;
    bool own = fstat(fd, &st) == 0 && st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    bool sticky = fstat(fd, &st) == 0 && (st.st_uid == getuid() || st.st_uid == 0) && (st.st_mode & S_ISVTX) != 0;
    if (!own && !sticky) {
        close(fd);
        return -1;
    }
    return fd;
}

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
            int sub = openat(dirfd(entries), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            removed = sub >= 0 && removeEntries(sub) && unlinkat(dirfd(entries), e->d_name, AT_REMOVEDIR) == 0;
        }
    }
    closedir(entries);
    return removed;
}

}  // namespace

OpenedDirectory makePrivateDirectory()
{
    OpenedDirectory d;
    const char* base = std::getenv("TMPDIR");
    privateParent = openTemporaryBase(base);
    if (privateParent < 0)
        privateParent = openTemporaryBase(base = "/tmp");
    if (privateParent < 0) {
        report(MSG_CANNOT_MAKE, packageName, "/tmp", std::strerror(errno == 0 ? EACCES : errno));
        d.status = STATUS_CANNOT_MAKE;
        return d;
    }
    // As mkdtemp, but relative to the directory checked above.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[10];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            break;
        int n = std::snprintf(privateName, sizeof privateName, "%s-", packageName);
        if (n < 0 || static_cast<size_t>(n) + sizeof random >= sizeof privateName)
            n = 0;
        for (unsigned char r : random)
            privateName[n++] = letters[r % (sizeof letters - 1)];
        privateName[n] = '\0';
        if (mkdirat(privateParent, privateName, 0700) == 0)
            break;
        privateName[0] = '\0';
        if (errno != EEXIST)
            break;
    }
    char* shown = std::strcmp(base, "/") == 0 ? join("/", privateName) : join(base, "/", privateName);
    if (privateName[0] != '\0')
        d.fd = openat(privateParent, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
        report(MSG_CANNOT_MAKE, packageName, shown, std::strerror(errno));
        std::free(shown);
        d.status = STATUS_CANNOT_MAKE;
        return d;
    }
    d.path = shown;
    return d;
}

void removePrivateDirectory(const OpenedDirectory& d)
{
    // Opened again: the run's own descriptor may be closed, and reading
    // through a copy would share its position.
    int contents = openat(privateParent, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (contents < 0 || !removeEntries(contents) || unlinkat(privateParent, privateName, AT_REMOVEDIR) != 0)
        report(MSG_CANNOT_REMOVE_PRIVATE, packageName, d.path, std::strerror(errno));
}

}  // namespace start_command
