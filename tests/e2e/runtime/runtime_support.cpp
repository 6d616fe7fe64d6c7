/*
 * Finds a build's bundled runtime, lays out an installation around it and runs boot there. The
 * fixture reads the description before each test body, which then passes it to the installation
 * helper, and that must finish before boot is run in the directory. The outcome check takes the
 * result of such a run.
 */
#include "runtime_support.h"

namespace vaktest::runtime {

using namespace vaktest;

std::optional<BundledRuntime> bundledRuntime(const Build& build)
{
    std::string file = build.buildDir + "/bundled-runtime.txt";
    if (!pathExists(file))
        return std::nullopt;
    std::map<std::string, std::string> settings = readSettingsFile(file);
    // at() throws when a key is missing, so an incomplete description fails the test rather than
    // leaving a field empty.
    return BundledRuntime{settings.at("runtime"), settings.at("jrehome"), settings.at("vm"), settings.at("modules"),
                          settings.at("training") == "ON"};
}

void makeBundledInstallation(const Build& build, const BundledRuntime& runtime, const std::string& dir)
{
    makeInstallDir(build, dir);
    std::string home = dir + "/" + runtime.jreHomeName;
    // Creates only the parent: if the home itself existed, cp would copy into it, one level too
    // deep.
    makeDirs(home.substr(0, home.rfind('/')));
    for (const auto& [from, to] : std::map<std::string, std::string>{
             {runtime.runtimeDir, dir + "/runtime"},
             {runtime.runtimeDir + "/../" + runtime.jreHomeName, home}}) {
        RunResult cp = runCommand({"/bin/cp", "-a", from, to});
        ASSERT_EQ(cp.status, 0) << cp.describe();
    }
}

RunResult runBootIn(const std::string& dir, const std::string& jreHome, const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& extraEnv)
{
    RunOptions o;
    o.argv = {"./boot", "-jversion", "5", "-jrehome", jreHome, "-args"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.program = dir + "/boot";
    o.cwd = dir;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
    // Applied last, so a caller's entry replaces the PATH or TZ above.
    for (const auto& [k, v] : extraEnv)
        o.env[k] = v;
    return runProgram(o);
}

// boot's status alone proves little: it is also 0 when the booter ends with 7 after an application
// exception.
void expectApplicationRan(const RunResult& run)
{
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.descendantStatuses, std::vector<int>{0}) << run.describe();
    EXPECT_NE(run.out.find("sample application: boot method returns\n"), std::string::npos) << run.describe();
}

void BundledRuntimeTest::SetUp()
{
    std::optional<BundledRuntime> found = bundledRuntime(build());
    if (!found)
        GTEST_SKIP() << "the " << build().name << " build was configured with VAK_BUNDLE_RUNTIME=OFF";
    runtime = *found;
}

}  // namespace vaktest::runtime
