// 6.: the start command forks the keeper and waits for it, passing on the
// signals sent to it alone; how both take and pass on signals.
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

// Stops this process as a TSTP would, which it has taken already: not in
// an orphaned process group, and not when the caller ignores TSTP.
void stopAsByTstp()
{
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
}

// The next of the blocked signals `handled`, and whether the terminal sent
// it (SI_KERNEL: it reached the whole job already); -1 when waiting fails.
int nextSignal(const sigset_t& handled, bool* fromTerminal)
{
    for (;;) {
        siginfo_t info;
        int signal = sigwaitinfo(&handled, &info);
        if (signal >= 0) {
            *fromTerminal = info.si_code == SI_KERNEL;
            return signal;
        }
        int error = errno;
        if (error != EINTR) {
            report(MSG_SYSTEM_CALL_FAILED, commandName, "sigwaitinfo", std::strerror(error));
            return -1;
        }
    }
}

namespace {

// In the start command: what it does with a signal it took in.
void passOn(int signal, bool fromTerminal, pid_t keeper)
{
    if (signal == SIGTSTP) {
        if (!fromTerminal)
            kill(keeper, SIGTSTP);
        stopAsByTstp();
    } else if (signal == SIGCONT || !fromTerminal) {
        kill(keeper, signal);
        // A keeper stopped by hand (a STOP sent to it alone) would hold the
        // signal for the application as long as it stays stopped.
        if (signal != SIGCONT && isStopped(keeper))
            kill(keeper, SIGCONT);
    }
}

// The signals the start command takes in: besides SIGCHLD and job control,
// every one whose default would end it and that a process can be sent rather
// than cause (the faults are left alone; its death signal covers the keeper).
sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    static const int signals[] = {SIGCHLD, SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPIPE};
    for (int s : signals)
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
    return set;
}

}  // namespace

// 6.: forks the keeper and waits for it, passing on the signals sent to this
// process alone. Children that this process had before it was this command
// (`sh -c 'job & exec NAME'`) are not its concern.
int superviseBoot(const BootCommand& command, const RunDirectory& runDirectory, int logDir, const char* installation)
{
    KeeperPlan plan;
    plan.command = &command;
    plan.runDir = runDirectory.dir.fd;
    plan.runPath = runDirectory.dir.path;
    plan.logDir = logDir;
    plan.installation = installation;
    plan.startCommand = getpid();
    plan.handled = handledSignals();
    // A PIPE would end it with 141 for a standard error nobody reads any more;
    // a CHLD let through is lost.
    plan.letThrough = plan.handled;
    sigdelset(&plan.letThrough, SIGPIPE);
    sigdelset(&plan.letThrough, SIGCHLD);
    sigdelset(&plan.letThrough, SIGTSTP);
    sigdelset(&plan.letThrough, SIGCONT);
    plan.lock = runDirectory.lock;
    if (int refused = checkBootCommand(command); refused != 0)
        return refused;
    // The booter watches the reading end; this process and the keeper alone
    // hold the writing end, which the kernel closes when both have ended.
    int watch[2];
    if (pipe2(watch, O_CLOEXEC) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "pipe2", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    plan.watch = watch[0];
    // An ignored SIGCHLD, inherited from the caller, would lose the statuses.
    signal(SIGCHLD, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &plan.handled, &plan.callerMask) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "sigprocmask", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    pid_t keeper = fork();
    if (keeper < 0) {
        int error = errno;
        report(MSG_SYSTEM_CALL_FAILED, commandName, "fork", std::strerror(error));
        return STATUS_SYSTEM;
    }
    if (keeper == 0)
        _exit(keep(plan));
    close(watch[0]);
    dropSetAsideLogs(logDir);

    // What arrived before the fork reached this process alone, the terminal's
    // too: the keeper gets it as sent here alone. One that arrived just after
    // reached the keeper as well, which then holds it once.
    sigset_t early;
    sigemptyset(&early);
    sigpending(&early);
    const struct timespec now = {0, 0};
    for (int s = 1; s < NSIG; ++s) {
        if (s == SIGCHLD || sigismember(&plan.handled, s) != 1 || sigismember(&early, s) != 1)
            continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, s);
        if (sigtimedwait(&one, nullptr, &now) == s)
            passOn(s, false, keeper);
    }

    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(plan.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        if (signal == SIGCHLD) {
            int waitStatus;
            if (waitpid(keeper, &waitStatus, WNOHANG) == keeper) {
                // A keeper killed before its booter ended takes the booter with it.
                close(watch[1]);
                return statusOf(waitStatus);
            }
        } else {
            passOn(signal, fromTerminal, keeper);
        }
    }
}


}  // namespace start_command
