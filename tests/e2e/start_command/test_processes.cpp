// The processes of a start: which is the booter, what the probe leaves, and
// that nothing outlives the start command or a killed keeper.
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
         "( (until_printed \"$HOME/out\" 'boot method returns'\n"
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
         "until_printed \"$HOME/out\" 'boot method returns' || exit 99\n"
         "kill -TERM $pid; wait $pid; echo \"status $?\"\n"
         "kill $(cat \"$HOME/other\") && echo 'the other child ran on'",
         "status 143\nthe other child ran on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(shellPrints(user, c.script, c.out, "", 60));
    }
}

// boot killed while its probe's java runs: the start command ends with boot's
// own status at once, and ends that java, which is no booter.
TEST_F(StartCommand, BootKilledDuringTheProbe)
{
    TestUser user("bk");
    const SignalAndStatus cases[] = {{"KILL", 137}, {"TERM", 143}, {"HUP", 129}};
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
        EXPECT_TRUE(shellPrints(user, script, "left: \nstatus " + std::to_string(c.status) + "\n", gatedJreHome()));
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
         "until_printed \"$HOME/out\" 'boot method returns' || exit 99\n"
         "kill -TERM $pid; until_ended $pid; grep -o 'shutdown hook ran' \"$HOME/out\"\n",
         "--hook --thread=60000", "shutdown hook ran\nstatus 143\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = untilEnded + "rm -f \"$HOME/release\"\n"
            "VAK_JRE_HOME=\"$1\" \"$0\" " + c.args + " > \"$HOME/out\" 2>&1 &\n"
            "pid=$!\n" + c.script +
            ": > \"$HOME/release\"\n"
            "wait $pid; echo \"status $?\"\n";
        EXPECT_TRUE(shellPrints(user, script, c.out, lingeringJreHome(root().path(), prefix() + "/jre-home")));
    }
}

// Signals that the start command does not pass on by name, KILL among them:
// nothing of the run outlives it, and the next start takes its directory.
TEST_F(StartCommand, NothingOutlivesTheStartCommand)
{
    TestUser user("ol");
    const SignalAndStatus cases[] = {{"USR1", 138}, {"ALRM", 142}, {"KILL", 137}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const std::string script = untilEnded + startRunning + "set -m; start_running --hook --thread=60000\n"
            "name=$(cat /proc/$pid/comm)\n"
            "kill -" + c.signal + " $pid; wait $pid; echo \"status $?\"\n"
            "n=0; while [ -n \"$(left)\" ] && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.1; done\n"
            "echo \"left: $(left)\"\n"
            "\"$0\" a 2>&1 > /dev/null; echo \"next $?\"\n";
        EXPECT_TRUE(shellPrints(user, script, "status " + std::to_string(c.status) + "\nleft: \nnext 0\n"));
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
        const std::string script = untilEnded + startRunning + "set -m; T=\"$HOME\"\n" +
            c.env + " start_running --until=\"$T/never\"\n"
            "name=$(cat /proc/$pid/comm); keeper=$(pgrep -P $pid)\n"
            "booter=$(pgrep -u \"$(id -u)\" -x 'vak50|vak14|vak50_demo|vak14_demo')\n"
            "[ -n \"$keeper\" ] && [ -n \"$booter\" ] || exit 98\n"
            "echo \"left in tmp before: $(ls \"$T/tmp\" | wc -l)\"\n"
            "kill -KILL " + c.killed + "; wait $pid; echo \"status $?\"\n"
            "until_ended $booter; echo \"left: $(left)\"\n" +
            c.env + " \"$0\" a > /dev/null 2>&1; echo \"next $?\"\n"
            "echo \"left in tmp: $(ls \"$T/tmp\" | wc -l)\"\n";
        const bool isPrivate = std::string(c.env).size() > 0;
        EXPECT_TRUE(shellPrints(user, script, std::string("left in tmp before: ") + (isPrivate ? "1" : "0") + "\nstatus " +
                                                  std::to_string(c.status) + "\nleft: \nnext 0\nleft in tmp: 0\n"));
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
    EXPECT_TRUE(shellPrints(user, script, "status 137\nleft: \n", gatedJreHome()));
    EXPECT_FALSE(contains(readFile(user.home() + "/out"), "launch key accepted")) << readFile(user.home() + "/out");
}

// The booter keeps none of the descriptors it was handed: not the caller's
// directory, not the options, not boot's log; and it works in the caller's
// directory.
TEST_F(StartCommand, NoHandedOverDescriptorIsLeftInTheBooter)
{
    TestUser user("hd");
    const std::string script = startRunning +
        "mkdir \"$HOME/work\" && cd \"$HOME/work\"\n"
        "start_running --until=\"$HOME/done\"\n"
        "booter=$(pgrep -u \"$(id -u)\" -x 'vak50|vak14|vak50_demo|vak14_demo')\n"
        "echo \"cwd $(readlink /proc/$booter/cwd)\"\n"
        "for f in /proc/$booter/fd/*; do readlink \"$f\"; done > \"$HOME/fds\"\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"\n";
    EXPECT_TRUE(shellPrints(user, script, "cwd " + user.home() + "/work\nstatus 0\n"));
    const std::string fds = readFile(user.home() + "/fds");
    EXPECT_TRUE(contains(fds, "boot.log")) << fds;  // the listing saw the booter's own
    for (const std::string& handed : {user.home() + "/work\n", std::string("jvm-options"), std::string("launcher.log")})
        EXPECT_FALSE(contains(fds, handed)) << handed << " in\n" << fds;
    // The run's lock is the booter's to hold for as long as it works in the
    // directory, whatever becomes of the start command and its keeper.
    EXPECT_TRUE(contains(fds, user.stateDir() + "/.lock\n")) << fds;
}

}  // namespace
}  // namespace vaktest::start_command
