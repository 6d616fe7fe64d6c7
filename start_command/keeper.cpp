// 7. to 9.: the keeper, which spawns boot with the handover in place and
// waits for it and then for the booter.
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"
#include "vak_handover.h"

namespace start_command {

int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// launcher.log copied to a standard error that may be a full pipe: with the
// signals let through, so that a TERM or the start command's death ends the
// keeper instead of leaving it blocked. Nothing else of the run is left then.
void showLauncherLogInterruptibly(const KeeperPlan& plan)
{
    sigprocmask(SIG_UNBLOCK, &plan.letThrough, nullptr);
    showLauncherLog(plan.command->launcherLog);
    sigprocmask(SIG_BLOCK, &plan.letThrough, nullptr);
}

namespace {

// Above the handover's 3 to 8 in this process, so that putting one in place
// never overwrites another; the copies are boot's alone.
int aboveHandover(int fd)
{
    return fd < 0 || fd > vak_handover::lastDescriptor ? fd
                                                       : fcntl(fd, F_DUPFD_CLOEXEC, vak_handover::aboveDescriptors);
}

// 7.: boot spawned in the run's directory, the handover in place; 0, or the
// status of a refusal, which is reported.
int spawnBoot(const KeeperPlan& plan, pid_t* boot)
{
    char* bootPath = join(plan.installation, "/" VAK_BOOT_PROGRAM);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &plan.callerMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, plan.runDir);
    // The handover on 3 to 7 and the lock on 8 (their sources lie above
    // them), the caller's standard output and error taken before boot's own
    // take their place. boot and the booter hold the lock for as long as they
    // live in the directory, however the start command ends.
    const BootCommand& c = *plan.command;
    using namespace vak_handover;
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(c.callerDir), CALLER_DIRECTORY);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, CALLER_OUTPUT);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, CALLER_ERROR);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(c.options), JVM_OPTIONS);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(plan.watch), KEEPER_WATCH);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(plan.lock), RUN_LOCK);
    int bootOutput = c.showBoot ? STDERR_FILENO : aboveHandover(c.launcherLog);
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDERR_FILENO);
    int error = posix_spawn(boot, bootPath, &actions, &attributes, c.argv, c.envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(plan.watch);
    if (error == E2BIG) {
        report(MSG_ARGUMENTS_TOO_LARGE, commandName);
        return STATUS_LIMIT;
    }
    if (error != 0) {
        report(MSG_CANNOT_RUN_BOOT, commandName, bootPath, std::strerror(error));
        // No process or no memory for one: the system refused, not the installation.
        return error == EAGAIN || error == ENOMEM ? STATUS_SYSTEM : STATUS_NO_INSTALLATION;
    }
    return 0;
}

// What the keeper knows of the run while it waits.
struct KeptRun {
    const KeeperPlan& plan;
    const BooterPrograms& programs;
    pid_t boot = -1;
    pid_t booter = -1;
    bool orphaned = false;
    sigset_t held = {};          // sent to the start command alone while boot ran
    sigset_t heldTerminal = {};  // the terminal's INT and QUIT while boot ran
};

// 8.: boot's end taken in: its booter found (0), or the run's status when
// boot left none (above 0); -1 while boot still runs.
int takeBootsEnd(KeptRun& run)
{
    int waitStatus;
    if (waitpid(run.boot, &waitStatus, WNOHANG) != run.boot)
        return -1;
    int bootStatus = statusOf(waitStatus);
    run.booter = findBooter(run.programs, bootStatus == 0);
    if (run.booter < 0) {
        endAndCollectLeftovers();
        // Why boot failed is in its own lines.
        if (!run.plan.command->showBoot)
            showLauncherLogInterruptibly(run.plan);
        reportEmptyLog(run.plan.logDir, run.plan.runPath);
        if (bootStatus != 0)
            return bootStatus;
        report(MSG_NO_BOOTER, commandName);
        return STATUS_NO_BOOTER;
    }
    endLeftovers(run.booter);
    // A boot that ended otherwise than with 0 and left a booter was
    // killed after its fork, by a signal that reached the booter too.
    for (int s = 1; s < NSIG; ++s)
        if (sigismember(&run.held, s) == 1 || (bootStatus == 0 && sigismember(&run.heldTerminal, s) == 1))
            kill(run.booter, s);
    return 0;
}

// A signal other than SIGCHLD: to the booter, or held while boot runs.
void passToApplication(KeptRun& run, int signal, bool fromTerminal)
{
    pid_t target = run.booter > 0 ? run.booter : run.boot;
    if (signal == SIGTSTP) {
        if (!fromTerminal)
            kill(target, SIGTSTP);
        stopAsByTstp();
        return;
    }
    if (signal == SIGCONT) {
        kill(target, SIGCONT);
        return;
    }
    if (run.booter > 0) {
        if (!fromTerminal)
            kill(run.booter, signal);
    } else if (!fromTerminal) {
        sigaddset(&run.held, signal);
    } else if (signal == SIGINT || signal == SIGQUIT) {
        sigaddset(&run.heldTerminal, signal);
    }
}

// 9.: the booter's status, explained, once it has ended; -1 while it runs.
int takeBootersEnd(KeptRun& run)
{
    const pid_t booter = run.booter;
    // boot's fork that ended still named boot never ran a booter.
    bool booterNeverRan = false;
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(booter), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == booter) {
        char name[32];
        booterNeverRan = nameOfEnded(booter, name, sizeof name) && std::strcmp(name, VAK_BOOT_PROGRAM) == 0;
    }
    // Processes the application left behind are reparented here too.
    int waitStatus;
    for (pid_t ended; (ended = waitpid(-1, &waitStatus, WNOHANG)) > 0;) {
        if (ended == booter) {
            int status = statusOf(waitStatus);
            if (booterNeverRan && status == vak_handover::bootExecFailed)
                return explainBooterNotRun(run.plan);
            explainUnloadedLibraries(status, run.plan);
            explainLostCallerDirectory(status, *run.plan.command);
            reportEmptyLog(run.plan.logDir, run.plan.runPath);
            return status;
        }
    }
    return -1;
}

}  // namespace

// 7. to 9., in the keeper: spawns boot and waits for it and then for the
// booter. Signals for the application (those sent to the start command
// alone, and the terminal's INT and QUIT that boot's probe ignores) wait
// while boot runs, and go to the booter once boot has left it. When the start
// command dies, the keeper is sent a TERM, and ends the run as a TERM would.
int keep(const KeeperPlan& plan)
{
    // Every message of the keeper's comes when the run's status is known: a
    // full standard error must not hold it, and the run's lock, after a TERM
    // or the start command's death.
    letThroughWhileReporting(&plan.letThrough);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "prctl", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    // The start command died before the death signal was asked for.
    if (getppid() != plan.startCommand)
        kill(getpid(), SIGTERM);
    BooterPrograms programs = findBooterPrograms(plan.installation);
    KeptRun run{plan, programs};
    if (int refused = spawnBoot(plan, &run.boot); refused != 0)
        return refused;
    sigemptyset(&run.held);
    sigemptyset(&run.heldTerminal);
    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(plan.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        // The start command died: the run ends as by a TERM sent to it alone.
        if (!run.orphaned && getppid() != plan.startCommand) {
            run.orphaned = true;
            if (run.booter > 0)
                kill(run.booter, SIGTERM);
            else
                sigaddset(&run.held, SIGTERM);
            if (signal == SIGTERM)
                continue;
        }
        // boot may have ended already, its SIGCHLD not yet taken in: the
        // application's stop or continuation must reach its booter, not
        // boot's zombie.
        if (run.booter < 0 && (signal == SIGTSTP || signal == SIGCONT)) {
            if (int ended = takeBootsEnd(run); ended > 0)
                return ended;
        }
        if (signal != SIGCHLD) {
            passToApplication(run, signal, fromTerminal);
            continue;
        }
        if (run.booter < 0) {
            int ended = takeBootsEnd(run);
            if (ended < 0)
                continue;
            if (ended > 0)
                return ended;
        }
        if (int status = takeBootersEnd(run); status >= 0)
            return status;
    }
}

}  // namespace start_command
