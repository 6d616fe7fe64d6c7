/*
 * Gives the cases a JRE home whose java stops at a gate, a strict check of a script's output, and
 * shell functions kept as strings to put in front of a script. Script and gated java meet through
 * two files in the user's home: java creates probing, then waits until the script creates go.
 */
#include "start_command_fixture.h"

#include <unistd.h>

#include <stdexcept>

namespace vaktest::start_command {

using namespace vaktest;
using namespace vaktest::installation;

std::string StartCommand::gatedJreHome()
{
    const std::string home = root().path() + "/gated-jre";
    if (!pathExists(home)) {
        makeDirs(home + "/bin");
        if (symlink((prefix() + "/jre-home/lib").c_str(), (home + "/lib").c_str()) != 0)
            throw std::runtime_error("cannot link the gated JRE home's lib");
        // $HOME is expanded at run time, so each user has a gate of their own, while prefix() is
        // written in now. exec keeps the process id and passes the arguments on.
        writeFile(home + "/bin/java",
                  "#!/bin/sh\n: > \"$HOME/probing\"\nwhile [ ! -e \"$HOME/go\" ]; do sleep 0.01; done\nexec '" +
                      prefix() + "/jre-home/bin/java' \"$@\"\n",
                  0755);
    }
    return home;
}

::testing::AssertionResult StartCommand::shellPrints(const TestUser& user, const std::string& script,
                                                    const std::string& out, const std::string& arg, int timeout)
{
    const RunResult r = shellAs(user, script, arg, timeout);
    if (r.out == out)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the script printed " << ::testing::PrintToString(r.out) << "\ninstead of " << ::testing::PrintToString(out)
            << "\n" << r.describe();
    for (const char* left : {"out", "err"})
        if (pathExists(user.home() + "/" + left))
            failure << "\n$HOME/" << left << ":\n" << readFile(user.home() + "/" + left);
    return failure;
}

// Must stand before the strings built from it, as globals here are initialized in order. Prints
// nothing once the process is gone.
const std::string stateOf = "state_of() { cut -d' ' -f3 \"/proc/$1/stat\" 2>/dev/null; }\n";

// 3000 rounds of 0.01 s make the 30 s. The rm runs before the case's own lines: a leftover probing
// would end the wait early, a leftover go would open the gate.
const std::string untilProbing =
    "until_probing() { n=0; until [ -e \"$HOME/probing\" ]; do n=$((n+1)); [ $n -lt 3000 ] || exit 99; sleep 0.01; done; }\n"
    + stateOf + "rm -f \"$HOME/probing\" \"$HOME/go\"\n";

// home is saved up front, so HOME=/usr start_running still writes to the user's own out.
const std::string startRunning =
    "home=$HOME\n"
    "start_running() { rm -f \"$home/out\"; \"$0\" \"$@\" > \"$home/out\" 2>&1 & pid=$!\n"
    "  until_printed \"$home/out\" 'boot method returns' || exit 99; }\n";

// A timeout, 300 rounds of 0.1 s, ends the wait without an error. left prints sorted names, each
// followed by a space: "java sleep ".
const std::string untilEnded = stateOf +
    "until_ended() { n=0; while s=$(state_of $1); [ -n \"$s\" ] && [ \"$s\" != Z ] && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.1; done; }\n"
    // The making of a class-data archive, which runs on in a session of its
    // own by design, is not the run's.
    "left() { me=$(cut -d' ' -f6 /proc/$$/stat)\n"
    "  for p in $(pgrep -u \"$(id -u)\" -x \"boot|java|sh|sleep|vak50|vak14|vak50_demo|vak14_demo|$name\"); do\n"
    "  [ \"$(state_of $p)\" = Z ] || [ \"$(cut -d' ' -f6 /proc/$p/stat)\" != \"$me\" ] || cat /proc/$p/comm;\n"
    "  done 2>/dev/null | sort | tr '\\n' ' '; }\n";

std::string errOf(const TestUser& user)
{
    return readFile(user.home() + "/err");
}

std::string logOf(const TestUser& user, const std::string& name)
{
    const std::string path = user.stateDir() + "/log/" + name;
    return pathExists(path) ? readFile(path) : "(missing)";
}

int run(const std::string& shell, const std::string& zero, const std::string& one)
{
    return runCommand({"/bin/sh", "-c", shell, zero, one}).status;
}

}  // namespace vaktest::start_command
