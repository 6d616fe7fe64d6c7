/*
 * Runs an interactive bash as the test user in a detached tmux session, t, on a server of its own.
 * The constructor starts the server, the other methods reach it through the same socket name, and
 * the destructor ends it. Keys are sent without waiting for their effect, so a case polls with
 * waitFor before it relies on the screen.
 */
#include "start_command_support.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vaktest::start_command {

using namespace vaktest;
using namespace vaktest::installation;

Terminal::Terminal(const TestUser& user) : socket_("vaktest-" + std::to_string(getpid()) + "-" + user.name())
{
    // A sanitizer build's settings go on to its programs, as runProgram passes them.
    std::string sanitizers;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = getenv(name))
            sanitizers += std::string(" ") + name + "='" + value + "'";
    // env -i drops the environment, so whatever bash needs is named here. Without startup files
    // PS1 stays as set, which prompts() counts on.
    const std::string shell = "setpriv --reuid=" + user.name() + " --regid=" + user.name() +
                              " --init-groups env -i PATH=/usr/bin:/bin HOME=" + user.home() + sanitizers +
                              " TERM=xterm PS1='prompt$ ' /bin/bash --norc --noprofile -i";
    // The tmux server outlives its client: started so that it is not reparented
    // to this process, whose runs wait for every process they leave behind.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    pid_t client = fork();
    if (client == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(systemProgram("tmux").c_str(), "tmux", "-L", socket_.c_str(), "new-session", "-d", "-s", "t", "-x",
              "200", "-y", "50", shell.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Stays nonzero if waitpid fails, so that counts as a failed start too.
    int clientStatus = -1;
    waitpid(client, &clientStatus, 0);
    // Only after the client has been waited for: the server is orphaned during the start and would
    // otherwise be handed to this process. Done before the throw, so a failed start restores it
    // too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (clientStatus != 0)
        throw std::runtime_error("tmux did not start");
}

Terminal::~Terminal()
{
    tmux({"kill-server"});
}

void Terminal::send(const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

std::string Terminal::screen()
{
    // Starts 200 lines up in the history, so text that has scrolled off the 50 rows is still
    // found.
    return tmux({"capture-pane", "-p", "-t", "t", "-S", "-200"}).out;
}

bool Terminal::waitFor(const std::string& text)
{
    for (int i = 0; i < 300; ++i) {
        if (contains(screen(), text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

size_t Terminal::prompts()
{
    std::string shown = screen();
    size_t n = 0;
    for (size_t at = shown.find("prompt$"); at != std::string::npos; at = shown.find("prompt$", at + 1))
        ++n;
    return n;
}

RunResult Terminal::tmux(std::vector<std::string> args)
{
    // -L has to come before the tmux command: {"kill-server"} becomes tmux -L <socket>
    // kill-server.
    args.insert(args.begin(), {systemProgram("tmux"), "-L", socket_});
    return runCommand(args);
}

}  // namespace vaktest::start_command
