// Vendor builds of class paths and options as Debian gives them: Rhino with
// xml-apis.jar beside it (jdeps warns of split packages), the modules that
// Debian's own start scripts add, a headless application, and options that
// leave the JVM unable to write the application's class-data archive. Each
// is configured, built, packaged and started for real.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "runtime_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

const std::string kRhinoJar = "/usr/share/java/rhino.jar";
const std::string kXmlApisJar = "/usr/share/java/xml-apis-1.4.01.jar";
const std::string kRhinoMain = "org.mozilla.javascript.tools.shell.Main";

// What the training leaves in the home it is given: through user.home (which
// the JVM takes from the password file), HOME and XDG_CONFIG_HOME. No ';' in
// it: VAK_RUNTIME_TRAINING_ARGS is a list.
const std::string kTrainingScript =
    "new java.io.File(java.lang.System.getProperty('user.home') + '/.cache/vak-class-path').mkdirs(), "
    "new java.io.File(java.lang.System.getenv('HOME') + '/.local/share/vak-class-path').mkdirs(), "
    "new java.io.File(java.lang.System.getenv('XDG_CONFIG_HOME') + '/vak-class-path').mkdirs(), "
    "print(java.sql.Types.INTEGER)";

std::vector<std::string> rhinoSettings(const std::string& package, bool headless)
{
    return {"-DVAK_PACKAGE_NAME=" + package,
            "-DVAK_APPLICATION_LIBRARIES=" + kRhinoJar + ";" + kXmlApisJar,
            "-DVAK_APPLICATION_MAIN_CLASS=" + kRhinoMain,
            "-DVAK_RUNTIME_OPTIONS=--add-modules=java.scripting,java.sql",
            "-DVAK_RUNTIME_TRAINING_ARGS=-e;" + kTrainingScript,
            std::string("-DVAK_APPLICATION_HEADLESS=") + (headless ? "ON" : "OFF")};
}

std::string passwordHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

class RealClassPath : public testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        for (const std::string& jar : {kRhinoJar, kXmlApisJar})
            if (!pathExists(jar))
                GTEST_SKIP() << jar << " is missing: scripts/install-deps test installs it";
        if (!bundled(GetParam()))
            GTEST_SKIP() << "the build under test has no bundled runtime: these are its modules and libraries";
    }

    // The headless Rhino tree, built with a HOME of the builder's that must stay empty.
    std::string headlessTree()
    {
        std::string trees = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + GetParam().name;
        builderHome_ = trees + "-builder-home";
        return sharedVendorTree(GetParam(), "rhino-headless", rhinoSettings("rhino-headless", true), [&] {
            // Emptied for a new tree only: what an earlier build left stays to be seen.
            if (!pathExists(trees + "-rhino-headless"))
                runCommand({"rm", "-rf", builderHome_});
            makeDirs(builderHome_);
            setenv("HOME", builderHome_.c_str(), 1);
        });
    }
    std::string builderHome_;
};

// jdeps' warnings stay out of the module list, the modules the options name
// are in the runtime, and the application uses them when a user starts it.
TEST_P(RealClassPath, DebianClassPathAndModulesBuildAndRun)
{
    const Build& build = GetParam();
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = headlessTree();
    if (HasFatalFailure())
        return;
    std::string release = readFile(tree + "/bundle/runtime/release");
    for (const char* module : {"java.scripting", "java.sql", "java.xml", "java.desktop"})
        EXPECT_NE(release.find(module), std::string::npos) << module << "\n" << release;
    EXPECT_EQ(release.find("Warning"), std::string::npos) << release;

    TempDir root("vendor-class-path");
    chmod(root.path().c_str(), 0755);
    std::string moved = installAndMove(build, tree, root.path());
    vaktest::installation::TestUser user("cp");
    vaktest::installation::StartOptions start;
    start.program = moved + "/rhino-headless";
    start.args = {"-e", "print(java.sql.Types.INTEGER, new javax.script.ScriptEngineManager() != null)"};
    start.user = &user;
    RunResult run = runProgram(vaktest::installation::startCommand(start));
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "4 true\n") << run.describe();
}

// The training keeps what it writes in a home inside the build tree: the
// builder's HOME and the home of the password file get nothing.
TEST_P(RealClassPath, TrainingWritesIntoAHomeOfItsOwn)
{
    std::string tree = headlessTree();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(vaktest::installation::entriesOf(builderHome_), std::vector<std::string>{});
    std::string own = passwordHome();
    for (const std::string dir : {"/.cache", "/.local/share", "/.config"}) {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(pathExists(tree + "/bundle-steps/training/home" + dir + "/vak-class-path"));
        EXPECT_FALSE(pathExists(builderHome_ + dir + "/vak-class-path"));
        if (!own.empty()) {
            EXPECT_FALSE(pathExists(own + dir + "/vak-class-path")) << own;
        }
    }
}

// A headless application's runtime holds no library of windows or sound, its
// package depends on none of their packages (the same application with
// windows does), and a window asked for anyway meets HeadlessException.
TEST_P(RealClassPath, HeadlessApplicationHasNoWindowOrSoundLibraries)
{
    const Build& build = GetParam();
    if (vaktest::installation::systemProgram("dpkg-deb").empty() || vaktest::installation::systemProgram("dpkg-shlibdeps").empty())
        GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is missing: scripts/install-deps test installs dpkg-dev";
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string headless = headlessTree();
    if (HasFatalFailure())
        return;
    std::string windowed = sharedVendorTree(build, "rhino-windowed", rhinoSettings("rhino-windowed", false));
    if (HasFatalFailure())
        return;

    const std::vector<std::string> libraries = {"libawt_xawt.so", "libjawt.so", "libsplashscreen.so", "libjsound.so"};
    for (const std::string& library : libraries) {
        EXPECT_FALSE(pathExists(headless + "/bundle/runtime/lib/" + library)) << library;
        EXPECT_TRUE(pathExists(windowed + "/bundle/runtime/lib/" + library)) << library;
    }
    EXPECT_TRUE(pathExists(headless + "/bundle/runtime/lib/libawt_headless.so"));
    // The options the start command compiles in: AWT told that it is headless.
    const std::string headlessOption = "\"-Djava.awt.headless=true\",\n";
    const std::string options = "/generated/start_command/start_jvm_options.inc";
    EXPECT_NE(readFile(headless + options).find(headlessOption), std::string::npos) << readFile(headless + options);
    EXPECT_EQ(readFile(windowed + options).find(headlessOption), std::string::npos) << readFile(windowed + options);

    TempDir root("vendor-headless");
    chmod(root.path().c_str(), 0755);
    struct Tree {
        std::string dir;
        bool headless;
    };
    const std::vector<std::string> windowPackages = {"libx11-6", "libxext6", "libxi6", "libxrender1",
                                                     "libxtst6", "libasound2", "libgif7"};
    for (const Tree& t : {Tree{headless, true}, Tree{windowed, false}}) {
        SCOPED_TRACE(t.dir);
        std::string deb = vaktest::installation::makePackage("DEB", root / (t.headless ? "headless" : "windowed"),
                                               t.dir + "/CPackConfig.cmake");
        RunResult depends = runCommand({vaktest::installation::systemProgram("dpkg-deb"), "-f", deb, "Depends"});
        ASSERT_EQ(depends.status, 0) << depends.describe();
        EXPECT_NE(depends.out.find("libc6 ("), std::string::npos) << depends.out;
        for (const std::string& p : windowPackages) {
            bool found = depends.out.find(p + " ") != std::string::npos || depends.out.find(p + ",") != std::string::npos ||
                         depends.out.find(p + "\n") != std::string::npos;
            if (t.headless) {
                EXPECT_FALSE(found) << p << " in " << depends.out;
            } else if (p == "libx11-6" || p == "libasound2") {
                EXPECT_TRUE(found) << p << " not in " << depends.out;
            }
        }
    }

    // A display that would answer does not matter: the application is headless.
    std::string moved = installAndMove(build, headless, root / "installed-app");
    vaktest::installation::TestUser user("hl");
    vaktest::installation::StartOptions start;
    start.program = moved + "/rhino-headless";
    start.args = {"-e", "try { new java.awt.Frame('x') } catch (e) { print(e.javaException.getClass().getName()) }"};
    start.env = {{"DISPLAY", ":0"}};
    start.user = &user;
    RunResult run = runProgram(vaktest::installation::startCommand(start));
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "java.awt.HeadlessException\n") << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, RealClassPath, testing::ValuesIn(allBuilds()),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

// Options and the application's class-data archive: a module path leaves
// the JVM able to write it; an option with which it cannot leaves the build
// without it, saying so, and the application still starts.
class ArchiveOptions : public testing::TestWithParam<Build> {};

TEST_P(ArchiveOptions, BuildGoesWithoutTheArchiveTheOptionsForbid)
{
    const Build& build = GetParam();
    if (!bundled(build))
        GTEST_SKIP() << "the build under test has no bundled runtime, and so no application archive";
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        std::string name;
        std::string option;  // $APPDIR kept
        bool archive;
    };
    const std::string modules = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/module-path";
    const std::vector<Case> cases = {
        {"module-path", "--module-path=" + modules, true},
        {"patch-module", "--patch-module=java.sql=$APPDIR/lib", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tree = sharedVendorTree(build, "archive-" + c.name,
                                            {"-DVAK_PACKAGE_NAME=archive-" + c.name, "-DVAK_RUNTIME_OPTIONS=" + c.option},
                                            [&] {
                                                makeDirs(modules);
                                                writeFile(modules + "/words.jar", readFile(VAKTEST_WORDS_JAR));
                                            });
        if (HasFatalFailure())
            return;
        // What the configure said, as the tree's cache keeps the decision.
        RunResult again = configureVendorTree(build, tree, {});
        ASSERT_EQ(again.status, 0) << again.describe();
        const std::string said = "no class-data archive of the application's classes";
        EXPECT_EQ(again.out.find(said) != std::string::npos, !c.archive) << again.describe();
        std::string settings = readFile(tree + "/bundled-runtime.txt");
        EXPECT_NE(settings.find(std::string("apparchiveused ") + (c.archive ? "ON" : "OFF")), std::string::npos)
            << settings;
        auto runtime = vaktest::runtime::bundledRuntime(build);
        ASSERT_TRUE(runtime.has_value());
        EXPECT_EQ(pathExists(tree + "/bundle/runtime/lib/" + runtime->vm + "/application.classlist"), c.archive);

        TempDir root("vendor-archive");
        chmod(root.path().c_str(), 0755);
        std::string moved = installAndMove(build, tree, root.path());
        vaktest::installation::TestUser user("ar");
        vaktest::installation::StartOptions start;
        start.program = moved + "/archive-" + c.name;
        start.args = {"from-the-test"};
        start.user = &user;
        // The first start has the archive made, for the second.
        ASSERT_EQ(runProgram(vaktest::installation::startCommand(start)).status, 0);
        RunResult run = runProgram(vaktest::installation::startCommand(start));
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_NE(run.out.find("from-the-test"), std::string::npos) << run.describe();
        // The sample application shows its JVM's options: the archive dumped for this place, or none.
        EXPECT_EQ(run.out.find(" -XX:SharedArchiveFile=" + user.home() + "/.local/state/archive-" + c.name + "/archive/") != std::string::npos,
                  c.archive)
            << run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ArchiveOptions, testing::ValuesIn(allBuilds()),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
