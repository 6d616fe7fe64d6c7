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

// What taking a run directory's lock came to.
struct LockAttempt {
    enum Outcome { TAKEN, IN_USE, FAILED } outcome = FAILED;
    int fd = -1;       // TAKEN: the lock file, held until this process and the keeper end
    pid_t holder = 0;  // IN_USE: the other start, or 0 when /proc/locks does not tell
    int status = 0;    // FAILED: reported already
};

LockAttempt failedLock(int status)
{
    LockAttempt attempt;
    attempt.status = status;
    return attempt;
}

// A lock file that was ever open to others (its mode changed by hand) could
// be held through a descriptor opened then: it is replaced by a new one that
// nobody else ever opened, and the lock is taken on that. `fd` is the old one.
int replaceLockFile(const OpenedDirectory& dir, int fd)
{
    if (unlinkat(dir.fd, lockFile, 0) != 0 && errno != ENOENT)
        return -1;
    int replaced = openat(dir.fd, lockFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (replaced < 0)
        return -1;
    if (flock(replaced, LOCK_EX | LOCK_NB) != 0) {
        // Another start of the user's took the new one first.
        close(replaced);
        errno = EWOULDBLOCK;
        return -1;
    }
    close(fd);
    return replaced;
}

// Whether process `pid` runs as another user.
bool ofAnotherUser(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", static_cast<int>(pid));
    struct stat st;
    return pid > 0 && stat(path, &st) == 0 && st.st_uid != getuid();
}

// Takes the lock of `dir` without waiting: the lock file is 0600 in a
// directory only the user can enter, so no other user can hold it; another
// start of the user's moves on to the next directory instead of waiting.
LockAttempt lockRunDirectory(const OpenedDirectory& dir)
{
    char* shown = join(dir.path, "/", lockFile);
    LockAttempt attempt;
    int fd = openat(dir.fd, lockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0) {
        int error = errno;
        report(error == ELOOP ? MSG_REFUSED_OWN_LINK : MSG_CANNOT_PREPARE, commandName, shown, std::strerror(error));
        attempt = failedLock(error == ELOOP ? STATUS_UNSAFE : STATUS_CANNOT_PREPARE);
    } else if (fstat(fd, &st) != 0) {
        report(MSG_CANNOT_PREPARE, commandName, shown, std::strerror(errno));
        attempt = failedLock(STATUS_CANNOT_PREPARE);
    } else if (!S_ISREG(st.st_mode)) {
        report(MSG_NOT_PREPARABLE, commandName, shown);
        attempt = failedLock(STATUS_CANNOT_PREPARE);
    } else if (st.st_uid != getuid()) {
        report(MSG_REFUSED_OWNER, commandName, shown);
        attempt = failedLock(STATUS_UNSAFE);
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        pid_t holder = error == EWOULDBLOCK ? lockHolder(st) : 0;
        int replaced = -1;
        if (error == EWOULDBLOCK && (st.st_mode & 07777) != 0600 && ofAnotherUser(holder)) {
            replaced = replaceLockFile(dir, fd);
            error = replaced < 0 ? errno : 0;
        }
        if (replaced >= 0) {
            attempt.outcome = LockAttempt::TAKEN;
            attempt.fd = fd = replaced;
        } else if (error == EWOULDBLOCK) {
            attempt.outcome = LockAttempt::IN_USE;
            attempt.holder = holder;
        } else {
            report(MSG_SYSTEM_CALL_FAILED, commandName, "flock", std::strerror(error));
            attempt = failedLock(STATUS_SYSTEM);
        }
    } else if ((st.st_mode & 07777) != 0600 && (attempt.fd = replaceLockFile(dir, fd)) < 0) {
        int error = errno;
        if (error == EWOULDBLOCK) {
            attempt.outcome = LockAttempt::IN_USE;
        } else {
            report(MSG_CANNOT_PREPARE, commandName, shown, std::strerror(error));
            attempt = failedLock(STATUS_CANNOT_PREPARE);
        }
    } else {
        attempt.outcome = LockAttempt::TAKEN;
        attempt.fd = attempt.fd < 0 ? fd : attempt.fd;
        fd = attempt.fd;
    }
    std::free(shown);
    if (attempt.outcome != LockAttempt::TAKEN && fd >= 0)
        close(fd);
    return attempt;
}

RunDirectory taken(OpenedDirectory dir, int lock)
{
    RunDirectory run;
    run.dir = dir;
    run.lock = lock;
    return run;
}

// A run directory that could not be taken, with the status reported.
RunDirectory notTaken(OpenedDirectory dir, int status)
{
    if (dir.fd >= 0)
        close(dir.fd);
    dir.fd = -1;
    dir.status = status;
    return taken(dir, -1);
}

// The directory a run settles on, `userDirectory` closed where it is another.
RunDirectory settle(RunDirectory run, OpenedDirectory userDirectory, pid_t holder, char* mirrored)
{
    if (run.dir.fd != userDirectory.fd) {
        close(userDirectory.fd);
        run.busy = userDirectory.path;
        run.busyHolder = holder;
        run.busyMirror = mirrored;
    } else {
        std::free(mirrored);
    }
    return run;
}

void release(RunDirectory& run)
{
    if (run.lock >= 0)
        close(run.lock);
    run.lock = -1;
}

}  // namespace

// The first of the per-user directory, runs/2, runs/3, ... that no other
// start of the user's runs in and that mirrors no other installation of the
// package still lying where it did: each run keeps its own log/boot.log, and
// two installations used in turn keep a directory each instead of re-pointing
// the links at each switch. Where every free one mirrors another
// installation, the first of them. Takes over `userDirectory`.
RunDirectory takeRunDirectory(OpenedDirectory userDirectory, const char* installation)
{
    LockAttempt attempt = lockRunDirectory(userDirectory);
    if (attempt.outcome == LockAttempt::FAILED)
        return notTaken(userDirectory, attempt.status);
    pid_t holder = attempt.holder;
    // The first free directory that mirrors another installation, held.
    RunDirectory fallback;
    char* mirrored = nullptr;
    if (attempt.outcome == LockAttempt::TAKEN) {
        mirrored = mirroredElsewhere(userDirectory.fd, installation);
        if (mirrored == nullptr)
            return taken(userDirectory, attempt.fd);
        fallback = taken(userDirectory, attempt.fd);
    }
    OpenedDirectory runs = openOwnDirectory(userDirectory, runsDirectory);
    if (runs.fd < 0) {
        if (fallback.lock >= 0)
            return settle(fallback, userDirectory, holder, mirrored);
        return notTaken(runs, statusBelowUserDirectory(runs));
    }
    for (int n = 2; n <= maxRuns; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", n);
        OpenedDirectory candidate = openOwnDirectory(runs, name);
        attempt = candidate.fd < 0 ? failedLock(statusBelowUserDirectory(candidate)) : lockRunDirectory(candidate);
        if (attempt.outcome == LockAttempt::FAILED) {
            // Reported; a directory found free already still serves.
            close(runs.fd);
            if (candidate.fd >= 0)
                close(candidate.fd);
            candidate.fd = -1;
            if (fallback.lock < 0)
                return notTaken(candidate, attempt.status);
            std::free(candidate.path);
            return settle(fallback, userDirectory, holder, mirrored);
        }
        if (attempt.outcome == LockAttempt::TAKEN) {
            char* elsewhere = mirroredElsewhere(candidate.fd, installation);
            if (elsewhere == nullptr) {
                close(runs.fd);
                if (fallback.dir.fd != userDirectory.fd && fallback.dir.fd >= 0) {
                    close(fallback.dir.fd);
                    std::free(fallback.dir.path);
                }
                release(fallback);
                return settle(taken(candidate, attempt.fd), userDirectory, holder, mirrored);
            }
            std::free(elsewhere);
            if (fallback.lock < 0) {
                fallback = taken(candidate, attempt.fd);
                continue;
            }
            close(attempt.fd);
        }
        close(candidate.fd);
        std::free(candidate.path);
    }
    close(runs.fd);
    if (fallback.lock >= 0)
        return settle(fallback, userDirectory, holder, mirrored);
    report(MSG_ALL_IN_USE, commandName, userDirectory.path, runs.path, runs.path, maxRuns);
    return notTaken(userDirectory, STATUS_ALL_IN_USE);
}

// Where this run went instead of the per-user directory: for the run's log,
// not for the application's standard error.
void noteBusyDirectory(const RunDirectory& run, int log)
{
    if (run.busy == nullptr)
        return;
    if (run.busyMirror != nullptr)
        reportTo(log, MSG_RUNS_BESIDE, commandName, run.busy, run.busyMirror, run.dir.path);
    else if (run.busyHolder > 0)
        reportTo(log, MSG_RUNS_ELSEWHERE, commandName, run.busy, static_cast<int>(run.busyHolder), run.dir.path);
    else
        reportTo(log, MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN, commandName, run.busy, run.dir.path);
}

}  // namespace start_command
