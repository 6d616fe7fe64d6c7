// The whole chain on the real JVM: boot in a staged installation directory
// probes the JRE, sets the environment, and its child becomes the booter.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "launcher_support.h"

namespace {

using vaktest::launcher::canonical;
using vaktest::launcher::libraryPath;

// One command line with the booter it must lead to. The options leave out the JRE home, because
// the test adds it according to homeFromPATH.
struct ChainCase {
    std::string name;
    std::vector<std::string> options;  // before -args
    bool homeFromPATH;
    std::vector<std::string> args;     // after -args; none: no -args at all
    std::string booter;
    bool japanese;
};

// "b c" must arrive as one argument, and "-help" and "%s" after -args must reach the application
// as plain text, neither acted on by boot nor used as a format.
const std::vector<ChainCase> chainCases = {
    {"Jdk5WithHome", {"-jversion", "5"}, false, {"a", "b c"}, "./vak50", false},
    {"Jdk5HomeFromPATH", {"-jversion", "5"}, true, {"a", "b c"}, "./vak50", false},
    {"Jdk15Demo", {"-jversion", "1.5", "-demo"}, false, {}, "./vak50_demo", false},
    {"Jdk14", {"-jversion", "1.4"}, false, {"-x", "y"}, "./vak14", false},
    {"Jdk14DemoJapanese", {"-j", "-demo", "-jversion", "1.4"}, true, {"-help", "%s"}, "./vak14_demo", true},
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// messages in place of raw bytes.
void PrintTo(const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every case on every build: the i386 programs run on the i386 JVM.
// The JVM's own installation, which it finds by following the JRE home's links.
std::string javaHomeOf(const vaktest::Build& build)
{
    // The link is resolved on bin/java itself, so a home whose java points into another
    // installation yields that other one.
    std::string java = canonical(build.jreHome + "/bin/java");
    // Cuts the nine characters of /bin/java: /opt/jvm/bin/java gives /opt/jvm. The resolved path
    // must therefore still end that way.
    return java.substr(0, java.size() - std::string("/bin/java").size());
}

// Takes pairs of a build and a case, so each case runs once on each build.
class BootChain : public testing::TestWithParam<std::tuple<vaktest::Build, ChainCase>> {};

TEST_P(BootChain, BooterRunsTheApplication)
{
    const vaktest::Build& build = std::get<0>(GetParam());
    const ChainCase& c = std::get<1>(GetParam());
    vaktest::TempDir dir("launcher-chain");
    std::string install = canonical(dir.path());
    vaktest::makeInstallDir(build, install);
    std::string home = canonical(build.jreHome);
    bool jdk14 = c.booter.rfind("./vak14", 0) == 0;
    bool demo = c.booter.find("_demo") != std::string::npos;

    std::vector<std::string> words = c.options;
    std::map<std::string, std::optional<std::string>> env = {{"LD_LIBRARY_PATH", "/usr/local/lib"},
                                                             {"NLSPATH", "/old/nls"},
                                                             {"XFILESEARCHPATH", "/old/x"}};
    if (c.homeFromPATH)
        env["PATH"] = "/nonexistent/bin:" + build.jreHome + "/bin:/usr/bin:/bin";
    else
        words.insert(words.end(), {"-jrehome", build.jreHome});
    if (!c.args.empty()) {
        words.push_back("-args");
        words.insert(words.end(), c.args.begin(), c.args.end());
    }
    auto result = vaktest::launcher::runBoot(build.stageDir + "/boot", words, install, env);

    std::string ld = libraryPath(home, jdk14);
    std::string expected = "starting ...\nparsing arguments...\n";
    if (c.japanese)
        expected += "Javaのバージョンをチェックします。\n"
                    "-jversionで指定したバージョンとJREのバージョンが違うかもしれませんが、続行します。\n"
                    "環境変数LD_LIBRARY_PATHを設定します。\n"
                    "環境変数LD_LIBRARY_PATHの設定値："
                    + ld + "\n実行モードに対応した起動プログラムを実行します。\n" + c.booter + "を実行します。\n";
    else
        expected += "checking Java version ...\n"
                    // OpenJDK 17 names neither 1.4 nor 1.5.
                    "java version specified with -jversion may be different from JRE version. but continue...\n"
                    "setting LD_LIBRARY_PATH ...\n"
                    "environment variable \"LD_LIBRARY_PATH\": "
                    + ld + "\nexecuting boot program ...\nexecuting " + c.booter + " ...\n";
    expected += "sample application: launch key accepted\narguments: " + std::to_string(c.args.size()) + "\n";
    for (size_t i = 0; i < c.args.size(); i++)
        expected += "argument[" + std::to_string(i + 1) + "]: " + c.args[i] + "\n";
    // The JVM got -Xmx1g and the class path, nothing else; the heap limit is 1 GiB on every collector.
    expected += "max heap: -Xmx1g (MaxHeapSize 1073741824 bytes)\n"
                "jvm options: -Xmx1g\n"
                "java.class.path: " + install + "/" + build.jarName + "\n"
                "java.home: " + javaHomeOf(build) + "\n"
                "os.arch: " + build.osArch + "\n"
                "env LD_LIBRARY_PATH: " + ld + "\n"
                "env NLSPATH: /usr/dt/lib/nls/msg/%L/%N.cat\n"
                "env XFILESEARCHPATH: /usr/dt/app-defaults/%L/Dt\n"
                "sample application: boot method returns\n";
    EXPECT_EQ(result.out, expected) << result.describe();
    EXPECT_EQ(result.status, 0) << result.describe();
    EXPECT_EQ(result.descendantStatuses, std::vector<int>{0}) << result.describe();

    auto log = vaktest::splitLines(vaktest::readFile(install + "/log/boot.log"));
    std::vector<std::string> tail = {demo ? "デモ用の実行です。\n" : "製品版の実行です。\n",
                                     jdk14 ? "JSDK 1.4を使用します。\n" : "JSDK 5を使用します。\n"};
    for (size_t i = 0; i < c.args.size(); i++)
        tail.push_back("引数 [" + std::to_string(i + 1) + "]: " + c.args[i] + "\n");
    tail.insert(tail.end(), {"アプリケーションを起動します。\n",
                             "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n", "終了しました。\n"});
    ASSERT_EQ(log.size(), tail.size() + 1) << vaktest::readFile(install + "/log/boot.log");
    EXPECT_TRUE(std::regex_match(log[0], std::regex("起動処理を開始します。開始時刻：[0-9]{4}年[0-9]{2}月[0-9]{2}日"
                                                    "[0-9]{2}時[0-9]{2}分[0-9]{2}秒\n")))
        << log[0];
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()), tail);
    EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Launcher, BootChain, testing::Combine(testing::ValuesIn(vaktest::allBuilds()), testing::ValuesIn(chainCases)),
                         [](const testing::TestParamInfo<std::tuple<vaktest::Build, ChainCase>>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and requires them to be unique, which binds both the build
                             // names and the case names.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// Only the build varies here; the command line is fixed in the test.
class BootChainMissingBooter : public testing::TestWithParam<vaktest::Build> {};

TEST_P(BootChainMissingBooter, ChildReportsParentSucceeds)
{
    const vaktest::Build& build = GetParam();
    vaktest::TempDir dir("launcher-chain");
    std::string install = canonical(dir.path());
    vaktest::makeInstallDir(build, install);
    ASSERT_EQ(unlink((install + "/vak50_demo").c_str()), 0);
    auto result = vaktest::launcher::runBoot(build.stageDir + "/boot",
                                        {"-j", "-jversion", "5", "-demo", "-jrehome", build.jreHome, "-args", "a"},
                                        install, {});
    std::string home = canonical(build.jreHome);
    EXPECT_EQ(result.out, "starting ...\nparsing arguments...\n"
                          "Javaのバージョンをチェックします。\n"
                          "-jversionで指定したバージョンとJREのバージョンが違うかもしれませんが、続行します。\n"
                              + vaktest::launcher::linesAfterProbe(home, false, true, true))
        << result.describe();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.descendantStatuses, std::vector<int>{1});
    EXPECT_FALSE(vaktest::pathExists(install + "/log/boot.log"));
    EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Launcher, BootChainMissingBooter, testing::ValuesIn(vaktest::allBuilds()),
                         [](const testing::TestParamInfo<vaktest::Build>& info) { return info.param.name; });

}  // namespace
