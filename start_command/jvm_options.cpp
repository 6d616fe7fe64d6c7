// The JVM options of the people who run the application, after the vendor's:
//
//   1. /etc/NAME/jvm-options                            the administrator's
//   2. ${XDG_CONFIG_HOME:-$HOME/.config}/NAME/jvm-options the user's
//   3. JDK_JAVA_OPTIONS, split as the java launcher splits it, with its note
//
// A later one wins. In the files, one option a line, '#' comments and blank
// lines, $APPDIR as in the vendor's options; a missing file is nothing.
// A file that another user could have written (it, or a directory on its
// way), that is not a regular file, or that is not root's (/etc) or the
// user's (theirs) is refused                                           -> 66
// What the text says, and which options are refused (65), is
// jvm_options_parser.cpp's.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "start_command.h"
#include "vak_handover.h"

namespace start_command {

namespace {

const char* const vendorJvmOptions[] = {
#include "start_jvm_options.inc"
    nullptr};

// The options in order, and what the later steps need to know of them.
UsersJvmOptions taken;

// Reads DIRECTORY/jvm-options when it is there, checked as the header says.
// `owner`: the one user whose file it may be.
int readOptionsFile(const char* directory, uid_t owner, const char* installation)
{
    char* shown = join(directory, "/", jvmOptionsFile);
    struct stat st;
    if (fstatat(AT_FDCWD, shown, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        std::free(shown);
        // Behind a directory the user cannot search (a HOME of another
        // user's), it is no file for this user: as if it were not there.
        if (error == ENOENT || error == ENOTDIR || error == EACCES)
            return 0;
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, jvmOptionsFile, std::strerror(error));
        return STATUS_OPTIONS_FILE_REFUSED;
    }
    // The walk's own words say which directory on the way is refused; one
    // it cannot open is said here, as a file that cannot be read.
    holdReports();
    OpenedDirectory dir = openExistingDirectory(directory);
    if (dir.fd < 0) {
        int error = errno;
        if (dir.status == STATUS_UNSAFE) {
            releaseReports(-1);
        } else {
            dropReports();
            report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, jvmOptionsFile, std::strerror(error));
        }
        std::free(dir.path);
        std::free(shown);
        return STATUS_OPTIONS_FILE_REFUSED;
    }
    releaseReports(-1);
    int status = 0;
    // O_NOFOLLOW: what the checks see is what is read; O_NONBLOCK: a FIFO
    // put in its place since is not waited on.
    int fd = -1;
    if (fstatat(dir.fd, jvmOptionsFile, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        status = errno == ENOENT ? 0 : STATUS_OPTIONS_FILE_REFUSED;
        if (status != 0)
            report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, jvmOptionsFile, std::strerror(errno));
    } else if (S_ISLNK(st.st_mode)) {
        report(MSG_OPTIONS_FILE_LINK, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if (!S_ISREG(st.st_mode)) {
        report(MSG_OPTIONS_FILE_NOT_REGULAR, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if ((fd = openat(dir.fd, jvmOptionsFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) < 0) {
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, jvmOptionsFile, std::strerror(errno));
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        report(MSG_OPTIONS_FILE_NOT_REGULAR, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if (st.st_uid != owner) {
        report(owner == 0 ? MSG_OPTIONS_FILE_NOT_ROOTS : MSG_OPTIONS_FILE_NOT_YOURS, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        report(MSG_REFUSED_WRITABLE, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    }
    close(dir.fd);
    std::free(dir.path);
    if (status != 0 || fd < 0) {
        if (fd >= 0)
            close(fd);
        std::free(shown);
        return status;
    }
    std::free(shown);
    status = takeOptionsFile(taken, fd, st, directory, installation);
    close(fd);
    return status;
}

}  // namespace

int readUsersJvmOptions(const char* installation)
{
    // The java launcher notes it before anything else, even when it is empty.
    const char* environment = std::getenv("JDK_JAVA_OPTIONS");
    if (environment != nullptr)
        report(MSG_JAVA_PICKED_UP, environment);
    char* etc = join("/etc/", packageName);
    int status = readOptionsFile(etc, 0, installation);
    std::free(etc);
    if (char* own = userOptionsDirectory(); status == 0 && own != nullptr) {
        status = readOptionsFile(own, getuid(), installation);
        std::free(own);
    }
    if (status == 0 && environment != nullptr)
        status = takeOptionsFromEnvironment(taken, environment);
    return status;
}

bool usersJvmOptionsGiven()
{
    return taken.count > 0;
}

bool heapShareGiven()
{
    for (const char* const* option = vendorJvmOptions; *option != nullptr; ++option)
        if (isHeapShare(*option))
            return true;
    for (size_t i = 0; i < taken.count; ++i)
        if (isHeapShare(taken.options[i]))
            return true;
    return false;
}

bool archiveLeftOut()
{
    return taken.archiveRefusedBy != nullptr;
}

void noteArchiveLeftOut(int log)
{
    if (taken.archiveRefusedBy != nullptr && log >= 0)
        reportTo(log, MSG_ARCHIVE_LEFT_OUT, commandName, taken.archiveRefusedBy, taken.archiveRefusedIn);
}

// The booter ends so when the JVM was not created; the JVM said why on
// standard error, and plain java would add these two lines.
void explainUncreatedJvm(int status, int logDir)
{
    static const char notCreated[] = VAK_BOOTER_LOG_JVM_NOT_CREATED;
    if (status != vak_handover::exitStatusOf(vak_handover::booterJvmNotCreated) || logDir < 0)
        return;
    int fd = openat(logDir, "boot.log", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[4096];
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (n <= 0)
        return;
    text[n] = '\0';
    if (std::strstr(text, notCreated) != nullptr)
        report(MSG_JAVA_JVM_NOT_CREATED);
}

bool writeUsersJvmOptions(int fd)
{
    for (size_t i = 0; i < taken.count; ++i)
        if (!writeAll(fd, taken.options[i], std::strlen(taken.options[i]) + 1))
            return false;
    return true;
}

}  // namespace start_command
