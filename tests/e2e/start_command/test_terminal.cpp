// The start command at a real terminal: a tmux server with an interactive
// bash of a test user.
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

}  // namespace
}  // namespace vaktest::start_command
