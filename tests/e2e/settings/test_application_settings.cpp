// The application settings' errors, each stopping the configure with a
// message that names the setting and the value, and generating nothing; and
// training runs that reach their time limit or fail.
#include <regex>

#include <gtest/gtest.h>

#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vendortest;

TEST(ApplicationSettings, BadSettingsStopTheConfigureNamingThem)
{
    TempDir tmp("app-settings");
    writeFile(tmp / "notes.txt", "not a jar\n");
    makeDirs(tmp / "a");
    makeDirs(tmp / "b");
    makeDirs(tmp / "runtime");
    RunResult copyA = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "a/words.jar"});
    RunResult copyB = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "b/words.jar"});
    ASSERT_EQ(copyA.status + copyB.status, 0);
    const std::string app = "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR;
    const std::string lib = "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR;
    struct Case {
        std::string name;
        std::vector<std::string> settings;
        std::string message;  // a regular expression over the output, on one line
    };
    const std::vector<Case> cases = {
        {"missing library", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "gone.jar"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "gone.jar" + "' names no file"},
        {"library not a jar", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "notes.txt"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "notes.txt" + "' is not a jar"},
        {"two libraries of one name", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "a/words.jar;" + tmp / "b/words.jar"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "a/words.jar" + "' and '" + tmp / "b/words.jar" +
             "' have the same file name words.jar"},
        {"missing application jar", {"-DVAK_APPLICATION_JAR=" + tmp / "gone.jar"},
         "VAK_APPLICATION_JAR: '" + tmp / "gone.jar" + "' names no file"},
        {"missing file", {app, "-DVAK_APPLICATION_FILES=" + tmp / "gone"},
         "VAK_APPLICATION_FILES: '" + tmp / "gone" + "' names no file or directory"},
        {"file named as the runtime", {app, "-DVAK_APPLICATION_FILES=" + tmp / "runtime"},
         "VAK_APPLICATION_FILES: '" + tmp / "runtime" + "' would be installed as runtime, an entry the installation "
                                                         "has already"},
        {"file named as the jar", {app, "-DVAK_JAR_NAME=notes.txt0", "-DVAK_APPLICATION_FILES=" + tmp / "notes.txt"},
         ""},  // a different name: accepted
        {"main class not in the jars", {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Missing"},
         "VAK_APPLICATION_MAIN_CLASS: greeter.Missing is not in the jars"},
        {"main class without main", {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=words.Words"},
         "VAK_APPLICATION_MAIN_CLASS: words.Words has no public static void main\\(String\\[\\]\\)"},
        {"window class not an identifier", {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
                                            "-DVAK_APPLICATION_WINDOW_CLASS=My-App"},
         "VAK_APPLICATION_WINDOW_CLASS must be a Java identifier: letters, digits and '_' \\(it is 'My-App'\\)"},
        {"unknown JVM option", {app, "-DVAK_RUNTIME_OPTIONS=-Dok=1;-XX:+NoSuchOptionAtAll"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '-XX:\\+NoSuchOptionAtAll'"},
        {"option that needs the one before it",
         {app, "-DVAK_RUNTIME_OPTIONS=-XX:+UnlockDiagnosticVMOptions;-XX:ArchiveRelocationMode=0"}, ""},
        {"option that needs one after it", {app, "-DVAK_RUNTIME_OPTIONS=-XX:ArchiveRelocationMode=0;-XX:+UnlockDiagnosticVMOptions"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '-XX:ArchiveRelocationMode=0'"},
        // Only the application's JVM reads them, which may print as it would under java.
        {"option that prints", {app, "-DVAK_RUNTIME_OPTIONS=-Xlog:gc"}, ""},
        {"option naming the installation", {app, "-DVAK_RUNTIME_OPTIONS=-Dapp.home=$APPDIR;-Dapp.lib=$APPDIR/lib"}, ""},
        {"a '$' that is not $APPDIR", {app, "-DVAK_RUNTIME_OPTIONS=-Dapp.home=$HOME"},
         "VAK_RUNTIME_OPTIONS: '-Dapp.home=\\$HOME' holds a '\\$' that is not \\$APPDIR"},
        {"the working directory", {app, "-DVAK_RUNTIME_OPTIONS=-Duser.dir=/srv"},
         "VAK_RUNTIME_OPTIONS: '-Duser.dir=/srv' is the build's own"},
        {"option of the archive's", {app, "-DVAK_RUNTIME_OPTIONS=-XX:SharedArchiveFile=x.jsa"},
         "VAK_RUNTIME_OPTIONS: '-XX:SharedArchiveFile=x.jsa' is the build's own"},
        // The start command carries them, whichever runtime the application runs on.
        {"options without the bundled runtime", {app, "-DVAK_BUNDLE_RUNTIME=OFF", "-DVAK_RUNTIME_OPTIONS=-Dok=1"}, ""},
        {"training limit not a number", {app, "-DVAK_RUNTIME_TRAINING_SECONDS=1m"},
         "VAK_RUNTIME_TRAINING_SECONDS must be a whole number of seconds from 1 to 86400 \\(it is '1m'\\)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = tmp / ("tree" + std::to_string(++n));
        // The runtime's settings need the bundled runtime, whatever the build under test has.
        std::vector<std::string> settings = {"-DVAK_BUNDLE_RUNTIME=ON"};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        RunResult r = configureVendorTree(hostBuild(), dir, settings);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe();
            continue;
        }
        EXPECT_NE(r.status, 0) << r.describe();
        EXPECT_TRUE(std::regex_search(oneLine(r.out + r.err), std::regex(oneLine(c.message)))) << r.describe();
        EXPECT_FALSE(pathExists(dir + "/build.ninja")) << "the configure generated a build";
    }
}

// One small tree, trained twice: once to its time limit, once into a failure.
TEST(ApplicationSettings, TrainingRunEndsAtItsLimitOrStopsTheBuildWhenItFails)
{
    const Build& build = hostBuild();
    if (!bundled(build))
        GTEST_SKIP() << "the host build has no bundled runtime, which the training run is for";
    TempDir tmp("app-training");
    std::string tree = tmp / "tree";
    std::vector<std::string> settings = {"-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                                         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR,
                                         "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
                                         "-DVAK_RUNTIME_TRAINING_ARGS=--sleep=600", "-DVAK_RUNTIME_TRAINING_SECONDS=3"};
    makeVendorTree(build, tree, settings);
    if (HasFatalFailure())
        return;
    // Asked to end with SIGTERM: the application's shutdown hook ran.
    EXPECT_EQ(readFile(tree + "/bundle-steps/training/hook-ran"), "yes\n");
    EXPECT_NE(readFile(tree + "/bundle-steps/training-classes.lst").find("\ngreeter/Main"), std::string::npos);

    settings.push_back("-DVAK_RUNTIME_TRAINING_ARGS=--fail");
    RunResult c = configureVendorTree(build, tree, settings);
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = buildVendorTree(tree);
    EXPECT_NE(b.status, 0) << b.describe();
    std::string said = oneLine(b.out + b.err);
    EXPECT_NE(said.find("The training run of the application"), std::string::npos) << b.describe();
    EXPECT_NE(said.find("failed (status 3"), std::string::npos) << b.describe();
    EXPECT_NE(said.find("greeter: failing, as asked"), std::string::npos) << b.describe();
}

}  // namespace
