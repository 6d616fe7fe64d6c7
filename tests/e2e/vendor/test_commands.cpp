// A package of several commands over one set of jars: each a start command
// of its own name, on the same installation, that starts its own main class
// and ends with its status.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vendortest;

class Commands : public BuildTest {};

TEST_P(Commands, EachStartsItsOwnMainClass)
{
    if (std::string why = package::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = sharedVendorTree(
        build(), "greeter-commands",
        {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
         "-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout"});
    if (HasFatalFailure())
        return;
    TempDir root("vendor-commands");
    chmod(root.path().c_str(), 0755);
    std::string prefix = installAndMove(build(), tree, root.path());

    package::TestUser user("cmds");
    struct Case {
        std::string command;
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {"greeter", {"one"}, 0,
         "greeter: hello from the words library\ngreeter: vak.greeting=null\ngreeter: thread main\n"
         "greeter: argument one\n"},
        {"greeter-shout", {"a", "b c"}, 4, "shout: A\nshout: B C\nshout: sun.java.command=greeter.Shout a b c\n"},
        // The package's command again, after the other: each run its own.
        {"greeter", {}, 0, "greeter: hello from the words library\ngreeter: vak.greeting=null\ngreeter: thread main\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        package::StartOptions o;
        o.program = prefix + "/" + c.command;
        o.args = c.args;
        o.user = &user;
        RunResult r = runProgram(package::startCommand(o));
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.out, c.out) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
    }
    // One directory of the user's for the package, whichever command ran.
    EXPECT_TRUE(pathExists(user.home() + "/.local/state/greeter/greeter-shout")) << "one directory mirrors every command";
    EXPECT_EQ(readFile(prefix + "/share/man/man1/greeter-shout.1"), ".so man1/greeter.1\n");
}

// Each command's messages begin with its own name, as any program's do; the
// directory it refuses is still the package's.
TEST_P(Commands, MessagesBeginWithTheCommandsOwnName)
{
    if (std::string why = package::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = sharedVendorTree(
        build(), "greeter-commands",
        {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
         "-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout"});
    if (HasFatalFailure())
        return;
    TempDir root("vendor-command-names");
    chmod(root.path().c_str(), 0755);
    std::string prefix = installAndMove(build(), tree, root.path());
    package::TestUser user("cmdn");
    // The package's directory of the user's, open to every user: refused.
    const std::string shared = root / "state/greeter";
    makeDirs(shared);
    for (const std::string& dir : {root / "state", shared})
        ASSERT_EQ(chown(dir.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);
    chmod(shared.c_str(), 0777);
    for (const std::string command : {"greeter-shout", "greeter"}) {
        SCOPED_TRACE(command);
        package::StartOptions o;
        o.program = prefix + "/" + command;
        o.args = {"a"};
        o.user = &user;
        o.env["XDG_STATE_HOME"] = root / "state";
        RunResult r = runProgram(package::startCommand(o));
        EXPECT_EQ(r.status, 77) << r.describe();
        EXPECT_EQ(r.err, command + ": refusing " + shared + ": other users can write to it\n") << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Commands, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
