// The class-data archive of the application's own classes: used by the
// application's JVM through the start command, started from a directory of
// the user's, in a moved installation; and, where it cannot be used, the
// application starts as before and prints nothing new.
#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "runtime_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vendortest;

class ApplicationArchive : public BuildTest {
protected:
    void SetUp() override
    {
        std::optional<runtimetest::BundledRuntime> runtime = runtimetest::bundledRuntime(build());
        if (!runtime)
            GTEST_SKIP() << "the " << build().name << " build has no bundled runtime";
        vm = runtime->vm;
        // The greeter tree of test_vendor_application.cpp, as it makes it.
        std::string data = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + build().name + "-greeter-files/data";
        tree = sharedVendorTree(
            build(), "greeter",
            {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
             "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
             "-DVAK_APPLICATION_FILES=" + data, "-DVAK_RUNTIME_OPTIONS=-Dvak.greeting=good morning from $APPDIR;-Xss2m;-Xmx768m",
             "-DVAK_RUNTIME_TRAINING_ARGS=--extra;--read=data/greeting.txt"},
            [&data] {
                if (pathExists(data + "/more/tool.sh"))
                    return;
                makeDirs(data + "/more");
                writeFile(data + "/greeting.txt", "a data file of the application\n");
                writeFile(data + "/more/tool.sh", "#!/bin/sh\necho tool\n", 0755);
            });
        if (HasFatalFailure())
            return;
        root = std::make_unique<TempDir>("vendor-archive");
        prefix = installAndMove(build(), tree, root->path());
    }

    std::string vm, tree, prefix;
    std::unique_ptr<TempDir> root;
};

TEST_P(ApplicationArchive, UsedWhereItCanBeAndOtherwiseOnlySlower)
{
    // The installation holds the class list; the archive is dumped where it lies.
    ASSERT_TRUE(pathExists(prefix + "/runtime/lib/" + vm + "/application.classlist"));
    ASSERT_FALSE(pathExists(prefix + "/runtime/lib/" + vm + "/application.jsa"));
    const std::string systemHome = build().jreHome;
    struct Case {
        std::string name;
        // Done between the first start, which dumps the user's archive, and
        // the second, which is looked at: to the installation and to the
        // user's archive/.
        std::function<void(const std::string& dir, const std::string& archives)> change;
        bool byHand;           // boot run in the installation directory, not the start command
        std::string jreHome;   // -jrehome of boot by hand, or VAK_JRE_HOME of the start command ("": its own)
        bool fromTheArchive;
        size_t archivesAfter;  // in the user's archive/
    };
    auto sh = [](const std::string& command) {
        return [command](const std::string& dir, const std::string& archives) {
            RunResult r = runCommand({"/bin/sh", "-c", command, dir, archives});
            ASSERT_EQ(r.status, 0) << r.describe();
        };
    };
    auto nothing = [](const std::string&, const std::string&) {};
    const std::vector<Case> cases = {
        {"intact, through the start command", nothing, false, "", true, 1},
        // The archive is the start command's to name: boot by hand runs as described.
        {"intact, boot by hand", nothing, true, "jre-home", false, 0},
        // A changed jar or runtime is another installation: its archive is dumped anew, the old one goes.
        {"a library of another version",
         sh("cd \"$0\" && echo 2 > VERSION && " VAKTEST_JAR_TOOL " uf lib/words.jar VERSION && rm VERSION"),
         false, "", true, 1},
        {"a jar's time stamp changed", sh("touch -d 2001-02-03 \"$0\"/lib/words.jar"), false, "", true, 1},
        {"the archive deleted", sh("rm \"$1\"/*.jsa"), false, "", true, 1},
        // What the JVM cannot map it goes without: the application only starts slower.
        {"the archive's header overwritten",
         sh("for f in \"$1\"/*.jsa; do chmod u+w \"$f\" && "
            "dd if=/dev/zero of=\"$f\" bs=4096 count=1 conv=notrunc status=none; done"),
         false, "", false, 1},
        {"VAK_JRE_HOME naming another runtime", nothing, false, systemHome, false, 1},
        {"-jrehome naming another runtime", nothing, true, systemHome, false, 0},
    };

    std::string withoutOwnArchive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("vendor-archive-case");
        std::string dir = tmp / "app";
        RunResult cp = runCommand({"/bin/cp", "-a", prefix, dir});
        ASSERT_EQ(cp.status, 0) << cp.describe();
        makeDirs(tmp / "home");
        makeDirs(tmp / "work");
        makeDirs(tmp / "jvm-logs");
        const std::string archives = tmp / "home/.local/state/greeter/archive";
        const std::string read = "--read=" + dir + "/data/greeting.txt";
        auto run = [&](bool logged, const std::string& jreHome) {
            RunOptions o;
            if (c.byHand) {
                makeDirs(dir + "/log");
                makeDirs(dir + "/tmp");
                o.argv = {"./boot", "-jversion", "5", "-jrehome", jreHome.empty() ? "jre-home" : jreHome, "-args", read};
                o.program = dir + "/boot";
                o.cwd = dir;
            } else {
                // From a directory of the user's, where the application now works.
                o.argv = {dir + "/greeter", read};
                o.cwd = tmp / "work";
                if (!jreHome.empty())
                    o.env["VAK_JRE_HOME"] = jreHome;
            }
            o.env["PATH"] = "/usr/bin:/bin";
            o.env["HOME"] = tmp / "home";
            if (logged)
                o.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + tmp / "jvm-logs/%p.log";
            return runProgram(o);
        };
        // The first start, on the installation's own runtime.
        RunResult first = run(false, "");
        EXPECT_EQ(first.status, 0) << first.describe();
        c.change(dir, archives);
        if (HasFatalFailure())
            return;
        RunResult plain = run(false, c.jreHome);
        EXPECT_EQ(plain.status, 0) << plain.describe();
        EXPECT_EQ(plain.err, "") << plain.describe();
        // The vendor's options come with the start command, whatever the runtime;
        // boot by hand gives the booter its own options alone.
        std::string want = "greeter: hello from the words library\n"
                           "greeter: vak.greeting=" + (c.byHand ? "null" : "good morning from " + dir) + "\n"
                           "greeter: thread main\n"
                           "greeter: argument --read=" + dir + "/data/greeting.txt\n"
                           "a data file of the application\n";
        std::string printed = plain.out;
        if (c.byHand) {
            // boot by hand prints its own lines first.
            const std::string last = "executing ./vak50 ...\n";
            size_t at = printed.find(last);
            printed = at == std::string::npos ? "(no booter)\n" + printed : printed.substr(at + last.size());
        }
        EXPECT_EQ(printed, want) << plain.describe();

        RunResult logged = run(true, c.jreHome);
        EXPECT_EQ(logged.status, 0) << logged.describe();
        // Whatever archive it had, every class's code source is its jar in the installation.
        if (!c.byHand) {
            RunOptions o;
            o.argv = {dir + "/greeter", "--code-source=greeter.Main", "--code-source=words.Words"};
            o.cwd = tmp / "work";
            o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", tmp / "home"}};
            if (!c.jreHome.empty())
                o.env["VAK_JRE_HOME"] = c.jreHome;
            RunResult sources = runProgram(o);
            EXPECT_TRUE(contains(sources.out, "greeter: code source greeter.Main file:" + canonical(dir) +
                                                  "/lib/greeter.jar\n"))
                << sources.describe();
            EXPECT_TRUE(contains(sources.out, "greeter: code source words.Words file:" + canonical(dir) +
                                                  "/lib/words.jar\n"))
                << sources.describe();
        }
        size_t shared = classesFromTheArchive(tmp / "jvm-logs");
        // None from the archive counts only where the JVM said where its classes came from.
        bool mainLogged = false;
        for (const std::string& name : listDir(tmp / "jvm-logs"))
            mainLogged = mainLogged || readFile(tmp / "jvm-logs/" + name).find(" greeter.Main source: ") != std::string::npos;
        EXPECT_TRUE(mainLogged) << "no JVM log names where greeter.Main came from";
        if (c.fromTheArchive)
            EXPECT_GE(shared, 3u) << "greeter.Main, words.Words and the generated classes come from the archive";
        else
            EXPECT_EQ(shared, 0u);
        size_t archived = 0;
        for (const std::string& name : pathExists(archives) ? listDir(archives) : std::vector<std::string>{})
            archived += name.size() > 4 && name.compare(name.size() - 4, 4, ".jsa") == 0 ? 1 : 0;
        EXPECT_EQ(archived, c.archivesAfter) << archives;
        // Another runtime is not handed the application's archive, which it
        // cannot map and which would leave it without its own default one.
        if (!c.byHand && !c.jreHome.empty()) {
            // boot's layout names the VM it loads lib/i386/client/libjvm.so.
            const std::string libjvm = canonical(c.jreHome + "/lib/i386/client/libjvm.so");
            const std::string ownArchive = libjvm.substr(0, libjvm.rfind('/')) + "/classes.jsa";
            // Debian's i386 client VM ships no default archive: there is
            // nothing of its own to keep, and the test says so at its end.
            if (!pathExists(ownArchive)) {
                withoutOwnArchive = ownArchive;
                continue;
            }
            EXPECT_GE(classesFromTheRuntimesArchive(tmp / "jvm-logs", "greeter.Main"), 100u) << ownArchive << " was not used";
        }
    }
    if (!withoutOwnArchive.empty())
        GTEST_SKIP() << "the other runtime has no archive of its own (" << withoutOwnArchive
                     << "): that it keeps it was not looked at; the rest was";
}

INSTANTIATE_TEST_SUITE_P(Builds, ApplicationArchive, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
