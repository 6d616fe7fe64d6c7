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
// An option that the start command and the booter set themselves, one of
// the java launcher's own, or a malformed one is refused, named with its
// place                                                                -> 65
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

const char* const vendorJvmOptions[] = {
#include "start_jvm_options.inc"
    nullptr};

const char* const optionsFile = "jvm-options";
// Larger is no list of options but a mistake; it is refused unread.
const off_t largestOptionsFile = 1 << 20;

// The options in order, and what the later steps need to know of them.
char** options = nullptr;
size_t count = 0;
const char* archiveRefusedBy = nullptr;  // an option the archive cannot take
const char* archiveRefusedIn = nullptr;  // and its place

void add(char* option)
{
    char** grown = static_cast<char**>(std::realloc(options, (count + 1) * sizeof(char*)));
    if (grown == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "realloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    options = grown;
    options[count++] = option;
}

bool startsWith(const char* s, const char* prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// `name` alone, or followed by '=' (or ':' for -Xshare).
bool isOption(const char* s, const char* name)
{
    size_t n = std::strlen(name);
    return std::strncmp(s, name, n) == 0 && (s[n] == '\0' || s[n] == '=' || s[n] == ' ' || s[n] == '\t');
}

// A -XX flag by its name, in any of its forms: -XX:Name=V, -XX:+Name, -XX:-Name.
bool isFlag(const char* s, const char* name)
{
    if (!startsWith(s, "-XX:"))
        return false;
    s += 4;
    if (*s == '+' || *s == '-')
        ++s;
    return isOption(s, name);
}

// What the start command and the booter set themselves: the class path,
// the main class and the working directory, and the application's
// class-data archive.
bool isLaunchersOwn(const char* s)
{
    static const char* const names[] = {"-cp", "-classpath", "--class-path", "-jar", "-m", "--module",
                                        "-Djava.class.path", "-Duser.dir", "-Dsun.java.command"};
    static const char* const classData[] = {"SharedArchiveFile", "ArchiveClassesAtExit", "SharedClassListFile",
                                            "DumpLoadedClassList", "AutoCreateSharedArchive",
                                            "RecordDynamicDumpInfo", "SharedBaseAddress"};
    for (const char* name : names)
        if (isOption(s, name))
            return true;
    for (const char* name : classData)
        if (isFlag(s, name))
            return true;
    return isOption(s, "-Xshare") || startsWith(s, "-Xshare:");
}

// The java launcher acts on these itself; a JVM made through JNI does not
// know them. Argument files (@FILE) are the launcher's too.
bool isJavaLaunchersOwn(const char* s)
{
    static const char* const names[] = {"-version", "--version", "-showversion", "--show-version", "-help",
                                        "--help", "-h", "-?", "-X", "--help-extra", "--dry-run",
                                        "--list-modules", "--describe-module", "-d", "--validate-modules",
                                        "--disable-@files", "--source"};
    for (const char* name : names)
        if (isOption(s, name))
            return true;
    return s[0] == '@' || startsWith(s, "-splash:") || startsWith(s, "-XshowSettings");
}

// Those the java launcher itself refuses in JDK_JAVA_OPTIONS, with its own words.
bool javaRefusesInTheEnvironment(const char* s)
{
    static const char* const names[] = {"-jar", "-m", "--module", "-version", "--version", "-help", "--help",
                                        "-h", "-?", "-X", "--help-extra", "--dry-run", "--list-modules",
                                        "--describe-module", "-d", "--validate-modules"};
    for (const char* name : names)
        if (isOption(s, name))
            return true;
    return false;
}

// The module options whose value may follow as a word of its own, as the
// java launcher takes them; the JVM takes only NAME=VALUE.
bool takesAValue(const char* s)
{
    static const char* const names[] = {"--add-modules", "--add-exports", "--add-opens", "--add-reads",
                                        "--patch-module", "--limit-modules", "--upgrade-module-path",
                                        "--module-path", "-p", "--enable-native-access"};
    for (const char* name : names)
        if (std::strcmp(s, name) == 0)
            return true;
    return false;
}

// The application's archive cannot serve a JVM whose boot modules change.
bool archiveCannotTake(const char* s)
{
    return isOption(s, "--patch-module") || isOption(s, "--limit-modules") || isOption(s, "--upgrade-module-path");
}

bool isHeapShare(const char* s)
{
    return isFlag(s, "MaxRAMPercentage") || isFlag(s, "InitialRAMPercentage") || isFlag(s, "MinRAMPercentage")
           || isFlag(s, "MaxRAM");
}

char* placeText(const char* where, int line)
{
    if (line == 0)
        return join(where, "");
    char* text = nullptr;
    if (asprintf(&text, messageText(MSG_OPTION_PLACE), where, line) < 0) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "asprintf", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    return text;
}

// -p VALUE as the JVM takes it.
char* withValue(const char* name, const char* value)
{
    return join(std::strcmp(name, "-p") == 0 ? "--module-path" : name, "=", value);
}

// Checks one option of `where` (line `line`, 0 for the environment) and adds it.
int take(char* option, const char* where, int line)
{
    bool fromEnvironment = line == 0;
    int id = -1;
    if (option[0] != '-' && option[0] != '@')
        id = MSG_OPTION_NOT_AN_OPTION;
    else if (isLaunchersOwn(option))
        id = MSG_OPTION_LAUNCHERS_OWN;
    else if (isJavaLaunchersOwn(option))
        id = MSG_OPTION_JAVA_LAUNCHERS_OWN;
    if (id < 0) {
        if (archiveCannotTake(option) && archiveRefusedBy == nullptr) {
            archiveRefusedBy = option;
            archiveRefusedIn = placeText(where, line);
        }
        add(option);
        return 0;
    }
    if (fromEnvironment && id == MSG_OPTION_NOT_AN_OPTION)
        report(MSG_JAVA_NO_MAIN_CLASS_IN_ENVIRONMENT, "JDK_JAVA_OPTIONS");
    else if (fromEnvironment && javaRefusesInTheEnvironment(option))
        report(MSG_JAVA_NOT_ALLOWED_IN_ENVIRONMENT, option, "JDK_JAVA_OPTIONS");
    else {
        char* place = placeText(where, line);
        report(id, commandName, place, option);
        std::free(place);
    }
    return STATUS_OPTION_REFUSED;
}

// The lines of a file's text: blank ones and '#' comments skipped, the
// white space around an option taken off, $APPDIR the installation.
int takeLines(char* text, size_t size, const char* shown, const char* installation)
{
    int line = 0;
    for (size_t at = 0; at < size;) {
        ++line;
        char* start = text + at;
        char* end = static_cast<char*>(std::memchr(start, '\n', size - at));
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : size - at;
        at += length + 1;
        if (std::memchr(start, '\0', length) != nullptr) {
            char* place = placeText(shown, line);
            report(MSG_OPTION_MALFORMED, commandName, place, messageText(MSG_REASON_ZERO_BYTE));
            std::free(place);
            return STATUS_OPTION_REFUSED;
        }
        while (length > 0 && std::isspace(static_cast<unsigned char>(start[length - 1])))
            --length;
        start[length] = '\0';
        while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start)))
            ++start;
        if (*start == '\0' || *start == '#')
            continue;
        // "--add-opens A=B" on one line, as one would write it for java.
        char* option = nullptr;
        char* space = start + std::strcspn(start, " \t");
        if (*space != '\0') {
            *space = '\0';
            if (takesAValue(start)) {
                char* value = space + 1;
                while (std::isspace(static_cast<unsigned char>(*value)))
                    ++value;
                option = withValue(start, value);
            } else {
                *space = ' ';
            }
        } else if (takesAValue(start)) {
            char* place = placeText(shown, line);
            report(MSG_OPTION_MALFORMED, commandName, place, start);
            std::free(place);
            return STATUS_OPTION_REFUSED;
        }
        if (option == nullptr)
            option = join(start, "");
        // $APPDIR, as in the vendor's options.
        static const char appDir[] = "$APPDIR";
        for (char* found; (found = std::strstr(option, appDir)) != nullptr;) {
            *found = '\0';
            char* replaced = join(option, installation, found + sizeof appDir - 1);
            std::free(option);
            option = replaced;
        }
        if (int status = take(option, shown, line); status != 0)
            return status;
    }
    return 0;
}

// Reads DIRECTORY/jvm-options when it is there, checked as the header says.
// `owner`: the one user whose file it may be.
int readOptionsFile(const char* directory, uid_t owner, const char* installation)
{
    char* shown = join(directory, "/", optionsFile);
    struct stat st;
    if (fstatat(AT_FDCWD, shown, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        int error = errno;
        std::free(shown);
        // Behind a directory the user cannot search (a HOME of another
        // user's), it is no file for this user: as if it were not there.
        if (error == ENOENT || error == ENOTDIR || error == EACCES)
            return 0;
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, optionsFile, std::strerror(error));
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
            report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, optionsFile, std::strerror(error));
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
    if (fstatat(dir.fd, optionsFile, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        status = errno == ENOENT ? 0 : STATUS_OPTIONS_FILE_REFUSED;
        if (status != 0)
            report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, optionsFile, std::strerror(errno));
    } else if (S_ISLNK(st.st_mode)) {
        report(MSG_OPTIONS_FILE_LINK, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if (!S_ISREG(st.st_mode)) {
        report(MSG_OPTIONS_FILE_NOT_REGULAR, commandName, shown);
        status = STATUS_OPTIONS_FILE_REFUSED;
    } else if ((fd = openat(dir.fd, optionsFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) < 0) {
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, optionsFile, std::strerror(errno));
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
    } else if (st.st_size > largestOptionsFile) {
        report(MSG_OPTIONS_FILE_TOO_LARGE, commandName, shown);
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
    size_t size = static_cast<size_t>(st.st_size);
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "malloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    size_t got = 0;
    for (ssize_t n; got < size; got += static_cast<size_t>(n)) {
        n = pread(fd, text + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            n = 0;
            continue;
        }
        if (n <= 0)
            break;
    }
    int error = errno;
    close(fd);
    if (got < size) {
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, optionsFile, std::strerror(error));
        std::free(text);
        std::free(shown);
        return STATUS_OPTIONS_FILE_REFUSED;
    }
    text[size] = '\0';
    status = takeLines(text, size, shown, installation);
    std::free(text);
    std::free(shown);
    return status;
}

// As the java launcher splits JDK_JAVA_OPTIONS: words apart at white space,
// and inside a word, text in single or double quotes taken as it stands.
int takeEnvironment(const char* value)
{
    static const char* const where = "JDK_JAVA_OPTIONS";
    char* pendingName = nullptr;
    for (const char* p = value; *p != '\0';) {
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0')
            break;
        char* word = static_cast<char*>(std::malloc(std::strlen(p) + 1));
        if (word == nullptr) {
            report(MSG_SYSTEM_CALL_FAILED, commandName, "malloc", std::strerror(ENOMEM));
            std::exit(STATUS_SYSTEM);
        }
        char* w = word;
        while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) {
            if (*p == '"' || *p == '\'') {
                char quote = *p++;
                while (*p != '\0' && *p != quote)
                    *w++ = *p++;
                if (*p == '\0') {
                    report(MSG_JAVA_UNMATCHED_QUOTE, where);
                    std::free(word);
                    return STATUS_OPTION_REFUSED;
                }
                ++p;
            } else {
                *w++ = *p++;
            }
        }
        *w = '\0';
        if (pendingName != nullptr) {
            char* option = withValue(pendingName, word);
            std::free(pendingName);
            std::free(word);
            pendingName = nullptr;
            if (int status = take(option, where, 0); status != 0)
                return status;
        } else if (takesAValue(word)) {
            pendingName = word;
        } else if (int status = take(word, where, 0); status != 0) {
            return status;
        }
    }
    if (pendingName != nullptr) {
        char* place = placeText(where, 0);
        report(MSG_OPTION_MALFORMED, commandName, place, pendingName);
        std::free(place);
        return STATUS_OPTION_REFUSED;
    }
    return 0;
}

// ${XDG_CONFIG_HOME:-$HOME/.config}/NAME; a relative XDG_CONFIG_HOME is
// ignored, as the base directory convention asks. Null without a home.
char* userOptionsDirectory()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return join(xdg, "/", packageName);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return join(home, "/.config/", packageName);
    return nullptr;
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
        status = takeEnvironment(environment);
    return status;
}

bool usersJvmOptionsGiven()
{
    return count > 0;
}

bool heapShareGiven()
{
    for (const char* const* option = vendorJvmOptions; *option != nullptr; ++option)
        if (isHeapShare(*option))
            return true;
    for (size_t i = 0; i < count; ++i)
        if (isHeapShare(options[i]))
            return true;
    return false;
}

bool archiveLeftOut()
{
    return archiveRefusedBy != nullptr;
}

void noteArchiveLeftOut(int log)
{
    if (archiveRefusedBy != nullptr && log >= 0)
        reportTo(log, MSG_ARCHIVE_LEFT_OUT, commandName, archiveRefusedBy, archiveRefusedIn);
}

// The booter ends with 3 when the JVM was not created; the JVM said why on
// standard error, and plain java would add these two lines.
void explainUncreatedJvm(int status, int logDir)
{
    static const char notCreated[] = "Java実行環境(JVM)の起動に失敗しました。\n";
    if (status != 3 || logDir < 0)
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
    for (size_t i = 0; i < count; ++i) {
        const char* option = options[i];
        for (size_t n = std::strlen(option) + 1; n > 0;) {
            ssize_t written = write(fd, option, n);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            option += written;
            n -= static_cast<size_t>(written);
        }
    }
    return true;
}

}  // namespace start_command
