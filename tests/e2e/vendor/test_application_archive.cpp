// The class-data archive of the application's own classes: used by the
// application's JVM through the start command, started from a directory of
// the user's, in a moved installation; and, where it cannot be used, the
// application starts as before and prints nothing new.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include <functional>

#include <gtest/gtest.h>

#include "runtime_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

class ApplicationArchive : public BuildTest {
protected:
    void SetUp() override
    {
        std::optional<vaktest::runtime::BundledRuntime> runtime = vaktest::runtime::bundledRuntime(build());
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
        {"the archive deleted", sh("rm \"$1\"/*/*.jsa"), false, "", true, 1},
        // A damaged archive is never mapped: the start after it goes without
        // and has it made again, for the one after.
        {"the archive's header overwritten",
         sh("for f in \"$1\"/*/*.jsa; do chmod u+w \"$f\" && "
            "dd if=/dev/zero of=\"$f\" bs=4096 count=1 conv=notrunc status=none; done"),
         false, "", true, 1},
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
        // The first start, on the installation's own runtime; the archive is
        // made meanwhile, for the starts after it.
        RunResult first = run(false, "");
        EXPECT_EQ(first.status, 0) << first.describe();
        waitForArchiveMakings(archives);
        c.change(dir, archives);
        if (HasFatalFailure())
            return;
        RunResult plain = run(false, c.jreHome);
        EXPECT_EQ(plain.status, 0) << plain.describe();
        waitForArchiveMakings(archives);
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
        for (const auto& [name, loads] : classLoadLogs(tmp / "jvm-logs"))
            mainLogged = mainLogged || loadedFrom(loads, "greeter.Main") != "(not loaded)";
        EXPECT_TRUE(mainLogged) << "no JVM log names where greeter.Main came from";
        if (c.fromTheArchive)
            EXPECT_GE(shared, 3u) << "greeter.Main, words.Words and the generated classes come from the archive";
        else
            EXPECT_EQ(shared, 0u);
        EXPECT_EQ(archivesIn(archives).size(), c.archivesAfter) << archives;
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

// One user's starts of an installation copied to `dir`, from a directory of
// the user's, with the JVM's class loading logged where asked.
struct ArchiveUser {
    std::string dir, home, work, logs;
    std::map<std::string, std::optional<std::string>> env;

    ArchiveUser(const TempDir& tmp, const std::string& installation) : dir(installation)
    {
        home = tmp / "home";
        work = tmp / "work";
        logs = tmp / "jvm-logs";
        for (const std::string& d : {home, work, logs})
            makeDirs(d);
        // A JVM in the C locale opens no file whose path is not ASCII.
        env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"LC_ALL", "C.UTF-8"}};
    }
    std::string archives() const { return home + "/.local/state/greeter/archive"; }
    std::string launcherLog() const { return readFile(home + "/.local/state/greeter/log/launcher.log"); }
    RunResult start(const std::vector<std::string>& args, bool logged = false, bool leaveMaking = false) const
    {
        RunOptions o;
        o.leaveDescendants = leaveMaking;
        o.argv = {dir + "/greeter"};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = work;
        o.env = env;
        if (logged)
            o.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + logs + "/%p.log";
        return runProgram(o);
    }
};

std::string copyInstallation(const std::string& from, const std::string& to)
{
    makeDirs(to.substr(0, to.rfind('/')));
    RunResult cp = runCommand({"/bin/cp", "-a", from, to});
    EXPECT_EQ(cp.status, 0) << cp.describe();
    return to;
}

// A text with each %XX of a URL as the byte it stands for.
std::string decoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::vector<std::string> whatItSees = {"--code-source=greeter.Main", "--code-source=words.Words",
                                             "--property=java.class.path"};

// The JDK shares no class of a jar whose real path a file: URL writes escaped;
// the archive names the jars by plain paths of its own, and the application
// still sees its installation as plain java shows it.
TEST_P(ApplicationArchive, ServesTheApplicationAtAnyInstallationPath)
{
    const std::vector<std::string> names = {"plain", "a b", "\xc3\xa9t\xc3\xa9", "x#y", "x[y]", "x%20y", "x+y,z'"};
    size_t plainShared = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir tmp("vendor-archive-path");
        std::string dir = copyInstallation(prefix, tmp / (name + "/app"));
        ArchiveUser user(tmp, dir);
        RunResult first = user.start({});
        EXPECT_EQ(first.status, 0) << first.describe();
        waitForArchiveMakings(user.archives());
        ASSERT_EQ(archivesIn(user.archives()).size(), 1u) << user.launcherLog();
        RunResult seen = user.start(whatItSees, true);
        EXPECT_EQ(seen.status, 0) << seen.describe();
        size_t shared = classesFromTheArchive(user.logs);
        if (name == "plain")
            plainShared = shared;
        EXPECT_GE(shared, 3u) << user.launcherLog();
        EXPECT_GE(shared, plainShared);
        // What plain java shows of the same jars, by the same class path.
        std::string classPath = dir + "/lib/greeter.jar";
        for (const std::string& line : splitLines(seen.out))
            if (line.rfind("greeter: java.class.path=", 0) == 0)
                classPath = line.substr(std::strlen("greeter: java.class.path="), line.size() - 26);
        RunOptions o;
        o.argv = {dir + "/runtime/bin/java", "-cp", classPath, "greeter.Main"};
        o.argv.insert(o.argv.end(), whatItSees.begin(), whatItSees.end());
        o.cwd = user.work;
        o.env = user.env;
        RunResult plain = runProgram(o);
        size_t compared = 0;
        for (const std::string& line : splitLines(plain.out)) {
            if (line.rfind("greeter: code source", 0) == 0 || line.rfind("greeter: java.class.path", 0) == 0) {
                ++compared;
                // The archive's code source is the JDK's URI of the jar, which
                // writes its escapes in capitals (%5B where plain java has %5b)
                // and leaves non-ASCII as it is (é where plain java has %c3%a9).
                EXPECT_TRUE(contains(decoded(seen.out), decoded(line))) << "plain java: " << line << seen.describe();
            }
        }
        EXPECT_EQ(compared, 3u) << plain.describe();
        EXPECT_FALSE(contains(seen.out, "/archive/")) << seen.describe();
    }
}

// An optional cache may slow a start, never stop or break it: each fault
// gives the application's own output and status, no crash file, and one line
// in launcher.log saying what happened.
TEST_P(ApplicationArchive, ItsFaultsNeverStopTheStart)
{
    const std::string want = "greeter: hello from the words library\n";
    struct Case {
        std::string name;
        // Done after a first start that made the archive (`made`), or before any start.
        bool made;
        std::string command;  // sh -c, $0 the installation, $1 archive/, $2 the place's archive
        std::string line;     // in launcher.log of the start after it (a regular expression)
        bool failsOnce = false;  // the runtime's java refuses to dump, and is asked once
    };
    const std::string damaged = ": the class-data archive [^ ]+ is damaged";
    auto random = [](const char* offset) {
        return std::string("head -c 256 /dev/urandom | dd of=\"$2\" bs=1 seek=") + offset +
               " conv=notrunc status=none";
    };
    const std::vector<Case> cases = {
        {"zeros over 256 KiB", true, "dd if=/dev/zero of=\"$2\" bs=1024 count=256 conv=notrunc status=none", damaged},
        {"random bytes at 64", true, random("64"), damaged},
        {"random bytes at 4096", true, random("4096"), damaged},
        {"random bytes at 1 MiB", true, random("1048576"), damaged},
        {"random bytes at 8 MiB", true, random("8388608"), damaged},
        {"the archive replaced by a copy of itself", true, "cp \"$2\" \"$2.x\" && mv -f \"$2.x\" \"$2\"", "^$"},
        {"archive/ a link", false, "mkdir -p \"${1%/*}\" && ln -s /tmp \"$1\"", ": the application starts without a class-data archive: .* cannot hold one"},
        {"archive/ a file", false, "mkdir -p \"${1%/*}\" && echo > \"$1\"", ": the application starts without a class-data archive: .* cannot hold one"},
        {"archive/ a FIFO", false, "mkdir -p \"${1%/*}\" && mkfifo \"$1\"", ": the application starts without a class-data archive: .* cannot hold one"},
        {"a making that failed", false,
         "mv \"$0/runtime/bin/java\" \"$0/runtime/bin/java.real\" && printf '%s\\n' '#!/bin/sh' "
         "'case \" $* \" in *\" -Xshare:dump \"*) echo dump >> \"$0.dumps\"; echo refused >&2; exit 1;; esac' "
         "'exec \"$0.real\" \"$@\"' > \"$0/runtime/bin/java\" && chmod 755 \"$0/runtime/bin/java\"",
         ": the class-data archive could not be made at .* it is tried again a day later", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("vendor-archive-fault");
        std::string dir = copyInstallation(prefix, tmp / "app");
        ArchiveUser user(tmp, dir);
        auto change = [&] {
            std::vector<std::string> made = archivesIn(user.archives());
            RunResult r = runCommand({"/bin/sh", "-c", c.command, dir, user.archives(), made.empty() ? "" : made[0]});
            ASSERT_EQ(r.status, 0) << r.describe();
        };
        if (c.made) {
            EXPECT_EQ(user.start({}).status, 0);
            waitForArchiveMakings(user.archives());
            ASSERT_EQ(archivesIn(user.archives()).size(), 1u) << user.launcherLog();
        }
        change();
        if (HasFatalFailure())
            return;
        // Three starts: the one that meets the fault, one while it may be
        // mended, and one after.
        std::string logs;
        for (int i = 0; i < 3; ++i) {
            RunResult r = user.start({});
            EXPECT_EQ(r.status, 0) << r.describe();
            EXPECT_EQ(r.out, want + "greeter: vak.greeting=good morning from " + dir + "\ngreeter: thread main\n")
                << r.describe();
            EXPECT_EQ(r.err, "") << r.describe();
            logs += user.launcherLog();
            waitForArchiveMakings(user.archives());
        }
        if (c.line != "^$")
            EXPECT_TRUE(std::regex_search(logs, std::regex(c.line))) << logs;
        else
            EXPECT_FALSE(contains(logs, "class-data archive")) << logs;
        for (const std::string& name : listDir(user.work))
            EXPECT_NE(name.rfind("hs_err", 0), 0u) << name;
        if (c.failsOnce) {
            // Tried once, not on every start.
            EXPECT_EQ(readFile(dir + "/runtime/bin/java.dumps"), "dump\n");
            EXPECT_TRUE(archivesIn(user.archives()).empty());
        }
    }
}

// No start waits for another's making, and a making that is stopped or
// killed leaves nothing a later start would take.
TEST_P(ApplicationArchive, AStoppedOrKilledMakingHoldsNoStart)
{
    for (int signal : {SIGSTOP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir tmp("vendor-archive-making");
        std::string dir = copyInstallation(prefix, tmp / "app");
        ArchiveUser user(tmp, dir);
        // A dump that takes its time, for the test to catch it.
        RunResult slow = runCommand({"/bin/sh", "-c",
                                     "mv \"$0/runtime/bin/java\" \"$0/runtime/bin/java.real\" && printf '%s\\n' '#!/bin/sh' "
                                     "'case \" $* \" in *\" -Xshare:dump \"*) sleep 2;; esac' 'exec \"$0.real\" \"$@\"' "
                                     "> \"$0/runtime/bin/java\" && chmod 755 \"$0/runtime/bin/java\"",
                                     dir});
        ASSERT_EQ(slow.status, 0) << slow.describe();
        EXPECT_EQ(user.start({}, false, true).status, 0);
        // The making: the user's process whose java dumps the archive.
        pid_t making = 0, dumping = 0;
        for (int tenths = 0; tenths < 100 && dumping == 0; ++tenths) {
            for (const std::string& pid : listDir("/proc")) {
                if (pid.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::string cmdline;
                try {
                    cmdline = readFile("/proc/" + pid + "/cmdline");
                } catch (...) {
                    continue;
                }
                if (contains(cmdline, std::string("-Xshare:dump") + '\0') && contains(cmdline, user.archives())) {
                    dumping = std::stoi(pid);
                    std::string stat = readFile("/proc/" + pid + "/stat");
                    making = std::stoi(stat.substr(stat.rfind(')') + 4));
                }
            }
            if (dumping == 0)
                usleep(100000);
        }
        ASSERT_NE(dumping, 0) << "no making was seen; " << user.launcherLog();
        kill(making, signal);
        if (signal == SIGSTOP)
            kill(dumping, SIGSTOP);
        RunResult during = user.start({}, false, true);
        EXPECT_EQ(during.status, 0) << during.describe();
        EXPECT_FALSE(during.timedOut);
        std::string log = user.launcherLog();
        if (signal == SIGSTOP) {
            EXPECT_TRUE(contains(log, ": another start is making the class-data archive ")) << log;
        } else {
            EXPECT_TRUE(contains(log, ": the class-data archive could not be made at ")) << log;
        }
        EXPECT_TRUE(archivesIn(user.archives()).empty());
        if (signal == SIGSTOP) {
            kill(dumping, SIGCONT);
            kill(making, SIGCONT);
            waitForArchiveMakings(user.archives());
            EXPECT_EQ(archivesIn(user.archives()).size(), 1u) << "the making goes on once continued";
        }
    }
}

// Two first starts at once make one archive; a moved installation's archive
// goes when the new place's is made.
// A start while another of the same user runs (in runs/2) has the archive too.
TEST_P(ApplicationArchive, ASecondInstanceHasItToo)
{
    TempDir tmp("vendor-archive-second");
    std::string dir = copyInstallation(prefix, tmp / "app");
    ArchiveUser user(tmp, dir);
    EXPECT_EQ(user.start({}).status, 0);
    waitForArchiveMakings(user.archives());
    ASSERT_EQ(archivesIn(user.archives()).size(), 1u) << user.launcherLog();
    RunOptions o;
    o.argv = {"/bin/sh", "-c",
              "\"$0/greeter\" --sleep=4 > /dev/null & sleep 1; JAVA_TOOL_OPTIONS=\"$2\" \"$0/greeter\"; s=$?; wait; exit $s",
              dir, tmp.path(), "-Xlog:class+load=info:file=" + user.logs + "/%p.log"};
    o.cwd = user.work;
    o.env = user.env;
    RunResult both = runProgram(o);
    EXPECT_EQ(both.status, 0) << both.describe();
    EXPECT_TRUE(pathExists(user.home + "/.local/state/greeter/runs/2")) << "the second start ran beside the first";
    EXPECT_GE(classesFromTheArchive(user.logs), 3u) << both.describe();
}

TEST_P(ApplicationArchive, OneMakingPerPlaceAndNoneLeftOfAGoneOne)
{
    TempDir tmp("vendor-archive-once");
    std::string dir = copyInstallation(prefix, tmp / "app");
    ArchiveUser user(tmp, dir);
    RunOptions o;
    o.argv = {"/bin/sh", "-c", "\"$0/greeter\" > \"$1/a\" & \"$0/greeter\" > \"$1/b\"; wait", dir, tmp.path()};
    o.cwd = user.work;
    o.env = user.env;
    EXPECT_EQ(runProgram(o).status, 0);
    waitForArchiveMakings(user.archives());
    EXPECT_TRUE(contains(readFile(tmp / "a"), "hello from the words library"));
    EXPECT_TRUE(contains(readFile(tmp / "b"), "hello from the words library"));
    EXPECT_EQ(archivesIn(user.archives()).size(), 1u);
    std::vector<std::string> places = listDir(user.archives());
    RunResult mv = runCommand({"/bin/mv", dir, tmp / "moved"});
    ASSERT_EQ(mv.status, 0);
    user.dir = tmp / "moved";
    EXPECT_EQ(user.start({}).status, 0);
    EXPECT_TRUE(contains(user.launcherLog(), ": removed the class-data archive of " + dir + ", which is gone"))
        << user.launcherLog();
    waitForArchiveMakings(user.archives());
    std::vector<std::string> archives = archivesIn(user.archives());
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_FALSE(contains(archives[0], places.size() > 1 ? places[1] : "(none)"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ApplicationArchive, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
