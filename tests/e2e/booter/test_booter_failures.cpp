// Every way a booter run can end, on a real JVM: the status and the log.
#include "booter_support.h"

#include <algorithm>

namespace vaktest::booter {
namespace {

using namespace vaktest;

const std::string kHead = kLog.demo + kLog.jdk5;

class BooterFailure : public BooterTest {};

// A jar whose boot class does not fit: the booter finds no class or no method.
TEST_P(BooterFailure, BootClassOrMethodMissing)
{
    const std::string method = build().hiddenNames().at("bootmethod");
    struct {
        const char* name;
        std::string body;  // empty: a jar without the boot class
        int status;
        std::string line;
    } cases[] = {
        {"no boot class", "", 4, "起動クラスがみつかりません。\n"},
        {"other signature", "public static void " + method + "(String arg) {}", 5, "起動メソッドがみつかりません。\n"},
        {"returns int", "public static int " + method + "(String[] args) { return 0; }", 5,
         "起動メソッドがみつかりません。\n"},
        {"not static", "public void " + method + "(String[] args) {}", 5, "起動メソッドがみつかりません。\n"},
        {"other name", "public static void start(String[] args) {}", 5, "起動メソッドがみつかりません。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        std::string jar = dir / build().jarName;
        if (c.body.empty()) {
            writeFile(dir / "Other.java", "public class Other {}\n");
            RunResult javac = runCommand({VAKTEST_JAVAC, "--release", "8", "-d", dir / "classes", dir / "Other.java"});
            ASSERT_EQ(javac.status, 0) << javac.describe();
            RunResult j = runCommand({VAKTEST_JAR_TOOL, "cf", jar, "-C", dir / "classes", "."});
            ASSERT_EQ(j.status, 0) << j.describe();
        } else {
            makeJar(build(), bootClassSource(build(), c.body), jar);
        }
        BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"a"});
        EXPECT_EQ(run.result.status, c.status) << run.result.describe();
        // No argument line: the failure comes before the arguments are made.
        expectLog(dir / "log/boot.log", run, kHead + c.line + kLog.finished);
    }
}

// The JVM refuses an option it was given in its environment: creation
// returns a failure and the process goes on to log it.
TEST_P(BooterFailure, JvmNotCreated)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"a"},
                              {{"JAVA_TOOL_OPTIONS", "-XX:MaxHeapFreeRatio=200"}});
    EXPECT_EQ(run.result.status, 3) << run.result.describe();
    expectLog(dir / "log/boot.log", run, kHead + "Java実行環境(JVM)の起動に失敗しました。\n" + kLog.finished);
}

// A JVM that cannot start at all ends the process itself; the log shows how
// far the booter got.
TEST_P(BooterFailure, JvmEndsTheProcessWhileStarting)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"a"}, {{"JAVA_TOOL_OPTIONS", "-Xms2g"}});
    EXPECT_EQ(run.result.status, 1) << run.result.describe();
    EXPECT_NE(run.result.out.find("Initial heap size set to a larger value than the maximum heap size"),
              std::string::npos)
        << run.result.describe();
    expectLog(dir / "log/boot.log", run, kHead);
}

// An exception that ends the boot method is a failure, shown as java shows it.
TEST_P(BooterFailure, BootMethodThrows)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"--throw"});
    EXPECT_EQ(run.result.status, 7) << run.result.describe();
    expectLog(dir / "log/boot.log", run,
              kHead + "引数 [1]: --throw\n" + kLog.start + "アプリケーションで例外が発生しました。\n" + kLog.ended + kLog.finished);
    EXPECT_NE(run.result.err.find("java.lang.IllegalStateException: sample application: thrown on request"),
              std::string::npos)
        << run.result.describe();
}

// System.exit inside the boot method ends the process with its status; the
// log holds everything up to the call, flushed before it.
TEST_P(BooterFailure, BootMethodCallsSystemExit)
{
    for (int code : {0, 42, 255}) {
        SCOPED_TRACE(code);
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        std::string arg = "--exit=" + std::to_string(code);
        BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {arg});
        EXPECT_EQ(run.result.status, code) << run.result.describe();
        expectLog(dir / "log/boot.log", run, kHead + "引数 [1]: " + arg + "\n" + kLog.start);
    }
}

// Without the JRE libraries on the loader's path the program never starts:
// the loader says why, and there is no log.
TEST_P(BooterFailure, NoLibraryPath)
{
    struct {
        const char* name;
        std::optional<std::string> ldLibraryPath;
    } cases[] = {{"unset", std::nullopt}, {"without the JRE", "/usr/lib:/nonexistent"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        BooterRun run = runBooter(build(), dir.path(), "vak50", {"a"}, {{"LD_LIBRARY_PATH", c.ldLibraryPath}});
        expectNeverStarted(run, dir.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterFailure, ::testing::ValuesIn(allBuilds()), buildName);

// Memory shortages, through the test build's allocation switch. Calls are
// counted per function: LocalAlloc 1 is the working directory's buffer, 2 to 6
// the hidden names, 7 the class path option, 8 on the re-encoded arguments;
// HeapAlloc 1 and 2 are the JVM's path buffers, 3 the option array, 4 the
// call's arguments.
TEST(BooterMemoryShortage, EachAllocationRefused)
{
    const std::string curdirLine = "カレントディレクトリパス用のメモリーの割り当てに失敗しました。\n";
    const std::string arg = "𠮷";
    const std::string argLine = "引数 [1]: " + arg + "\n";
    struct {
        const char* refuse;
        int status;
        std::string lines;
    } cases[] = {
        {"HeapAlloc:1", 1, kLog.noMemory + "Java実行環境(JVM)に関するデータを取得する際にエラーがありました。\n"},
        {"HeapAlloc:2", 1, kLog.noMemory + "Java実行環境(JVM)に関するデータを取得する際にエラーがありました。\n"},
        {"LocalAlloc:1", 255, curdirLine + "カレントディレクトリパスが取得されていません。\n" + kLog.optionFailed},
        {"LocalAlloc:2", 255, kLog.noMemory},
        {"LocalAlloc:6", 255, kLog.noMemory},
        {"LocalAlloc:7", 255, kLog.noMemory + kLog.optionFailed},
        {"HeapAlloc:3", 255, kLog.noMemory},
        {"HeapAlloc:4", 255, argLine + kLog.noMemory},
        {"LocalAlloc:8", 255, argLine + kLog.noMemory},
        {"", 0, argLine + kLog.start + kLog.ended},
    };
    Build allocSwitch = hostBuild();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refuse);
        TempDir dir("booter");
        makeInstallDir(allocSwitch, dir.path());
        writeFile(dir / "vak50_demo", readFile(VAKTEST_ALLOCSWITCH_BOOTER), 0755);
        BooterRun run = runBooter(allocSwitch, dir.path(), "vak50_demo", {arg}, {{"VAK_FAIL_ALLOC", c.refuse}});
        EXPECT_EQ(run.result.status, c.status) << run.result.describe();
        expectLog(dir / "log/boot.log", run, kHead + c.lines + kLog.finished);
    }
}

// The programs hold the hidden names only in scrambled form.
TEST(BooterBinaries, HoldNoPlainHiddenName)
{
    for (const Build& b : allBuilds()) {
        for (const char* program : {"vak50", "vak14", "vak50_demo", "vak14_demo"}) {
            std::string bytes = readFile(b.stageDir + "/" + program);
            for (const auto& [tag, plain] : b.hiddenNames()) {
                SCOPED_TRACE(b.name + " " + program + " " + tag);
                ASSERT_EQ(plain.size() >= 10, true);
                EXPECT_EQ(bytes.find(plain), std::string::npos) << plain;
            }
        }
    }
}

}  // namespace
}  // namespace vaktest::booter
