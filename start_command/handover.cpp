// What the booter is handed so that the application behaves as if started
// where the user stands: the caller's directory, its standard output and
// error, and the JVM options; and where boot's own lines go instead.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

#include "start_command.h"
#include "vak_handover.h"

namespace start_command {

namespace {

const char* const buildJvmOptions[] = {
#include "start_jvm_options.inc"
    nullptr};

// The application's class-data archive, for the installation's own runtime alone.
const char* const archiveJvmOptions[] = {
#include "start_archive_options.inc"
    nullptr};

const char* const launcherLog = "launcher.log";

// The handover takes 3 to 8 in boot: a descriptor to be handed over lies
// above them, so that putting one in place never overwrites another.
int lifted(int fd)
{
    if (fd < 0 || fd >= vak_handover::aboveDescriptors)
        return fd;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, vak_handover::aboveDescriptors);
    close(fd);
    return high;
}

bool writeText(int fd, const char* s)
{
    return writeAll(fd, s, std::strlen(s));
}

// One option of the build's, with each $APPDIR the installation directory
// and each $HOME the user's home.
bool writeBuildOption(int fd, const char* option, const char* installation, const char* home)
{
    static const char appDir[] = "$APPDIR";
    static const char homeDir[] = "$HOME";
    const char* at = option;
    for (const char* found; (found = std::strchr(at, '$')) != nullptr;) {
        const char* value = nullptr;
        size_t length = 0;
        if (std::strncmp(found, appDir, sizeof appDir - 1) == 0)
            value = installation, length = sizeof appDir - 1;
        else if (std::strncmp(found, homeDir, sizeof homeDir - 1) == 0)
            value = home, length = sizeof homeDir - 1;
        else
            length = 1;
        if (value != nullptr && (!writeAll(fd, at, static_cast<size_t>(found - at)) || !writeText(fd, value)))
            return false;
        if (value == nullptr && !writeAll(fd, at, static_cast<size_t>(found - at) + 1))
            return false;
        at = found + length;
    }
    return writeAll(fd, at, std::strlen(at) + 1);
}

// The home as the user's shell has it; without HOME, the passwd entry's.
const char* userHome()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const struct passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

}  // namespace

void openStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number: this one, as those below it are open.
        int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The directory the start command was run from; one that is gone or that
// the user cannot enter is said so, and the home (or /) is taken instead, as
// a login shell does.
CallerDirectory openCallerDirectory()
{
    CallerDirectory d;
    char* here = getcwd(nullptr, 0);
    int error = here == nullptr ? errno : 0;
    // The JVM cannot name a working directory whose path the kernel cannot give.
    bool tooLong = here != nullptr && std::strlen(here) >= PATH_MAX;
    if (here != nullptr && !tooLong) {
        if (access(".", X_OK) == 0 && (d.fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0) {
            d.path = here;
            d.fd = lifted(d.fd);
            return d;
        }
    }
    const char* home = std::getenv("HOME");
    const char* instead = "/";
    if (home != nullptr && home[0] == '/' && access(home, X_OK) == 0
        && (d.fd = open(home, O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0)
        instead = home;
    else
        d.fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (here == nullptr)
        report(MSG_CALLER_DIRECTORY_GONE, commandName, std::strerror(error), instead);
    else if (tooLong)
        report(MSG_CALLER_DIRECTORY_TOO_LONG, commandName, static_cast<int>(std::strlen(here)), instead);
    else
        report(MSG_CALLER_DIRECTORY_CLOSED, commandName, here, instead);
    std::free(here);
    if (d.fd < 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "open", std::strerror(errno));
        return d;
    }
    d.fd = lifted(d.fd);
    d.path = join(instead, "");
    return d;
}

// Each option ended by a zero byte, as the booter reads them: the build's,
// the archive, the class path, the users' (a later one wins), user.dir last,
// as the JVM reads it once, when it is created.
int writeJvmOptions(int argc, char** argv, const char* installation, const char* callerPath, const char* archive,
                    const char* classPath)
{
    int fd = memfd_create("jvm-options", MFD_CLOEXEC);
    if (fd < 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "memfd_create", std::strerror(errno));
        return -1;
    }
    bool written = true;
    const char* home = userHome();
    for (const char* const* option = buildJvmOptions; *option != nullptr && written; ++option)
        written = writeBuildOption(fd, *option, installation, home);
    if (archive != nullptr) {
        for (const char* const* option = archiveJvmOptions; *option != nullptr && written; ++option)
            written = writeBuildOption(fd, *option, installation, home);
        written = written && writeText(fd, "-XX:SharedArchiveFile=") && writeAll(fd, archive, std::strlen(archive) + 1);
    }
    // After the booter's own, which names the run's directory: the JVM takes the last.
    if (classPath != nullptr)
        written = written && writeText(fd, "-Djava.class.path=") && writeAll(fd, classPath, std::strlen(classPath) + 1);
    written = written && writeUsersJvmOptions(fd);
    // As the java launcher sets it: the main class and the arguments, one space apart.
    if (written && VAK_START_MAIN_CLASS[0] != '\0') {
        written = writeText(fd, "-Dsun.java.command=") && writeText(fd, VAK_START_MAIN_CLASS);
        for (int i = 1; i < argc && written; ++i)
            written = writeText(fd, " ") && writeText(fd, argv[i]);
        written = written && writeAll(fd, "", 1);
    }
    written = written && writeText(fd, "-Duser.dir=") && writeAll(fd, callerPath, std::strlen(callerPath) + 1);
    if (!written) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "write", std::strerror(errno));
        close(fd);
        return -1;
    }
    return lifted(fd);
}

// Made afresh (O_EXCL: never a file or link put in its place) in the log/
// that the checked walk opened.
int openLauncherLog(int logDir, const char* runPath, int* fd)
{
    int status = keepPreviousLog(logDir, runPath, launcherLog);
    if (status != 0)
        return status;
    *fd = openat(logDir, launcherLog, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (*fd < 0) {
        int error = errno;
        char* shown = join(runPath, "/log/", launcherLog);
        report(MSG_CANNOT_PREPARE, commandName, shown, std::strerror(error));
        std::free(shown);
        return STATUS_CANNOT_PREPARE;
    }
    *fd = lifted(*fd);
    return 0;
}

// boot's environment: the caller's, and the handover (vak_handover.h), which
// the booter alone reads and takes out; none that the caller set passes. boot
// sets the variables of the runtime's libraries for the booter; the caller's
// own values (or their absence) go along, for the booter to put back before
// the JVM reads them, so that the application and its children see them.
char** handoverEnvironment()
{
    static const char handover[] = VAK_HANDOVER_VARIABLE "=";
    static const char kept[] = VAK_HANDOVER_KEPT_PREFIX;
    static const char jvmChoices[] = VAK_HANDOVER_JVM_VARIABLE "=";
    // Where jre-home/bin/java says why boot's probe started a JVM: the run's
    // log, from the run's directory, where boot runs.
    static const char answerLog[] = VAK_HANDOVER_ANSWER_LOG_VARIABLE "=";
    size_t count = 0;
    while (environ[count] != nullptr)
        ++count;
    char** envp = static_cast<char**>(std::calloc(count + 4 + vak_handover::keptVariableCount, sizeof(char*)));
    if (envp == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "calloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    size_t n = 0;
    envp[n++] = const_cast<char*>(VAK_HANDOVER_VARIABLE "=" VAK_HANDOVER_DESCRIPTORS);
    envp[n++] = const_cast<char*>(VAK_HANDOVER_ANSWER_LOG_VARIABLE "=" VAK_HANDOVER_ANSWER_LOG);
    // A RAM percentage takes effect only without the booter's -Xmx1g; the
    // users' options are checked by the JVM as plain java has them checked.
    if (heapShareGiven() || usersJvmOptionsGiven())
        envp[n++] = const_cast<char*>(
            !usersJvmOptionsGiven() ? VAK_HANDOVER_JVM_VARIABLE "=" VAK_HANDOVER_JVM_NO_OWN_HEAP_LIMIT
            : heapShareGiven()
                ? VAK_HANDOVER_JVM_VARIABLE "=" VAK_HANDOVER_JVM_NO_OWN_HEAP_LIMIT "," VAK_HANDOVER_JVM_REPORT_UNRECOGNIZED
                : VAK_HANDOVER_JVM_VARIABLE "=" VAK_HANDOVER_JVM_REPORT_UNRECOGNIZED);
    for (size_t i = 0; i < count; ++i)
        if (std::strncmp(environ[i], handover, sizeof handover - 1) != 0
            && std::strncmp(environ[i], kept, sizeof kept - 1) != 0
            && std::strncmp(environ[i], jvmChoices, sizeof jvmChoices - 1) != 0
            && std::strncmp(environ[i], answerLog, sizeof answerLog - 1) != 0)
            envp[n++] = environ[i];
    for (const char* name : vak_handover::keptVariables) {
        const char* value = std::getenv(name);
        if (value == nullptr)
            continue;
        char* prefix = join(kept, name, "=");
        envp[n++] = join(prefix, value);
        std::free(prefix);
    }
    return envp;
}

bool showBootLines()
{
    const char* show = std::getenv("VAK_SHOW_BOOT");
    return show != nullptr && std::strcmp(show, "1") == 0;
}

void showLauncherLog(int fd)
{
    vak_io::copyAll(fd, STDERR_FILENO);
}

void appendNotes(int log, int notes)
{
    vak_io::copyAll(notes, log);
    close(notes);
}

}  // namespace start_command
