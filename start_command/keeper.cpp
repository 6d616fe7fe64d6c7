// boot's command line, the keeper that spawns boot and waits for the booter,
// and the signals passed on to them.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

// boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...; a relative JRE
// home is relative to the installation directory.
BootCommand makeBootCommand(int argc, char** argv, const char* installation)
{
    BootCommand c;
    c.argv = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 9, sizeof(char*)));
    if (c.argv == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "calloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    const char* chosen = std::getenv("VAK_JRE_HOME");
    if (chosen == nullptr)
        chosen = VAK_START_JRE_HOME;
    c.jreHome = *chosen == '\0' ? nullptr : *chosen == '/' ? join(chosen, "") : join(installation, "/", chosen);
    int n = 0;
    c.argv[n++] = const_cast<char*>("./boot");
    if (inJapanese)
        c.argv[n++] = const_cast<char*>("-j");
    if (VAK_START_DEMO)
        c.argv[n++] = const_cast<char*>("-demo");
    c.argv[n++] = const_cast<char*>("-jversion");
    c.argv[n++] = const_cast<char*>(VAK_START_JDK_VERSION);
    if (c.jreHome != nullptr) {
        c.argv[n++] = const_cast<char*>("-jrehome");
        c.argv[n++] = c.jreHome;
    }
    c.argv[n++] = const_cast<char*>("-args");
    for (int i = 1; i < argc; ++i)
        c.argv[n++] = argv[i];
    return c;
}

// The application's directory, for an application written to resolve
// relative file arguments against it.
void setCallerDirectory(const char* path)
{
    setenv("VAK_CALLER_DIR", path, 1);
}

namespace {

int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// ---- 8. and 9. The booter ----

// boot's child, reparented to the keeper when boot ended. The keeper's
// children are boot's descendants alone, and normally the booter is the only
// one; if it has ended already and left children of its own, they were
// reparented here too, and it is the oldest.
pid_t findBooter()
{
    pid_t children[256];
    int count = listChildren(children, 256);
    pid_t booter = count > 0 ? children[0] : -1;
    unsigned long long oldest = count > 1 ? startTimeOf(booter) : 0;
    for (int i = 1; i < count; ++i) {
        unsigned long long started = startTimeOf(children[i]);
        if (started < oldest) {
            oldest = started;
            booter = children[i];
        }
    }
    return booter;
}

// What is left of boot's when boot ended without a booter (the probe's java,
// when boot was killed during it): ended and collected, so that nothing
// outlives the status.
void endLeftovers()
{
    for (;;) {
        pid_t children[256];
        int count = listChildren(children, 256);
        for (int i = 0; i < count; ++i)
            kill(children[i], SIGKILL);
        int waitStatus;
        if (waitpid(-1, &waitStatus, 0) < 0 && errno == ECHILD)
            return;
    }
}

// A booter that ended with 127 and wrote no log was refused by the dynamic
// loader, whose own line names boot: say what it means and how to mend it.
void explainUnloadedLibraries(int status, int logDir, const char* installation, const BootCommand& command)
{
    struct stat st;
    if (status != 127 || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    const char* jreHome = command.jreHome;
    // The dynamic loader's own line is in launcher.log, boot's standard error.
    if (!command.showBoot)
        showLauncherLog(command.launcherLog);
    if (jreHome != nullptr)
        report(MSG_LIBRARIES_NOT_LOADED, packageName, jreHome);
    else
        report(MSG_LIBRARIES_NOT_LOADED_FROM_PATH, packageName);
    report(MSG_JRE_HOME_LAYOUT, packageName, installation);
}

// The booter wrote nothing, though it ran to the end: its writes failed
// without a word (a full disk), and the user is told.
void reportEmptyLog(int status, int logDir, const char* runPath)
{
    struct stat st;
    if (status != 0 || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_size != 0)
        return;
    char* shown = join(runPath, "/log/boot.log");
    report(MSG_EMPTY_LOG, packageName, shown);
    std::free(shown);
}

int bit(int signal)
{
    return 1 << signal;
}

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
            report(MSG_SYSTEM_CALL_FAILED, packageName, "sigwaitinfo", std::strerror(error));
            return -1;
        }
    }
}

// What the keeper is given: boot's command line, where to run it, and the
// signals it takes in.
struct KeeperPlan {
    const BootCommand* command;
    int runDir;
    const char* runPath;
    int logDir;
    const char* installation;
    sigset_t handled;
    sigset_t callerMask;  // for boot
};

// 7. to 9., in the keeper: spawns boot and waits for it and then for the
// booter. Signals for the application (those sent to the start command
// alone, and the terminal's INT and QUIT that boot's probe ignores) wait
// while boot runs, and go to the booter once boot has left it.
int keep(const KeeperPlan& plan)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "prctl", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    char* bootPath = join(plan.installation, "/boot");
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &plan.callerMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, plan.runDir);
    // The handover on 3 to 6 (its sources lie above them), the caller's
    // standard output and error taken before boot's own take their place.
    const BootCommand& c = *plan.command;
    posix_spawn_file_actions_adddup2(&actions, c.callerDir, 3);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, 4);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, 5);
    posix_spawn_file_actions_adddup2(&actions, c.options, 6);
    int bootOutput = c.showBoot ? STDERR_FILENO : c.launcherLog;
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDERR_FILENO);
    pid_t boot;
    int error = posix_spawn(&boot, bootPath, &actions, &attributes, c.argv, c.envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        report(MSG_CANNOT_RUN_BOOT, packageName, bootPath, std::strerror(error));
        return STATUS_NO_INSTALLATION;
    }

    pid_t booter = -1;
    int held = 0;          // sent to the start command alone while boot ran
    int heldTerminal = 0;  // the terminal's INT and QUIT while boot ran
    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(plan.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        pid_t target = booter > 0 ? booter : boot;
        if (signal == SIGTSTP) {
            if (!fromTerminal)
                kill(target, SIGTSTP);
            stopAsByTstp();
            continue;
        }
        if (signal == SIGCONT) {
            kill(target, SIGCONT);
            continue;
        }
        if (signal != SIGCHLD) {
            if (booter > 0) {
                if (!fromTerminal)
                    kill(booter, signal);
            } else if (!fromTerminal) {
                held |= bit(signal);
            } else if (signal == SIGINT || signal == SIGQUIT) {
                heldTerminal |= bit(signal);
            }
            continue;
        }
        int waitStatus;
        if (booter < 0) {
            if (waitpid(boot, &waitStatus, WNOHANG) != boot)
                continue;
            int bootStatus = statusOf(waitStatus);
            booter = findBooter();
            if (booter < 0) {
                endLeftovers();
                // Why boot failed is in its own lines.
                if (!plan.command->showBoot)
                    showLauncherLog(plan.command->launcherLog);
                if (bootStatus != 0)
                    return bootStatus;
                report(MSG_NO_BOOTER, packageName);
                return STATUS_NO_BOOTER;
            }
            // A boot that ended otherwise than with 0 and left a booter was
            // killed after its fork, by a signal that reached the booter too.
            int pending = held | (bootStatus == 0 ? heldTerminal : 0);
            static const int forwarded[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
            for (int s : forwarded)
                if ((pending & bit(s)) != 0)
                    kill(booter, s);
        }
        // Processes the application left behind are reparented here too.
        for (pid_t ended; (ended = waitpid(-1, &waitStatus, WNOHANG)) > 0;) {
            if (ended == booter) {
                int status = statusOf(waitStatus);
                explainUnloadedLibraries(status, plan.logDir, plan.installation, *plan.command);
                reportEmptyLog(status, plan.logDir, plan.runPath);
                return status;
            }
        }
    }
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
    sigemptyset(&plan.handled);
    static const int signals[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
    for (int s : signals)
        sigaddset(&plan.handled, s);
    // An ignored SIGCHLD, inherited from the caller, would lose the statuses.
    signal(SIGCHLD, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &plan.handled, &plan.callerMask) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "sigprocmask", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    pid_t keeper = fork();
    if (keeper < 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "fork", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    if (keeper == 0)
        _exit(keep(plan));

    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(plan.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        if (signal == SIGCHLD) {
            int waitStatus;
            if (waitpid(keeper, &waitStatus, WNOHANG) == keeper)
                return statusOf(waitStatus);
        } else if (signal == SIGTSTP) {
            if (!fromTerminal)
                kill(keeper, SIGTSTP);
            stopAsByTstp();
        } else if (signal == SIGCONT || !fromTerminal) {
            kill(keeper, signal);
        }
    }
}

}  // namespace start_command
