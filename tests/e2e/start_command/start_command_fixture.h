// The start command's suite: one installation made by cmake --install for
// all its tests, run by real users made for each, and the shell lines and
// JRE homes its cases share.
#ifndef START_COMMAND_FIXTURE_H
#define START_COMMAND_FIXTURE_H

#include <string>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "start_command_support.h"
#include "vaktest.h"

namespace vaktest::start_command {

class StartCommand : public installation::InstalledPackageTest {
protected:
    // A JRE home whose java, the one boot's probe runs, notes in the user's
    // home that it runs ("probing") and waits there until "go" appears: boot
    // is held inside its probe for as long as a case needs.
    static std::string gatedJreHome();

    // Runs `script` as `user` (shellAs) and compares what it prints with
    // `out`, byte for byte; a failure shows the run and what the start left
    // in $HOME/out and $HOME/err.
    static ::testing::AssertionResult shellPrints(const installation::TestUser& user, const std::string& script,
                                                  const std::string& out, const std::string& arg = "",
                                                  int timeout = 120);
};

// Shell lines, for a script run as the user: wait (at most 30 s) until the
// gated JRE home's java runs, and the state of process $1 as /proc shows it.
extern const std::string untilProbing;

// Shell lines, for a script run as the user: `start_running ARGS...` starts
// the start command ($0) with ARGS in the background as $pid, its output and
// error in $HOME/out (emptied first), and waits (at most 30 s) until the
// application runs its boot method, or ends the script with 99. Variables
// set before it reach the start command alone: $HOME/out stays the user's.
extern const std::string startRunning;

// Shell lines, for a script run as the user: wait (at most 30 s) until
// process $1 has ended (a zombie, or collected by bash already), and name the processes of a run that are left (the
// start command and its keeper by $name, their command name), zombies not
// counted: an orphan's end is collected by whoever runs the test. It brings
// state_of, as untilProbing does.
extern const std::string untilEnded;

// A signal, by the name kill takes, and the status of a run that it ends.
struct SignalAndStatus {
    const char* signal;
    int status;
};

// What the start command wrote to $HOME/err, where a script sent its standard error.
std::string errOf(const installation::TestUser& user);

std::string logOf(const installation::TestUser& user, const std::string& name = "boot.log");

// sh as root, with $0 and $1.
int run(const std::string& shell, const std::string& zero, const std::string& one = "");

}  // namespace vaktest::start_command

#endif
