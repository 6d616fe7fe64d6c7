// The users' JVM options through the start command of an installation made
// by cmake --install, run by real users: the user's own file and
// JDK_JAVA_OPTIONS, what is refused, the heap and the application's archive.
// The administrator's file, which lies in /etc, is tried with the installed
// Debian package (tests/e2e/installation/test_upgrade.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "start_command_support.h"
#include "vendor_support.h"

namespace vaktest::start_command {
namespace {

using namespace vaktest;
using namespace vaktest::installation;

class UsersJvmOptions : public InstalledPackageTest {
protected:
    // The user's own file, written by the user: ~/.config/NAME/jvm-options.
    static std::string writeOwnFile(const TestUser& user, const std::string& text)
    {
        const std::string dir = user.home() + "/.config/" + setting("name");
        RunResult w = shellAs(user, "mkdir -p \"$HOME/.config/" + setting("name") + "\" && printf %s \"$1\" > \"$HOME/.config/" +
                                        setting("name") + "/jvm-options\"",
                              text);
        if (w.status != 0)
            throw std::runtime_error(w.describe());
        return dir + "/jvm-options";
    }
};

std::string logOfRun(const TestUser& user)
{
    const std::string path = user.stateDir() + "/log/launcher.log";
    return pathExists(path) ? readFile(path) : "(missing)";
}

// The sample application's line of the JVM's input arguments.
std::string jvmOptionsLine(const std::string& out)
{
    for (const std::string& line : splitLines(out))
        if (line.rfind("jvm options:", 0) == 0)
            return line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    return "(none)";
}

// The user's file alone, JDK_JAVA_OPTIONS alone, and both: the options come
// after the vendor's and the archive's, the user's file before the
// environment, user.dir last; the note is byte for byte plain java's.
TEST_F(UsersJvmOptions, TheUsersFileAndTheEnvironment)
{
    TestUser user("jo");
    // The archive the first start has made is in the options of all the others.
    ASSERT_EQ(start(user, {"first"}).status, 0);
    RunResult none = start(user, {"a"});
    ASSERT_EQ(none.status, 0) << none.describe();
    const std::string before = jvmOptionsLine(none.out);
    const std::string userDir = " -Duser.dir=/";
    ASSERT_EQ(before.substr(before.size() - userDir.size()), userDir) << none.describe();
    const std::string vendor = before.substr(0, before.size() - userDir.size());

    const std::string env = "-Dvak.order=env  -Dvak.quoted='a b'\"c\"";
    // plain java's note, as the user sees it
    StartOptions plain;
    plain.program = std::string(VAKTEST_JAVA_HOME) + "/bin/java";
    plain.args = {"-version"};
    plain.env = {{"JDK_JAVA_OPTIONS", env}};
    plain.user = &user;
    RunResult java = runProgram(startCommand(plain));
    ASSERT_EQ(java.status, 0) << java.describe();
    const std::string note = java.err.substr(0, java.err.find('\n') + 1);
    ASSERT_EQ(note, "NOTE: Picked up JDK_JAVA_OPTIONS: " + env + "\n");

    struct Case {
        const char* name;
        const char* file;  // the user's file, or null
        bool environment;
        std::string added;
    } cases[] = {
        {"the environment alone", nullptr, true, " -Dvak.order=env -Dvak.quoted=a bc"},
        {"the user's file alone", "# mine\n\n   -Dvak.order=user  \n-Xmx700m\n--add-opens java.base/java.lang=ALL-UNNAMED\n",
         false, " -Dvak.order=user -Xmx700m --add-opens=java.base/java.lang=ALL-UNNAMED"},
        {"both", "-Dvak.order=user\n-Dvak.app=$APPDIR/x\n", true,
         " -Dvak.order=user -Dvak.app=" + prefix() + "/x -Dvak.order=env -Dvak.quoted=a bc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shellAs(user, "rm -rf \"$HOME/.config\"").status, 0);
        if (c.file != nullptr)
            writeOwnFile(user, c.file);
        std::map<std::string, std::optional<std::string>> e;
        if (c.environment)
            e["JDK_JAVA_OPTIONS"] = env;
        RunResult r = start(user, {"a"}, e);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(jvmOptionsLine(r.out), vendor + c.added + userDir) << r.describe();
        EXPECT_EQ(r.err, c.environment ? note : "") << r.describe();
        if (c.file != nullptr && std::string(c.file).find("-Xmx700m") != std::string::npos) {
            EXPECT_TRUE(contains(r.out, "max heap: -Xmx700m (MaxHeapSize 734003200 bytes)\n")) << r.describe();
        }
    }
}

// What is refused: the application does not start, and the message names
// the file (and line) or the variable.
TEST_F(UsersJvmOptions, Refusals)
{
    TestUser user("jr"), other("jx");
    const std::string name = setting("name");
    const std::string config = user.home() + "/.config/" + name;
    const std::string file = config + "/jvm-options";
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "printf '%s\\n' -Dvak.other=1 > \"$0/theirs\" && chown \"$1\" \"$0/theirs\"",
                          other.home(), other.name()})
                  .status,
              0);
    // The user's own file, as printf writes `lines`.
    auto ownFile = [](const std::string& lines) {
        return "printf -- '" + lines + "' > \"$0/jvm-options\" && chown \"$1\" \"$0/jvm-options\"";
    };
    // The refusal of an option that names what the launcher sets itself.
    auto launchersOwn = [&name](const std::string& where, const std::string& option) {
        return name + ": " + where + ": refusing " + option +
               ": the class path, the main class, the working directory and the class-data archive are the launcher's own\n";
    };
    struct Case {
        const char* name;
        std::string setup;  // sh as root, $0 the user's directory, $1 the user
        std::map<std::string, std::optional<std::string>> env;
        int status;
        std::string err;
    } cases[] = {
        {"a file others can write", ownFile("-Dx=1\\n") + " && chmod 0666 \"$0/jvm-options\"", {}, 66,
         name + ": refusing " + file + ": other users can write to it\n"},
        {"a directory others can write", ownFile("-Dx=1\\n") + " && chmod 0777 \"$0\"", {}, 66,
         name + ": refusing " + config + ": other users can write to it\n"},
        {"another owner", "printf -- '-Dx=1\\n' > \"$0/jvm-options\"", {}, 66,
         name + ": refusing " + file + ": it does not belong to you\n"},
        {"a link to another user's file", "ln -s '" + other.home() + "/theirs' \"$0/jvm-options\" && chown -h \"$1\" \"$0/jvm-options\"",
         {}, 66, name + ": refusing " + file + ": it is a symbolic link; put the file itself there\n"},
        {"a FIFO", "mkfifo \"$0/jvm-options\" && chown \"$1\" \"$0/jvm-options\"", {}, 66,
         name + ": refusing " + file + ": it is not a regular file\n"},
        {"a class path option in the file", ownFile("-Dx=1\\n\\n-cp /tmp/evil.jar\\n"), {}, 65,
         launchersOwn(file + ", line 3", "-cp /tmp/evil.jar")},
        {"a class-data option in the file", ownFile("-XX:SharedArchiveFile=/tmp/x.jsa\\n"), {}, 65,
         launchersOwn(file + ", line 1", "-XX:SharedArchiveFile=/tmp/x.jsa")},
        // HotSpot's own spelling for a text flag.
        {"a class-data option with :=", ownFile("-XX:SharedArchiveFile:=/tmp/x.jsa\\n"), {}, 65,
         launchersOwn(file + ", line 1", "-XX:SharedArchiveFile:=/tmp/x.jsa")},
        // The JVM would read the file itself: here, one that names another class path.
        {"an options file of the JVM's", "printf -- '-Djava.class.path=/tmp\\n' > \"$0/vm\" && printf -- '-XX:VMOptionsFile=%s/vm\\n' \"$0\" > \"$0/jvm-options\" && chown \"$1\" \"$0/vm\" \"$0/jvm-options\"",
         {}, 65,
         name + ": " + file + ", line 1: refusing -XX:VMOptionsFile=" + config + "/vm: the JVM would read that file itself, unchecked; give its options here instead\n"},
        {"the JVM's flags file in the environment", "", {{"JDK_JAVA_OPTIONS", "-XX:Flags=/tmp/flags"}}, 65,
         "NOTE: Picked up JDK_JAVA_OPTIONS: -XX:Flags=/tmp/flags\n" + name +
             ": JDK_JAVA_OPTIONS: refusing -XX:Flags=/tmp/flags: the JVM would read that file itself, unchecked; give its options here instead\n"},
        {"the boot class path in the environment", "", {{"JDK_JAVA_OPTIONS", "-Xbootclasspath/a:/tmp"}}, 65,
         "NOTE: Picked up JDK_JAVA_OPTIONS: -Xbootclasspath/a:/tmp\n" + name +
             ": JDK_JAVA_OPTIONS: refusing -Xbootclasspath/a:/tmp: a class on the boot class path can take the place of those that start the application\n"},
        {"an argument file in the file", ownFile("@/tmp/args\\n"), {}, 65,
         name + ": " + file + ", line 1: refusing @/tmp/args: it is an option of the java launcher, which does not start this application\n"},
        {"a main class in the file", ownFile("org.example.Main\\n"), {}, 65,
         name + ": " + file + ", line 1: refusing org.example.Main: not a JVM option (the main class cannot be given there)\n"},
        {"user.dir in the environment", "", {{"JDK_JAVA_OPTIONS", "-Duser.dir=/tmp"}}, 65,
         "NOTE: Picked up JDK_JAVA_OPTIONS: -Duser.dir=/tmp\n" + launchersOwn("JDK_JAVA_OPTIONS", "-Duser.dir=/tmp")},
        {"-jar in the environment, as java says it", "", {{"JDK_JAVA_OPTIONS", "-jar x.jar"}}, 65,
         "NOTE: Picked up JDK_JAVA_OPTIONS: -jar x.jar\nError: Option -jar is not allowed in environment variable JDK_JAVA_OPTIONS\n"},
        {"a malformed quote", "", {{"JDK_JAVA_OPTIONS", "-Dx='a b"}}, 65,
         "NOTE: Picked up JDK_JAVA_OPTIONS: -Dx='a b\nError: Unmatched quote in environment variable JDK_JAVA_OPTIONS\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0\" && mkdir -p \"$0\" && chown \"$1\" \"$0\" \"${0%/*}\"", config,
                              user.name()})
                      .status,
                  0);
        if (!c.setup.empty()) {
            ASSERT_EQ(runCommand({"/bin/sh", "-c", c.setup, config, user.name()}).status, 0);
        }
        RunResult r = start(user, {"a"}, c.env);
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.err, c.err) << r.describe();
    }
    // An option the JVM does not know: the JVM's words and plain java's.
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0\"", config}).status, 0);
    RunResult unknown = start(user, {"a"}, {{"JDK_JAVA_OPTIONS", "-XX:+NoSuchFlagHere"}});
    EXPECT_EQ(unknown.status, 3) << unknown.describe();
    EXPECT_EQ(unknown.out, "") << unknown.describe();
    EXPECT_EQ(unknown.err, "NOTE: Picked up JDK_JAVA_OPTIONS: -XX:+NoSuchFlagHere\n"
                           "Unrecognized VM option 'NoSuchFlagHere'\n"
                           "Error: Could not create the Java Virtual Machine.\n"
                           "Error: A fatal exception has occurred. Program will exit.\n")
        << unknown.describe();
}

// A RAM percentage takes effect (the booter's -Xmx1g is left out); an
// explicit -Xmx still wins over it, as with plain java.
TEST_F(UsersJvmOptions, TheHeapAsAShareOfMemory)
{
    TestUser user("jh");
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    auto maxHeap = [](const RunResult& r) {
        const std::string key = "(MaxHeapSize ";
        size_t at = r.out.find(key);
        return at == std::string::npos ? 0.0 : std::stod(r.out.substr(at + key.size()));
    };
    writeOwnFile(user, "-XX:MaxRAMPercentage=50\n");
    RunResult half = start(user, {"a"});
    ASSERT_EQ(half.status, 0) << half.describe();
    EXPECT_GT(maxHeap(half) / memory, 0.48) << half.describe();
    EXPECT_LT(maxHeap(half) / memory, 0.52) << half.describe();
    EXPECT_TRUE(contains(half.out, "max heap: (none)")) << half.describe();

    RunResult explicitWins = start(user, {"a"}, {{"JDK_JAVA_OPTIONS", "-Xmx512m"}});
    ASSERT_EQ(explicitWins.status, 0) << explicitWins.describe();
    EXPECT_EQ(maxHeap(explicitWins), 512.0 * 1024 * 1024) << explicitWins.describe();

    ASSERT_EQ(shellAs(user, "rm -rf \"$HOME/.config\"").status, 0);
    RunResult byDefault = start(user, {"a"});
    ASSERT_EQ(byDefault.status, 0) << byDefault.describe();
    EXPECT_EQ(maxHeap(byDefault), 1024.0 * 1024 * 1024) << byDefault.describe();
}

// The application's archive serves the start with a heap option of the
// user's, and is left out, with a note in launcher.log, with --patch-module.
TEST_F(UsersJvmOptions, TheArchiveWithTheUsersOptions)
{
    if (!applicationArchiveBuilt())
        GTEST_SKIP() << "this build gives the application no archive of its own";
    TestUser user("ja");
    ASSERT_EQ(start(user, {"first"}).status, 0);
    const std::string logs = user.home() + "/jvm-logs";
    auto run = [&](const std::string& own) {
        EXPECT_EQ(shellAs(user, "rm -rf \"$HOME/jvm-logs\" && mkdir \"$HOME/jvm-logs\"").status, 0);
        writeOwnFile(user, own);
        return start(user, {"a"}, {{"JAVA_TOOL_OPTIONS", "-Xlog:class+load=info:file=" + logs + "/%p.log"}});
    };
    RunResult heap = run("-Xmx700m\n");
    ASSERT_EQ(heap.status, 0) << heap.describe();
    size_t withHeap = vaktest::vendor::classesFromTheArchive(logs);
    EXPECT_GT(withHeap, 0u) << heap.describe();
    EXPECT_FALSE(contains(logOfRun(user), "archive is left out")) << logOfRun(user);

    RunResult patched = run("--patch-module java.base=/nonexistent\n");
    ASSERT_EQ(patched.status, 0) << patched.describe();
    EXPECT_EQ(vaktest::vendor::classesFromTheArchive(logs), 0u) << patched.describe();
    EXPECT_EQ(logOfRun(user).substr(0, logOfRun(user).find('\n') + 1),
              setting("name") +
                  ": the application's class-data archive is left out of this start: it cannot be used with "
                  "--patch-module=java.base=/nonexistent (" +
                  user.home() + "/.config/" + setting("name") + "/jvm-options, line 1)\n");
    std::cout << "classes from the application's archive: " << withHeap << " with -Xmx700m, 0 with --patch-module\n";

    // A heap without compressed object pointers, which the JVM would decline
    // the archive for in silence (the package under test is the host's, 64-bit).
    {
        for (const char* option : {"-Xmx32g", "-XX:MaxHeapSize=40G", "-XX:-UseCompressedOops"}) {
            SCOPED_TRACE(option);
            RunResult big = run(std::string(option) + "\n");
            ASSERT_EQ(big.status, 0) << big.describe();
            EXPECT_EQ(vaktest::vendor::classesFromTheArchive(logs), 0u) << big.describe();
            EXPECT_TRUE(contains(logOfRun(user), ": the application's class-data archive is left out of this start: it "
                                                 "cannot be used with " + std::string(option) + " ("))
                << logOfRun(user);
        }
        RunResult below = run("-Xmx31g\n");
        ASSERT_EQ(below.status, 0) << below.describe();
        EXPECT_GT(vaktest::vendor::classesFromTheArchive(logs), 0u) << below.describe();
    }
}

}  // namespace
}  // namespace vaktest::start_command
