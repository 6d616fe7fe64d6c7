// A start while dpkg upgrades the package. dpkg replaces the installation's
// files one by one between the new version's preinst and its postinst, so a
// start in that window could mix the two versions' programs, runtime, jars
// and archives. The preinst marks the window in /run/<package>/upgrade, one
// line "PID START DIRECTORY": dpkg's pid, its start time (field 22 of
// /proc/PID/stat) and the installation directory; the postinst and the postrm
// remove it. Only root can have written a marker that counts: a regular file
// of root's, in a directory of root's that no one else can write, naming this
// installation and a live process of that start time. Any other is ignored
// without a word: one that a dpkg killed half-way left behind names a dead
// process.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

const char* const markerDirectory = "/run/" VAK_START_PACKAGE_NAME;
const char* const markerName = "upgrade";

bool rootsAlone(const struct stat& st)
{
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The marker's text into `text`, when root alone can have written it.
bool readMarker(char* text, size_t size)
{
    int dir = open(markerDirectory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat st;
    bool trusted = fstat(dir, &st) == 0 && rootsAlone(st);
    // O_NONBLOCK: a FIFO in its place must not hold the start.
    int fd = trusted ? openat(dir, markerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    close(dir);
    if (fd < 0)
        return false;
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && rootsAlone(st))
        n = read(fd, text, size - 1);
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    return true;
}

// A decimal number and the blank after it; null when `at` holds none.
char* number(char* at, unsigned long long* value)
{
    if (!std::isdigit(static_cast<unsigned char>(*at)))
        return nullptr;
    char* end;
    errno = 0;
    *value = std::strtoull(at, &end, 10);
    return errno == 0 && *end == ' ' ? end + 1 : nullptr;
}

// Whether the process `pid` that started at `start` still runs. Where /proc
// hides other users' processes (hidepid), dpkg's start time cannot be read,
// but kill answers EPERM for a live process of another user's: that is taken
// for dpkg. A pid that another user's process took over would then hold the
// start as long as that process runs, which is the lesser harm than a start
// in the middle of an upgrade.
bool livesAsStarted(pid_t pid, unsigned long long start)
{
    unsigned long long started = startTimeOf(pid);
    if (started != 0)
        return started == start;
    // Shown but without a start time: ended, a zombie.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", static_cast<int>(pid));
    if (access(path, F_OK) == 0)
        return false;
    return kill(pid, 0) != 0 && errno == EPERM;
}

bool sameDirectory(const char* a, const char* b)
{
    struct stat sa, sb;
    return std::strcmp(a, b) == 0 ||
           (stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino);
}

// Whether a trusted marker names an upgrade of `installation` that still runs.
bool upgradeUnderway(const char* installation)
{
    char text[PATH_MAX + 64];
    if (!readMarker(text, sizeof text))
        return false;
    unsigned long long pid = 0, start = 0;
    char* at = number(text, &pid);
    at = at == nullptr ? nullptr : number(at, &start);
    if (at == nullptr || pid == 0 || pid > INT_MAX || start == 0 || *at != '/')
        return false;
    char* end = std::strchr(at, '\n');
    if (end == nullptr || end[1] != '\0')
        return false;
    *end = '\0';
    return sameDirectory(at, installation) && livesAsStarted(static_cast<pid_t>(pid), start);
}

}  // namespace

int waitForUpgrade(const char* installation, char** argv)
{
    if (!upgradeUnderway(installation))
        return 0;
    report(MSG_WAITING_FOR_UPGRADE, commandName, packageName);
    // Signals keep their default effect: nothing of the run exists yet.
    const struct timespec pause = {0, 100 * 1000 * 1000};
    do
        nanosleep(&pause, nullptr);
    while (upgradeUnderway(installation));
    // This program may be the version the upgrade replaced: the installed
    // command of this name runs in its place, by the installation's path
    // (/proc/self/exe would name the replaced file). It waits again only if
    // another upgrade has begun meanwhile.
    char* command = join(installation, "/", commandName);
    execve(command, argv, environ);
    int error = errno;
    if (error == ENOENT)
        report(MSG_INSTALLATION_GONE, commandName, installation);
    else
        report(MSG_CANNOT_RUN_BOOT, commandName, command, std::strerror(error));
    std::free(command);
    return STATUS_NO_INSTALLATION;
}

}  // namespace start_command
