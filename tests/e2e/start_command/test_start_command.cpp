// The start command of an installation made by cmake --install: its statuses,
// the per-user directory and its refusals, the log generations, signals, and
// the terminal. Run as real users, made for the tests.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "start_command_support.h"

namespace package {
namespace {

using namespace vaktest;

// One installation for the suite, with the JRE home the package would make.
class StartCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new TempDir("startcmd");
        // Users made by the tests must reach the installation.
        chmod(root_->path().c_str(), 0755);
        installInto(prefix());
        if (setting("bundled") != "1") {
            RunResult make = runCommand({prefix() + "/tools/make-jre-home", VAKTEST_JAVA_HOME, prefix() + "/jre-home"});
            if (make.status != 0)
                throw std::runtime_error(make.describe());
        }
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override
    {
        if (std::string why = testUsersUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (setting("jrehome") != "jre-home")
            GTEST_SKIP() << "this build's start command uses the JRE home " << setting("jrehome");
    }

    static std::string prefix() { return root_->path() + "/app"; }
    static std::string command() { return prefix() + "/" + setting("name"); }

    static RunResult start(const TestUser& user, const std::vector<std::string>& args,
                           const std::map<std::string, std::optional<std::string>>& env = {},
                           const std::string& program = "")
    {
        StartOptions o;
        o.program = program.empty() ? command() : program;
        o.args = args;
        o.env = env;
        o.user = &user;
        return runProgram(startCommand(o));
    }

    // Runs `script` with bash as `user`, with the start command as $0 and
    // `arg` as $1.
    static RunResult shellAs(const TestUser& user, const std::string& script, const std::string& arg = "",
                             int timeout = 120)
    {
        StartOptions s;
        s.program = "/bin/bash";
        s.args = {"-c", script, command(), arg};
        s.user = &user;
        RunOptions o = startCommand(s);
        o.timeoutSeconds = timeout;
        return runProgram(o);
    }

    // A JRE home whose java, the one boot's probe runs, notes in the user's
    // home that it runs ("probing") and waits there until "go" appears: boot
    // is held inside its probe for as long as a case needs.
    static std::string gatedJreHome()
    {
        const std::string home = root_->path() + "/gated-jre";
        if (!pathExists(home)) {
            makeDirs(home + "/bin");
            if (symlink((prefix() + "/jre-home/lib").c_str(), (home + "/lib").c_str()) != 0)
                throw std::runtime_error("cannot link the gated JRE home's lib");
            writeFile(home + "/bin/java",
                      "#!/bin/sh\n: > \"$HOME/probing\"\nwhile [ ! -e \"$HOME/go\" ]; do sleep 0.01; done\nexec '" +
                          prefix() + "/jre-home/bin/java' \"$@\"\n",
                      0755);
        }
        return home;
    }

    static TempDir* root_;
};
TempDir* StartCommand::root_ = nullptr;

// Shell lines, for a script run as the user: wait (at most 30 s) until the
// gated JRE home's java runs, and the state of process $1 as /proc shows it.
const std::string untilProbing =
    "until_probing() { n=0; until [ -e \"$HOME/probing\" ]; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done; }\n"
    "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n"
    "rm -f \"$HOME/probing\" \"$HOME/go\"\n";

std::string logOf(const TestUser& user, const std::string& name = "boot.log")
{
    const std::string path = user.stateDir() + "/log/" + name;
    return pathExists(path) ? readFile(path) : "(missing)";
}

// sh as root, with $0 and $1.
int run(const std::string& shell, const std::string& zero, const std::string& one = "")
{
    return runCommand({"/bin/sh", "-c", shell, zero, one}).status;
}

// Every status the start command can end with: the application's, boot's
// and its own, each with what the user is told.
TEST_F(StartCommand, ExitStatuses)
{
    TestUser user("st");
    const std::string state = user.stateDir();
    TempDir noLibraries("nolibs");
    chmod(noLibraries.path().c_str(), 0755);
    makeDirs(noLibraries / "bin");
    ASSERT_EQ(symlink((std::string(VAKTEST_JAVA_HOME) + "/bin/java").c_str(), (noLibraries / "bin/java").c_str()), 0);
    TempDir broken("broken");
    chmod(broken.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1\" && rm \"$1/boot\"", prefix(), broken / "app"), 0);
    TempDir colon("colon");
    chmod(colon.path().c_str(), 0755);
    ASSERT_EQ(run("mkdir -m 755 \"$1/a:b\" && cp -a \"$0\" \"$1/a:b/app\"", prefix(), colon.path()), 0);

    const std::string libraries = "the Java runtime's libraries (libjvm.so, libjava.so, libverify.so) could not be loaded";
    const std::string name = setting("name");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        std::string setup;  // sh, as the user, before the run
        int status;
        std::string err;    // a part of standard error
        std::string program = "";
    } cases[] = {
        {"the boot method returns", {"a"}, {}, "", 0, ""},
        {"System.exit(3)", {"--exit=3"}, {}, "", 3, ""},
        {"an uncaught exception", {"--throw"}, {}, "", 7, "java.lang.IllegalStateException: sample application: thrown on request"},
        {"JRE home from PATH: /usr, no libjvm.so", {}, {{"VAK_JRE_HOME", ""}, {"PATH", "/usr/bin:/bin"}}, "", 127,
         libraries + " from the JRE home that boot derived from PATH\n"},
        {"a JRE home without libraries", {}, {{"VAK_JRE_HOME", noLibraries.path()}}, "", 127,
         libraries + " from the JRE home " + noLibraries.path() + "\n" + name + ": a JRE home holds"},
        {"the same, in Japanese", {}, {{"VAK_JRE_HOME", noLibraries.path()}, {"LANG", "ja_JP.UTF-8"}}, "", 127,
         "JREのトップディレクトリ" + noLibraries.path() + "からJava実行環境のライブラリ"},
        {"boot: no such JRE home", {}, {{"VAK_JRE_HOME", "/nonexistent"}}, "", 1, "failed to parse arguments.\n"},
        {"boot: the version probe cannot write tmp/", {}, {}, "chmod 500 \"$1/tmp\"", 2, ""},
        {"installation without boot", {}, {}, "", 69, "cannot run " + broken.path() + "/app/boot", broken / "app/" + setting("name")},
        {"a ':' in the installation's path, which boot puts in LD_LIBRARY_PATH", {}, {}, "", 69,
         name + ": cannot use the JRE home " + colon.path() + "/a:b/app/jre-home: its path holds a ':', which "
         "separates the directories of LD_LIBRARY_PATH\n", colon.path() + "/a:b/app/" + name},
        {"a ':' in the path", {}, {{"XDG_STATE_HOME", user.home() + "/a:b"}}, "", 73,
         name + ": cannot use " + user.home() + "/a:b/" + name + " as your working directory: a Java class path "
         "cannot hold its ':'\n"},
        {"a FIFO in place of the jar", {}, {}, "rm \"$1/" + hostBuild().jarName + "\" && mkfifo \"$1/" +
         hostBuild().jarName + "\"", 74, name + ": cannot prepare " + state + "/" + hostBuild().jarName +
         ": it is neither a file, a directory nor a symbolic link\n"},
        // A non-directory where a directory of the user's own belongs is refused
        // as a planted link is; a special file where a file is prepared cannot be.
        {"a FIFO in place of tmp/", {}, {}, "rm -r \"$1/tmp\" && mkfifo \"$1/tmp\"", 77,
         name + ": refusing " + state + "/tmp: it is not a directory\n"},
        {"a FIFO in place of the lock file", {}, {}, "rm \"$1/.lock\" && mkfifo \"$1/.lock\"", 74,
         name + ": cannot prepare " + state + "/.lock: it is neither a file, a directory nor a symbolic link\n"},
        {"a FIFO in place of the record of the links", {}, {}, "rm \"$1/.installation-links\" && mkfifo \"$1/.installation-links\"",
         0, ""},
        {"a per-user directory others can write", {}, {}, "chmod 777 \"$1\"", 77,
         "refusing " + state + ": other users can write to it\n"},
        {"the previous log cannot be kept", {}, {}, "echo old > \"$1/log/boot.log\" && mkdir -p \"$1/log/boot.log.1/x\"",
         74, "cannot keep the previous log as " + state + "/log/boot.log.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a directory that one run has made.
        ASSERT_EQ(run("rm -rf \"$0\"", state), 0);
        ASSERT_EQ(start(user, {}).status, 0);
        if (!c.setup.empty()) {
            ASSERT_EQ(shellAs(user, c.setup, state, 30).status, 0) << c.setup;
        }
        RunResult r = start(user, c.args, c.env, c.program);
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_TRUE(contains(r.err, c.err)) << r.describe();
        if (c.status == 127) {
            EXPECT_TRUE(contains(r.err, "    " + prefix() + "/tools/make-jre-home JDK DIR\n")) << r.describe();
        }
    }
}

// A start that fails leaves no log of an earlier run in its place.
TEST_F(StartCommand, FailedStartShowsNoPreviousLog)
{
    TestUser user("log");
    RunResult ok = start(user, {"first"});
    ASSERT_EQ(ok.status, 0) << ok.describe();
    const std::string first = logOf(user);
    ASSERT_EQ(logWithoutOpeningLine(first), expectedLogRest({"first"}));

    RunResult failed = start(user, {"second"}, {{"VAK_JRE_HOME", ""}, {"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(failed.status, 127) << failed.describe();
    EXPECT_EQ(logOf(user), "(missing)");
    EXPECT_EQ(logOf(user, "boot.log.1"), first);

    RunResult again = start(user, {"third"});
    ASSERT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(logWithoutOpeningLine(logOf(user)), expectedLogRest({"third"}));
    EXPECT_EQ(logOf(user, "boot.log.1"), first);
}

// Whatever way a start ends, log/ holds the two logs and their previous
// generations, each the one before, and nothing else.
TEST_F(StartCommand, KeptLogsAreAllThatLogHolds)
{
    TestUser user("kept");
    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
        int status;
    };
    const std::vector<Case> cases = {
        {"the first start", {}, 0},
        {"a later start", {}, 0},
        {"boot fails", {{"VAK_JRE_HOME", ""}, {"PATH", "/usr/bin:/bin"}}, 127},
        {"boot is refused before it runs", {{"VAK_JRE_HOME", "/nowhere/a:b"}}, 69},
        {"a start after them", {}, 0},
    };
    const std::string log = user.stateDir() + "/log";
    auto contents = [&log]() {
        std::map<std::string, std::string> found;
        if (DIR* d = opendir(log.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    found[e->d_name] = readFile(log + "/" + e->d_name);
            closedir(d);
        }
        return found;
    };
    for (const Case& c : cases) {
        const std::map<std::string, std::string> before = contents();
        RunResult r = start(user, {"kept"}, c.env);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.describe();
        const std::map<std::string, std::string> after = contents();
        // A log of the run before becomes NAME.1; without one, NAME.1 stays.
        std::map<std::string, std::string> expected;
        for (const std::string name : {"boot.log", "launcher.log"}) {
            if (before.count(name) != 0)
                expected[name + ".1"] = before.at(name);
            else if (before.count(name + ".1") != 0)
                expected[name + ".1"] = before.at(name + ".1");
            if (after.count(name) != 0)
                expected[name] = after.at(name);
        }
        EXPECT_EQ(after, expected) << c.what;
    }
}

// Two users at the same moment: each gets a whole log of its own, which the
// other cannot read. Neither application ends before both have run their boot
// method: they wait for the file go, made only then.
TEST_F(StartCommand, TwoUsersAtOnceKeepTheirLogsApart)
{
    TestUser a("a"), b("b");
    const std::string script =
        "setpriv --reuid=\"$2\" --regid=\"$2\" --init-groups env HOME=\"$3\" \"$0\" \"$2\" --until=\"$6/go\" >\"$6/a.out\" 2>&1 &\n"
        "pa=$!\n"
        "setpriv --reuid=\"$4\" --regid=\"$4\" --init-groups env HOME=\"$5\" \"$0\" \"$4\" --until=\"$6/go\" >\"$6/b.out\" 2>&1 &\n"
        "pb=$!; n=0\n"
        "until grep -q 'boot method returns' \"$6/a.out\" && grep -q 'boot method returns' \"$6/b.out\"; do\n"
        "  n=$((n+1)); [ $n -lt 6000 ] || break; sleep 0.01\n"
        "done\n"
        ": > \"$6/go\"; wait $pa; sa=$?; wait $pb; echo \"$sa $?\"\n";
    TempDir out("twousers");
    chmod(out.path().c_str(), 0755);
    RunResult both = runCommand({"/bin/sh", "-c", script, command(), "", a.name(), a.home(), b.name(), b.home(), out.path()});
    ASSERT_EQ(both.out, "0 0\n") << both.describe() << readFile(out / "a.out") << readFile(out / "b.out");
    for (const TestUser* u : {&a, &b}) {
        SCOPED_TRACE(u->name());
        EXPECT_EQ(logWithoutOpeningLine(logOf(*u)), expectedLogRest({u->name(), "--until=" + out / "go"}));
        struct stat st;
        ASSERT_EQ(stat(u->stateDir().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, u->uid());
    }
    StartOptions peek;
    peek.program = "/bin/cat";
    peek.args = {a.stateDir() + "/log/boot.log"};
    peek.user = &b;
    RunResult read = runProgram(startCommand(peek));
    EXPECT_NE(read.status, 0) << read.describe();
    EXPECT_EQ(read.out, "") << read.describe();
}

// A link in place of the per-user directory or of its log/ or tmp/ is
// refused, and nothing is written through it; a link on the way to it that
// only the user could have made is followed.
TEST_F(StartCommand, RefusesPlantedLinks)
{
    TestUser user("ln"), other("lo");
    const std::string state = user.stateDir();
    TempDir target("planted");
    chmod(target.path().c_str(), 0777);
    struct Case {
        const char* name;
        std::string plant;  // sh as root; $0 the home, $1 the per-user directory, $2 the target, $3 the other user
        int status;
        std::string err;
    } cases[] = {
        {"the per-user directory, the other user's link", "mkdir -p \"$0/.local/state\" && ln -s \"$2\" \"$1\" && chown -h \"$3\" \"$1\"",
         77, "refusing " + state + ": it is a symbolic link, not a directory of its own\n"},
        {"the per-user directory, the user's own link", "mkdir -p \"$0/.local/state\" && ln -s \"$2\" \"$1\" && chown -hR \"$4\" \"$0/.local\"",
         77, "refusing " + state + ": it is a symbolic link, not a directory of its own\n"},
        {"its log/", "mkdir -p \"$1\" && ln -s \"$2\" \"$1/log\" && chown -hR \"$4\" \"$0/.local\"", 77,
         "refusing " + state + "/log: it is a symbolic link, not a directory of its own\n"},
        {"its tmp/", "mkdir -p \"$1\" && ln -s \"$2\" \"$1/tmp\" && chown -hR \"$4\" \"$0/.local\"", 77,
         "refusing " + state + "/tmp: it is a symbolic link, not a directory of its own\n"},
        {"~/.local, the other user's link", "ln -s \"$2\" \"$0/.local\" && chown -h \"$3\" \"$0/.local\"", 77,
         "refusing " + user.home() + "/.local: it is a symbolic link that another user could have made\n"},
        {"~/.local/state, another user's directory", "mkdir -p \"$0/.local/state\" && chown \"$3\" \"$0/.local/state\"", 77,
         "refusing " + user.home() + "/.local/state: it belongs to another user\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0/.local\" \"$2\"/* && " + c.plant, user.home(), state,
                              target.path(), other.name(), user.name()})
                      .status,
                  0);
        RunResult r = start(user, {"secret-argument"});
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_TRUE(contains(r.err, c.err)) << r.describe();
        EXPECT_EQ(entriesOf(target.path()), std::vector<std::string>{}) << "written through the link";
    }

    // The user's own link on the way that leads through a link another user
    // made, in a sticky directory as /tmp, to a sticky directory of theirs.
    TempDir shared("sharedsticky");
    ASSERT_EQ(runCommand({"/bin/sh", "-c",
                          "chmod 1777 \"$2\" && mkdir -m 1777 \"$2/theirs\" && ln -s \"$2/theirs\" \"$2/x\" && "
                          "chown -h \"$3\" \"$2/x\" && rm -rf \"$0/.local\" && mkdir \"$0/.local\" && "
                          "ln -s \"$2/x\" \"$0/.local/state\" && chown -hR \"$1\" \"$0/.local\"",
                          user.home(), user.name(), shared.path(), other.name()})
                  .status,
              0);
    RunResult through = start(user, {"secret-argument"});
    EXPECT_EQ(through.status, 77) << through.describe();
    EXPECT_TRUE(contains(through.err, "refusing " + shared.path() + "/x: it is a symbolic link that another user could "
                                      "have made\n"))
        << through.describe();
    EXPECT_EQ(entriesOf(shared / "theirs"), std::vector<std::string>{}) << "made through the other user's link";

    // The user's own link on the way, in the user's own home: followed.
    ASSERT_EQ(runCommand({"/bin/sh", "-c",
                          "rm -rf \"$0/.local\" && mkdir \"$0/elsewhere\" && ln -s elsewhere \"$0/.local\" && "
                          "chown -h \"$1\" \"$0/.local\" \"$0/elsewhere\"",
                          user.home(), user.name()})
                  .status,
              0);
    RunResult followed = start(user, {"a"});
    EXPECT_EQ(followed.status, 0) << followed.describe();
    EXPECT_TRUE(pathExists(user.home() + "/elsewhere/state/" + setting("name") + "/log/boot.log"));
}

// After a move of the installation and a change of its entries, the links the
// command made are mended; what the user put there is left alone.
TEST_F(StartCommand, RepairsOnlyItsOwnLinks)
{
    TestUser user("rp");
    const std::string state = user.stateDir();
    TempDir place("moved");
    chmod(place.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1\" && echo v1 > \"$1/extra.txt\"", prefix(), place / "one"), 0);
    const std::string name = setting("name");
    ASSERT_EQ(start(user, {}, {}, place / "one/" + name).status, 0);
    EXPECT_EQ(readFile(state + "/extra.txt"), "v1\n");

    // The user's own things, in the directory and in place of entries.
    ASSERT_EQ(shellAs(user,
                      "cd \"$HOME/.local/state/" + name + "\" && echo mine > notes.txt && rm tools && mkdir tools && "
                      "echo mine > tools/x && rm share && ln -s /usr/share share && "
                      // A record that names a link beside the directory, as a torn or planted one could.
                      "ln -s /x ../victim && printf '../victim\\0/x\\0' >> .installation-links",
                      "", 30)
                  .status,
              0);
    // The installation moves, and loses an entry.
    ASSERT_EQ(run("mv \"$0\" \"$1\" && rm \"$1/extra.txt\"", place / "one", place / "two"), 0);
    RunResult moved = start(user, {"a"}, {}, place / "two/" + name);
    EXPECT_EQ(moved.status, 0) << moved.describe();
    for (const char* entry : {"boot", "vak50", "jre-home"})
        EXPECT_EQ(realPath(state + "/" + entry), realPath(place / "two/" + entry)) << entry;
    EXPECT_EQ(readFile(state + "/notes.txt"), "mine\n");
    EXPECT_EQ(readFile(state + "/tools/x"), "mine\n");
    EXPECT_EQ(realPath(state + "/share"), "/usr/share");
    EXPECT_FALSE(pathExists(state + "/extra.txt"));
    struct stat victim;
    EXPECT_EQ(lstat((user.home() + "/.local/state/victim").c_str(), &victim), 0) << "removed through a name with '/'";
    struct stat st;
    EXPECT_NE(lstat((state + "/extra.txt").c_str(), &st), 0) << "the link to a removed entry stays";
}

// The user's directory reaches the application; the arguments pass unchanged,
// in a UTF-8 locale as plain java decodes them there.
TEST_F(StartCommand, CallerDirectoryAndArguments)
{
    TestUser user("cd");
    const std::vector<std::string> args = {"", "b c", "-j", "-args", "日本語"};
    StartOptions o;
    o.program = command();
    o.args = args;
    o.env = {{"LANG", "C.UTF-8"}};
    o.user = &user;
    o.cwd = user.home();
    RunResult r = runProgram(startCommand(o));
    ASSERT_EQ(r.status, 0) << r.describe();
    // Nothing of the launcher's joins the application's environment.
    EXPECT_FALSE(contains(r.out, "env VAK_CALLER_DIR")) << r.describe();
    EXPECT_TRUE(contains(r.out, "arguments: 5\nargument[1]: \nargument[2]: b c\nargument[3]: -j\nargument[4]: -args\n"
                                "argument[5]: \\u65E5\\u672C\\u8A9E\n"))
        << r.describe();
}

// A signal sent to the start command alone (kill PID, a service manager)
// reaches the application, whose shutdown hook runs.
TEST_F(StartCommand, SignalsGoOnToTheApplication)
{
    TestUser user("sg");
    struct {
        const char* signal;
        int status;
    } cases[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // In the background of a script SIGINT is ignored: give the job its own
        // group with job control, as a service manager does.
        // The output of the case before must not be taken for this one's.
        const std::string script = std::string("set -m\nrm -f \"$HOME/out\"\n") +
            "\"$0\" --hook --thread=60000 > \"$HOME/out\" 2>&1 &\n"
            "pid=$!; n=0\n"
            "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
            "kill -" + c.signal + " $pid; wait $pid; echo \"status $?\"; cat \"$HOME/out\"\n";
        RunResult r = shellAs(user, script);
        EXPECT_TRUE(contains(r.out, "status " + std::to_string(c.status) + "\n")) << r.describe();
        EXPECT_TRUE(contains(r.out, "sample application: shutdown hook ran\n")) << r.describe();
    }
}

// A TERM that arrives when boot has ended but its end is not yet taken in:
// the start command and its keeper are stopped while boot ends, and the
// TERM comes first of the two. It reaches the booter all the same.
TEST_F(StartCommand, TermBeforeBootsEndIsTakenIn)
{
    TestUser user("zt");
    const std::string script = untilProbing +
        "VAK_JRE_HOME=\"$1\" \"$0\" --hook --thread=5000 > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; until_probing\n"
        "kill -STOP $pid\n"
        // The keeper, where there is one, is the start command's child of its own name.
        "keeper=$(pgrep -P $pid -x \"$(cat /proc/$pid/comm)\")\n"
        "[ -z \"$keeper\" ] || kill -STOP $keeper\n"
        "boot=$(pgrep -P ${keeper:-$pid} -x boot)\n"
        ": > \"$HOME/go\"\n"
        "n=0; until [ \"$(state_of $boot)\" = Z ]; do n=$((n+1)); [ $n -lt 3000 ] || exit 98; sleep 0.01; done\n"
        // The start command passes the TERM on first, then the CONT, which
        // lets its keeper go on with both the TERM and boot's end pending.
        "kill -TERM $pid; kill -CONT $pid\n"
        "wait $pid; echo \"status $?\"\n";
    RunResult r = shellAs(user, script, gatedJreHome());
    EXPECT_EQ(r.out, "status 143\n") << r.describe() << readFile(user.home() + "/out");
}

// A TERM while boot probes the Java version waits for the booter: boot is not
// cut off half-way, and when the start command ends, nothing it started
// runs on and the probe's file is gone.
TEST_F(StartCommand, TermDuringTheProbeLeavesNothingBehind)
{
    TestUser user("tp");
    const std::string script = untilProbing +
        "VAK_JRE_HOME=\"$1\" \"$0\" --thread=3000 > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; until_probing\n"
        "keeper=$(pgrep -P $pid -x \"$(cat /proc/$pid/comm)\")\n"
        // Taken: pending in neither the start command nor its keeper, and each
        // waits for signals again (rt_sigtimedwait, 128 on x86-64), or has ended.
        "taken() {\n"
        "  for p in $pid $keeper; do\n"
        "    s=$(state_of $p); [ -z \"$s\" ] || [ \"$s\" = Z ] && continue\n"
        "    for m in $(sed -n 's/^\\(SigPnd\\|ShdPnd\\):[[:space:]]*//p' /proc/$p/status); do\n"
        "      [ $((0x$m & 0x4000)) -eq 0 ] || return 1\n"
        "    done\n"
        "    [ \"$(cut -d' ' -f1 /proc/$p/syscall 2>/dev/null)\" = 128 ] || return 1\n"
        "  done\n"
        "}\n"
        "kill -TERM $pid\n"
        "n=0; until taken; do n=$((n+1)); [ $n -lt 3000 ] || exit 98; sleep 0.01; done\n"
        "left=\n"
        "[ \"$(state_of $pid)\" != Z ] || left=$(pgrep -u \"$(id -u)\" -x 'boot|java|vak50')\n"
        ": > \"$HOME/go\"\n"
        "wait $pid; status=$?\n"
        "[ -n \"$left\" ] || left=$(pgrep -u \"$(id -u)\" -x 'boot|java|vak50')\n"
        "echo \"status $status, left: $left\"; ls -A \"" + user.stateDir() + "/tmp\"\n";
    RunResult r = shellAs(user, script, gatedJreHome());
    EXPECT_EQ(r.out, "status 143, left: \n") << r.describe() << readFile(user.home() + "/out");
}

// Children that the process had before it became the start command (a shell
// that runs a job and execs the command) neither give its status nor get its
// signals.
TEST_F(StartCommand, TheCallersChildrenAreNotTheBooter)
{
    TestUser user("cc");
    struct Case {
        const char* name;
        std::string script;  // bash as the user; $0 the start command
        std::string out;
    } cases[] = {
        {"a child that has ended", "sh -c 'true & exec \"$0\" --exit=3' \"$0\" > /dev/null; echo \"status $?\"", "status 3\n"},
        // The child ends once the application runs, and the application once
        // a watcher that is no child of the start command saw the child end.
        {"a child that ends with 9 while the application runs",
         "rm -f \"$HOME/out\" \"$HOME/child-ended\"\n"
         "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n"
         "( (n=0; until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 3000 ] || break; sleep 0.01; done\n"
         "   exit 9) & child=$!\n"
         "  ( (s=$(state_of $child); until [ -z \"$s\" ] || [ \"$s\" = Z ]; do sleep 0.01; s=$(state_of $child); done\n"
         "     grep -q 'boot method returns' \"$HOME/out\" && : > \"$HOME/child-ended\") & )\n"
         "  exec \"$0\" --until=\"$HOME/child-ended\" ) > \"$HOME/out\" 2>&1\n"
         "echo \"status $?\"; [ -e \"$HOME/child-ended\" ] && echo 'the child ended while the application ran'",
         "status 0\nthe child ended while the application ran\n"},
        {"a child that outlives the application",
         "sh -c 'sleep 20 & echo $! > \"$HOME/other\"; exec \"$0\" --exit=3' \"$0\" > /dev/null; echo \"status $?\"; "
         "kill $(cat \"$HOME/other\")",
         "status 3\n"},
        {"a TERM for the application",
         "set -m; rm -f \"$HOME/out\"\n"
         "sh -c 'sleep 20 & echo $! > \"$HOME/other\"; exec \"$0\" --hook --thread=60000' \"$0\" > \"$HOME/out\" 2>&1 &\n"
         "pid=$!; n=0\n"
         "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
         "kill -TERM $pid; wait $pid; echo \"status $?\"\n"
         "kill $(cat \"$HOME/other\") && echo 'the other child ran on'",
         "status 143\nthe other child ran on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = shellAs(user, c.script, "", 60);
        EXPECT_EQ(r.out, c.out) << r.describe();
    }
}

// Three starts of one user at once: each keeps a whole log of its own, the
// first in the per-user directory and the others in runs/2 and runs/3, and
// those say where they run. No application ends before all three have run
// their boot method.
TEST_F(StartCommand, StartsOfOneUserAtOnceKeepTheirLogsApart)
{
    TestUser user("cu");
    const std::string state = user.stateDir();
    ASSERT_EQ(start(user, {}).status, 0);
    const std::string script =
        "rm -f \"$HOME/go\"\n"
        "for i in 1 2 3; do \"$0\" run-$i --until=\"$HOME/go\" > \"$HOME/out.$i\" 2>&1 & pids=\"$pids $!\"; done\n"
        "n=0; until [ \"$(grep -l 'boot method returns' \"$HOME\"/out.* | wc -l)\" = 3 ]; do\n"
        "  n=$((n+1)); [ $n -lt 6000 ] || break; sleep 0.01\n"
        "done\n"
        ": > \"$HOME/go\"\n"
        "for p in $pids; do wait $p; printf '%s ' $?; done\n";
    RunResult all = shellAs(user, script);
    ASSERT_EQ(all.out, "0 0 0 ") << all.describe();
    std::set<std::string> logs, expected;
    for (const std::string& dir : {state, state + "/runs/2", state + "/runs/3"})
        logs.insert(logWithoutOpeningLine(readFile(dir + "/log/boot.log")));
    for (const char* arg : {"run-1", "run-2", "run-3"})
        expected.insert(expectedLogRest({arg, "--until=" + user.home() + "/go"}));
    EXPECT_EQ(logs, expected);
    // Where a start works instead is noted in its own launcher.log, and
    // nothing of it reaches the application's output.
    for (int i = 1; i <= 3; ++i) {
        const std::string out = readFile(user.home() + "/out." + std::to_string(i));
        EXPECT_FALSE(contains(out, "is in use by another start")) << out;
    }
    EXPECT_EQ(logOf(user, "launcher.log").rfind(setting("name") + ": ", 0), std::string::npos) << logOf(user, "launcher.log");
    for (const char* run : {"2", "3"}) {
        const std::string log = readFile(state + "/runs/" + run + "/log/launcher.log");
        const std::regex moved(setting("name") + ": " + state + " is in use by another start \\(process [0-9]+\\); "
                               "this one works in " + state + "/runs/" + run + "\nstarting \\.\\.\\.\n");
        EXPECT_TRUE(std::regex_search(log, moved)) << log;
    }
}

// Another user who opened the per-user directory or its lock file while they
// were readable by others, and holds a lock on it, keeps no start waiting nor
// moving elsewhere.
TEST_F(StartCommand, AnotherUsersLockHoldsNoStart)
{
    TestUser user("lk"), other("lo");
    const std::string state = user.stateDir();
    struct {
        const char* name;
        std::string opened;  // what the other user holds
    } cases[] = {{"the per-user directory", state}, {"its lock file", state + "/.lock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("rm -rf \"$0\"", state), 0);
        ASSERT_EQ(start(user, {}).status, 0);
        const std::string script =
            "chmod 755 \"$0/.local\" \"$0/.local/state\" \"$1\" \"$1/log\"; chmod 644 \"$1/.lock\"\n"
            "setpriv --reuid=\"$2\" --regid=\"$2\" --init-groups flock -x \"$5\" sleep 60 &\n"
            "holder=$!\n"
            "n=0; while flock -n \"$5\" true; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
            "timeout 20 setpriv --reuid=\"$3\" --regid=\"$3\" --init-groups env HOME=\"$0\" \"$4\" a "
            "> \"$0/out\" 2>&1\n"
            "echo \"status $?\"; kill $(pgrep -P $holder) $holder\n";
        RunResult r = runCommand({"/bin/sh", "-c", script, user.home(), state, other.name(), user.name(), command(), c.opened});
        EXPECT_EQ(r.out, "status 0\n") << r.describe() << readFile(user.home() + "/out");
        EXPECT_FALSE(contains(readFile(user.home() + "/out"), "in use by another start"));
        EXPECT_EQ(logWithoutOpeningLine(logOf(user)), expectedLogRest({"a"}));
        const std::pair<std::string, unsigned> modes[] = {{state, 0700u}, {state + "/log", 0700u}, {state + "/.lock", 0600u}};
        for (const auto& [path, mode] : modes) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, mode) << path;
        }
    }
}

// At a terminal, ^C while boot still probes the Java version (and ignores
// it) ends the run with 130 all the same. The probe's java is let go on only
// once the ^C has ended it, so that the ^C cannot reach the booter itself.
TEST_F(StartCommand, InterruptBeforeTheApplicationStarts)
{
    if (systemProgram("tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it for the tests)";
    TestUser user("ti");
    Terminal terminal(user);
    ASSERT_TRUE(terminal.waitFor("prompt$")) << terminal.screen();
    const size_t before = terminal.prompts();
    terminal.send({"VAK_JRE_HOME=" + gatedJreHome() + " " + command() + " --thread=3000", "Enter"});
    for (int i = 0; i < 3000 && !pathExists(user.home() + "/probing"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(pathExists(user.home() + "/probing")) << terminal.screen();
    terminal.send({"C-c"});
    const std::vector<std::string> probeJava = {"/usr/bin/pgrep", "-u", user.name(), "-f", gatedJreHome() + "/bin/java"};
    bool probeEnded = false;
    for (int i = 0; i < 3000 && !probeEnded; ++i) {
        probeEnded = runCommand(probeJava).status == 1;
        if (!probeEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    writeFile(user.home() + "/go", "");
    ASSERT_TRUE(probeEnded) << "the ^C did not end the probe's java\n" << terminal.screen();
    for (int i = 0; i < 300 && terminal.prompts() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.send({"echo \"ended $?\"", "Enter"});
    EXPECT_TRUE(terminal.waitFor("ended 130")) << terminal.screen();
}

// TSTP sent to the start command alone stops the application with it, and
// CONT sent to it alone lets both go on.
TEST_F(StartCommand, StopAndContinueSentToTheStartCommandAlone)
{
    TestUser user("ts");
    const std::string script =
        "set -m; rm -f \"$HOME/out\"\n"
        "\"$0\" --hook --thread=60000 > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "booter=$(pgrep -u \"$(id -u)\" -x vak50)\n"
        "state_of() { cut -d' ' -f3 \"/proc/$1/stat\"; }\n"
        "kill -TSTP $pid\n"
        "n=0; until [ \"$(state_of $booter)\" = T ]; do n=$((n+1)); [ $n -lt 500 ] || break; sleep 0.01; done\n"
        "echo \"application $(state_of $booter)\"\n"
        "kill -CONT $pid\n"
        "n=0; while [ \"$(state_of $booter)\" = T ]; do n=$((n+1)); [ $n -lt 500 ] || break; sleep 0.01; done\n"
        "echo \"application $(state_of $booter | tr RS rr)\"\n"
        "kill -TERM $pid; wait $pid; echo \"status $?\"\n";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "application T\napplication r\nstatus 143\n") << r.describe() << readFile(user.home() + "/out");
}

// On a full disk the booter's log stays empty, though the application ran:
// the start command says so whatever the application's status, and keeps it.
TEST_F(StartCommand, AnEmptyLogIsPointedOut)
{
    TestUser user("fd");
    TempDir disk("fulldisk");
    chmod(disk.path().c_str(), 0755);
    const std::string state = disk / "state";
    makeDirs(state);
    // As for the read-only directories of the hostile tests: a machine that
    // grants no mount is a reason to skip, any other refusal a failure.
    RunResult mount = runCommand({"/bin/sh", "-c", "LC_ALL=C mount -t tmpfs -o size=512k,mode=0700,uid=\"$1\" tmpfs \"$0\"",
                                  state, std::to_string(user.uid())});
    if (mount.status != 0 && (contains(mount.err, "permission denied") || contains(mount.err, "must be superuser")
                              || contains(mount.err, "not permitted")))
        GTEST_SKIP() << "cannot mount a small tmpfs: " << mount.err;
    ASSERT_EQ(mount.status, 0) << mount.describe();
    struct Unmount {
        std::string at;
        ~Unmount() { runCommand({"/bin/umount", at}); }
    } unmount{state};
    ASSERT_EQ(start(user, {}, {{"XDG_STATE_HOME", state}}).status, 0);
    struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {{{"a"}, 0}, {{"--exit=3"}, 3}, {{"--throw"}, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // Full, and no older log whose replacement frees room.
        ASSERT_NE(shellAs(user, "rm -f \"$1\"/*/log/boot.log.1; dd if=/dev/zero of=\"$1/fill$$\" bs=4k 2>/dev/null", state, 30)
                      .status,
                  0);
        RunResult r = start(user, c.args, {{"XDG_STATE_HOME", state}});
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_TRUE(contains(r.err, setting("name") + ": the boot log " + state + "/" + setting("name") +
                                        "/log/boot.log is empty: it could not be written (is the disk full?)\n"))
            << r.describe();
    }
}

// Shell lines, for a script run as the user: wait (at most 30 s) until
// process $1 has ended (a zombie, or collected by bash already), and name the processes of a run that are left (the
// start command and its keeper by $name, their command name), zombies not
// counted: an orphan's end is collected by whoever runs the test.
const std::string untilEnded =
    "until_ended() { n=0; while s=$(state_of $1); [ -n \"$s\" ] && [ \"$s\" != Z ] && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.1; done; }\n"
    "left() { for p in $(pgrep -u \"$(id -u)\" -x \"boot|java|sh|sleep|vak50|vak14|vak50_demo|vak14_demo|$name\"); do\n"
    "  [ \"$(state_of $p)\" = Z ] || cat /proc/$p/comm; done 2>/dev/null | sort | tr '\\n' ' '; }\n";

// boot killed while its probe's java runs: the start command ends with boot's
// own status at once, and ends that java, which is no booter.
TEST_F(StartCommand, BootKilledDuringTheProbe)
{
    TestUser user("bk");
    struct {
        const char* signal;
        int status;
    } cases[] = {{"KILL", 137}, {"TERM", 143}, {"HUP", 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const std::string script = untilProbing + untilEnded +
            "VAK_JRE_HOME=\"$1\" \"$0\" --exit=9 > \"$HOME/out\" 2>&1 &\n"
            "pid=$!; until_probing; name=$(cat /proc/$pid/comm)\n"
            "keeper=$(pgrep -P $pid -x \"$name\")\n"
            "boot=$(pgrep -P ${keeper:-$pid} -x boot)\n"
            "kill -" + c.signal + " $boot\n"
            // The gate opens only after the start command has ended, or after the bound.
            "until_ended $pid\n"
            "echo \"left: $(left)\"\n"
            ": > \"$HOME/go\"\n"
            "wait $pid; echo \"status $?\"\n";
        RunResult r = shellAs(user, script, gatedJreHome());
        EXPECT_EQ(r.out, "left: \nstatus " + std::to_string(c.status) + "\n") << r.describe() << readFile(user.home() + "/out");
    }
}

// A JRE home whose java leaves a child behind that runs until "release"
// appears in the user's home: what boot's probe leaves is not the booter.
std::string lingeringJreHome(const std::string& root, const std::string& jreHome)
{
    const std::string home = root + "/lingering-jre";
    if (!pathExists(home)) {
        makeDirs(home + "/bin");
        if (symlink((jreHome + "/lib").c_str(), (home + "/lib").c_str()) != 0)
            throw std::runtime_error("cannot link the lingering JRE home's lib");
        writeFile(home + "/bin/java",
                  "#!/bin/sh\n( while [ ! -e \"$HOME/release\" ]; do sleep 0.01; done ) &\nexec '" + jreHome +
                      "/bin/java' \"$@\"\n",
                  0755);
    }
    return home;
}

TEST_F(StartCommand, WhatTheProbeLeavesIsNotTheBooter)
{
    TestUser user("pl");
    struct {
        const char* name;
        std::string script;  // after the start in the background as $pid, its output in $HOME/out
        std::string args;
        std::string out;
    } cases[] = {
        {"the application's status", "until_ended $pid\n", "--exit=9", "status 9\n"},
        {"a TERM for the application",
         "n=0; until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
         "kill -TERM $pid; until_ended $pid; grep -o 'shutdown hook ran' \"$HOME/out\"\n",
         "--hook --thread=60000", "shutdown hook ran\nstatus 143\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n") +
            untilEnded + "rm -f \"$HOME/release\"\n"
            "VAK_JRE_HOME=\"$1\" \"$0\" " + c.args + " > \"$HOME/out\" 2>&1 &\n"
            "pid=$!\n" + c.script +
            ": > \"$HOME/release\"\n"
            "wait $pid; echo \"status $?\"\n";
        RunResult r = shellAs(user, script, lingeringJreHome(root_->path(), prefix() + "/jre-home"));
        EXPECT_EQ(r.out, c.out) << r.describe() << readFile(user.home() + "/out");
    }
}

// Signals that the start command does not pass on by name, KILL among them:
// nothing of the run outlives it, and the next start takes its directory.
TEST_F(StartCommand, NothingOutlivesTheStartCommand)
{
    TestUser user("ol");
    struct {
        const char* signal;
        int status;
    } cases[] = {{"USR1", 138}, {"ALRM", 142}, {"KILL", 137}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const std::string script = std::string("set -m; rm -f \"$HOME/out\"\n") +
            "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n" + untilEnded +
            "\"$0\" --hook --thread=60000 > \"$HOME/out\" 2>&1 &\n"
            "pid=$!; n=0\n"
            "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
            "name=$(cat /proc/$pid/comm)\n"
            "kill -" + c.signal + " $pid; wait $pid; echo \"status $?\"\n"
            "n=0; while [ -n \"$(left)\" ] && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.1; done\n"
            "echo \"left: $(left)\"\n"
            "\"$0\" a 2>&1 > /dev/null; echo \"next $?\"\n";
        RunResult r = shellAs(user, script);
        EXPECT_EQ(r.out, "status " + std::to_string(c.status) + "\nleft: \nnext 0\n") << r.describe()
            << readFile(user.home() + "/out");
    }
}

// KILL sent to the start command, its keeper or both (as pkill -9 NAME
// does): the booter ends with them, and in a private directory, the next
// start sweeps what the killed one left. The application waits on a file
// that is never made, so that only the kill can end it.
TEST_F(StartCommand, NothingOutlivesAKilledKeeper)
{
    TestUser user("kk");
    // The archive's making, which outlives a first start by design, comes first.
    ASSERT_EQ(start(user, {"first"}).status, 0);
    struct {
        const char* name;
        const char* killed;  // shell words for the processes killed
        const char* env;     // before the start command, both times
        int status;
    } cases[] = {
        {"both", "$pid $keeper", "", 137},
        {"the keeper alone", "$keeper", "", 137},
        {"both, in a private directory", "$pid $keeper", "HOME=/usr TMPDIR=\"$T/tmp\"", 137},
        // The keeper, its parent gone, ends the run; the directory is left
        // for the next start to sweep.
        {"the start command alone, in a private directory", "$pid", "HOME=/usr TMPDIR=\"$T/tmp\"", 137},
    };
    ASSERT_EQ(shellAs(user, "mkdir -m 700 \"$HOME/tmp\"", "", 30).status, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("set -m; T=\"$HOME\"; rm -f \"$T/out\"\n") +
            "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n" + untilEnded +
            c.env + " \"$0\" --until=\"$T/never\" > \"$T/out\" 2>&1 &\n"
            "pid=$!; n=0\n"
            "until grep -q 'boot method returns' \"$T/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
            "name=$(cat /proc/$pid/comm); keeper=$(pgrep -P $pid)\n"
            "booter=$(pgrep -u \"$(id -u)\" -x 'vak50|vak14|vak50_demo|vak14_demo')\n"
            "[ -n \"$keeper\" ] && [ -n \"$booter\" ] || exit 98\n"
            "echo \"left in tmp before: $(ls \"$T/tmp\" | wc -l)\"\n"
            "kill -KILL " + c.killed + "; wait $pid; echo \"status $?\"\n"
            "until_ended $booter; echo \"left: $(left)\"\n" +
            c.env + " \"$0\" a > /dev/null 2>&1; echo \"next $?\"\n"
            "echo \"left in tmp: $(ls \"$T/tmp\" | wc -l)\"\n";
        RunResult r = shellAs(user, script);
        const bool isPrivate = std::string(c.env).size() > 0;
        EXPECT_EQ(r.out, std::string("left in tmp before: ") + (isPrivate ? "1" : "0") + "\nstatus " +
                             std::to_string(c.status) + "\nleft: \nnext 0\nleft in tmp: 0\n")
            << r.describe() << readFile(user.home() + "/out");
    }
}

// The keeper killed while boot's probe runs, before the booter exists: the
// booter, once boot starts it, sees that nobody holds the pipe it watches and
// ends before the application starts.
TEST_F(StartCommand, TheBooterEndsWhenItsKeeperIsAlreadyGone)
{
    TestUser user("kg");
    const std::string script = untilProbing + untilEnded +
        "VAK_JRE_HOME=\"$1\" \"$0\" --until=\"$HOME/never\" > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; until_probing; name=$(cat /proc/$pid/comm)\n"
        "keeper=$(pgrep -P $pid -x \"$name\"); boot=$(pgrep -P \"$keeper\" -x boot)\n"
        "[ -n \"$keeper\" ] && [ -n \"$boot\" ] || exit 98\n"
        "kill -KILL $keeper; wait $pid; echo \"status $?\"\n"
        ": > \"$HOME/go\"; until_ended $boot; echo \"left: $(left)\"\n";
    RunResult r = shellAs(user, script, gatedJreHome());
    EXPECT_EQ(r.out, "status 137\nleft: \n") << r.describe() << readFile(user.home() + "/out");
    EXPECT_FALSE(contains(readFile(user.home() + "/out"), "launch key accepted")) << readFile(user.home() + "/out");
}

// The application made a directory in its private directory, and made it
// read-only (0500, with a file in it): the directory is still removed
// whole at the end, and nothing is said.
TEST_F(StartCommand, AReadOnlyDirectoryInAPrivateDirectory)
{
    TestUser user("ro");
    const std::string script =
        "mkdir -m 700 \"$HOME/tmp\" || exit 97\n"
        "TMPDIR=\"$HOME/tmp\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "d=$(echo \"$HOME\"/tmp/*); mkdir -p \"$d/made/inner\" && : > \"$d/made/inner/file\" && "
        "chmod 500 \"$d/made/inner\" \"$d/made\" || exit 96\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"; echo \"left: $(ls -A \"$HOME/tmp\")\"\n";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "status 0\nleft: \n") << r.describe();
    EXPECT_EQ(readFile(user.home() + "/err"), "");
}

// A TMPDIR whose real path holds a ':', behind a link: the private
// directory is made in /tmp instead, and launcher.log says why.
TEST_F(StartCommand, ATmpdirWithAColonBehindALink)
{
    TestUser user("tc");
    const std::string name = setting("name");
    const std::string script =
        "mkdir -m 700 \"$HOME/a:b\" && ln -s \"$HOME/a:b\" \"$HOME/t\" || exit 97\n"
        "TMPDIR=\"$HOME/t\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "d=$(find /tmp -maxdepth 1 -user \"$(id -u)\" -name \"$(cat /proc/$pid/comm)-*\"); echo \"$d\"\n"
        "head -3 \"$d/log/launcher.log\"; echo \"in a:b: $(ls -A \"$HOME/a:b\")\"\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"; [ -e \"$d\" ] || echo 'removed'\n";
    RunResult r = shellAs(user, script);
    const std::regex expected("(/tmp/" + name + "-[A-Za-z0-9]+)\n" + name +
                              ": cannot make your working directory /usr/\\.local: Permission denied\n" + name +
                              ": cannot make this run's directory in " + user.home() +
                              "/t: a Java class path cannot hold the ':' of its real path " + user.home() + "/a:b\n" +
                              name + ": this run works in \\1, made for it alone and removed when it ends\n"
                              "in a:b: \nstatus 0\nremoved\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.describe();
    EXPECT_EQ(readFile(user.home() + "/err"), "");
}

// A standard error pipe that is full and that nobody reads, when boot fails
// and the keeper copies launcher.log to it: a TERM to the start command still
// ends the start command and its keeper.
TEST_F(StartCommand, AFullStandardErrorPipeHoldsNoKeeper)
{
    TestUser user("fp");
    const std::string script = untilEnded +
        "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n"
        "mkfifo \"$HOME/pipe\" || exit 97\n"
        "sleep 600 < \"$HOME/pipe\" & reader=$!\n"
        "exec 4> \"$HOME/pipe\"\n"
        // 16 pages of 4 KiB: the pipe's whole room.
        "dd if=/dev/zero bs=4096 count=16 status=none >&4 || exit 96\n"
        "VAK_JRE_HOME=/nonexistent \"$0\" > /dev/null 2>&4 &\n"
        "pid=$!; exec 4>&-; n=0\n"
        "until keeper=$(pgrep -P $pid) && case $(cat /proc/$keeper/wchan 2>/dev/null) in *pipe_write) ;; *) false;; esac; do\n"
        "  n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
        "echo 'the keeper waits on the pipe'; name=$(cat /proc/$pid/comm)\n"
        "kill -TERM $pid; until_ended $pid\n"
        "[ \"$(state_of $pid)\" = Z ] || [ -z \"$(state_of $pid)\" ] || { echo 'the TERM was not taken'; kill -KILL $pid $keeper; }\n"
        "wait $pid; echo \"status $?\"; until_ended $keeper; kill $reader; wait $reader 2>/dev/null\n"
        "echo \"left: $(left)\"\n";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "the keeper waits on the pipe\nstatus 143\nleft: \n") << r.describe();
}

// The caller's directory removed while boot's probe runs, after the start
// command opened it and before the JVM names it: the booter refuses it
// (255), and the user is told why, not left with a missing boot class. A
// path longer than the JVM can name is said so, and the home taken instead.
TEST_F(StartCommand, ACallersDirectoryThatGoesAwayOrIsTooLong)
{
    TestUser user("dg");
    const std::string name = setting("name");
    const std::string script = untilProbing +
        "mkdir \"$HOME/gone\" && cd \"$HOME/gone\" || exit 97\n"
        "VAK_JRE_HOME=\"$1\" \"$0\" a > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; until_probing; cd \"$HOME\" && rmdir \"$HOME/gone\" && : > \"$HOME/go\"\n"
        "wait $pid; echo \"status $?\"\n";
    RunResult r = shellAs(user, script, gatedJreHome());
    EXPECT_EQ(r.out, "status 255\n") << r.describe() << readFile(user.home() + "/out");
    EXPECT_EQ(readFile(user.home() + "/err"),
              name + ": your current directory " + user.home() + "/gone was removed before the application could start in it\n");

    // 41 levels of 100 bytes: 4,100 and more.
    const std::string deep = "cd \"$HOME\"; for i in $(seq 41); do mkdir " + std::string(99, 'x') + " && cd " +
                             std::string(99, 'x') + " || exit 97; done\n\"$0\" a; echo \"status $?\"\n";
    RunResult longer = shellAs(user, deep);
    EXPECT_TRUE(contains(longer.out, " -Duser.dir=" + user.home() + "\n")) << longer.describe();
    EXPECT_TRUE(contains(longer.out, "status 0\n")) << longer.describe();
    const size_t length = user.home().size() + 41 * 100;
    EXPECT_EQ(longer.err, name + ": the path of your current directory is " + std::to_string(length) +
                              " bytes long, more than Java can use: the application works in " + user.home() + "\n")
        << longer.describe();
}

// The per-user directory's real path holds a ':', behind a link the user made.
TEST_F(StartCommand, AColonBehindALink)
{
    TestUser user("cl");
    const std::string name = setting("name");
    ASSERT_EQ(shellAs(user, "mkdir -p \"$HOME/st:ate\" \"$HOME/.local\" && ln -s \"$HOME/st:ate\" \"$HOME/.local/state\"", "", 30)
                  .status,
              0);
    RunResult r = start(user, {});
    EXPECT_EQ(r.status, 73) << r.describe();
    EXPECT_EQ(r.err, name + ": cannot use " + user.home() + "/st:ate/" + name +
                         " as your working directory: a Java class path cannot hold its ':'\n")
        << r.describe();
}

// A home that its group can write counts as one that others can write, also
// when the group is the user's private one with no other member: members can
// come from other sources than /etc/group, and be added at any time.
TEST_F(StartCommand, AHomeItsPrivateGroupCanWrite)
{
    TestUser user("pg");
    struct stat st;
    ASSERT_EQ(stat(user.home().c_str(), &st), 0);
    const group* g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(std::string(g->gr_name), user.name()) << "useradd made no private group";
    ASSERT_EQ(g->gr_mem[0], nullptr) << "the private group has members";
    setpwent();
    for (const passwd* p = getpwent(); p != nullptr; p = getpwent())
        ASSERT_TRUE(p->pw_gid != st.st_gid || p->pw_uid == user.uid()) << p->pw_name << " has the group as its own";
    endpwent();
    ASSERT_EQ(chmod(user.home().c_str(), 0775), 0);
    RunResult r = start(user, {});
    EXPECT_EQ(r.status, 77) << r.describe();
    EXPECT_EQ(r.err, setting("name") + ": refusing " + user.home() + ": other users can write to it\n") << r.describe();
}

// A process limit that lets the start command fork its keeper, but not the
// keeper spawn boot: a failed system call, not an unusable installation.
TEST_F(StartCommand, AProcessLimitIsAFailedSystemCall)
{
    const std::string prlimit = systemProgram("prlimit");
    if (prlimit.empty())
        GTEST_SKIP() << "prlimit is not installed";
    TestUser user("pr");
    // One process more than the user has (this shell, which becomes the start
    // command, and any other): the keeper, but not boot.
    RunResult r = shellAs(user, "exec \"$1\" --nproc=$(( $(pgrep -c -u \"$(id -u)\") + 1 )) \"$0\" a", prlimit, 60);
    EXPECT_EQ(r.status, 71) << r.describe();
    EXPECT_EQ(r.err, setting("name") + ": cannot run " + prefix() + "/boot: Resource temporarily unavailable\n")
        << r.describe();
}

// A standard error pipe that is full and that nobody reads, for each message
// the keeper can give once the run's status is known: a KILL of the start
// command still ends the keeper, which lets go of the run's lock.
TEST_F(StartCommand, AFullStandardErrorPipeHoldsNoKeeperWhateverItSays)
{
    TestUser user("fm");
    TempDir broken("broken");
    chmod(broken.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1\" && rm \"$1/boot\"", prefix(), broken / "app"), 0);
    TempDir noLibraries("nolibs");
    chmod(noLibraries.path().c_str(), 0755);
    makeDirs(noLibraries / "bin");
    ASSERT_EQ(symlink((std::string(VAKTEST_JAVA_HOME) + "/bin/java").c_str(), (noLibraries / "bin/java").c_str()), 0);
    const std::string lock = user.stateDir() + "/.lock";
    struct Case {
        const char* name;
        std::string before;  // bash lines before the start
        std::string start;   // the start command's line, standard error on 4
        std::string after;   // once it runs
        int room;            // bytes left in the pipe; -1: the size of the run's launcher.log, and 100
    } cases[] = {
        {"cannot run boot", "", "\"" + broken.path() + "/app/" + setting("name") + "\" a", "", 0},
        {"the current directory removed", "mkdir \"$HOME/vanish\" && cd \"$HOME/vanish\" || exit 97\n",
         "VAK_JRE_HOME=\"" + gatedJreHome() + "\" \"$0\" a", "until_probing; cd \"$HOME\" && rmdir \"$HOME/vanish\" && : > \"$HOME/go\"\n", 0},
        // The lines that explain after launcher.log was copied.
        {"the libraries not loaded", "", "VAK_JRE_HOME=\"" + noLibraries.path() + "\" \"$0\" a", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fill =
            c.room == 0 ? std::string("dd if=/dev/zero bs=4096 count=16 status=none >&4 || exit 96\n")
                        // 15 whole pages, and the last one filled but for the log and less than the message.
                        : "VAK_JRE_HOME=\"" + noLibraries.path() + "\" \"$0\" a 2>/dev/null\n"
                          "size=$(stat -c %s \"" + user.stateDir() + "/log/launcher.log\")\n"
                          "dd if=/dev/zero bs=4096 count=15 status=none >&4 && head -c $((4096 - size - 100)) /dev/zero >&4 || exit 96\n";
        const std::string script = untilProbing + untilEnded + c.before +
            "mkfifo \"$HOME/pipe\" || exit 97\n"
            "sleep 600 < \"$HOME/pipe\" & reader=$!\n"
            "exec 4> \"$HOME/pipe\"\n" + fill + c.start + " > /dev/null 2>&4 &\n"
            "pid=$!; exec 4>&-\n" + c.after + "n=0\n"
            "until keeper=$(pgrep -P $pid) && case $(cat /proc/$keeper/wchan 2>/dev/null) in *pipe_write) ;; *) false;; esac; do\n"
            "  n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
            "echo 'the keeper waits on the pipe'; name=$(cat /proc/$pid/comm)\n"
            "kill -KILL $pid; wait $pid; echo \"status $?\"; until_ended $keeper\n"
            "[ -z \"$(state_of $keeper)\" ] || [ \"$(state_of $keeper)\" = Z ] || echo 'the keeper still runs'\n"
            "flock -n \"" + lock + "\" true && echo 'the lock is free'\n"
            "kill $reader; wait $reader 2>/dev/null; rm -f \"$HOME/pipe\"\n"
            "echo \"left: $(left)\"\n";
        RunResult r = shellAs(user, script, "", 180);
        EXPECT_EQ(r.out, "the keeper waits on the pipe\nstatus 137\nthe lock is free\nleft: \n") << r.describe();
        runCommand({"/usr/bin/pkill", "-KILL", "-u", user.name()});
    }
}

// Only the keeper stopped (a STOP sent to it alone): a TERM sent to the start
// command still reaches the application, whose shutdown hook runs.
TEST_F(StartCommand, ATermPastAStoppedKeeper)
{
    TestUser user("sk");
    const std::string script = std::string("state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n") + untilEnded +
        "\"$0\" --hook --thread=60000 > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "keeper=$(pgrep -P $pid); kill -STOP $keeper\n"
        "n=0; until [ \"$(state_of $keeper)\" = T ]; do n=$((n+1)); [ $n -lt 3000 ] || exit 98; sleep 0.01; done\n"
        "kill -TERM $pid; until_ended $pid\n"
        "[ \"$(state_of $pid)\" = Z ] || [ -z \"$(state_of $pid)\" ] || { echo 'the TERM is held'; kill -CONT $keeper; }\n"
        "wait $pid; echo \"status $?\"; grep 'shutdown hook' \"$HOME/out\"\n";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "status 143\nsample application: shutdown hook ran\n") << r.describe();
}

// The system's limits: an open-files limit too low for the start, and
// arguments that boot cannot pass on to the booter, each refused with its
// own status and message; a soft limit that is too low is raised.
TEST_F(StartCommand, SystemLimitsAreSaidSo)
{
    TestUser user("sl");
    const std::string name = setting("name");
    struct Case {
        const char* name;
        std::string script;
        std::string out;
        std::string err;
    } cases[] = {
        {"ulimit -n 6", "ulimit -n 6; \"$0\" a; echo \"status $?\"", "status 72\n",
         name + ": the limit on open files (ulimit -n) is 6: this start needs at least 24\n"},
        {"ulimit -n 10", "ulimit -n 10; \"$0\" a; echo \"status $?\"", "status 72\n",
         name + ": the limit on open files (ulimit -n) is 10: this start needs at least 24\n"},
        {"ulimit -n 14", "ulimit -n 14; \"$0\" a; echo \"status $?\"", "status 72\n",
         name + ": the limit on open files (ulimit -n) is 14: this start needs at least 24\n"},
        {"ulimit -n 16", "ulimit -n 16; \"$0\" --exit=3; echo \"status $?\"", "status 72\n",
         name + ": the limit on open files (ulimit -n) is 16: this start needs at least 24\n"},
        {"a soft limit of 16, raised", "ulimit -Sn 16; \"$0\" --exit=3 | head -1; echo \"status ${PIPESTATUS[0]}\"",
         "sample application: launch key accepted\nstatus 3\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = shellAs(user, c.script);
        EXPECT_EQ(r.out, c.out) << r.describe();
        // boot's lines come first when it could not run the booter.
        EXPECT_TRUE(r.err.size() >= c.err.size() && r.err.compare(r.err.size() - c.err.size(), c.err.size(), c.err) == 0)
            << r.describe();
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << r.describe();
        }
    }

    // Arguments of a size just below what the kernel takes, up to what the
    // shell can still run the command with: the keeper's spawn of boot and
    // boot's exec of the booter fail in turn, a few hundred bytes apart. Each
    // start runs the application or is refused with 72 and the message, and
    // some are refused. The shell's own refusal (126) ends the walk.
    const std::string tooLarge = name + ": the arguments and the environment are too large for the system to start the "
                                        "application with them (Argument list too long)";
    const std::string script =
        // $1 bytes of arguments, in strings of 100,000 (the kernel takes 32 pages at most for one).
        "args() { total=$1; a=$(head -c 99999 /dev/zero | tr '\\0' x); set --; t=0\n"
        "  while [ $((t + 100000)) -le $total ]; do set -- \"$@\" \"$a\"; t=$((t + 100000)); done\n"
        "  r=$((total - t)); [ $r -le 1 ] || set -- \"$@\" \"$(head -c $((r - 1)) /dev/zero | tr '\\0' y)\"\n"
        "  \"$0\" \"$@\" > \"$HOME/out\" 2> \"$HOME/err\"; }\n"
        // What the kernel takes (a quarter of the 8 MiB stack), less the environment and the pointers.
        "ulimit -s 8192; room=$((8192 * 1024 / 4 - $(env | wc -c) - 8 * ($(env | wc -l) + 40)))\n"
        "refused=0\n"
        "for d in $(seq -1500 25 400); do\n"
        "  args $((room + d)); s=$?\n"
        "  if [ $s = 126 ] && grep -q 'Argument list too long' \"$HOME/err\" && ! grep -q \"^$(basename \"$0\"):\" \"$HOME/err\"; then break; fi\n"
        "  if [ $s = 0 ] && [ \"$(head -1 \"$HOME/out\")\" = 'sample application: launch key accepted' ] && [ ! -s \"$HOME/err\" ]; then continue; fi\n"
        "  if [ $s = 72 ] && [ \"$(tail -1 \"$HOME/err\")\" = \"$1\" ]; then refused=$((refused + 1)); continue; fi\n"
        "  echo \"at $d: status $s\"; cat \"$HOME/err\"\n"
        "done\n"
        "[ $refused -gt 0 ] && echo 'some refused'\n";
    RunResult near = shellAs(user, script, tooLarge, 300);
    EXPECT_EQ(near.out, "some refused\n") << near.describe();
}

// At a terminal, ^C while the start command has taken its signals in but
// not yet forked its keeper (a window strace widens) ends the run with 130.
TEST_F(StartCommand, InterruptBeforeTheKeeperIsForked)
{
    if (systemProgram("tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it for the tests)";
    const std::string strace = systemProgram("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it for the tests)";
    TestUser user("tk");
    Terminal terminal(user);
    ASSERT_TRUE(terminal.waitFor("prompt$")) << terminal.screen();
    const size_t before = terminal.prompts();
    // The start command's fork of its keeper waits 5 s in strace; strace itself
    // keeps the terminal's signals blocked.
    terminal.send({strace + " -I4 -o /dev/null -e trace=clone -e inject=clone:delay_enter=5000000 " + command() +
                       " --thread=3000",
                   "Enter"});
    // "While it waits": the start command, strace's child, blocks INT and has no child yet.
    const std::string script =
        "n=0; while [ $n -lt 3000 ]; do\n"
        "  pid=$(pgrep -u \"$(id -u)\" -x \"$1\")\n"
        "  if [ -n \"$pid\" ] && [ $(( 0x$(sed -n 's/^SigBlk:\\t//p' /proc/$pid/status) & 2 )) -ne 0 ] && "
        "[ -z \"$(pgrep -P $pid)\" ]; then echo blocked; exit 0; fi\n"
        "  n=$((n+1)); sleep 0.01\n"
        "done\n";
    RunResult blocked = shellAs(user, script, setting("name").substr(0, 15), 60);
    ASSERT_EQ(blocked.out, "blocked\n") << blocked.describe() << terminal.screen();
    terminal.send({"C-c"});
    // The ^C landed inside the delay: INT waits in the start command, which
    // still has no keeper.
    const std::string pending =
        "pid=$(pgrep -u \"$(id -u)\" -x \"$1\"); n=0\n"
        "pending() { sed -n 's/^\\(Sig\\|Shd\\)Pnd:\\t//p' /proc/$pid/status | while read m; do echo $(( 0x$m & 2 )); done | grep -q 2; }\n"
        "until pending; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
        "[ -z \"$(pgrep -P $pid)\" ] && echo 'pending before the fork'\n";
    RunResult landed = shellAs(user, pending, setting("name").substr(0, 15), 60);
    EXPECT_EQ(landed.out, "pending before the fork\n") << landed.describe() << terminal.screen();
    for (int i = 0; i < 300 && terminal.prompts() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.send({"echo \"ended $?\"", "Enter"});
    EXPECT_TRUE(terminal.waitFor("ended 130")) << terminal.screen();
}

// valgrind over the start command on its ways to end: no invalid access, no
// use of an unset value. Its few texts are left to the end of the process,
// which comes right after the one run, so leaks are not looked for.
TEST_F(StartCommand, UnderValgrind)
{
#ifdef VAKTEST_SANITIZER_BUILD
    GTEST_SKIP() << "valgrind cannot watch programs built with AddressSanitizer; the host build runs these cases";
#endif
    const std::string valgrind = systemProgram("valgrind");
    if (valgrind.empty())
        GTEST_SKIP() << "valgrind is not installed (scripts/install-deps installs it)";
    TempDir place("valgrind");
    chmod(place.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1\"", prefix(), place / "one"), 0);
    const std::string name = setting("name");
    TempDir homes("valgrindhomes");
    const std::string home = homes / "home";
    makeDirs(home);
    const std::string state = home + "/.local/state/" + name;
    struct Case {
        const char* name;
        std::string setup;  // sh as root; $0 the per-user directory, $1 the directory of the installations
        std::string program;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        int status;
    } cases[] = {
        {"the first start makes the directory", "", "one", {"a"}, {}, 0},
        {"a later start keeps the previous log", "", "one", {"--exit=3"}, {}, 3},
        {"the installation moved and lost an entry", "mv \"$1/one\" \"$1/two\" && rm \"$1/two/tools/make-jre-home\" && rmdir \"$1/two/tools\"",
         "two", {}, {}, 0},
        {"libraries that cannot be loaded", "", "two", {}, {{"VAK_JRE_HOME", ""}, {"PATH", "/usr/bin:/bin"}}, 127},
        {"no HOME: a private directory", "", "two", {}, {{"HOME", std::nullopt}}, 0},
        {"a home that does not exist: a private directory", "", "two", {}, {{"HOME", "/nonexistent/home"}}, 0},
        {"a relative HOME: a private directory", "", "two", {}, {{"HOME", "home"}}, 0},
        {"a ':' in the path", "", "two", {}, {{"XDG_STATE_HOME", home + "/a:b"}}, 73},
        {"a per-user directory others can write", "chmod 777 \"$0\"", "two", {}, {}, 77},
        {"the previous log cannot be kept", "chmod 700 \"$0\" && rm -f \"$0/log/boot.log.1\" && mkdir -p \"$0/log/boot.log.1/x\" && echo > \"$0/log/boot.log\"",
         "two", {}, {}, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setup.empty()) {
            ASSERT_EQ(run(c.setup, state, place.path()), 0) << c.setup;
        }
        RunOptions o;
        o.argv = {valgrind, "-q", "--error-exitcode=99", "--track-origins=yes", "--trace-children=no",
                  place / c.program + "/" + name};
        o.argv.insert(o.argv.end(), c.args.begin(), c.args.end());
        o.cwd = "/";
        o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}};
        for (const auto& [k, v] : c.env)
            o.env[k] = v;
        RunResult r = runProgram(o);
        EXPECT_EQ(r.status, c.status) << r.describe();
        // -q leaves valgrind silent unless it found something.
        EXPECT_FALSE(contains(r.err, "==")) << r.describe();
    }
}

// At a real terminal: typed lines reach the application, ^Z and fg suspend
// and resume it, ^C ends it with 130, and the shell's prompt comes after.
TEST_F(StartCommand, AtATerminal)
{
    if (systemProgram("tmux").empty())
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it for the tests)";
    TestUser user("tt");
    Terminal terminal(user);
    auto screen = [&] { return terminal.screen(); };
    auto waitFor = [&](const std::string& text) { return terminal.waitFor(text); };
    ASSERT_TRUE(waitFor("prompt$")) << screen();
    // Alone on its line: bash goes on with the rest of a list when a job stops.
    terminal.send({command() + " --read", "Enter"});
    ASSERT_TRUE(waitFor("sample application: launch key accepted")) << screen();
    terminal.send({"hello there", "Enter"});
    EXPECT_TRUE(waitFor("sample application: read: hello there")) << screen();

    terminal.send({"C-z"});
    EXPECT_TRUE(waitFor("Stopped")) << screen();
    // Typed only once the application runs again: a line typed ahead of fg
    // may not survive the shell's handing over of the terminal.
    auto booterState = [&] {
        return runCommand({"/bin/sh", "-c", "cut -d' ' -f3 /proc/$(pgrep -u \"$0\" -x vak50)/stat", user.name()}).out;
    };
    for (int i = 0; i < 3000 && booterState() != "T\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(booterState(), "T\n") << screen();
    terminal.send({"fg", "Enter"});
    for (int i = 0; i < 3000 && booterState() == "T\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(booterState(), "T\n") << screen();
    terminal.send({"again", "Enter"});
    EXPECT_TRUE(waitFor("sample application: read: again")) << screen();

    const size_t before = terminal.prompts();
    terminal.send({"C-c"});
    // ^C flushes what is typed ahead: wait for the prompt first.
    for (int i = 0; i < 300 && terminal.prompts() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.send({"echo \"ended $?\"", "Enter"});
    ASSERT_TRUE(waitFor("ended 130")) << screen();
    // The prompt comes back after the application's output, not before it.
    std::string shown = screen();
    EXPECT_LT(shown.rfind("sample application: read: again"), shown.rfind("ended 130")) << shown;
    EXPECT_NE(shown.find("prompt$", shown.rfind("ended 130")), std::string::npos) << shown;
}

// The lines boot prints when the JRE home it is given does not exist.
std::string bootFailureLines(const std::string& jreHome)
{
    return "starting ...\nparsing arguments...\nfailed to convert the path(" + jreHome +
           ") to absolute path. err: No such file or directory\n"
           "failed to convert top directory path of JRE to absolute path.\nfailed to parse arguments.\n";
}

// Run from a directory of the user's own, the application reads and writes
// files by relative names there, and its standard output and error carry
// only what it writes: the same bytes in a pipe and in a file.
TEST_F(StartCommand, TheApplicationWorksWhereTheUserStands)
{
    TestUser user("wd");
    // Its starts are compared: all of them with the archive the first one has made.
    ASSERT_EQ(start(user, {"first"}).status, 0);
    const std::string work = user.home() + "/work";
    ASSERT_EQ(shellAs(user, "mkdir \"$HOME/work\" && printf 'the user\\047s file\\n' > \"$HOME/work/in.txt\"", "", 30).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string errStart;  // what standard error begins with
    } cases[] = {
        {"a success", {"a", "--copy=in.txt,out.txt"}, 0, ""},
        {"an uncaught exception", {"--copy=in.txt,out.txt", "--throw"}, 7,
         "Exception in thread \"main\" java.lang.IllegalStateException: sample application: thrown on request\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shellAs(user, "rm -f \"$HOME/work/out.txt\"", "", 30).status, 0);
        StartOptions o;
        o.program = command();
        o.args = c.args;
        o.user = &user;
        o.cwd = work;
        RunResult piped = runProgram(startCommand(o));
        EXPECT_EQ(piped.status, c.status) << piped.describe();
        EXPECT_EQ(readFile(work + "/out.txt"), "the user's file\n");
        EXPECT_EQ(piped.out.rfind("sample application: launch key accepted\n", 0), 0u) << piped.describe();
        EXPECT_TRUE(contains(piped.out, "sample application: copied " + work + "/in.txt to " + work + "/out.txt\n"))
            << piped.describe();
        EXPECT_TRUE(contains(piped.out, " -Duser.dir=" + work + "\n")) << piped.describe();
        EXPECT_FALSE(contains(piped.out, "env VAK_CALLER_DIR")) << piped.describe();
        EXPECT_EQ(piped.err.substr(0, c.errStart.size()), c.errStart) << piped.describe();
        if (c.errStart.empty()) {
            EXPECT_EQ(piped.err, "") << piped.describe();
        }
        EXPECT_FALSE(contains(piped.out + piped.err, "starting ...")) << piped.describe();

        // The same run with its output and error in files.
        std::string script = "cd \"$HOME/work\" && \"$0\"";
        for (const std::string& a : c.args)
            script += " '" + a + "'";
        script += " > \"$HOME/stdout\" 2> \"$HOME/stderr\"; echo \"status $?\"";
        RunResult filed = shellAs(user, script);
        EXPECT_EQ(filed.out, "status " + std::to_string(c.status) + "\n") << filed.describe();
        EXPECT_EQ(readFile(user.home() + "/stdout"), piped.out);
        EXPECT_EQ(readFile(user.home() + "/stderr"), piped.err);
    }
}

// boot's lines go to log/launcher.log, one generation kept; VAK_SHOW_BOOT
// shows the same lines on standard error instead; when boot fails, they
// are shown on standard error all the same.
TEST_F(StartCommand, BootsLinesGoToTheirOwnLog)
{
    TestUser user("bl");
    const std::string state = user.stateDir();
    // The user's first start has the application's archive made, and notes
    // it after boot's lines; the later ones find it.
    RunResult zero = start(user, {"zero"});
    ASSERT_EQ(zero.status, 0) << zero.describe();
    bool archived = false;
    for (const char* vm : {"server", "client"})
        archived = archived || pathExists(prefix() + "/runtime/lib/" + vm + "/application.classlist");
    if (archived) {
        EXPECT_TRUE(std::regex_search(logOf(user, "launcher.log"),
                                  std::regex("executing \\./vak50 \\.\\.\\.\\n" + setting("name") +
                                             ": the class-data archive " + state +
                                             "/archive/[0-9a-f]{16}/[0-9a-f]{16}\\.jsa is being made for later "
                                             "starts; this one goes on without it\\n$")))
            << logOf(user, "launcher.log");
    }
    RunResult first = start(user, {"one"});
    ASSERT_EQ(first.status, 0) << first.describe();
    const std::string lines = logOf(user, "launcher.log");
    EXPECT_EQ(lines.rfind("starting ...\nparsing arguments...\n", 0), 0u) << lines;
    EXPECT_TRUE(contains(lines, "executing boot program ...\n")) << lines;
    EXPECT_EQ(first.err, "") << first.describe();
    struct stat st;
    ASSERT_EQ(lstat((state + "/log/launcher.log").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    RunResult second = start(user, {"two"});
    ASSERT_EQ(second.status, 0) << second.describe();
    EXPECT_EQ(logOf(user, "launcher.log.1"), lines);
    EXPECT_EQ(logOf(user, "launcher.log"), lines);

    RunResult shown = start(user, {"two"}, {{"VAK_SHOW_BOOT", "1"}});
    ASSERT_EQ(shown.status, 0) << shown.describe();
    EXPECT_EQ(shown.err, lines) << shown.describe();
    EXPECT_EQ(shown.out, second.out) << shown.describe();
    EXPECT_EQ(logOf(user, "launcher.log"), "");
    RunResult empty = start(user, {"four"}, {{"VAK_SHOW_BOOT", ""}});
    EXPECT_EQ(empty.err, "") << empty.describe();

    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string err;
        std::string log;
    } failures[] = {
        {"boot fails", {{"VAK_JRE_HOME", "/nonexistent"}}, bootFailureLines("/nonexistent"), bootFailureLines("/nonexistent")},
        {"boot fails, shown as it comes", {{"VAK_JRE_HOME", "/nonexistent"}, {"VAK_SHOW_BOOT", "1"}},
         bootFailureLines("/nonexistent"), ""},
        // Only 1 shows them as they come: 0 or another word leaves them in the log.
        {"boot fails, VAK_SHOW_BOOT=0", {{"VAK_JRE_HOME", "/nonexistent"}, {"VAK_SHOW_BOOT", "0"}},
         bootFailureLines("/nonexistent"), bootFailureLines("/nonexistent")},
        {"boot fails, VAK_SHOW_BOOT=yes", {{"VAK_JRE_HOME", "/nonexistent"}, {"VAK_SHOW_BOOT", "yes"}},
         bootFailureLines("/nonexistent"), bootFailureLines("/nonexistent")},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        RunResult r = start(user, {"a"}, c.env);
        EXPECT_EQ(r.status, 1) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_EQ(r.err, c.err) << r.describe();
        EXPECT_EQ(logOf(user, "launcher.log"), c.log);
    }

    // The dynamic loader's refusal of the booter is in launcher.log: shown
    // before the start command's own explanation.
    RunResult unloaded = start(user, {}, {{"VAK_JRE_HOME", ""}, {"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(unloaded.status, 127) << unloaded.describe();
    const std::string log = logOf(user, "launcher.log");
    EXPECT_EQ(unloaded.err.rfind(log, 0), 0u) << unloaded.describe();
    EXPECT_TRUE(contains(unloaded.err.substr(log.size()), setting("name") + ": the Java runtime's libraries"))
        << unloaded.describe();
}

// A working directory that is gone, or that the user cannot enter: said
// so on standard error, and the application works in the home instead, or
// in / when the home cannot be entered either.
TEST_F(StartCommand, AWorkingDirectoryThatCannotBeUsed)
{
    TestUser user("gw");
    const std::string name = setting("name");
    ASSERT_EQ(shellAs(user, "printf 'in the home\\n' > \"$HOME/in.txt\"", "", 30).status, 0);
    struct Case {
        const char* name;
        std::string script;  // bash as the user, $0 the start command; its standard error in $HOME/err
        std::string err;
        std::string worksIn;
    } cases[] = {
        {"removed", "mkdir \"$HOME/gone\" && cd \"$HOME/gone\" && rmdir \"$HOME/gone\" && \"$0\" --copy=in.txt,copy.txt 2> \"$HOME/err\"",
         name + ": your current directory cannot be found (No such file or directory): the application works in " +
             user.home() + "\n",
         user.home()},
        {"not enterable", "mkdir \"$HOME/closed\" && cd \"$HOME/closed\" && chmod 0 . && \"$0\" --copy=in.txt,copy.txt 2> \"$HOME/err\"",
         name + ": you cannot enter your current directory " + user.home() + "/closed: the application works in " +
             user.home() + "\n",
         user.home()},
        {"neither the home", "mkdir \"$HOME/closed\" && cd \"$HOME/closed\" && chmod 0 . && HOME=/root \"$0\" a 2> \"$HOME/err\"",
         name + ": you cannot enter your current directory " + user.home() + "/closed: the application works in /\n", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0/closed\" \"$0/copy.txt\" \"$0/err\"", user.home()}).status, 0);
        RunResult r = shellAs(user, c.script);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(readFile(user.home() + "/err"), c.err);
        EXPECT_TRUE(contains(r.out, " -Duser.dir=" + c.worksIn + "\n")) << r.describe();
        if (c.worksIn != "/") {
            EXPECT_EQ(readFile(user.home() + "/copy.txt"), "in the home\n");
        }
    }
}

// A user whose home cannot hold the per-user directory still gets the
// application, run from a directory made for that run in $TMPDIR (or /tmp,
// when $TMPDIR is not safe) and gone after it; nothing of this on the
// application's output.
TEST_F(StartCommand, AHomeWithoutRoomGetsAPrivateDirectory)
{
    TestUser user("pd");
    const std::string own = user.home() + "/tmp", open = user.home() + "/open";
    ASSERT_EQ(shellAs(user, "mkdir -m 700 \"$HOME/tmp\" && mkdir \"$HOME/open\" && chmod 777 \"$HOME/open\" && "
                            ": > \"$HOME/file\"", "", 30).status,
              0);
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string base;  // where the private directory is made
    } cases[] = {
        {"no HOME", {{"HOME", std::nullopt}, {"TMPDIR", own}}, own},
        {"a relative HOME", {{"HOME", "home"}, {"TMPDIR", own}}, own},
        {"a relative XDG_STATE_HOME and no HOME", {{"HOME", std::nullopt}, {"XDG_STATE_HOME", "state"}, {"TMPDIR", own}}, own},
        {"a home that does not exist", {{"HOME", "/nonexistent/home"}, {"TMPDIR", own}}, own},
        {"a home that cannot be written", {{"HOME", "/usr"}, {"TMPDIR", own}}, own},
        {"a home that is a regular file", {{"HOME", user.home() + "/file"}, {"TMPDIR", own}}, own},
        {"a TMPDIR others can write", {{"HOME", "/usr"}, {"TMPDIR", open}}, "/tmp"},
        {"a relative TMPDIR", {{"HOME", "/usr"}, {"TMPDIR", "tmp"}}, "/tmp"},
    };
    // The user's entries named as private directories are, in a base: none before, none after.
    auto privateDirectories = [&](const std::string& base) {
        std::vector<std::string> found;
        for (const std::string& name : entriesOf(base)) {
            struct stat st;
            if (name.rfind(setting("name") + "-", 0) == 0 && lstat((base + "/" + name).c_str(), &st) == 0 &&
                st.st_uid == user.uid())
                found.push_back(name);
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(privateDirectories(c.base), std::vector<std::string>{});
        RunResult r = start(user, {"a"}, c.env);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
        EXPECT_EQ(r.out.rfind("sample application: launch key accepted\n", 0), 0u) << r.describe();
        // Made for the run alone: no archive of the application's is kept for it.
        EXPECT_FALSE(contains(r.out, "-XX:SharedArchiveFile=")) << r.describe();
        EXPECT_EQ(privateDirectories(c.base), std::vector<std::string>{}) << "left after the run";
        EXPECT_EQ(entriesOf(own), std::vector<std::string>{});
        EXPECT_EQ(entriesOf(open), std::vector<std::string>{});
    }

    // While it runs: the user's alone, laid out as the per-user directory,
    // with why it is used in its launcher.log.
    const std::string script =
        "TMPDIR=\"$HOME/tmp\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "d=$(echo \"$HOME\"/tmp/*); stat -c %a \"$d\"; ls \"$d/log\"; cat \"$d/log/launcher.log\" | head -2\n"
        ": > \"$HOME/done\"; wait $pid\n";
    RunResult during = shellAs(user, script);
    const std::regex expected("700\nboot\\.log\nlauncher\\.log\n" + setting("name") +
                              ": cannot make your working directory /usr/\\.local: Permission denied\n" + setting("name") +
                              ": this run works in " + own + "/" + setting("name") +
                              "-[A-Za-z0-9]+, made for it alone and removed when it ends\n");
    EXPECT_TRUE(std::regex_match(during.out, expected)) << during.describe();
    EXPECT_EQ(entriesOf(own), std::vector<std::string>{});
    RunResult file = shellAs(user, "rm -f \"$HOME/out\" \"$HOME/done\"\n" + std::regex_replace(script, std::regex("HOME=/usr"), "HOME=\"$$HOME/file\""));
    const std::regex fileNote("700\nboot\\.log\nlauncher\\.log\n" + setting("name") + ": cannot make your working directory " +
                              user.home() + "/file/\\.local: Not a directory\n" + setting("name") + ": this run works in " +
                              own + "/" + setting("name") + "-[A-Za-z0-9]+, made for it alone and removed when it ends\n");
    EXPECT_TRUE(std::regex_match(file.out, fileNote)) << file.describe();

    // A refusal stays a refusal.
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "mkdir -p \"$0/.local/state\" && chmod 777 \"$0/.local/state\"", user.home()}).status, 0);
    RunResult refused = start(user, {});
    EXPECT_EQ(refused.status, 77) << refused.describe();
}

// Started with its standard streams closed, the start command puts
// /dev/null in their place: the application's are /dev/null, not a file of
// the start command's that took their number, and boot's lines are whole in
// launcher.log.
TEST_F(StartCommand, ClosedStandardStreams)
{
    TestUser user("cs");
    const std::string script =
        "cd \"$HOME\" && printf 'x\\n' > in.txt\n"
        "\"$0\" --copy=in.txt,copy.txt --until=done <&- >&- 2>&- &\n"
        "pid=$!; n=0\n"
        "until [ -e copy.txt ]; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "booter=$(pgrep -u \"$(id -u)\" -x 'vak50|vak14|vak50_demo|vak14_demo')\n"
        "for fd in 0 1 2; do echo \"$fd $(readlink /proc/$booter/fd/$fd)\"; done\n"
        ": > done; wait $pid; echo \"status $?\"";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "0 /dev/null\n1 /dev/null\n2 /dev/null\nstatus 0\n") << r.describe();
    EXPECT_EQ(readFile(user.home() + "/copy.txt"), "x\n");
    const std::string lines = logOf(user, "launcher.log");
    EXPECT_EQ(lines.rfind("starting ...\nparsing arguments...\n", 0), 0u) << lines;
    EXPECT_TRUE(contains(lines, "executing boot program ...\n")) << lines;
}

// The booter keeps none of the descriptors it was handed: not the caller's
// directory, not the options, not boot's log; and it works in the caller's
// directory.
TEST_F(StartCommand, NoHandedOverDescriptorIsLeftInTheBooter)
{
    TestUser user("hd");
    const std::string script =
        "mkdir \"$HOME/work\" && cd \"$HOME/work\"\n"
        "\"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; n=0\n"
        "until grep -q 'boot method returns' \"$HOME/out\"; do n=$((n+1)); [ $n -lt 300 ] || exit 99; sleep 0.1; done\n"
        "booter=$(pgrep -u \"$(id -u)\" -x 'vak50|vak14|vak50_demo|vak14_demo')\n"
        "echo \"cwd $(readlink /proc/$booter/cwd)\"\n"
        "for f in /proc/$booter/fd/*; do readlink \"$f\"; done > \"$HOME/fds\"\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"\n";
    RunResult r = shellAs(user, script);
    EXPECT_EQ(r.out, "cwd " + user.home() + "/work\nstatus 0\n") << r.describe();
    const std::string fds = readFile(user.home() + "/fds");
    EXPECT_TRUE(contains(fds, "boot.log")) << fds;  // the listing saw the booter's own
    for (const std::string& handed : {user.home() + "/work\n", std::string("jvm-options"), std::string("launcher.log")})
        EXPECT_FALSE(contains(fds, handed)) << handed << " in\n" << fds;
    // The run's lock is the booter's to hold for as long as it works in the
    // directory, whatever becomes of the start command and its keeper.
    EXPECT_TRUE(contains(fds, user.stateDir() + "/.lock\n")) << fds;
}

}  // namespace
}  // namespace package
