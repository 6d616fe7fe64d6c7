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

namespace {

// As mkdtemp, but in a directory reached by the checked walk, relative to its
// descriptor.
OpenedDirectory makeBelow(const char* base)
{
    OpenedDirectory parent = openExistingDirectory(base);
    if (parent.fd < 0)
        return parent;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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
            privateName[n++] = letters[r % (sizeof letters - 1)];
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

void removePrivateDirectory(const OpenedDirectory& d)
{
    // Opened again: the run's own descriptor may be closed, and reading
    // through a copy would share its position.
    int contents = openat(privateParent, privateName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (contents < 0 || !removeEntries(contents) || unlinkat(privateParent, privateName, AT_REMOVEDIR) != 0)
        report(MSG_CANNOT_REMOVE_PRIVATE, commandName, d.path, std::strerror(errno));
}

}  // namespace start_command
