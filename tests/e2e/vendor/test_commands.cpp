// A package of several commands over one set of jars: each a start command
// of its own name, on the same installation, that starts its own main class
// and ends with its status; a further command with its own training run, and
// one with its own window class and desktop entry.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

class Commands : public BuildTest {};

const std::string kWindowIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
    "  <circle cx=\"24\" cy=\"24\" r=\"20\" fill=\"#c84828\"/>\n"
    "</svg>\n";

const std::string kWindowEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Greeter Window\n"
    "Comment=Shows the greeter's window\n"
    "Exec=greeter-window %F\n"
    "Icon=greeter-window\n"
    "Terminal=false\n"
    "Categories=Utility;\n"
    "StartupWMClass=GreeterWindow\n";

// The package of three commands both tests install, built once per build.
std::string commandsTree(const Build& build)
{
    // Written only when it differs: a newer icon would configure the tree again.
    const std::string icon =
        std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + build.name + "-greeter-commands-window.svg";
    return sharedVendorTree(
        build, "greeter-commands",
        {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR ";" VAKTEST_WINDOW_APP_JAR,
         "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
         "-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout;greeter-window=vakboot.fixture.WindowApplication;"
         "greeter-whisper=greeter.Whisper",
         "-DVAK_COMMAND_greeter-shout_TRAINING_ARGS=--calm;trained",
         "-DVAK_COMMAND_greeter-window_WINDOW_CLASS=GreeterWindow",
         "-DVAK_COMMAND_greeter-window_DESKTOP_NAME=Greeter Window",
         "-DVAK_COMMAND_greeter-window_DESKTOP_COMMENT=Shows the greeter's window",
         "-DVAK_COMMAND_greeter-window_DESKTOP_ICON=" + icon,
         "-DVAK_COMMAND_greeter-window_DESKTOP_CATEGORIES=Utility"},
        [&] {
            if (!pathExists(icon) || readFile(icon) != kWindowIcon)
                writeFile(icon, kWindowIcon);
        });
}

TEST_P(Commands, EachStartsItsOwnMainClass)
{
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = commandsTree(build());
    if (HasFatalFailure())
        return;
    TempDir root("vendor-commands");
    chmod(root.path().c_str(), 0755);
    std::string prefix = installAndMove(build(), tree, root.path());

    vaktest::installation::TestUser user("cmds");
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
        // A main class that is not public: started all the same, with no frame below main.
        {"greeter-whisper", {"x"}, 0,
         "whisper: x\njava.lang.Throwable: whisper's own trace\n\tat greeter.Whisper.main(Whisper.java:16)\n"},
        // The package's command again, after the other: each run its own.
        {"greeter", {}, 0, "greeter: hello from the words library\ngreeter: vak.greeting=null\ngreeter: thread main\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        vaktest::installation::StartOptions o;
        o.program = prefix + "/" + c.command;
        o.args = c.args;
        o.user = &user;
        RunResult r = runProgram(vaktest::installation::startCommand(o));
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_EQ(r.out, c.out) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
    }
    // One directory of the user's for the package, whichever command ran.
    EXPECT_TRUE(pathExists(user.home() + "/.local/state/greeter/greeter-shout")) << "one directory mirrors every command";
    EXPECT_EQ(readFile(prefix + "/share/man/man1/greeter-shout.1"), ".so man1/greeter.1\n");

    // greeter-shout's own training run: its main ran, on the thread class of
    // its windows (its full name with '-' for '.' by default), where the package's command's did not.
    if (bundled(build())) {
        const std::string shoutList = tree + "/bundle-steps/commands/classes/greeter-shout.lst";
        const std::string shoutClasses = pathExists(shoutList) ? readFile(shoutList) : "(missing)";
        EXPECT_TRUE(contains(shoutClasses, "\ngreeter/Shout\n")) << shoutClasses;
        EXPECT_TRUE(contains(shoutClasses, "\ngreeter-Shout\n")) << shoutClasses;
        const std::string mainClasses = readFile(tree + "/bundle-steps/training-classes.lst");
        EXPECT_TRUE(contains(mainClasses, "\ngreeter/Main\n")) << mainClasses;
        EXPECT_FALSE(contains(mainClasses, "\ngreeter/Shout\n")) << mainClasses;
        // Commands without training arguments have no run of their own.
        EXPECT_FALSE(pathExists(tree + "/bundle-steps/commands/classes/greeter-window.lst"));
    }

    // greeter-window's desktop entry, in the Debian package under its own name, with its icon.
    for (const char* tool : {"desktop-file-validate", "dpkg-deb"})
        if (vaktest::installation::systemProgram(tool).empty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it for the tests)";
    const std::string deb = vaktest::installation::makePackage("DEB", root / "deb", tree + "/CPackConfig.cmake");
    const std::string files = root / "deb-files";
    RunResult x = runCommand({vaktest::installation::systemProgram("dpkg-deb"), "-x", deb, files});
    ASSERT_EQ(x.status, 0) << x.describe();
    const std::string entry = files + "/usr/share/applications/greeter-window.desktop";
    EXPECT_EQ(pathExists(entry) ? readFile(entry) : "(missing)", kWindowEntry);
    EXPECT_EQ(vaktest::installation::entriesOf(files + "/usr/share/applications"), std::vector<std::string>{"greeter-window.desktop"});
    const std::string packagedIcon = files + "/usr/share/icons/hicolor/scalable/apps/greeter-window.svg";
    EXPECT_EQ(pathExists(packagedIcon) ? readFile(packagedIcon) : "(missing)", kWindowIcon);
    RunResult validate = runCommand({vaktest::installation::systemProgram("desktop-file-validate"), entry});
    EXPECT_EQ(validate.status, 0) << validate.describe();
    EXPECT_EQ(validate.out + validate.err, "") << validate.describe();

    // Its window carries its own class, under a real X server, when the
    // runtime it runs on has AWT's X library (Debian's i386 runtime may be
    // the headless one alone).
    bool canShow = true;
    for (const char* tool : {"Xvfb", "xwininfo", "xprop", "setpriv"})
        canShow = canShow && !vaktest::installation::systemProgram(tool).empty();
    std::string runtimeLib = tree + "/bundle/runtime/lib";
    if (!bundled(build())) {
        const std::string java = canonical(build().jreHome + "/bin/java");
        runtimeLib = java.substr(0, java.size() - std::string("/bin/java").size()) + "/lib";
    }
    const bool headful = pathExists(runtimeLib + "/libawt_xawt.so");
    canShow = canShow && headful;
    if (canShow) {
        const ShownWindow shown =
            showWindow(root / "seen", user.name(), user.home(), prefix + "/greeter-window", "Greeter window");
        ASSERT_EQ(shown.run.status, 0) << shown.describe();
        EXPECT_TRUE(contains(shown.out, "window application: window shown: Greeter window\n")) << shown.describe();
        EXPECT_EQ(shown.xClass, "GreeterWindow") << shown.describe();
        EXPECT_EQ(shown.status, "143\n") << shown.describe();
    }

    // lintian, last, as on the project's own package: no error, no warning.
    if (vaktest::installation::systemProgram("lintian").empty())
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps installs it for the tests)";
    RunOptions o;
    o.program = vaktest::installation::systemProgram("lintian");
    o.argv = {"lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb};
    // TMPDIR: lintian leaves its mldbm-elf-* files there.
    o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C.UTF-8"}, {"HOME", root.path()},
             {"TMPDIR", root.path()}};
    o.timeoutSeconds = 300;
    RunResult lintian = runProgram(o);
    EXPECT_EQ(lintian.status, 0) << lintian.describe();
    EXPECT_EQ(lintian.out, "") << lintian.describe();
    if (!headful)
        GTEST_SKIP() << runtimeLib << " has no libawt_xawt.so (a headless runtime): the window's class was not read";
    if (!canShow)
        GTEST_SKIP() << "Xvfb, xwininfo, xprop or setpriv is not installed: the window's class was not read";
}

// Each command's messages begin with its own name, as any program's do; the
// directory it refuses is still the package's.
TEST_P(Commands, MessagesBeginWithTheCommandsOwnName)
{
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = commandsTree(build());
    if (HasFatalFailure())
        return;
    TempDir root("vendor-command-names");
    chmod(root.path().c_str(), 0755);
    std::string prefix = installAndMove(build(), tree, root.path());
    vaktest::installation::TestUser user("cmdn");
    // The package's directory of the user's, open to every user: refused.
    const std::string shared = root / "state/greeter";
    makeDirs(shared);
    for (const std::string& dir : {root / "state", shared})
        ASSERT_EQ(chown(dir.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);
    chmod(shared.c_str(), 0777);
    for (const std::string command : {"greeter-shout", "greeter"}) {
        SCOPED_TRACE(command);
        vaktest::installation::StartOptions o;
        o.program = prefix + "/" + command;
        o.args = {"a"};
        o.user = &user;
        o.env["XDG_STATE_HOME"] = root / "state";
        RunResult r = runProgram(vaktest::installation::startCommand(o));
        EXPECT_EQ(r.status, 77) << r.describe();
        EXPECT_EQ(r.err, command + ": refusing " + shared + ": other users can write to it\n") << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, Commands, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
