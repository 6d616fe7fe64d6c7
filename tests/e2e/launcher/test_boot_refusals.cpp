// Memory shortage and failing system calls, one row per refused call, through
// the test build of boot that refuses the calls VAK_FAIL_ALLOC names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_support.h"

namespace {

using vaktest::launcher::fillIn;

const std::string start = "starting ...\nparsing arguments...\n";
const std::string failedEn = "failed to parse arguments.\n";
const std::string failedJa = "オプションの解析に失敗しました。\n";
// On the PATH route this line stands between the cause and the closing line of the option stage.
const std::string decideEn = "failed to decide JRE top directory path from environment variable \"PATH\"\n";
const std::string decideJa = "JREのトップディレクトリパスを環境変数\"PATH\"から推測するのに失敗しました。\n";
const std::string probeEn = "checking Java version ...\n";
const std::string probeJa = "Javaのバージョンをチェックします。\n";
const std::string libEn = "setting LD_LIBRARY_PATH ...\nenvironment variable \"LD_LIBRARY_PATH\": {LD}\n";
const std::string libJa = "環境変数LD_LIBRARY_PATHを設定します。\n環境変数LD_LIBRARY_PATHの設定値：{LD}\n";

// Where boot gets the home from. The last kind puts a bin directory without java first, so the
// search has to scan a second entry before it finds one.
enum class Home { Option, OnPATH, OnPATHAfterAnEmptyDirectory };

struct RefusalCase {
    std::string name;
    // The kind of call and which one to refuse, counted from 1: "malloc:3" lets two requests
    // through and refuses the third. In a run with -jrehome that is the -args vector; with the
    // home on PATH it is the work area, after the vector and the copy of PATH.
    std::string refuse;  // VAK_FAIL_ALLOC
    Home home;
    bool japanese;
    std::string out;  // after the two first lines; {LD}, {TAIL} and {TMPFILE} are filled in
    // Tells the stage that gave up: 1 for the options, 2 for the probe, 3 for building the library
    // path, 4 for setting a variable, 5 for the fork. A refusal that is never reached, like
    // scandir:3 or malloc:99, or a failed removal ends with 0.
    int status;
};

// Heap requests, in order, for -jversion 5 -jrehome H -args a: the work area and the
// copy of the home, the -args vector, the probe's program path, the library path.
// With the home on PATH: the -args vector, the copy of PATH, work area, copy, candidate + "/jre".
const std::vector<RefusalCase> refusalCases = {
    {"HomeWorkArea", "malloc:1", Home::Option, false,
     "failed to allocate memory\nfailed to convert top directory path of JRE to absolute path.\n" + failedEn, 1},
    {"HomeCopy", "malloc:2", Home::Option, false,
     "failed to allocate memory\nfailed to convert top directory path of JRE to absolute path.\n" + failedEn, 1},
    {"HomeCopyJapanese", "malloc:2", Home::Option, true,
     "メモリー不足です。\nJREのトップディレクトリのパスを絶対パスに変換できませんでした。\n" + failedJa, 1},
    {"ArgsVector", "malloc:3", Home::Option, false, "failed to allocate memory\n" + failedEn, 1},
    {"ProbeProgramPath", "malloc:4", Home::Option, false,
     probeEn + "failed to allocate memory\nfailed to check java version.\n", 2},
    {"ProbeProgramPathJapanese", "malloc:4", Home::Option, true,
     probeJa + "メモリー不足です。\nJavaバージョンのチェックに失敗しました。\n", 2},
    {"LibraryPathValue", "malloc:5", Home::Option, false,
     probeEn + "setting LD_LIBRARY_PATH ...\nfailed to allocate memory\nfailed to edit \"LD_LIBRARY_PATH\".\n", 3},
    {"LibraryPathValueJapanese", "malloc:5", Home::Option, true,
     probeJa + "環境変数LD_LIBRARY_PATHを設定します。\nメモリー不足です。\n環境変数\"LD_LIBRARY_PATH\"の作成に失敗しました。\n",
     3},
    {"CopyOfPATH", "malloc:2", Home::OnPATH, false, "failed to allocate memory\n" + decideEn + failedEn, 1},
    {"HitWorkArea", "malloc:3", Home::OnPATH, false,
     "failed to allocate memory\nfailed to directory path where \"java\" exists to absolute path.\n" + decideEn
         + failedEn,
     1},
    {"HitCopyJapanese", "malloc:4", Home::OnPATH, true,
     "メモリー不足です。\n\"java\"のあるディレクトリパスを絶対パスに変換できませんでした。\n" + decideJa + failedJa, 1},
    {"CandidateWithJre", "malloc:5", Home::OnPATH, false, "failed to allocate memory\n" + decideEn + failedEn, 1},
    {"ScandirOutOfMemory", "scandir:1", Home::OnPATH, false,
     "failed to scandir. error:Cannot allocate memory\n" + decideEn + failedEn, 1},
    {"ScandirOutOfMemoryOnTheSecondEntryJapanese", "scandir:2", Home::OnPATHAfterAnEmptyDirectory, true,
     "scandirの実行に失敗しました。エラー：Cannot allocate memory\n" + decideJa + failedJa, 1},
    {"ScandirOfALaterEntryNeverMade", "scandir:3", Home::OnPATHAfterAnEmptyDirectory, false, probeEn + "{TAIL}", 0},
    {"SetLibraryPath", "setenv:1", Home::Option, false,
     probeEn + libEn + "failed to set environment variable \"LD_LIBRARY_PATH\".\n", 4},
    {"SetNlsPath", "setenv:2", Home::Option, false,
     probeEn + libEn + "failed to set environment variable \"NLSPATH\".\n", 4},
    {"SetNlsPathJapanese", "setenv:2", Home::Option, true,
     probeJa + libJa + "環境変数\"NLSPATH\"の設定に失敗しました。\n", 4},
    {"SetXFileSearchPath", "setenv:3", Home::Option, false,
     probeEn + libEn + "failed to set environment variable \"XFILESEARCHPATH\".\n", 4},
    {"SetXFileSearchPathJapanese", "setenv:3", Home::Option, true,
     probeJa + libJa + "環境変数\"XFILESEARCHPATH\"の設定に失敗しました。\n", 4},
    {"Fork", "fork:1", Home::Option, false,
     probeEn + libEn + "executing boot program ...\nfailed to execute child process. error:Resource temporarily "
                       "unavailable\n",
     5},
    {"ForkJapanese", "fork:1", Home::Option, true,
     probeJa + libJa + "実行モードに対応した起動プログラムを実行します。\n"
                       "子プロセスの起動に失敗しました。エラー：Resource temporarily unavailable\n",
     5},
    {"ProbeNotStarted", "spawn:1", Home::Option, false,
     probeEn + "failed to execute \"java\" to check java version.\nfailed to check java version.\n", 2},
    {"ProbeNotStartedJapanese", "spawn:1", Home::Option, true,
     probeJa + "Javaのバージョンのチェックのために\"java\"を起動しようとしましたが失敗しました。\n"
               "Javaバージョンのチェックに失敗しました。\n",
     2},
    {"TmpFileRemovedBySomeoneElse", "remove:1", Home::Option, false,
     probeEn + "failed to remove temporary file({TMPFILE}). but continue... error:No such file or directory\n{TAIL}",
     0},
    {"TmpFileRemovedBySomeoneElseJapanese", "remove:1", Home::Option, true,
     probeJa + "一時ファイル({TMPFILE})の削除に失敗しましたが、続行します。エラー：No such file or directory\n{TAIL}", 0},
    {"NothingRefused", "malloc:99", Home::Option, false, probeEn + "{TAIL}", 0},
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class BootRefusal : public testing::TestWithParam<RefusalCase> {};

// The refused call must produce its own message and the status of its stage. Since the whole
// output is compared, a line from any later stage fails the row.
TEST_P(BootRefusal, ReportsAndEndsWithTheStageStatus)
{
    const RefusalCase& c = GetParam();
    vaktest::launcher::FakeRuntimeDir run("launcher-refusal", c.home == Home::Option ? "jre" : "jdk");
    vaktest::makeDirs(run.cwd + "/tmp");
    // Exists but holds no java, so its scan succeeds and the search moves on. That makes scandir:2
    // fall on the second entry; a third scan is never made, because the first hit ends the search.
    vaktest::makeDirs(run.cwd + "/empty/bin");
    vaktest::launcher::makeFakeJreHome(run.home);
    // Fits -jversion 5, so the rows that go on have no mismatch line before {TAIL}.
    vaktest::writeFile(run.cwd + "/version.txt", "java version \"1.5.0_22\"\n");

    auto env = run.fakeJavaEnv("version.txt");
    env["VAK_FAIL_ALLOC"] = c.refuse;
    std::vector<std::string> words = vaktest::launcher::bootWords(c.japanese, {"-jversion", "5"});
    // The PATH rows replace the variable whole, so no java of the machine can be found before the
    // fake one.
    if (c.home == Home::Option)
        words.insert(words.end(), {"-jrehome", run.home});
    else if (c.home == Home::OnPATH)
        env["PATH"] = run.home + "/bin";
    else
        env["PATH"] = run.cwd + "/empty/bin:" + run.home + "/bin";
    // The order of the words fixes the count of heap requests: with -jrehome ahead of -args the
    // home takes the first two and the vector the third. Moving or dropping -args would shift the
    // numbers that the rows rely on.
    words.insert(words.end(), {"-args", "a"});

    auto result = vaktest::launcher::runBoot(vaktest::launcher::allocSwitchBootProgram(), words, run.cwd, env);

    std::string expected =
        fillIn(start + c.out, "{TAIL}", vaktest::launcher::linesAfterProbe(run.home, false, false, c.japanese));
    expected = fillIn(expected, "{LD}", vaktest::launcher::libraryPath(run.home, false));
    // Looked up only on demand: rows refused before java ran have no record to read the name from.
    if (expected.find("{TMPFILE}") != std::string::npos) {
        std::string file = run.probeFile();
        ASSERT_NE(file, "") << vaktest::readFile(run.record);
        expected = fillIn(expected, "{TMPFILE}", file);
    }
    EXPECT_EQ(result.out, expected) << result.describe();
    EXPECT_EQ(result.status, c.status) << result.describe();
    // A run that goes on forks one child, which ends with 1 as there is no booter to execute. The
    // other rows stop before the fork or at it and have none.
    EXPECT_EQ(result.descendantStatuses, c.status == 0 ? std::vector<int>{1} : std::vector<int>{})
        << result.describe();
    // Holds for the late stages too, because the probe removes its file before the library path is
    // set. In the remove rows the file must be gone although boot is told that it was not there.
    EXPECT_TRUE(vaktest::listDir(run.cwd + "/tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Launcher, BootRefusal, testing::ValuesIn(refusalCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
