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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

// A JRE home as boot is given it: absolute, or relative to the installation
// directory; null when empty (boot looks on PATH).
char* homeIn(const char* home, const char* installation)
{
    return *home == '\0' ? nullptr : *home == '/' ? join(home, "") : join(installation, "/", home);
}

}  // namespace

// boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...; a relative JRE
// home is relative to the installation directory.
BootCommand makeBootCommand(int argc, char** argv, const char* installation)
{
    BootCommand c;
    c.argv = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 9, sizeof(char*)));
    if (c.argv == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "calloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    const char* given = std::getenv("VAK_JRE_HOME");
    const char* chosen = given == nullptr ? VAK_START_JRE_HOME : given;
    c.jreHome = homeIn(chosen, installation);
    c.ownRuntime = given == nullptr;
    if (!c.ownRuntime) {
        // The build's JRE home named again, by another path, is still the installation's.
        char* own = homeIn(VAK_START_JRE_HOME, installation);
        struct stat a, b;
        c.ownRuntime = own != nullptr && c.jreHome != nullptr && stat(own, &a) == 0 && stat(c.jreHome, &b) == 0 &&
                       a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        std::free(own);
    }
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

namespace {

int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// ---- 8. and 9. The booter ----

// The programs a booter can be: boot itself (its child between the fork and
// the exec) and the installation's booters.
struct BooterPrograms {
    static const int count = 5;
    static constexpr const char* names[count] = {"/boot", "/vak50", "/vak14", "/vak50_demo", "/vak14_demo"};
    struct stat program[count];
    bool present[count];
};

BooterPrograms findBooterPrograms(const char* installation)
{
    BooterPrograms p;
    for (int i = 0; i < BooterPrograms::count; ++i) {
        char* path = join(installation, BooterPrograms::names[i]);
        p.present[i] = stat(path, &p.program[i]) == 0;
        std::free(path);
    }
    return p;
}

// boot's child, reparented to the keeper when boot ended. Whatever else boot
// left (the probe's java, a child of a java wrapper) runs other programs:
// only boot's own fork runs boot and execs a booter. Once boot was killed,
// only a child that runs a booter already is one.
pid_t findBooter(const BooterPrograms& programs, bool bootEndedWell)
{
    pid_t children[256];
    int count = listChildren(getpid(), children, 256);
    for (int i = 0; i < count; ++i) {
        struct stat st;
        char name[32];
        bool running = executableOf(children[i], &st);
        // A booter that has ended already (the loader refused it) keeps only
        // the name it was run by.
        if (!running && !nameOfEnded(children[i], name, sizeof name))
            continue;
        for (int k = bootEndedWell ? 0 : 1; k < BooterPrograms::count; ++k) {
            if (!programs.present[k])
                continue;
            if (running ? st.st_dev == programs.program[k].st_dev && st.st_ino == programs.program[k].st_ino
                        : std::strcmp(name, BooterPrograms::names[k] + 1) == 0)
                return children[i];
        }
    }
    return -1;
}

// Ends `pid` and its descendants: each is stopped before its children are
// listed, so that none forks behind the walk.
void endTree(pid_t pid, int depth = 0)
{
    kill(pid, SIGSTOP);
    pid_t children[256];
    int count = depth < 16 ? listChildren(pid, children, 256) : 0;
    for (int i = 0; i < count; ++i)
        endTree(children[i], depth + 1);
    kill(pid, SIGKILL);
}

// What is left of boot's but the booter (-1: none; when boot was killed during
// its probe, the probe's java): ended, so that nothing outlives the status.
void endLeftovers(pid_t booter)
{
    pid_t children[256];
    int count = listChildren(getpid(), children, 256);
    for (int i = 0; i < count; ++i)
        if (children[i] != booter)
            endTree(children[i]);
}

// The same, and collected, when there is no booter.
void endAndCollectLeftovers()
{
    for (;;) {
        endLeftovers(-1);
        int waitStatus;
        if (waitpid(-1, &waitStatus, 0) < 0 && errno == ECHILD)
            return;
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
    pid_t startCommand;
    sigset_t handled;
    sigset_t callerMask;  // for boot
    sigset_t letThrough;  // while a message waits on standard error: the handled ones that end the keeper
    int lock;            // the run directory's, for boot and the booter to hold
    int watch;           // the reading end of the pipe that the booter watches
};

// launcher.log copied to a standard error that may be a full pipe: with the
// signals let through, so that a TERM or the start command's death ends the
// keeper instead of leaving it blocked. Nothing else of the run is left then.
void showLauncherLogInterruptibly(const KeeperPlan& plan)
{
    sigprocmask(SIG_UNBLOCK, &plan.letThrough, nullptr);
    showLauncherLog(plan.command->launcherLog);
    sigprocmask(SIG_BLOCK, &plan.letThrough, nullptr);
}

// Above the handover's 3 to 8 in this process, so that putting one in place
// never overwrites another; the copies are boot's alone.
int aboveHandover(int fd)
{
    return fd < 0 || fd > 8 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 9);
}

// A booter that ended with 127 and wrote no log was refused by the dynamic
// loader, whose own line names boot: say what it means and how to mend it.
void explainUnloadedLibraries(int status, const KeeperPlan& plan)
{
    int logDir = plan.logDir;
    const char* installation = plan.installation;
    const BootCommand& command = *plan.command;
    struct stat st;
    if (status != 127 || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    const char* jreHome = command.jreHome;
    // The dynamic loader's own line is in launcher.log, boot's standard error.
    if (!command.showBoot)
        showLauncherLogInterruptibly(plan);
    if (jreHome != nullptr)
        report(MSG_LIBRARIES_NOT_LOADED, commandName, jreHome);
    else
        report(MSG_LIBRARIES_NOT_LOADED_FROM_PATH, commandName);
    report(MSG_JRE_HOME_LAYOUT, commandName, installation);
}

// The booter refuses a working directory that it cannot name (one removed
// after the start command opened it, or whose path is too long): its boot
// log says only that an option failed, and the user is told why.
void explainLostCallerDirectory(int status, const BootCommand& command)
{
    struct stat st;
    if (status != 255 && status != 4)
        return;
    if (fstat(command.callerDir, &st) == 0 && st.st_nlink == 0)
        report(MSG_CALLER_DIRECTORY_REMOVED, commandName, command.callerPath);
}

// boot and the booter wrote nothing, whatever the status: their writes failed
// without a word (a full disk), and the user is told.
void reportEmptyLog(int logDir, const char* runPath)
{
    struct stat st;
    if (fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_size != 0)
        return;
    char* shown = join(runPath, "/log/boot.log");
    report(MSG_EMPTY_LOG, commandName, shown);
    std::free(shown);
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
            report(MSG_SYSTEM_CALL_FAILED, commandName, "sigwaitinfo", std::strerror(error));
            return -1;
        }
    }
}


// The most the kernel takes for a program's arguments and environment: a
// quarter of the stack limit, at most 6 MiB, the pointers counted; and 32
// pages for any one string.
size_t argumentSpaceLimit()
{
    const size_t most = 6 * 1024 * 1024;
    struct rlimit stack;
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur / 4 > most)
        return most;
    return static_cast<size_t>(stack.rlim_cur / 4);
}

// Whether boot's exec of the booter can have failed for the size of what it
// passes on: boot's own arguments and environment, with the JRE home's
// directories that boot puts in front of LD_LIBRARY_PATH, NLSPATH and
// XFILESEARCHPATH.
bool tooLargeForBootsExec(const BootCommand& command)
{
    const size_t home = std::strlen(command.jreHome != nullptr ? command.jreHome : "/usr/lib/jvm/java");
    size_t size = 3 * 8 * (home + 64);
    char** const lists[] = {command.argv, command.envp};
    for (char** list : lists)
        for (char** p = list; *p != nullptr; ++p)
            size += std::strlen(*p) + 1 + sizeof(char*);
    return size > argumentSpaceLimit();
}

// boot's fork ended without running a booter (its exec failed, status 1):
// boot's line that says why is in launcher.log.
int explainBooterNotRun(const KeeperPlan& plan)
{
    if (!plan.command->showBoot)
        showLauncherLogInterruptibly(plan);
    if (!tooLargeForBootsExec(*plan.command))
        return 1;
    report(MSG_ARGUMENTS_TOO_LARGE, commandName);
    return STATUS_LIMIT;
}

// The ':' that separates the directories boot gives LD_LIBRARY_PATH cannot
// stand in the JRE home's path: said before boot runs, not as libraries that
// could not be loaded.
int checkBootCommand(const BootCommand& command)
{
    if (command.jreHome != nullptr && std::strchr(command.jreHome, ':') != nullptr) {
        report(MSG_COLON_IN_JRE_HOME, commandName, command.jreHome);
        return STATUS_NO_INSTALLATION;
    }
    return 0;
}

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
    char* bootPath = join(plan.installation, "/boot");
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
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(c.callerDir), 3);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, 4);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, 5);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(c.options), 6);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(plan.watch), 7);
    posix_spawn_file_actions_adddup2(&actions, aboveHandover(plan.lock), 8);
    int bootOutput = c.showBoot ? STDERR_FILENO : aboveHandover(c.launcherLog);
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, bootOutput, STDERR_FILENO);
    pid_t boot;
    int error = posix_spawn(&boot, bootPath, &actions, &attributes, c.argv, c.envp);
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

    pid_t booter = -1;
    bool orphaned = false;
    sigset_t held, heldTerminal;  // sent to the start command alone, and the terminal's INT and QUIT, while boot ran
    sigemptyset(&held);
    sigemptyset(&heldTerminal);
    // boot's end taken in: its booter found (0), or the run's status when boot
    // left none (above 0); -1 while boot still runs.
    auto takeBootsEnd = [&]() -> int {
        int waitStatus;
        if (waitpid(boot, &waitStatus, WNOHANG) != boot)
            return -1;
        int bootStatus = statusOf(waitStatus);
        booter = findBooter(programs, bootStatus == 0);
        if (booter < 0) {
            endAndCollectLeftovers();
            // Why boot failed is in its own lines.
            if (!plan.command->showBoot)
                showLauncherLogInterruptibly(plan);
            reportEmptyLog(plan.logDir, plan.runPath);
            if (bootStatus != 0)
                return bootStatus;
            report(MSG_NO_BOOTER, commandName);
            return STATUS_NO_BOOTER;
        }
        endLeftovers(booter);
        // A boot that ended otherwise than with 0 and left a booter was
        // killed after its fork, by a signal that reached the booter too.
        for (int s = 1; s < NSIG; ++s)
            if (sigismember(&held, s) == 1 || (bootStatus == 0 && sigismember(&heldTerminal, s) == 1))
                kill(booter, s);
        return 0;
    };
    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(plan.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        // The start command died: the run ends as by a TERM sent to it alone.
        if (!orphaned && getppid() != plan.startCommand) {
            orphaned = true;
            if (booter > 0)
                kill(booter, SIGTERM);
            else
                sigaddset(&held, SIGTERM);
            if (signal == SIGTERM)
                continue;
        }
        // boot may have ended already, its SIGCHLD not yet taken in: the
        // application's stop or continuation must reach its booter, not
        // boot's zombie.
        if (booter < 0 && (signal == SIGTSTP || signal == SIGCONT)) {
            if (int ended = takeBootsEnd(); ended > 0)
                return ended;
        }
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
                sigaddset(&held, signal);
            } else if (signal == SIGINT || signal == SIGQUIT) {
                sigaddset(&heldTerminal, signal);
            }
            continue;
        }
        int waitStatus;
        if (booter < 0) {
            int ended = takeBootsEnd();
            if (ended < 0)
                continue;
            if (ended > 0)
                return ended;
        }
        // boot's fork that ended still named boot never ran a booter.
        bool booterNeverRan = false;
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(booter), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == booter) {
            char name[32];
            booterNeverRan = nameOfEnded(booter, name, sizeof name) && std::strcmp(name, "boot") == 0;
        }
        // Processes the application left behind are reparented here too.
        for (pid_t ended; (ended = waitpid(-1, &waitStatus, WNOHANG)) > 0;) {
            if (ended == booter) {
                int status = statusOf(waitStatus);
                if (booterNeverRan && status == 1)
                    return explainBooterNotRun(plan);
                explainUnloadedLibraries(status, plan);
                explainLostCallerDirectory(status, *plan.command);
                reportEmptyLog(plan.logDir, plan.runPath);
                return status;
            }
        }
    }
}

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

// The start command, the keeper, boot and the booter hold at once: the
// standard streams, the handover on 3 to 8, the run's directories and logs,
// the booter's log, the JVM's own (its modules, jars and archives) and /proc
// while the booter is looked for. A soft limit below that is raised within
// the hard one: the JVM raises it to the hard one in any case.
int checkDescriptorLimit()
{
    const rlim_t needed = descriptorsNeeded;
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= needed)
        return 0;
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < needed) {
        report(MSG_TOO_FEW_DESCRIPTORS, commandName, static_cast<int>(files.rlim_max), static_cast<int>(needed));
        return STATUS_LIMIT;
    }
    files.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "setrlimit", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    return 0;
}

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
