// What the end of a run means, told to the user where boot's or the booter's
// own words do not say it: the status explained, and a log that is empty.
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"
#include "vak_handover.h"

namespace start_command {

// A booter that ended with the loader's 127 and wrote no log was refused by
// the dynamic loader, whose own line names boot: say what it means and how to mend it.
void explainUnloadedLibraries(int status, const KeeperPlan& plan)
{
    int logDir = plan.logDir;
    const char* installation = plan.installation;
    const BootCommand& command = *plan.command;
    struct stat st;
    if (status != vak_handover::loaderRefused || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) == 0)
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
    using namespace vak_handover;
    if (status != exitStatusOf(booterFailed) && status != exitStatusOf(booterClassNotFound))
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

// boot's fork ended without running a booter (its exec failed): boot's line
// that says why is in launcher.log.
int explainBooterNotRun(const KeeperPlan& plan)
{
    if (!plan.command->showBoot)
        showLauncherLogInterruptibly(plan);
    if (!tooLargeForBootsExec(*plan.command))
        return vak_handover::bootExecFailed;
    report(MSG_ARGUMENTS_TOO_LARGE, commandName);
    return STATUS_LIMIT;
}

}  // namespace start_command
