// The users' JVM options as text, without root and without an installation:
// an options file's lines, JDK_JAVA_OPTIONS's words, what is refused with
// which words, and where the user's file is looked for.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "start_command.h"
#include "vaktest.h"

namespace {

using namespace start_command;
using vaktest::TempDir;

// The status starts at -1, which none of the expected statuses equals, so a run that never got as
// far as the parser cannot pass for a success.
struct Taken {
    int status = -1;
    std::string reported;  // what the user was told
    std::string options;   // those taken, one a line
};

// Runs `take` with the reports held, then shown into a file of our own.
template <typename F>
Taken takeHeld(F take)
{
    // Lives only for this call, so the options are copied into strings before the function
    // returns.
    UsersJvmOptions taken;
    // Must come before `take`, so that its messages are kept back and can be sent to a descriptor
    // of our choice.
    holdReports();
    Taken result;
    result.status = take(taken);
    // A file in memory: it needs no name or cleanup and, unlike a pipe, cannot fill up while
    // nobody reads.
    int fd = memfd_create("reports", MFD_CLOEXEC);
    releaseReports(fd);
    char buffer[4096];
    // Writing has left the descriptor's offset at the end, so a plain read would find nothing.
    // pread starts at the number of bytes gathered so far, from 0 up.
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(result.reported.size()))) > 0;)
        result.reported.append(buffer, static_cast<size_t>(n));
    close(fd);
    // One option to a line shows where one ends and the next begins, so two options wrongly joined
    // or one wrongly split would not match.
    for (size_t i = 0; i < taken.count; i++)
        result.options += std::string(taken.options[i]) + "\n";
    return result;
}

// Writes the text as the options file in `directory` and parses it. A `sparseSize` above 0 then
// sets the file's length: the rest reads as zero bytes and takes up no disk space, which makes a 4
// GiB case cheap.
Taken takeFile(const std::string& directory, const std::string& text, off_t sparseSize = 0)
{
    const std::string path = directory + "/" + jvmOptionsFile;
    vaktest::writeFile(path, text, 0600);
    if (sparseSize > 0 && truncate(path.c_str(), sparseSize) != 0)
        ADD_FAILURE() << "truncate " << path;
    // Opened and measured after the truncate, so `st` carries the final size, which is what the
    // size limit is tested against.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // ASSERT macros need a function that returns void, so the failure is recorded by hand and
        // an empty result returned.
        ADD_FAILURE() << "open " << path;
        return {};
    }
    // The directory is passed along to name the file in messages, and /opt/app is what $APPDIR
    // stands for in the text.
    Taken t = takeHeld([&](UsersJvmOptions& taken) {
        return takeOptionsFile(taken, fd, st, directory.c_str(), "/opt/app");
    });
    // The descriptor stays the caller's; the parser only reads from it.
    close(fd);
    return t;
}

// Shared by all tests here for the sake of its cleanup alone.
class JvmOptionsParser : public ::testing::Test {
protected:
    // Runs even when a test stops at a failed ASSERT, so the Japanese test cannot change the
    // language of those after it.
    void TearDown() override { inJapanese = false; }
};

// This text and the two below are what follows the option in a refusal. Each ends in a newline, so
// the comparison also shows that nothing is printed after it.
const std::string ownWords =
    ": the class path, the main class, the working directory and the class-data archive are the launcher's own\n";
const std::string fileWords = ": the JVM would read that file itself, unchecked; give its options here instead\n";
const std::string bootWords =
    ": a class on the boot class path can take the place of those that start the application\n";

// Each option alone on the second line of a file, after one that is taken.
TEST_F(JvmOptionsParser, OneOptionOnALine)
{
    // The rows at the end guard against matching too much: PrintFlagsFinal contains "Flags" and
    // java.class.path.extra begins with a refused property, yet both must be taken.
    struct Case {
        const char* option;
        const std::string words;  // after "refusing OPTION"; empty: taken
    } cases[] = {
        // The class-data archive in each of HotSpot's spellings: ":=" is taken
        // for a text flag, "+" and "-" for a boolean one; -Xshare's own flags.
        {"-XX:SharedArchiveFile=/tmp/x.jsa", ownWords},
        {"-XX:SharedArchiveFile:=/tmp/x.jsa", ownWords},
        {"-XX:ArchiveClassesAtExit:=/tmp/x.jsa", ownWords},
        {"-XX:SharedClassListFile:=/tmp/x.list", ownWords},
        {"-XX:DumpLoadedClassList:=/tmp/x.list", ownWords},
        {"-XX:+AutoCreateSharedArchive", ownWords},
        {"-XX:-RecordDynamicDumpInfo", ownWords},
        {"-XX:-UseSharedSpaces", ownWords},
        {"-XX:+RequireSharedSpaces", ownWords},
        {"-XX:+DumpSharedSpaces", ownWords},
        {"-XX:+DynamicDumpSharedSpaces", ownWords},
        {"-Xshare:off", ownWords},
        {"-Djava.class.path=/tmp/evil.jar", ownWords},
        // Files the JVM reads itself.
        {"-XX:VMOptionsFile=/tmp/options", fileWords},
        {"-XX:VMOptionsFile:=/tmp/options", fileWords},
        {"-XX:Flags=/tmp/flags", fileWords},
        {"-XX:Flags:=/tmp/flags", fileWords},
        {"-XX:+Flags", fileWords},
        // The boot class path.
        {"-Xbootclasspath/a:/tmp/evil.jar", bootWords},
        {"-Xbootclasspath/p:/tmp/evil.jar", bootWords},
        {"-Xbootclasspath:/tmp/evil.jar", bootWords},
        // Names that only begin or end like a refused one.
        {"-XX:+PrintFlagsFinal", ""},
        {"-XX:+PrintSharedArchiveAndExit", ""},
        {"-XX:SharedSymbolTableBucketSize=4", ""},
        {"-Djava.class.path.extra=1", ""},
        {"-Xss2m", ""},
    };
    // One directory serves all rows, as takeFile writes the file anew for each.
    TempDir dir("parser");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Placing the option second makes the line number in the report mean something: a counter
        // stuck at 1 would fail.
        Taken t = takeFile(dir.path(), std::string("-Dfirst=1\n") + c.option + "\n");
        if (c.words.empty()) {
            EXPECT_EQ(t.status, 0) << t.reported;
            EXPECT_EQ(t.reported, "");
            // Both options come back unchanged and in the order of the file; nothing is reported
            // for an option that is taken.
            EXPECT_EQ(t.options, std::string("-Dfirst=1\n") + c.option + "\n");
        } else {
            EXPECT_EQ(t.status, STATUS_OPTION_REFUSED);
            // The option is repeated as the user wrote it, with its value and with "=" or ":=" as
            // given.
            EXPECT_EQ(t.reported, "vak-unit: " + dir.path() + "/jvm-options, line 2: refusing " + c.option + c.words);
        }
    }
}

// The same forms in JDK_JAVA_OPTIONS, named by the variable.
TEST_F(JvmOptionsParser, TheEnvironment)
{
    // In the first row two words become one, "--add-opens=java.base/java.lang=ALL-UNNAMED", and
    // the single quotes go while the blank inside them stays. The statuses are written as numbers,
    // so a changed constant would show here.
    struct Case {
        const char* value;
        int status;
        std::string reported;
        std::string options;
    } cases[] = {
        {"-Dx=1 --add-opens java.base/java.lang=ALL-UNNAMED '-Dq=a b'", 0, "",
         "-Dx=1\n--add-opens=java.base/java.lang=ALL-UNNAMED\n-Dq=a b\n"},
        {"-Dx=1 -XX:SharedArchiveFile:=/tmp/x.jsa", 65,
         "vak-unit: JDK_JAVA_OPTIONS: refusing -XX:SharedArchiveFile:=/tmp/x.jsa" + ownWords, ""},
        {"-XX:VMOptionsFile=/tmp/options", 65,
         "vak-unit: JDK_JAVA_OPTIONS: refusing -XX:VMOptionsFile=/tmp/options" + fileWords, ""},
        {"-XX:Flags=/tmp/flags", 65, "vak-unit: JDK_JAVA_OPTIONS: refusing -XX:Flags=/tmp/flags" + fileWords, ""},
        {"\"-Xbootclasspath/a:/tmp/a b.jar\"", 65,
         "vak-unit: JDK_JAVA_OPTIONS: refusing -Xbootclasspath/a:/tmp/a b.jar" + bootWords, ""},
        {"-Dx=1 --add-opens", 65, "vak-unit: JDK_JAVA_OPTIONS: malformed: --add-opens\n", ""},
        // The java launcher's own words for what it refuses there itself.
        {"-jar x.jar", 65, "Error: Option -jar is not allowed in environment variable JDK_JAVA_OPTIONS\n", ""},
        {"org.example.Main", 65, "Error: Cannot specify main class in environment variable JDK_JAVA_OPTIONS\n", ""},
        {"-Dx='a b", 65, "Error: Unmatched quote in environment variable JDK_JAVA_OPTIONS\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is handed over directly, so the test process's own JDK_JAVA_OPTIONS is neither
        // read nor changed.
        Taken t = takeHeld([&](UsersJvmOptions& taken) { return takeOptionsFromEnvironment(taken, c.value); });
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.reported, c.reported);
        // After a refusal the list may hold options read before the bad one, so it is compared
        // only on success.
        if (c.status == 0) {
            EXPECT_EQ(t.options, c.options);
        }
    }
}

// A file's lines: comments, blanks, $APPDIR, a value on the same line; a
// module option without its value and a zero byte are malformed; a file
// larger than 1 MiB is refused unread, one of 1 MiB read.
TEST_F(JvmOptionsParser, TheLinesOfAFile)
{
    TempDir dir("parser");
    const std::string file = dir.path() + "/jvm-options";
    // Builds a file of exactly 1 MiB. The option line is 9 characters, so 1048576 - 9 - 1 =
    // 1048566 "#" go in front, and a newline is put before the last 9 characters. One huge comment
    // line is followed by an option that is found only if the file is read to its end.
    std::string oneMiB = "-Dlast=1\n";
    oneMiB.insert(0, (1 << 20) - oneMiB.size() - 1, '#');
    oneMiB.insert(oneMiB.size() - 9, "\n");
    ASSERT_EQ(oneMiB.size(), 1u << 20);
    // Texts with a zero byte are built with an explicit length, 14 and 3, because a string made
    // from a plain literal would stop at that byte. In the first row -p becomes --module-path=,
    // and the last line counts although it has no newline. The 4 GiB size has 32 zero low bits, so
    // a size cut to 32 bits would look like 0 and pass the limit.
    struct Case {
        const char* name;
        std::string text;
        off_t sparseSize;
        int status;
        std::string reported;
        std::string options;
    } cases[] = {
        {"comments, blanks and values", "# mine\n\n  -Xmx700m  \n\t-Dapp=$APPDIR/x:$APPDIR\n--add-opens  java.base/java.lang=ALL-UNNAMED\n-p /m\n-Dlast",
         0, 0, "", "-Xmx700m\n-Dapp=/opt/app/x:/opt/app\n--add-opens=java.base/java.lang=ALL-UNNAMED\n--module-path=/m\n-Dlast\n"},
        {"--add-opens without its value", "-Dx=1\n--add-opens\n", 0, 65,
         "vak-unit: " + file + ", line 2: malformed: --add-opens\n", ""},
        {"--add-opens and white space only", "--add-opens   \n", 0, 65,
         "vak-unit: " + file + ", line 1: malformed: --add-opens\n", ""},
        {"a zero byte", std::string("-Dx=1\n-Dy=a\0b\n", 14), 0, 65,
         "vak-unit: " + file + ", line 2: malformed: a zero byte in the line\n", ""},
        {"a zero byte in a comment", std::string("#\0\n", 3), 0, 65,
         "vak-unit: " + file + ", line 1: malformed: a zero byte in the line\n", ""},
        {"1 MiB", oneMiB, 0, 0, "", "-Dlast=1\n"},
        {"1 MiB and one byte", "-Dx=1\n", (1 << 20) + 1, 66, "vak-unit: refusing " + file + ": it is larger than 1 MiB\n",
         ""},
        {"4 GiB", "-Dx=1\n", 1LL << 32, 66, "vak-unit: refusing " + file + ": it is larger than 1 MiB\n", ""},
        {"a main class", "org.example.Main\n", 0, 65,
         "vak-unit: " + file + ", line 1: refusing org.example.Main: not a JVM option (the main class cannot be given there)\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the rows with a sparse size, the text is a valid option; the refusal must come from
        // the size alone.
        Taken t = takeFile(dir.path(), c.text, c.sparseSize);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.reported, c.reported);
        // The options are checked only where the file was accepted, as for the environment.
        if (c.status == 0) {
            EXPECT_EQ(t.options, c.options);
        }
    }
}

// The refusals in Japanese, each a line of its own.
TEST_F(JvmOptionsParser, InJapanese)
{
    // Set directly, as no command line is parsed here; TearDown sets it back.
    inJapanese = true;
    TempDir dir("parser");
    // In Japanese the file comes before the line number, and no comma separates them.
    const std::string place = dir.path() + "/jvm-optionsの1行目";
    // Japanese puts the option in the middle of the sentence, so the rows hold whole messages
    // rather than a shared ending.
    struct Case {
        const char* option;
        std::string reported;
    } cases[] = {
        {"-XX:Flags=/tmp/flags",
         "vak-unit: " + place + ": そのファイルはJVMが確認なしに読むので、-XX:Flags=/tmp/flagsは使用しません。その中のオプションをここに書いてください。\n"},
        {"-Xbootclasspath/a:/tmp/x.jar",
         "vak-unit: " + place +
             ": ブートクラスパスのクラスはアプリケーションを起動するクラスに置き換わりうるので、-Xbootclasspath/a:/tmp/x.jarは使用しません。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Taken t = takeFile(dir.path(), std::string(c.option) + "\n");
        EXPECT_EQ(t.status, STATUS_OPTION_REFUSED);
        EXPECT_EQ(t.reported, c.reported);
    }
}

// ${XDG_CONFIG_HOME:-$HOME/.config}/NAME; a relative XDG_CONFIG_HOME is
// ignored, and without an absolute HOME there is no user's file.
TEST_F(JvmOptionsParser, WhereTheUsersFileIs)
{
    // An absolute XDG_CONFIG_HOME decides alone, whatever HOME is. An empty or relative one counts
    // as unset, and HOME is used if it is absolute. nullopt in `directory` means that the function
    // returns null.
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> directory;
    } cases[] = {
        {"/srv/conf", "/home/u", "/srv/conf/vak-unit"},
        {"/srv/conf", std::nullopt, "/srv/conf/vak-unit"},
        {"/srv/conf", "relative", "/srv/conf/vak-unit"},
        {"conf", "/home/u", "/home/u/.config/vak-unit"},
        {"", "/home/u", "/home/u/.config/vak-unit"},
        {std::nullopt, "/home/u", "/home/u/.config/vak-unit"},
        {std::nullopt, "relative", std::nullopt},
        {"conf", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because setenv and unsetenv may invalidate the pointers that getenv
    // returned.
    const std::optional<std::string> xdgBefore = savedXdg ? std::optional<std::string>(savedXdg) : std::nullopt;
    const std::optional<std::string> homeBefore = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    // Tells unset from empty, which the rows treat as separate inputs and the restoring below
    // needs as well.
    auto put = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("XDG_CONFIG_HOME " + c.xdg.value_or("(unset)") + ", HOME " + c.home.value_or("(unset)"));
        // Both variables are set or unset for each row, so nothing carries over from the row
        // before.
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        char* got = userOptionsDirectory();
        // Null is turned into nullopt, so the rows without a directory can be compared in the same
        // way as the others.
        EXPECT_EQ(got ? std::optional<std::string>(got) : std::nullopt, c.directory);
        // The caller owns the path; for the rows that give null, free does nothing.
        std::free(got);
    }
    // The loop uses EXPECT and not ASSERT, so a failing row does not return early and leave a
    // changed HOME to later tests.
    put("XDG_CONFIG_HOME", xdgBefore);
    put("HOME", homeBefore);
}

}  // namespace
