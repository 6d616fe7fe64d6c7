// A vendor's application that looks at itself (tests/fixtures/as-installed):
// run under a code-base policy written for the installed application, in the
// build's training and installed; its plugin among the files; its main jar's
// manifest (its Add-Opens, its launcher agent); its own stack traces and
// thread count against plain java's; and a runtime of every module of the
// JDK for the code of the users' own.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

const char* const kPackage = "asinstalled";

// The files: the policy and a directory of plugins, made once a build.
std::string filesOf(const Build& build)
{
    return std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + build.name + "-as-installed-files";
}

void writeFiles(const Build& build)
{
    const std::string dir = filesOf(build);
    makeDirs(dir + "/plugins");
    writeFile(dir + "/app.policy", readFile(VAKTEST_AS_INSTALLED_POLICY));
    writeFile(dir + "/plugins/plugin.jar", readFile(VAKTEST_AS_INSTALLED_PLUGIN_JAR));
}

const std::vector<std::string> kPolicyOptions = {"-Dapp.dir=$APPDIR", "-Djava.security.manager",
                                                 "-Djava.security.policy==$APPDIR/app.policy"};

std::vector<std::string> settings(const Build& build, const std::string& name, const std::vector<std::string>& more)
{
    std::vector<std::string> s = {"-DVAK_PACKAGE_NAME=" + name, "-DVAK_APPLICATION_JAR=" VAKTEST_AS_INSTALLED_JAR,
                                  "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_AS_INSTALLED_CORE_JAR,
                                  "-DVAK_APPLICATION_MAIN_CLASS=installed.Main",
                                  "-DVAK_APPLICATION_FILES=" + filesOf(build) + "/app.policy;" + filesOf(build) +
                                      "/plugins"};
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

// The installed command run by root from a directory of its own.
RunResult start(const std::string& prefix, const std::string& command, const std::vector<std::string>& args)
{
    TempDir tmp("as-installed-run");
    chmod(tmp.path().c_str(), 0755);
    makeDirs(tmp / "home");
    chmod((tmp / "home").c_str(), 0700);
    makeDirs(tmp / "work");
    RunOptions o;
    o.argv = {prefix + "/" + command};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = tmp / "work";
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", tmp / "home"}, {"LC_ALL", "C.UTF-8"}};
    return runProgram(o);
}

// The same jars under the java launcher of the installation's runtime.
RunResult plain(const std::string& prefix, const std::vector<std::string>& java)
{
    TempDir tmp("as-installed-plain");
    RunOptions o;
    o.argv = {prefix + "/runtime/bin/java"};
    o.argv.insert(o.argv.end(), java.begin(), java.end());
    o.cwd = tmp.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", tmp.path()}, {"LC_ALL", "C.UTF-8"}};
    return runProgram(o);
}

std::vector<std::string> policyOptionsFor(const std::string& prefix)
{
    return {"-Dapp.dir=" + prefix, "-Djava.security.manager", "-Djava.security.policy==" + prefix + "/app.policy"};
}

class AsInstalled : public testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        if (!bundled(GetParam()))
            GTEST_SKIP() << "the " << GetParam().name << " build has no bundled runtime, which the training is of";
    }
    // Built with its training under the policy, installed and moved.
    std::string installed(TempDir& root)
    {
        std::vector<std::string> more = {"-DVAK_RUNTIME_TRAINING_ARGS=--check;--plugin;--opened;--trace;--threads"};
        std::string options;
        for (const std::string& o : kPolicyOptions)
            options += (options.empty() ? "" : ";") + o;
        more.push_back("-DVAK_RUNTIME_OPTIONS=" + options);
        const Build& build = GetParam();
        std::string tree = sharedVendorTree(build, "as-installed", settings(build, kPackage, more),
                                            [&build] { writeFiles(build); });
        if (HasFatalFailure())
            return "";
        chmod(root.path().c_str(), 0755);
        return installAndMove(build, tree, canonical(root.path()));
    }
};

// The training passed the application's own checks under the policy (else
// the build stops), and the installed application passes them too.
TEST_P(AsInstalled, TrainingAndInstallationPassTheSameChecksUnderTheSamePolicy)
{
    TempDir root("as-installed");
    const std::string prefix = installed(root);
    if (HasFatalFailure() || prefix.empty())
        return;
    const std::string tree = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + GetParam().name + "-as-installed";
    const std::string training = readFile(tree + "/bundle-steps/training-output.txt");
    EXPECT_NE(training.find("checks passed\n"), std::string::npos) << training;
    RunResult run = start(prefix, kPackage, {"--check"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "checks passed\n") << run.describe();
}

// jdeps read the plugin among the files: the runtime holds java.logging,
// which only the plugin needs, and the plugin runs.
TEST_P(AsInstalled, RuntimeHoldsWhatTheFilesJarsNeed)
{
    TempDir root("as-installed");
    const std::string prefix = installed(root);
    if (HasFatalFailure() || prefix.empty())
        return;
    std::string release = readFile(prefix + "/runtime/release");
    EXPECT_NE(release.find("java.logging"), std::string::npos) << release;
    RunResult run = start(prefix, kPackage, {"--plugin"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "plugin: logged\n") << run.describe();
}

// The main jar's Add-Opens, as java -jar takes it; without it the field stays closed.
TEST_P(AsInstalled, MainJarsAddOpensAsUnderJavaJar)
{
    TempDir root("as-installed");
    const std::string prefix = installed(root);
    if (HasFatalFailure() || prefix.empty())
        return;
    std::vector<std::string> java = policyOptionsFor(prefix);
    java.insert(java.end(), {"-jar", prefix + "/lib/asinstalled.jar", "--opened"});
    RunResult jar = plain(prefix, java);
    EXPECT_EQ(jar.out, "opened: java.lang\n") << jar.describe();
    java = policyOptionsFor(prefix);
    java.insert(java.end(), {"-cp", prefix + "/lib/asinstalled.jar", "installed.Main", "--opened"});
    RunResult closed = plain(prefix, java);
    EXPECT_EQ(closed.out, "opened: java.lang.reflect.InaccessibleObjectException\n") << closed.describe();
    RunResult run = start(prefix, kPackage, {"--opened"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, jar.out) << run.describe();
}

// The main jar's Launcher-Agent-Class: its agentmain ran before main, with
// an Instrumentation, as under java -jar; under plain java -cp it never runs.
TEST_P(AsInstalled, MainJarsLauncherAgentRunsBeforeMainAsUnderJavaJar)
{
    TempDir root("as-installed");
    const std::string prefix = installed(root);
    if (HasFatalFailure() || prefix.empty())
        return;
    std::vector<std::string> java = policyOptionsFor(prefix);
    java.insert(java.end(), {"-jar", prefix + "/lib/asinstalled.jar", "--agent"});
    RunResult jar = plain(prefix, java);
    EXPECT_EQ(jar.out, "agent: agentmain() with sun.instrument.InstrumentationImpl, retransform false, classes loaded\n")
        << jar.describe();
    java = policyOptionsFor(prefix);
    java.insert(java.end(), {"-cp", prefix + "/lib/asinstalled.jar", "installed.Main", "--agent"});
    RunResult none = plain(prefix, java);
    EXPECT_EQ(none.out, "agent: agentmain never ran\n") << none.describe();
    RunResult run = start(prefix, kPackage, {"--agent"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, jar.out) << run.describe();
    EXPECT_EQ(run.err, jar.err) << run.describe();
}

// A trace the application prints of itself and its thread count, byte for
// byte those of plain java on the same jars and options.
TEST_P(AsInstalled, OwnTraceAndThreadCountAsUnderPlainJava)
{
    TempDir root("as-installed");
    const std::string prefix = installed(root);
    if (HasFatalFailure() || prefix.empty())
        return;
    std::vector<std::string> java = policyOptionsFor(prefix);
    java.insert(java.end(), {"--add-opens=java.base/java.lang=ALL-UNNAMED", "-cp",
                             prefix + "/lib/asinstalled.jar:" + prefix + "/lib/corelib.jar", "installed.Main",
                             "--trace", "--threads"});
    RunResult expected = plain(prefix, java);
    ASSERT_EQ(expected.status, 0) << expected.describe();
    EXPECT_EQ(expected.out, "java.lang.Throwable: the application's own trace\n"
                            "\tat installed.Main.main(Main.java:54)\n"
                            "threads: 1\n")
        << expected.describe();
    RunResult run = start(prefix, kPackage, {"--trace", "--threads"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, expected.out) << run.describe();
    EXPECT_EQ(run.err, expected.err) << run.describe();
}

// VAK_RUNTIME_MODULES=ALL: every module of the JDK, so that a user's script
// reaches java.lang.management, which no jar of the application names; the
// trimmed runtime lacks it, as the configure says.
TEST_P(AsInstalled, FullRuntimeHoldsWhatUsersCodeReaches)
{
    const Build& build = GetParam();
    std::string tree = sharedVendorTree(build, "as-installed-all",
                                        settings(build, "asinstalledall",
                                                 {"-DVAK_RUNTIME_MODULES=ALL", "-DVAK_RUNTIME_TRAINING=OFF"}),
                                        [&build] { writeFiles(build); });
    if (HasFatalFailure())
        return;
    TempDir root("as-installed-all");
    chmod(root.path().c_str(), 0755);
    const std::string prefix = installAndMove(build, tree, canonical(root.path()));
    RunResult run = start(prefix, "asinstalledall", {"--management"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, "management: reached\n") << run.describe();
    RunResult modules = runCommand({prefix + "/runtime/bin/java", "--list-modules"});
    RunResult jdk = runCommand({plainJava(build), "--list-modules"});
    std::string names = std::regex_replace(modules.out, std::regex("@[^\n]*"), "");
    std::string jdkNames = std::regex_replace(jdk.out, std::regex("@[^\n]*"), "");
    EXPECT_EQ(names, jdkNames);

    TempDir trimmed("as-installed-trimmed");
    RunResult c = configureVendorTree(build, trimmed / "tree", settings(build, "asinstalledtrim", {}));
    ASSERT_EQ(c.status, 0) << c.describe();
    EXPECT_TRUE(std::regex_search(c.out, std::regex("-- Bundled runtime: modules java\\.base,java\\.instrument,java\\.logging "
                                                     "\\(jdeps finds [^\n]* in the application's jars and files; "
                                                     "VAK_RUNTIME_MODULES adds the rest\\); code of the users' own "
                                                     "\\(scripts, plugins\\) may need more: VAK_RUNTIME_MODULES=ALL "
                                                     "gives every module of the JDK\n")))
        << c.describe();
    RunResult refused = configureVendorTree(build, trimmed / "refused",
                                            settings(build, "asinstalledtrim", {"-DVAK_RUNTIME_MODULES=ALL,java.sql"}));
    expectRefused(refused, trimmed / "refused", "VAK_RUNTIME_MODULES: ALL gives every module of the JDK, and stands "
                                                "alone \\(it is 'ALL,java.sql'\\)");
}

INSTANTIATE_TEST_SUITE_P(Builds, AsInstalled, testing::ValuesIn(allBuilds()),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
