// The boot log of real runs on a real JVM, byte for byte.
#include "booter_support.h"

#include <sys/stat.h>

namespace vaktest::booter {
namespace {

using namespace vaktest;

class BooterLog : public BooterTest {};

TEST_P(BooterLog, DemoRunWithTwoArgumentsWritesEightLines)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"a", "b c"});
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    expectLog(dir / "log/boot.log", run, kLog.demo + kLog.jdk5 + "引数 [1]: a\n引数 [2]: b c\n" + kLog.normalEnd());
    EXPECT_EQ(splitLines(readFile(dir / "log/boot.log")).size(), 8u);
    EXPECT_FALSE(pathExists(dir / "boot.log"));
    EXPECT_NE(run.result.out.find("sample application: launch key accepted\narguments: 2\nargument[1]: a\n"
                                  "argument[2]: b c\n"),
              std::string::npos)
        << run.result.describe();
}

TEST_P(BooterLog, RunWithoutArgumentsWritesSixLines)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {});
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    expectLog(dir / "log/boot.log", run, kLog.demo + kLog.jdk5 + kLog.normalEnd());
    EXPECT_NE(run.result.out.find("launch key accepted\narguments: 0\n"), std::string::npos) << run.result.describe();
}

TEST_P(BooterLog, EachProgramWritesItsEditionAndBuildLine)
{
    struct {
        const char* program;
        std::string edition;
        std::string buildLine;
    } cases[] = {
        {"vak50_demo", kLog.demo, kLog.jdk5},
        {"vak14_demo", kLog.demo, kLog.jdk14},
        {"vak50", kLog.full, kLog.jdk5},
        {"vak14", kLog.full, kLog.jdk14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        BooterRun run = runBooter(build(), dir.path(), c.program, {"x"});
        ASSERT_EQ(run.result.status, 0) << run.result.describe();
        expectLog(dir / "log/boot.log", run, c.edition + c.buildLine + "引数 [1]: x\n" + kLog.normalEnd());
        EXPECT_NE(run.result.out.find("launch key accepted"), std::string::npos);
    }
}

// Element 0 of the argument vector is never read.
TEST_P(BooterLog, ProgramNameDoesNotMatter)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    RunOptions o;
    o.program = dir / "vak14";
    o.argv = {"anything at all", "y"};
    o.cwd = dir.path();
    o.env = {{"LD_LIBRARY_PATH", jreLibraryPath(build().jreHome)}};
    RunResult r = runProgram(o);
    ASSERT_EQ(r.status, 0) << r.describe();
    std::vector<std::string> lines = splitLines(readFile(dir / "log/boot.log"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], "引数 [1]: y\n");
}

TEST_P(BooterLog, PlaceOfTheLog)
{
    // No log directory: boot.log in the working directory.
    {
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        ASSERT_EQ(rmdir((dir / "log").c_str()), 0);
        BooterRun run = runBooter(build(), dir.path(), "vak50", {});
        ASSERT_EQ(run.result.status, 0) << run.result.describe();
        expectLog(dir / "boot.log", run, kLog.full + kLog.jdk5 + kLog.normalEnd());
    }
    // An earlier log is replaced, and boot.log beside it is left alone.
    {
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        writeFile(dir / "log/boot.log", "an earlier run's log, longer than this run's will be ...................\n"
                                        "....................................................................\n");
        writeFile(dir / "boot.log", "keep me\n");
        BooterRun run = runBooter(build(), dir.path(), "vak50", {});
        ASSERT_EQ(run.result.status, 0) << run.result.describe();
        expectLog(dir / "log/boot.log", run, kLog.full + kLog.jdk5 + kLog.normalEnd());
        EXPECT_EQ(readFile(dir / "boot.log"), "keep me\n");
    }
    // Neither place can be opened: status 1, nothing written, nothing printed.
    {
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        makeDirs(dir / "log/boot.log");
        makeDirs(dir / "boot.log");
        std::vector<std::string> before = listDir(dir.path());
        BooterRun run = runBooter(build(), dir.path(), "vak50_demo", {"a"});
        EXPECT_EQ(run.result.status, 1) << run.result.describe();
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(listDir(dir.path()), before);
        struct stat st;
        EXPECT_TRUE(lstat((dir / "log/boot.log").c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << "log/boot.log is gone";
        EXPECT_EQ(listDir(dir / "log/boot.log"), std::vector<std::string>{});
    }
}

// The log keeps the bytes as received; the application receives the same
// characters (it prints them escaped as \uXXXX).
TEST_P(BooterLog, ArgumentsLoggedAndReceivedAsGiven)
{
    struct {
        std::string arg;
        std::string received;
    } cases[] = {
        {"100%", "100%"},
        {"%s%d%n%%", "%s%d%n%%"},
        {"日本語", "\\u65E5\\u672C\\u8A9E"},
        // Outside the Basic Multilingual Plane: a surrogate pair, not one wrong character.
        {"𠮷野家", "\\uD842\\uDFB7\\u91CE\\u5BB6"},
        {"a😀b", "a\\uD83D\\uDE00b"},
        // Not UTF-8 at all: taken byte by byte.
        {"\xff\xfe", "\\u00FF\\u00FE"},
        {"", ""},
        {"  spaced  ", "  spaced  "},
    };
    std::vector<std::string> args;
    std::string logged, received;
    int i = 1;
    for (const auto& c : cases) {
        args.push_back(c.arg);
        logged += "引数 [" + std::to_string(i) + "]: " + c.arg + "\n";
        received += "argument[" + std::to_string(i) + "]: " + c.received + "\n";
        i++;
    }
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", args);
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    expectLog(dir / "log/boot.log", run, kLog.demo + kLog.jdk5 + logged + kLog.normalEnd());
    EXPECT_NE(run.result.out.find(received), std::string::npos) << run.result.describe();
    // The launch key is handed to the application but never logged.
    EXPECT_EQ(readFile(dir / "log/boot.log").find(build().hiddenNames().at("key")), std::string::npos);
}

// The opening line pads every field: run in a time zone where the local time
// is 01:01:01 when the run begins, so that hour, minute and second have one
// digit. expectLog checks the padded line for the time the booter logged; a
// run that logged ten seconds or more past the minute tested no padding of the
// second, and is made again.
TEST_P(BooterLog, OpeningLineIsZeroPadded)
{
    std::string log;
    for (int attempt = 0; attempt < 5 && log.find("日01時01分0") == std::string::npos; ++attempt) {
        time_t now = time(nullptr);
        long offset = 3661 - static_cast<long>(now % 86400);  // local 01:01:01 now
        TempDir dir("booter");
        makeInstallDir(build(), dir.path());
        BooterRun run = runBooter(build(), dir.path(), "vak50", {}, {}, offset);
        ASSERT_EQ(run.result.status, 0) << run.result.describe();
        expectLog(dir / "log/boot.log", run, kLog.full + kLog.jdk5 + kLog.normalEnd());
        log = readFile(dir / "log/boot.log");
    }
    EXPECT_NE(log.find("日01時01分0"), std::string::npos) << "no run logged a second below ten:\n" << log;
}

// Bytes that are no well-formed UTF-8 reach the log as they came; what the JVM
// makes of them is its own affair.
TEST_P(BooterLog, BrokenSequencesLoggedAsReceived)
{
    const std::vector<std::string> args = {"\xf0\x9f\x98", "a\xf0", "\xed\xa0\x80", "\xc3", "\x80x"};
    std::string logged;
    for (size_t i = 0; i < args.size(); i++)
        logged += "引数 [" + std::to_string(i + 1) + "]: " + args[i] + "\n";
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50_demo", args);
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    expectLog(dir / "log/boot.log", run, kLog.demo + kLog.jdk5 + logged + kLog.normalEnd());
    EXPECT_NE(run.result.out.find("launch key accepted\narguments: 5\n"), std::string::npos) << run.result.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterLog, ::testing::ValuesIn(allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::booter
