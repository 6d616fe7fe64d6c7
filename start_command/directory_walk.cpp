// The safe directory walk: every directory is opened through openChecked,
// relative to a descriptor that passed the same checks, never by a path
// string twice; and the per-user directory that it reaches.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

bool ownedByUserOrRoot(const struct stat& st)
{
    return st.st_uid == getuid() || st.st_uid == 0;
}

// Whether a directory lets nobody but its owner (and root) change its entries:
// not writable by group or others, or sticky as /tmp, where each entry can be
// replaced only by its own owner.
bool othersCannotReplaceEntries(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The two kinds of directory the walk opens.
enum class DirectoryKind {
    // On the way to the per-user directory: a link the user or root made is
    // followed, and a directory of root's passes.
    OnTheWay,
    // The user's own below it: never a link, the user's alone, made 0700.
    Own,
};

OpenedDirectory walk(OpenedDirectory from, const char* path, int createFrom);

// Links followed in this run: a loop of links ends the walk.
int linksFollowed = 0;

// The walk's two ways to fail, each reported with the directory's path.
OpenedDirectory cannotMake(OpenedDirectory d, int error)
{
    report(MSG_CANNOT_MAKE, commandName, d.path, std::strerror(error));
    d.status = STATUS_CANNOT_MAKE;
    return d;
}

OpenedDirectory refused(OpenedDirectory d, int id)
{
    report(id, commandName, d.path);
    d.status = STATUS_UNSAFE;
    return d;
}

// `name`'s status in `parent`, the directory made first (mode 0700) when it is
// missing and `create` allows: 0, or the error.
int statOrMake(int parent, const char* name, bool create, struct stat* st, bool* made)
{
    if (fstatat(parent, name, st, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    int error = errno;
    if (error != ENOENT || !create)
        return error;
    if (mkdirat(parent, name, 0700) != 0 && (error = errno) != EEXIST)
        return error;
    *made = true;
    return fstatat(parent, name, st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// The link `name` in `parent`, walked one component at a time from where it
// points; the directory reached keeps the link's path `d.path` for messages.
OpenedDirectory followLink(int parent, const char* parentPath, const char* name, OpenedDirectory d)
{
    char text[PATH_MAX];
    ssize_t n = readlinkat(parent, name, text, sizeof text - 1);
    if (n < 0 || ++linksFollowed > 40)
        return cannotMake(d, n < 0 ? errno : ELOOP);
    text[n] = '\0';
    OpenedDirectory from;
    from.fd = text[0] == '/' ? open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : fcntl(parent, F_DUPFD_CLOEXEC, 0);
    int error = errno;
    from.path = join(text[0] == '/' ? "/" : parentPath, "");
    if (from.fd < 0) {
        std::free(from.path);
        return cannotMake(d, error);
    }
    OpenedDirectory reached = walk(from, text, INT_MAX);
    if (reached.fd >= 0) {
        std::free(reached.path);
        reached.path = d.path;
    } else {
        std::free(d.path);
    }
    return reached;
}

// The directory open on `fd`: of the right owner, its entries safe from
// other users, and the user's own made private. Closes `fd` when refused.
OpenedDirectory checkOpened(int fd, DirectoryKind kind, bool made, OpenedDirectory d)
{
    const bool mustBeOwn = kind == DirectoryKind::Own;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        report(MSG_CANNOT_MAKE, commandName, d.path, std::strerror(errno));
        d.status = STATUS_CANNOT_MAKE;
    } else if (!S_ISDIR(st.st_mode)) {
        report(MSG_REFUSED_NOT_DIRECTORY, commandName, d.path);
        d.status = STATUS_UNSAFE;
    } else if ((mustBeOwn || made) ? st.st_uid != getuid() : !ownedByUserOrRoot(st)) {
        report(MSG_REFUSED_OWNER, commandName, d.path);
        d.status = STATUS_UNSAFE;
    } else if (!othersCannotReplaceEntries(st) || (mustBeOwn && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        report(MSG_REFUSED_WRITABLE, commandName, d.path);
        d.status = STATUS_UNSAFE;
    } else if (mustBeOwn && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        report(MSG_CANNOT_PREPARE, commandName, d.path, std::strerror(errno));
        d.status = STATUS_CANNOT_PREPARE;
    }
    if (d.status != 0) {
        close(fd);
        return d;
    }
    d.fd = fd;
    return d;
}

// Opens `name` in the checked directory `parent` (path `parentPath`), making
// it (mode 0700) when missing and `create` allows. A link is followed only
// on the way and when its owner is the user or root, one component at a
// time, so that every link and directory it leads through passes the same
// checks; the directory reached must belong to the user (or root, on the
// way) and let no other user replace its entries. Reports its own failure.
OpenedDirectory openChecked(int parent, const char* parentPath, const char* name, DirectoryKind kind, bool create)
{
    const bool followLinks = kind == DirectoryKind::OnTheWay;
    OpenedDirectory d;
    d.path = std::strcmp(parentPath, "/") == 0 ? join("/", name) : join(parentPath, "/", name);
    struct stat st;
    bool made = false;
    if (int error = statOrMake(parent, name, create, &st, &made); error != 0)
        return cannotMake(d, error);
    bool isLink = S_ISLNK(st.st_mode);
    if (isLink && (!followLinks || !ownedByUserOrRoot(st)))
        return refused(d, followLinks ? MSG_REFUSED_LINK : MSG_REFUSED_OWN_LINK);
    if (isLink)
        return followLink(parent, parentPath, name, d);
    // O_NOFOLLOW: what was checked above is what gets opened; a link put in
    // its place since then fails here.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        int error = errno;
        if (error == ELOOP)
            return refused(d, followLinks ? MSG_REFUSED_LINK : MSG_REFUSED_OWN_LINK);
        if (error == ENOTDIR)
            return refused(d, MSG_REFUSED_NOT_DIRECTORY);
        return cannotMake(d, error);
    }
    return checkOpened(fd, kind, made, d);
}

// Walks `path` from the checked directory `from` (taken over) one component
// at a time; components from the `createFrom`-th on are made when missing.
// Links on the way are followed only where nobody but the user or root could
// have made them.
OpenedDirectory walk(OpenedDirectory from, const char* path, int createFrom)
{
    OpenedDirectory d = from;
    char* rest = join(path, "");
    int index = 0;
    for (char* save = nullptr, *name = strtok_r(rest, "/", &save); name != nullptr;
         name = strtok_r(nullptr, "/", &save), ++index) {
        OpenedDirectory next = openChecked(d.fd, d.path, name, DirectoryKind::OnTheWay, index >= createFrom);
        close(d.fd);
        std::free(d.path);
        d = next;
        if (d.fd < 0)
            break;
    }
    std::free(rest);
    return d;
}

// `path` from "/".
OpenedDirectory openBase(const char* path, int createFrom)
{
    OpenedDirectory d;
    d.fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = errno;
    d.path = join("/", "");
    if (d.fd < 0) {
        report(MSG_CANNOT_MAKE, commandName, "/", std::strerror(error));
        d.status = STATUS_CANNOT_MAKE;
        return d;
    }
    return walk(d, path, createFrom);
}

int countComponents(const char* path)
{
    int n = 0;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p != '/' && (p == path || p[-1] == '/'))
            ++n;
    return n;
}

}  // namespace

OpenedDirectory openExistingDirectory(const char* path)
{
    return openBase(path, INT_MAX);
}

OpenedDirectory openOwnDirectory(const OpenedDirectory& parent, const char* name)
{
    return openChecked(parent.fd, parent.path, name, DirectoryKind::Own, true);
}

char* realPathOf(const OpenedDirectory& d)
{
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", d.fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0 || path[0] != '/')
        return join(d.path, "");
    path[n] = '\0';
    return join(path, "");
}

int statusBelowUserDirectory(const OpenedDirectory& d)
{
    return d.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : d.status;
}

// ${XDG_STATE_HOME:-$HOME/.local/state}/NAME, mode 0700, the user's own. A
// relative XDG_STATE_HOME is ignored, as the base directory convention asks.
OpenedDirectory openUserDirectory()
{
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    OpenedDirectory base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = openBase(xdg, 1);
    } else if (home != nullptr && home[0] == '/') {
        // The home itself is not made: only what lies below it. One that is
        // not a directory cannot hold it, as one that does not exist.
        char* path = join(home, "/.local/state");
        struct stat st;
        if (stat(home, &st) == 0 && !S_ISDIR(st.st_mode)) {
            char* shown = join(home, "/.local");
            report(MSG_CANNOT_MAKE, commandName, shown, std::strerror(ENOTDIR));
            std::free(shown);
            std::free(path);
            base.status = STATUS_CANNOT_MAKE;
            return base;
        }
        base = openBase(path, countComponents(home));
        std::free(path);
    } else {
        // One that is set but relative is named, rather than called unset.
        if (home != nullptr && *home != '\0')
            report(MSG_NOT_ABSOLUTE, commandName, "HOME", home);
        else if (xdg != nullptr && *xdg != '\0')
            report(MSG_NOT_ABSOLUTE, commandName, "XDG_STATE_HOME", xdg);
        else
            report(MSG_NO_HOME, commandName);
        base.status = STATUS_NO_HOME;
        return base;
    }
    if (base.fd < 0)
        return base;
    OpenedDirectory d = openOwnDirectory(base, packageName);
    close(base.fd);
    std::free(base.path);
    return d;
}

}  // namespace start_command
