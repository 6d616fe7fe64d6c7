// Real Java applications from Debian's packages, shipped as a vendor would:
// configured with the application settings, built, installed, moved, and
// started through the start command by a real user. What they print must be
// what they print under plain java on the same jars.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vendortest;

struct Application {
    std::string name;
    std::vector<std::string> jars;  // the application's, in class path order
    std::string mainClass;
    std::vector<std::string> trainingArgs;
    std::vector<std::string> args;  // of the measured run, unlike the training's
};

const std::vector<Application>& applications()
{
    static const std::vector<Application> all = {
        {"rhino", {"/usr/share/java/rhino.jar"}, "org.mozilla.javascript.tools.shell.Main",
         {"-e", "print('squares ' + [1, 2, 3].map(function (x) { return x * x }).join(','))"},
         {"-e", "var o = {a: 6, b: 7}; print(JSON.stringify(o), o.a * o.b); print(java.lang.Math.max(3, 4))"}},
        {"clojure",
         {"/usr/share/java/clojure.jar", "/usr/share/java/spec.alpha.jar", "/usr/share/java/core.specs.alpha.jar"},
         "clojure.main",
         {"-e", "(println (reduce + (map inc (range 100))))"},
         {"-e", "(println (* 6 7) (str \"a\" \"b\") (into [] (filter odd? (range 10))))"}},
    };
    return all;
}

struct Case {
    Build build;
    Application app;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Build& b : allBuilds())
        for (const Application& a : applications())
            all.push_back({b, a});
    return all;
}

class RealApplication : public testing::TestWithParam<Case> {};

TEST_P(RealApplication, RunsThroughTheStartCommandAsUnderPlainJava)
{
    const Build& build = GetParam().build;
    const Application& app = GetParam().app;
    for (const std::string& jar : app.jars)
        if (!pathExists(jar))
            GTEST_SKIP() << jar << " is missing: scripts/install-deps test installs " << app.name;
    if (std::string why = package::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;

    TempDir root("vendor-" + app.name);
    chmod(root.path().c_str(), 0755);
    std::string libraries, trainingArgs;
    for (const std::string& jar : app.jars)
        libraries += (libraries.empty() ? "" : ";") + jar;
    for (const std::string& arg : app.trainingArgs)
        trainingArgs += (trainingArgs.empty() ? "" : ";") + arg;
    std::string tree = sharedVendorTree(build, app.name,
                   {"-DVAK_PACKAGE_NAME=" + app.name + "-app", "-DVAK_APPLICATION_LIBRARIES=" + libraries,
                    "-DVAK_APPLICATION_MAIN_CLASS=" + app.mainClass, "-DVAK_RUNTIME_TRAINING_ARGS=" + trainingArgs});
    if (HasFatalFailure())
        return;
    std::string moved = installAndMove(build, tree, root.path());

    // The jars are installed byte for byte, under their own names.
    for (const std::string& jar : app.jars) {
        std::string name = jar.substr(jar.rfind('/') + 1);
        EXPECT_EQ(readFile(moved + "/lib/" + name), readFile(jar)) << name;
    }

    package::TestUser user("app");
    package::StartOptions start;
    start.program = moved + "/" + app.name + "-app";
    start.args = app.args;
    start.user = &user;
    RunResult run = runProgram(package::startCommand(start));

    std::string classPath;
    for (const std::string& jar : app.jars)
        classPath += (classPath.empty() ? "" : ":") + jar;
    RunOptions plain;
    plain.argv = {plainJava(build), "-cp", classPath, app.mainClass};
    plain.argv.insert(plain.argv.end(), app.args.begin(), app.args.end());
    plain.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", user.home()}};
    plain.cwd = "/";
    RunResult expected = runProgram(plain);
    ASSERT_EQ(expected.status, 0) << expected.describe();

    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(applicationOutput(run.out), expected.out) << run.describe();
    EXPECT_EQ(run.err, expected.err) << run.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, RealApplication, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return info.param.build.name + "_" + info.param.app.name;
                         });

}  // namespace
