// The start command of an installation: the one command a user runs. It gives
// each user a private working directory laid out as the installation, runs
// boot there in the foreground job, and ends with the application's status.
// The application itself works in the directory the command was run from,
// and its standard output and error carry only what it writes.
//
//   0. standard input, output and error are open (/dev/null if closed);
//      a limit on open files below what the run needs: the soft one is
//      raised, and a hard one that is too low refused                   -> 72
//      the caller's directory is opened: one that is gone or that the
//      user cannot enter is said so, and the home (or /) is used instead
//   1. the installation directory: where this program lies              -> 69
//      while dpkg upgrades its package (a marker of root's in
//      /run/NAME/upgrade names this directory and dpkg, still running),
//      it says so once and waits; then the installation's command of this
//      name, by the directory's path, runs in place of this process with
//      the same arguments and environment: the version on disk now, which
//      waits again only for another upgrade. No marker (the .tar.gz, a
//      command run by hand), or one that names a dead process, another
//      directory, or that another user could have written: no wait
//        the command is gone (the package was removed meanwhile)         -> 69
//   1b. the users' JVM options (jvm_options.cpp): /etc/NAME/jvm-options,
//      ${XDG_CONFIG_HOME:-$HOME/.config}/NAME/jvm-options, JDK_JAVA_OPTIONS
//      (java's note first); a file another user could have written, not a
//      regular file, not root's or the user's                            -> 66
//      an option of the launcher's own, of java's own, or malformed      -> 65
//   2. the per-user directory ${XDG_STATE_HOME:-$HOME/.local/state}/NAME:
//        neither HOME nor XDG_STATE_HOME, or neither is absolute, or it
//        cannot be made (a home that does not exist or cannot be
//        written): a private directory made for this run alone in
//        $TMPDIR or /tmp instead, removed after it                      -> 78, 73 if that fails too
//        its path holds a ':', which the class path cannot               -> 73
//        a planted link, another user's directory, or one others can
//        write on the way; a non-directory where a directory of the
//        user's own belongs (here, runs/N, log/, tmp/)                   -> 77
//   3. the run's directory: the per-user directory, or runs/2, runs/3, ...
//      in it while earlier starts still run there (noted in its
//      launcher.log); each has a lock file that only the user can open
//      (one that ever was open to others is replaced by a new one),
//      taken without waiting and held for the whole run                 -> 75 if all are in use
//   4. there, a link to each entry of the installation, and log/, tmp/;
//      a special file in place of an entry or of the lock file           -> 74
//   5. log/boot.log and log/launcher.log become boot.log.1 and
//      launcher.log.1 (one generation kept)                              -> 74
//      the application's class-data archive for the installation where
//      it lies, taken only while it is as made: the package's, or else the
//      user's own in archive/<place>/ of the per-user directory; where there
//      is none for this path, jars and runtime, one is made for later starts
//      by a process of its own, which this run does not wait for. Whatever
//      is wrong with an archive (archive/ unusable, a damaged one, a making
//      that failed or is under way, a path the JVM cannot share from) means
//      no archive, said in one line at the end of launcher.log
//   6. a keeper process is forked: boot's descendants alone come back to
//      it as their subreaper, so that no child of whoever ran this
//      command is taken for the booter; this process waits for it and
//      passes it the signals sent here; when this process dies, the
//      keeper is sent a TERM and ends the run as a TERM would            -> 71 if it cannot
//   7. the keeper spawns boot in this process group, in that directory:
//      boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...
//      its output and error on log/launcher.log (VAK_SHOW_BOOT: on this
//      command's standard error), and the handover on 3 to 8 for the
//      booter (vak_handover.h): the caller's directory, standard output
//      and error, the JVM options (the build's, sun.java.command,
//      user.dir), the keeper's pipe and the run's lock
//        boot cannot be run, or the JRE home's path holds a ':'          -> 69
//        the arguments and environment too large for boot's exec of
//        the booter (checked before boot runs)                           -> 72
//        a system call fails, or no process can be made (EAGAIN, ENOMEM) -> 71
//   8. boot ends: its booter is its child that runs boot (between fork and
//      exec) or one of the installation's booters, never another program
//      of boot's (its probe's java, a child that java left), which is
//      ended; without a booter, boot's status other than 0 is the result,
//      and launcher.log is shown on standard error
//   9. the booter that boot left behind (reparented to the keeper): its
//      status, or 128+N for signal N, is the result                     (-> 70 if none)
//
// INT, TERM, HUP and QUIT sent to this process alone go on to the booter,
// as do the other signals that would end it and that are sent rather than
// caused (USR1, USR2, ALRM, PIPE, the real-time ones, ...): the JVM runs its
// shutdown hooks on INT, TERM and HUP, prints its threads on QUIT and goes
// on, and ends by the others. While boot runs they wait for the booter, and
// boot is never interrupted half-way; one that arrives before the keeper
// exists is passed on to it all the same. Those the terminal sends reached
// the whole job already and are not sent twice, except an INT or QUIT while
// boot ran, which boot's probe ignores: the booter gets it once it exists.
// TSTP sent here alone stops the application too. An empty log/boot.log is
// pointed out whatever the status.
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "start_command.h"

using namespace start_command;

namespace {

bool hasNoPlaceInTheHome(int status)
{
    return status == STATUS_CANNOT_MAKE || status == STATUS_NO_HOME;
}

// 4. and 5.: the run's directory laid out as the installation, and the logs
// kept; boot's lines go to log/launcher.log from the start.
int prepareRunDirectory(const RunDirectory& run, const char* installation, int* logDir, int* launcherLog)
{
    int status = mirrorInstallation(run.dir.fd, run.dir.path, installation);
    int tmpDir = -1;
    if (status == 0)
        status = openOwnSubdirectory(run.dir, "log", logDir);
    if (status == 0)
        status = openOwnSubdirectory(run.dir, "tmp", &tmpDir);
    if (status == 0)
        status = keepPreviousLog(*logDir, run.dir.path, "boot.log");
    if (status == 0)
        status = openLauncherLog(*logDir, run.dir.path, launcherLog);
    if (tmpDir >= 0)
        close(tmpDir);
    return status;
}

// 2.: the per-user directory; where the home cannot hold it, a private one
// made for this run, whose log then says why.
OpenedDirectory openUserOrPrivateDirectory(bool* isPrivate)
{
    holdReports();
    OpenedDirectory userDirectory = openUserDirectory();
    *isPrivate = false;
    if (userDirectory.fd < 0 && hasNoPlaceInTheHome(userDirectory.status)) {
        OpenedDirectory made = makePrivateDirectory();
        *isPrivate = made.fd >= 0;
        if (*isPrivate)
            userDirectory = made;
    }
    if (!*isPrivate)
        releaseReports(-1);
    return userDirectory;
}

// The booter puts the run's directory on the class path, whose separator is
// ':', by its real path: the links on the way count.
int checkRealPathForClassPath(const OpenedDirectory& dir)
{
    int status = 0;
    char* realPath = realPathOf(dir);
    if (std::strchr(realPath, ':') != nullptr) {
        report(MSG_COLON_IN_PATH, commandName, realPath);
        status = STATUS_CANNOT_MAKE;
    }
    std::free(realPath);
    return status;
}

// 5.: archive/ of the per-user directory. One that cannot be used means no
// archive: its refusal goes to the log.
OpenedDirectory openArchiveDirectoryFor(const OpenedDirectory& userDirectory, int launcherLog)
{
    holdReports();
    OpenedDirectory archiveDir = openArchiveDirectory(userDirectory);
    releaseReports(launcherLog);
    if (archiveDir.fd < 0 && archiveDir.status != 0)
        reportTo(launcherLog, MSG_ARCHIVE_DIRECTORY_UNUSABLE, commandName, archiveDir.path);
    return archiveDir;
}

}  // namespace

int main(int argc, char** argv)
{
    openStandardStreams();
    inJapanese = localeIsJapanese();
    if (int refused = checkDescriptorLimit(); refused != 0)
        return refused;

    char* installation = findInstallationDirectory();
    if (installation == nullptr)
        return STATUS_NO_INSTALLATION;
    if (int waited = waitForUpgrade(installation, argv); waited != 0)
        return waited;
    CallerDirectory caller = openCallerDirectory();
    if (caller.fd < 0)
        return STATUS_SYSTEM;
    if (int refused = readUsersJvmOptions(installation); refused != 0)
        return refused;

    bool isPrivate = false;
    OpenedDirectory userDirectory = openUserOrPrivateDirectory(&isPrivate);
    if (userDirectory.fd < 0)
        return userDirectory.status;
    // archive/ is opened once the run's log is: through a descriptor of the
    // per-user directory's own, as taking the run's directory may close it.
    OpenedDirectory forArchive = userDirectory;
    forArchive.fd = isPrivate ? -1 : fcntl(userDirectory.fd, F_DUPFD_CLOEXEC, vak_handover::aboveDescriptors);
    RunDirectory runDirectory = takeRunDirectory(userDirectory, installation);
    int status = runDirectory.dir.fd < 0 ? runDirectory.dir.status : 0;
    if (status == 0)
        status = checkRealPathForClassPath(runDirectory.dir);
    int logDir = -1, launcherLog = -1;
    if (status == 0)
        status = prepareRunDirectory(runDirectory, installation, &logDir, &launcherLog);
    if (status != 0) {
        releaseReports(-1);
        if (logDir >= 0)
            dropSetAsideLogs(logDir);
        if (isPrivate)
            removePrivateDirectory(userDirectory, runDirectory.lock);
        return status;
    }
    if (isPrivate) {
        releaseReports(launcherLog);
        reportTo(launcherLog, MSG_PRIVATE_DIRECTORY, commandName, runDirectory.dir.path);
    }
    noteBusyDirectory(runDirectory, launcherLog);
    noteArchiveLeftOut(launcherLog);
    // Kept in the per-user directory, which a private one does not outlive.
    OpenedDirectory archiveDir;
    if (forArchive.fd >= 0) {
        archiveDir = openArchiveDirectoryFor(forArchive, launcherLog);
        close(forArchive.fd);
    }

    BootCommand command = makeBootCommand(argc, argv, installation);
    command.callerDir = caller.fd;
    command.callerPath = caller.path;
    // The jars by their paths in the installation, as java -cp would name
    // them; a ':' in that path leaves the booter's own, through the run's directory.
    char* classPath = std::strchr(installation, ':') == nullptr ? applicationClassPath(installation) : nullptr;
    // What making the archive said joins launcher.log after boot's lines.
    int archiveNotes = memfd_create("archive-notes", MFD_CLOEXEC);
    ApplicationArchive archive;
    if (classPath != nullptr && command.ownRuntime && !archiveLeftOut() && archiveNotes >= 0)
        archive = applicationArchive(archiveDir, installation, archiveNotes);
    if (archiveDir.fd >= 0)
        close(archiveDir.fd);
    command.options = writeJvmOptions(argc, argv, installation, caller.path, archive.path, classPath);
    command.launcherLog = launcherLog;
    command.showBoot = showBootLines();
    command.envp = handoverEnvironment();
    status = command.options < 0 ? STATUS_SYSTEM : superviseBoot(command, runDirectory, logDir, installation);
    dropSetAsideLogs(logDir);
    archiveRunEnded(archive, status, archiveNotes);
    if (archiveNotes >= 0)
        appendNotes(launcherLog, archiveNotes);
    if (usersJvmOptionsGiven())
        explainUncreatedJvm(status, logDir);
    if (isPrivate)
        removePrivateDirectory(runDirectory.dir, runDirectory.lock);
    return status;
}
