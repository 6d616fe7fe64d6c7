// The log generations of the start command: starts at once, of one user and
// of two, another user's lock, boot's own log, and a standard error nobody reads.
// Run as real users, made for the tests, on the suite's installation.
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
#include <map>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "start_command_fixture.h"

namespace vaktest::start_command {
namespace {

using namespace vaktest;
using namespace vaktest::installation;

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
    const std::string script = untilPrinted +
        "setpriv --reuid=\"$2\" --regid=\"$2\" --init-groups env HOME=\"$3\" \"$0\" \"$2\" --until=\"$6/go\" >\"$6/a.out\" 2>&1 &\n"
        "pa=$!\n"
        "setpriv --reuid=\"$4\" --regid=\"$4\" --init-groups env HOME=\"$5\" \"$0\" \"$4\" --until=\"$6/go\" >\"$6/b.out\" 2>&1 &\n"
        "pb=$!\n"
        "until_printed \"$6/a.out\" 'boot method returns' && until_printed \"$6/b.out\" 'boot method returns'\n"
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
        "for i in 1 2 3; do until_printed \"$HOME/out.$i\" 'boot method returns' || break; done\n"
        ": > \"$HOME/go\"\n"
        "for p in $pids; do wait $p; printf '%s ' $?; done\n";
    ASSERT_TRUE(shellPrints(user, script, "0 0 0 "));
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
    // sh as root: $0 the home, $1 the per-user directory, $2 the other user,
    // $3 the user, $4 the start command, $5 what the other user holds.
    const std::string script =
        "chmod 755 \"$0/.local\" \"$0/.local/state\" \"$1\" \"$1/log\"; chmod 644 \"$1/.lock\"\n"
        "setpriv --reuid=\"$2\" --regid=\"$2\" --init-groups flock -x \"$5\" sleep 60 &\n"
        "holder=$!\n"
        "n=0; while flock -n \"$5\" true; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
        "timeout 20 setpriv --reuid=\"$3\" --regid=\"$3\" --init-groups env HOME=\"$0\" \"$4\" a "
        "> \"$0/out\" 2>&1\n"
        "echo \"status $?\"; kill $(pgrep -P $holder) $holder\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run("rm -rf \"$0\"", state), 0);
        ASSERT_EQ(start(user, {}).status, 0);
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

// The lines boot prints when the JRE home it is given does not exist.
std::string bootFailureLines(const std::string& jreHome)
{
    return "starting ...\nparsing arguments...\nfailed to convert the path(" + jreHome +
           ") to absolute path. err: No such file or directory\n"
           "failed to convert top directory path of JRE to absolute path.\nfailed to parse arguments.\n";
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
    if (applicationArchiveBuilt()) {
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

// A standard error pipe that is full and that nobody reads, when boot fails
// and the keeper copies launcher.log to it: a TERM to the start command still
// ends the start command and its keeper.
TEST_F(StartCommand, AFullStandardErrorPipeHoldsNoKeeper)
{
    TestUser user("fp");
    const std::string script = untilEnded +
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
    EXPECT_TRUE(shellPrints(user, script, "the keeper waits on the pipe\nstatus 143\nleft: \n"));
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
        EXPECT_TRUE(shellPrints(user, script, "the keeper waits on the pipe\nstatus 137\nthe lock is free\nleft: \n", "", 180));
        runCommand({"/usr/bin/pkill", "-KILL", "-u", user.name()});
    }
}

}  // namespace
}  // namespace vaktest::start_command
