// Signals sent to the start command: passed on to the application, taken in
// before it starts, and past a stopped keeper.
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

// A signal sent to the start command alone (kill PID, a service manager)
// reaches the application, whose shutdown hook runs.
TEST_F(StartCommand, SignalsGoOnToTheApplication)
{
    TestUser user("sg");
    const SignalAndStatus cases[] = {{"TERM", 143}, {"HUP", 129}, {"INT", 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // In the background of a script SIGINT is ignored: give the job its own
        // group with job control, as a service manager does.
        // The output of the case before must not be taken for this one's.
        const std::string script = startRunning + "set -m\nstart_running --hook --thread=60000\n"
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
    EXPECT_TRUE(shellPrints(user, script, "status 143\n", gatedJreHome()));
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
    EXPECT_TRUE(shellPrints(user, script, "status 143, left: \n", gatedJreHome()));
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
    const std::string script = startRunning +
        "set -m; start_running --hook --thread=60000\n"
        "booter=$(pgrep -u \"$(id -u)\" -x vak50)\n"
        "state_of() { cut -d' ' -f3 \"/proc/$1/stat\"; }\n"
        "kill -TSTP $pid\n"
        "n=0; until [ \"$(state_of $booter)\" = T ]; do n=$((n+1)); [ $n -lt 500 ] || break; sleep 0.01; done\n"
        "echo \"application $(state_of $booter)\"\n"
        "kill -CONT $pid\n"
        "n=0; while [ \"$(state_of $booter)\" = T ]; do n=$((n+1)); [ $n -lt 500 ] || break; sleep 0.01; done\n"
        "echo \"application $(state_of $booter | tr RS rr)\"\n"
        "kill -TERM $pid; wait $pid; echo \"status $?\"\n";
    EXPECT_TRUE(shellPrints(user, script, "application T\napplication r\nstatus 143\n"));
}

// Only the keeper stopped (a STOP sent to it alone): a TERM sent to the start
// command still reaches the application, whose shutdown hook runs.
TEST_F(StartCommand, ATermPastAStoppedKeeper)
{
    TestUser user("sk");
    const std::string script = untilEnded + startRunning + "start_running --hook --thread=60000\n"
        "keeper=$(pgrep -P $pid); kill -STOP $keeper\n"
        "n=0; until [ \"$(state_of $keeper)\" = T ]; do n=$((n+1)); [ $n -lt 3000 ] || exit 98; sleep 0.01; done\n"
        "kill -TERM $pid; until_ended $pid\n"
        "[ \"$(state_of $pid)\" = Z ] || [ -z \"$(state_of $pid)\" ] || { echo 'the TERM is held'; kill -CONT $keeper; }\n"
        "wait $pid; echo \"status $?\"; grep 'shutdown hook' \"$HOME/out\"\n";
    EXPECT_TRUE(shellPrints(user, script, "status 143\nsample application: shutdown hook ran\n"));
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
    // The archive made first: its making's fork is not the one delayed.
    ASSERT_EQ(start(user, {"first"}).status, 0);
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
    ASSERT_TRUE(shellPrints(user, script, "blocked\n", setting("name").substr(0, 15), 60)) << terminal.screen();
    terminal.send({"C-c"});
    // The ^C landed inside the delay: INT waits in the start command, which
    // still has no keeper.
    const std::string pending =
        "pid=$(pgrep -u \"$(id -u)\" -x \"$1\"); n=0\n"
        "pending() { sed -n 's/^\\(Sig\\|Shd\\)Pnd:\\t//p' /proc/$pid/status | while read m; do echo $(( 0x$m & 2 )); done | grep -q 2; }\n"
        "until pending; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done\n"
        "[ -z \"$(pgrep -P $pid)\" ] && echo 'pending before the fork'\n";
    EXPECT_TRUE(shellPrints(user, pending, "pending before the fork\n", setting("name").substr(0, 15), 60))
        << terminal.screen();
    for (int i = 0; i < 300 && terminal.prompts() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    terminal.send({"echo \"ended $?\"", "Enter"});
    EXPECT_TRUE(terminal.waitFor("ended 130")) << terminal.screen();
}

}  // namespace
}  // namespace vaktest::start_command
