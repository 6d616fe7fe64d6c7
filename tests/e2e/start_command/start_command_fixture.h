// The start command's suite: one installation made by cmake --install for
// all its tests, run by real users made for each, and the shell lines and
// JRE homes its cases share.
#ifndef START_COMMAND_FIXTURE_H
#define START_COMMAND_FIXTURE_H

#include <string>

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
};

// Shell lines, for a script run as the user: wait (at most 30 s) until the
// gated JRE home's java runs, and the state of process $1 as /proc shows it.
extern const std::string untilProbing;

// Shell lines, for a script run as the user: wait (at most 30 s) until
// process $1 has ended (a zombie, or collected by bash already), and name the processes of a run that are left (the
// start command and its keeper by $name, their command name), zombies not
// counted: an orphan's end is collected by whoever runs the test.
extern const std::string untilEnded;

std::string logOf(const installation::TestUser& user, const std::string& name = "boot.log");

// sh as root, with $0 and $1.
int run(const std::string& shell, const std::string& zero, const std::string& one = "");

}  // namespace vaktest::start_command

#endif
