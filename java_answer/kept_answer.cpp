// The kept answers: beside the record, or per user below
// ${XDG_STATE_HOME:-$HOME/.local/state}/<package>/java-answer/, one file per
// runtime, named by a hash of the runtime's path. Every directory below the
// state directory is opened without following a link, made 0700 when missing,
// and taken only when it is the user's and nobody else can write to it; a
// kept file is read only when it is the user's own regular file.
#include "kept_answer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "answer_file.h"
#include "vak_io.h"

#ifndef VAK_ANSWER_PACKAGE
#error "VAK_ANSWER_PACKAGE names the per-user state directory"
#endif

namespace java_answer {

namespace {

bool safelyOwn(int fd, bool directory)
{
    struct stat st;
    return fstat(fd, &st) == 0 && (directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) &&
           st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// `name` in `parent` (closed), made when missing; -1 unless it is safely the user's.
int enter(int parent, const char* name)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && mkdirat(parent, name, 0700) == 0)
        fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(parent);
    if (fd >= 0 && !safelyOwn(fd, true)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The directory of kept answers, -1 when there is none that is safely the user's.
int keptDirectory()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    bool fromHome = state == nullptr || state[0] == '\0';
    const char* base = fromHome ? home : state;
    if (base == nullptr || base[0] != '/')
        return -1;
    // The base is the user's to choose, a link among them.
    int fd = open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !safelyOwn(fd, true)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (fromHome && ((fd = enter(fd, ".local")) < 0 || (fd = enter(fd, "state")) < 0))
        return -1;
    if ((fd = enter(fd, VAK_ANSWER_PACKAGE)) < 0)
        return -1;
    return enter(fd, "java-answer");
}

void keptName(const char* runtimeDir, char* name, size_t size)
{
    std::snprintf(name, size, "%016llx.answer",
                  static_cast<unsigned long long>(fnv1a(runtimeDir, std::strlen(runtimeDir))));
}

// `text` as `name` in `dir`, through a file of this process's own, renamed over it.
bool replaceIn(int dir, const char* name, const char* text, size_t length, mode_t mode)
{
    char temporary[NAME_MAX];
    std::snprintf(temporary, sizeof temporary, ".%s.%ld", name, static_cast<long>(getpid()));
    unlinkat(dir, temporary, 0);
    int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The mode whatever the umask. A file cut short by a crash fails its check
    // line and is taken again, so no fsync.
    bool ok = vak_io::writeAll(fd, text, length) && fchmod(fd, mode) == 0;
    ok = close(fd) == 0 && ok && renameat(dir, temporary, dir, name) == 0;
    if (!ok)
        unlinkat(dir, temporary, 0);
    return ok;
}

}  // namespace

bool replaceAnswerBeside(const char* ownDir, const char* text, size_t length)
{
    int dir = open(ownDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat st;
    bool own = fstat(dir, &st) == 0 && st.st_uid == geteuid() && faccessat(dir, ".", W_OK, AT_EACCESS) == 0;
    // Read by every user who starts the application.
    bool ok = own && replaceIn(dir, answerFileName, text, length, 0644);
    close(dir);
    return ok;
}

size_t readKeptAnswer(const char* runtimeDir, char* text, size_t size)
{
    int dir = keptDirectory();
    if (dir < 0)
        return 0;
    char name[NAME_MAX];
    keptName(runtimeDir, name, sizeof name);
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dir);
    if (fd < 0)
        return 0;
    size_t length = safelyOwn(fd, false) ? vak_io::readWholeFile(fd, text, size) : 0;
    close(fd);
    return length;
}

bool keepAnswer(const char* runtimeDir, const char* text, size_t length)
{
    int dir = keptDirectory();
    if (dir < 0)
        return false;
    char name[NAME_MAX];
    keptName(runtimeDir, name, sizeof name);
    bool ok = replaceIn(dir, name, text, length, 0600);
    close(dir);
    return ok;
}

}  // namespace java_answer
