// boot's command line, checked before boot runs, and the limits of the system
// that the run must fit in: open files, and the arguments of boot's exec.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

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

}  // namespace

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

}  // namespace start_command
