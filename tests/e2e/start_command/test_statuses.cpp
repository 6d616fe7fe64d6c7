// The start command's statuses, each with what the user is told, at the
// system's limits, with closed standard streams, and under valgrind.
// Run as real users, made for the tests, on the suite's installation.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "start_command_fixture.h"

namespace vaktest::start_command {
namespace {

using namespace vaktest;
using namespace vaktest::installation;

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
    EXPECT_TRUE(shellPrints(user, script, "some refused\n", tooLarge, 300));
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
    EXPECT_TRUE(shellPrints(user, script, "0 /dev/null\n1 /dev/null\n2 /dev/null\nstatus 0\n"));
    EXPECT_EQ(readFile(user.home() + "/copy.txt"), "x\n");
    const std::string lines = logOf(user, "launcher.log");
    EXPECT_EQ(lines.rfind("starting ...\nparsing arguments...\n", 0), 0u) << lines;
    EXPECT_TRUE(contains(lines, "executing boot program ...\n")) << lines;
}

}  // namespace
}  // namespace vaktest::start_command
