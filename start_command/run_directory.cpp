// The run's directory: the per-user directory, or runs/2, runs/3, ... in it
// while earlier starts still run there, each held by its lock.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

// In each run's directory: held for the whole run. In the per-user directory:
// the directories of the runs that start while an earlier one runs there.
const char* const lockFile = ".lock";
const char* const runsDirectory = "runs";

namespace {

// At most this many runs of one user at once: the per-user directory and runs/2 to runs/N.
const int maxRuns = 32;

// Takes the lock of `d` without waiting: the lock file is made 0600 in a
// directory only the user can enter, so no other user can hold it; another
// start of the user's moves on to the next directory instead of waiting.
// 0 when taken, -1 when another process holds it, or a status.
int lockRunDirectory(RunDirectory& run)
{
    char* shown = join(run.dir.path, "/", lockFile);
    int status = 0;
    int fd = openat(run.dir.fd, lockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0) {
        report(errno == ELOOP ? MSG_REFUSED_OWN_LINK : MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = errno == ELOOP ? STATUS_UNSAFE : STATUS_CANNOT_PREPARE;
    } else if (fstat(fd, &st) != 0) {
        report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = STATUS_CANNOT_PREPARE;
    } else if (!S_ISREG(st.st_mode)) {
        report(MSG_NOT_PREPARABLE, packageName, shown);
        status = STATUS_CANNOT_PREPARE;
    } else if (st.st_uid != getuid()) {
        report(MSG_REFUSED_OWNER, packageName, shown);
        status = STATUS_UNSAFE;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = STATUS_CANNOT_PREPARE;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            run.holder = lockHolder(st);
            status = -1;
        } else {
            report(MSG_SYSTEM_CALL_FAILED, packageName, "flock", std::strerror(errno));
            status = STATUS_SYSTEM;
        }
    }
    std::free(shown);
    if (status != 0) {
        if (fd >= 0)
            close(fd);
        return status;
    }
    run.lock = fd;
    return 0;
}

}  // namespace

// The per-user directory when no other start of the user's runs there, else
// the first of runs/2, runs/3, ... that none does: each run keeps its own
// log/boot.log. Takes over `user`.
RunDirectory takeRunDirectory(OpenedDirectory user)
{
    RunDirectory run;
    run.dir = user;
    int status = lockRunDirectory(run);
    if (status >= 0) {
        if (status != 0) {
            close(run.dir.fd);
            run.dir.fd = -1;
            run.dir.status = status;
        }
        return run;
    }
    pid_t holder = run.holder;
    OpenedDirectory runs = openChecked(user.fd, user.path, runsDirectory, true, false, true);
    if (runs.fd < 0) {
        run.dir = runs;
        run.dir.status = runs.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : runs.status;
        return run;
    }
    for (int n = 2; n <= maxRuns; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", n);
        RunDirectory next;
        next.dir = openChecked(runs.fd, runs.path, name, true, false, true);
        if (next.dir.fd < 0) {
            next.dir.status = next.dir.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : next.dir.status;
            close(runs.fd);
            return next;
        }
        status = lockRunDirectory(next);
        if (status == 0) {
            if (holder > 0)
                report(MSG_RUNS_ELSEWHERE, packageName, user.path, static_cast<int>(holder), next.dir.path);
            else
                report(MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN, packageName, user.path, next.dir.path);
            close(runs.fd);
            close(user.fd);
            return next;
        }
        close(next.dir.fd);
        if (status > 0) {
            next.dir.fd = -1;
            next.dir.status = status;
            close(runs.fd);
            return next;
        }
        std::free(next.dir.path);
    }
    report(MSG_ALL_IN_USE, packageName, user.path, runs.path, runs.path, maxRuns);
    close(runs.fd);
    close(user.fd);
    run.dir.fd = -1;
    run.dir.status = STATUS_ALL_IN_USE;
    return run;
}

}  // namespace start_command
