// The users' JVM options as text: the lines of an options file, the words
// of JDK_JAVA_OPTIONS, and which options are refused. Where the text comes
// from, and whether a file may be read at all, is jvm_options.cpp's.
//
// Refused, named with its place                                        -> 65
//   - what the start command and the booter set themselves, in each of
//     the JVM's spellings;
//   - a file of options the JVM would read itself, unchecked;
//   - the boot class path, which can replace the application's boot class;
//   - the java launcher's own options, and a line that is no option.
// A file larger than 1 MiB is refused unread                           -> 66
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "start_command.h"

namespace start_command {

const char* const jvmOptionsFile = "jvm-options";

namespace {

// Larger is no list of options but a mistake; it is refused unread.
const off_t largestOptionsFile = 1 << 20;

void add(UsersJvmOptions& taken, char* option)
{
    char** grown = static_cast<char**>(std::realloc(taken.options, (taken.count + 1) * sizeof(char*)));
    if (grown == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "realloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    taken.options = grown;
    taken.options[taken.count++] = option;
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

// A -XX flag by its name, in any of its forms: -XX:Name=V, -XX:+Name,
// -XX:-Name, and -XX:Name:=V, which HotSpot takes for a text flag.
bool isFlag(const char* s, const char* name)
{
    if (!startsWith(s, "-XX:"))
        return false;
    s += 4;
    if (*s == '+' || *s == '-')
        ++s;
    size_t n = std::strlen(name);
    return isOption(s, name) || (std::strncmp(s, name, n) == 0 && s[n] == ':' && s[n + 1] == '=');
}

// What the start command and the booter set themselves: the class path,
// the main class and the working directory, and the application's
// class-data archive, with the flags that -Xshare stands for.
bool isLaunchersOwn(const char* s)
{
    static const char* const names[] = {"-cp", "-classpath", "--class-path", "-jar", "-m", "--module",
                                        "-Djava.class.path", "-Duser.dir", "-Dsun.java.command"};
    static const char* const classData[] = {"SharedArchiveFile", "ArchiveClassesAtExit", "SharedClassListFile",
                                            "DumpLoadedClassList", "AutoCreateSharedArchive",
                                            "RecordDynamicDumpInfo", "SharedBaseAddress",
                                            "UseSharedSpaces", "RequireSharedSpaces", "DumpSharedSpaces",
                                            "DynamicDumpSharedSpaces"};
    for (const char* name : names)
        if (isOption(s, name))
            return true;
    for (const char* name : classData)
        if (isFlag(s, name))
            return true;
    return isOption(s, "-Xshare") || startsWith(s, "-Xshare:");
}

// The JVM reads these files itself, past every check of the users' options.
bool namesAnOptionsFile(const char* s)
{
    return isFlag(s, "Flags") || isFlag(s, "VMOptionsFile");
}

// /a: appends, /p: and the plain form replace (JDK 9 and later refuse
// those two themselves); a class there wins over the application's jar.
bool setsTheBootClassPath(const char* s)
{
    return startsWith(s, "-Xbootclasspath");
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

// A size as the JVM reads it: digits and one of k, m, g, t; -1 when it is none.
long double sizeOf(const char* text)
{
    char* end = nullptr;
    long double n = std::strtold(text, &end);
    if (end == text || *text < '0' || *text > '9')
        return -1;
    static const char units[] = "kmgt";
    const char* unit = *end != '\0' ? std::strchr(units, *end | 0x20) : nullptr;
    if (*end != '\0' && (unit == nullptr || end[1] != '\0'))
        return -1;
    for (const char* u = units; unit != nullptr && u <= unit; ++u)
        n *= 1024;
    return n;
}

// A heap of 32 GiB or more turns the compressed object pointers off, and the
// JVM then declines, without a word, an archive dumped with them.
bool turnsCompressedPointersOff(const char* s)
{
    if (sizeof(void*) < 8)
        return false;
    const long double limit = 32.0L * 1024 * 1024 * 1024;
    if (std::strncmp(s, "-Xmx", 4) == 0 && sizeOf(s + 4) >= limit)
        return true;
    if (std::strncmp(s, "-XX:MaxHeapSize=", 16) == 0 && sizeOf(s + 16) >= limit)
        return true;
    return std::strcmp(s, "-XX:-UseCompressedOops") == 0 || std::strcmp(s, "-XX:-UseCompressedClassPointers") == 0;
}

// The application's archive cannot serve a JVM whose boot modules change.
bool archiveCannotTake(const char* s)
{
    return isOption(s, "--patch-module") || isOption(s, "--limit-modules") || isOption(s, "--upgrade-module-path") ||
           turnsCompressedPointersOff(s);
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
int take(UsersJvmOptions& taken, char* option, const char* where, int line)
{
    bool fromEnvironment = line == 0;
    int id = -1;
    if (option[0] != '-' && option[0] != '@')
        id = MSG_OPTION_NOT_AN_OPTION;
    else if (isLaunchersOwn(option))
        id = MSG_OPTION_LAUNCHERS_OWN;
    else if (namesAnOptionsFile(option))
        id = MSG_OPTION_READS_A_FILE;
    else if (setsTheBootClassPath(option))
        id = MSG_OPTION_BOOT_CLASS_PATH;
    else if (isJavaLaunchersOwn(option))
        id = MSG_OPTION_JAVA_LAUNCHERS_OWN;
    if (id < 0) {
        if (archiveCannotTake(option) && taken.archiveRefusedBy == nullptr) {
            taken.archiveRefusedBy = option;
            taken.archiveRefusedIn = placeText(where, line);
        }
        add(taken, option);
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
int takeLines(UsersJvmOptions& taken, char* text, size_t size, const char* shown, const char* installation)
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
        if (int status = take(taken, option, shown, line); status != 0)
            return status;
    }
    return 0;
}

}  // namespace

int takeOptionsFile(UsersJvmOptions& taken, int fd, const struct stat& st, const char* directory,
                    const char* installation)
{
    char* shown = join(directory, "/", jvmOptionsFile);
    if (st.st_size > largestOptionsFile) {
        report(MSG_OPTIONS_FILE_TOO_LARGE, commandName, shown);
        std::free(shown);
        return STATUS_OPTIONS_FILE_REFUSED;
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
    if (got < size) {
        report(MSG_OPTIONS_FILE_UNREADABLE, commandName, directory, jvmOptionsFile, std::strerror(errno));
        std::free(text);
        std::free(shown);
        return STATUS_OPTIONS_FILE_REFUSED;
    }
    text[size] = '\0';
    int status = takeLines(taken, text, size, shown, installation);
    std::free(text);
    std::free(shown);
    return status;
}

// As the java launcher splits JDK_JAVA_OPTIONS: words apart at white space,
// and inside a word, text in single or double quotes taken as it stands.
int takeOptionsFromEnvironment(UsersJvmOptions& taken, const char* value)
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
            if (int status = take(taken, option, where, 0); status != 0)
                return status;
        } else if (takesAValue(word)) {
            pendingName = word;
        } else if (int status = take(taken, word, where, 0); status != 0) {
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

// A relative XDG_CONFIG_HOME is ignored, as the base directory convention asks.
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

bool isHeapShare(const char* option)
{
    return isFlag(option, "MaxRAMPercentage") || isFlag(option, "InitialRAMPercentage")
           || isFlag(option, "MinRAMPercentage") || isFlag(option, "MaxRAM");
}

}  // namespace start_command
