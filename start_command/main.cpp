// The start command of an installation: the one command a user runs. It gives
// each user a private working directory laid out as the installation, runs
// boot there in the foreground job, and ends with the application's status.
//
//   1. the installation directory: where this program lies              -> 69
//   2. the per-user directory ${XDG_STATE_HOME:-$HOME/.local/state}/NAME:
//        neither HOME nor XDG_STATE_HOME, or neither is absolute          -> 78
//        it cannot be made (a home that cannot be written), or its path
//        holds a ':', which the class path cannot                       -> 73
//        a planted link, another user's directory, or one others can
//        write on the way; a non-directory where a directory of the
//        user's own belongs (here, runs/N, log/, tmp/)                   -> 77
//   3. the run's directory: the per-user directory, or runs/2, runs/3, ...
//      in it while earlier starts still run there; each has a lock file
//      that only the user can open (one that ever was open to others is
//      replaced by a new one), taken without waiting and held for
//      the whole run                                                     -> 75 if all are in use
//   4. there, a link to each entry of the installation, and log/, tmp/;
//      a special file in place of an entry or of the lock file           -> 74
//   5. log/boot.log becomes log/boot.log.1 (one generation kept)         -> 74
//   6. a keeper process is forked: boot's descendants alone come back to
//      it as their subreaper, so that no child of whoever ran this
//      command is taken for the booter; this process waits for it and
//      passes it the signals sent here; when this process dies, the
//      keeper is sent a TERM and ends the run as a TERM would            -> 71 if it cannot
//   7. the keeper spawns boot in this process group, in that directory:
//      boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...
//        boot cannot be run                                              -> 69
//        a system call fails, or no process can be made (EAGAIN, ENOMEM) -> 71
//   8. boot ends: its booter is its child that runs boot (between fork and
//      exec) or one of the installation's booters, never another program
//      of boot's (its probe's java, a child that java left), which is
//      ended; without a booter, boot's status other than 0 is the result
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

#include <unistd.h>

#include "start_command.h"

using namespace start_command;

int main(int argc, char** argv)
{
    inJapanese = localeIsJapanese();

    char* installation = findInstallationDirectory();
    if (installation == nullptr)
        return STATUS_NO_INSTALLATION;

    OpenedDirectory userDirectory = openUserDirectory();
    if (userDirectory.fd < 0)
        return userDirectory.status;
    RunDirectory runDirectory = takeRunDirectory(userDirectory);
    if (runDirectory.dir.fd < 0)
        return runDirectory.dir.status;
    // The booter puts the directory on the class path, whose separator is
    // ':', by its real path: the links on the way count.
    char* realPath = realPathOf(runDirectory.dir);
    if (std::strchr(realPath, ':') != nullptr) {
        report(MSG_COLON_IN_PATH, packageName, realPath);
        return STATUS_CANNOT_MAKE;
    }
    std::free(realPath);
    int status = mirrorInstallation(runDirectory.dir.fd, runDirectory.dir.path, installation);
    int logDir = -1, tmpDir = -1;
    if (status == 0)
        status = openOwnSubdirectory(runDirectory.dir, "log", &logDir);
    if (status == 0)
        status = openOwnSubdirectory(runDirectory.dir, "tmp", &tmpDir);
    if (status == 0)
        status = keepPreviousLog(logDir, runDirectory.dir.path);
    if (status != 0)
        return status;
    close(tmpDir);

    BootCommand command = makeBootCommand(argc, argv, installation);
    setCallerDirectory();
    return superviseBoot(command, runDirectory, logDir, installation);
}
