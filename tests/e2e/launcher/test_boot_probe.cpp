// The version probe through the real boot, with fake java programs where a real
// JVM cannot give the case. The runs take place in directories without booters,
// so each ends with the child's message that the booter cannot be executed.
#include <gtest/gtest.h>

#include <csignal>

#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "launcher_support.h"

namespace {

using vaktest::launcher::bootWords;
using vaktest::launcher::FakeRuntimeDir;
using vaktest::launcher::linesAfterProbe;
using vaktest::launcher::runBoot;

const std::string start = "starting ...\nparsing arguments...\n";
// Both texts are warnings: boot prints them and still goes on to the booter with status 0. When
// both apply, the error code comes first, as in NoJava.
const std::string errorCodeEn = "\"java\" may return an error code. but continue...\n";
const std::string mismatchEn =
    "java version specified with -jversion may be different from JRE version. but continue...\n";
const std::string errorCodeJa = "\"java\"がエラーを返したかもしれませんが続行します。\n";
const std::string mismatchJa = "-jversionで指定したバージョンとJREのバージョンが違うかもしれませんが、続行します。\n";

// What stands at bin/java under the home. Only Script is the fake program that records how it was
// started, so only that kind has a record to check.
enum class Java { Script, Missing, NotExecutable, Directory, ShellTextWithoutInterpreterLine };

struct ProbeCase {
    std::string name;
    // "5" and "1.5" both look for the text 1.5 in java's output; "1.4" looks for 1.4.
    std::string version;
    bool japanese;
    Java java;
    std::string onStderr;
    std::string onStdout;
    int exitCode;
    // Java ends by a signal instead of exiting. Boot gives no error code warning then, unlike for
    // an exit code of 1, and the version already printed still counts.
    bool killed;
    std::string probeLines;  // between "checking Java version ..." and the library path
};

const std::string java142 = "java version \"1.4.2_19\"\nJava(TM) 2 Runtime Environment (build 1.4.2_19-b04)\n";
const std::string java150 = "java version \"1.5.0_22\"\nJava(TM) 2 Runtime Environment (build 1.5.0_22-b03)\n";

// Boot looks for the three characters in pieces of at most 99 and needs at least one more
// character after them in the same piece. 95 x and "1.5\n" make 99: the version is at offsets 95
// to 97, the newline at 98, and it matches. With 96 x the version ends the piece and the newline
// falls into the next, so it is missed; with 97 x it is cut in two. After 99 x the second piece
// starts with "1.5x" and matches again. Nothing is asked of the character before, so 11.4 counts
// as 1.4.
const std::vector<ProbeCase> probeCases = {
    {"Match14", "1.4", false, Java::Script, java142, "", 0, false, ""},
    {"Match5", "5", false, Java::Script, java150, "", 0, false, ""},
    {"Match15OnStandardOutput", "1.5", false, Java::Script, "", java150, 0, false, ""},
    {"Jdk5AgainstA142", "5", false, Java::Script, java142, "", 0, false, mismatchEn},
    {"Jdk14AgainstA16", "1.4", false, Java::Script, "java version \"1.6.0_45\"\n", "", 0, false, mismatchEn},
    {"Jdk14AgainstA16Japanese", "1.4", true, Java::Script, "java version \"1.6.0_45\"\n", "", 0, false, mismatchJa},
    {"AnyThreeCharactersCount", "1.4", false, Java::Script, "version 11.4\n", "", 0, false, ""},
    {"OnlyTheLastThreeCharactersWithoutNewline", "1.5", false, Java::Script, "java version 1.5", "", 0, false,
     mismatchEn},
    {"FollowedByOneCharacterInThePiece", "1.5", false, Java::Script, std::string(95, 'x') + "1.5\n", "", 0, false, ""},
    {"LastThreeCharactersOfA99Piece", "1.5", false, Java::Script, std::string(96, 'x') + "1.5\n", "", 0, false,
     mismatchEn},
    {"AcrossThe99CharacterBoundary", "1.5", false, Java::Script, std::string(97, 'x') + "1.5\n", "", 0, false,
     mismatchEn},
    {"InTheSecondPieceOfALongLine", "1.5", false, Java::Script, std::string(99, 'x') + "1.5x\n", "", 0, false, ""},
    {"ExitCode1AfterTheVersion", "5", false, Java::Script, java150, "", 1, false, errorCodeEn},
    {"ExitCode1AfterTheVersionJapanese", "5", true, Java::Script, java150, "", 1, false, errorCodeJa},
    {"KilledBySignalGivesNoWarning", "5", false, Java::Script, java150, "", 0, true, ""},
    {"NoJava", "5", false, Java::Missing, "", "", 0, false, errorCodeEn + mismatchEn},
    {"NoJavaJapanese", "1.4", true, Java::Missing, "", "", 0, false, errorCodeJa + mismatchJa},
    {"JavaNotExecutable", "5", false, Java::NotExecutable, "", "", 0, false, errorCodeEn + mismatchEn},
    {"JavaIsADirectory", "5", false, Java::Directory, "", "", 0, false, errorCodeEn + mismatchEn},
    {"ShellTextWithoutInterpreterLine", "5", false, Java::ShellTextWithoutInterpreterLine, "", "", 0, false, ""},
};

void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BootProbe : public testing::TestWithParam<ProbeCase> {};

TEST_P(BootProbe, WholeOutputAndNothingLeftInTmp)
{
    const ProbeCase& c = GetParam();
    FakeRuntimeDir run("launcher-probe");
    vaktest::makeDirs(run.cwd + "/tmp");
    vaktest::writeFile(run.cwd + "/stderr.txt", c.onStderr);
    vaktest::writeFile(run.cwd + "/stdout.txt", c.onStdout);
    switch (c.java) {
    case Java::Script:
        vaktest::launcher::makeFakeJreHome(run.home);
        break;
    case Java::Missing:
        vaktest::makeDirs(run.home + "/bin");
        break;
    // The program is the same as for Script but written with mode 0644, so the missing execute
    // permission is the sole difference.
    case Java::NotExecutable:
        vaktest::launcher::makeFakeJreHome(run.home);
        vaktest::writeFile(run.home + "/bin/java", vaktest::readFile(run.home + "/bin/java"), 0644);
        break;
    case Java::Directory:
        vaktest::makeDirs(run.home + "/bin/java");
        break;
    // Without a #! line the kernel refuses the file with ENOEXEC. The row expects no warning, so
    // its echo must have been run by a shell all the same and its 1.5.0 read.
    case Java::ShellTextWithoutInterpreterLine:
        vaktest::makeDirs(run.home + "/bin");
        vaktest::writeFile(run.home + "/bin/java", "echo 'java version \"1.5.0\"' >&2\n", 0755);
        break;
    }
    auto env = run.fakeJavaEnv("stderr.txt");
    env["FAKE_JAVA_STDOUT"] = run.cwd + "/stdout.txt";
    env["FAKE_JAVA_EXIT"] = std::to_string(c.exitCode);
    if (c.killed)
        env["FAKE_JAVA_KILL"] = "1";

    auto result = runBoot(vaktest::launcher::bootProgram(),
                          bootWords(c.japanese, {"-jversion", c.version, "-jrehome", run.home}), run.cwd, env);

    // 1.5 and 5 share the same lines after the probe; 1.4 is the one version in the table that
    // changes them.
    bool jdk14 = c.version == "1.4";
    std::string checking = c.japanese ? "Javaのバージョンをチェックします。\n" : "checking Java version ...\n";
    EXPECT_EQ(result.out, start + checking + c.probeLines + linesAfterProbe(run.home, jdk14, false, c.japanese))
        << result.describe();
    EXPECT_EQ(result.status, 0) << result.describe();
    // The single 1 is the child that could not execute the booter. Java's own exit is not listed:
    // rows where java exits with 0 expect the same list.
    EXPECT_EQ(result.descendantStatuses, std::vector<int>{1}) << result.describe();
    EXPECT_TRUE(vaktest::listDir(run.cwd + "/tmp").empty());
    if (c.java == Java::Script) {
        // One start of the right program, both streams on a fresh file under ./tmp.
        std::regex expected("program=" + run.home + "/bin/java\narg=-version\nstdout=(" + run.cwd
                            + "/tmp/\\.ver_tmp_[0-9]{14})\nstderr=\\1\n");
        // regex_match must cover the whole record, so a second start or a further argument fails
        // here. The \1 demands that standard error goes to the very file that standard output
        // does.
        std::string got = vaktest::readFile(run.record);
        EXPECT_TRUE(std::regex_match(got, expected)) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, BootProbe, testing::ValuesIn(probeCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// Each test gets a new fixture and with it its own run directory. SetUp leaves out tmp/, since
// NoTmpDirectory needs it absent; every other test makes it itself or through a helper.
class BootProbeFailure : public testing::Test {
protected:
    void SetUp() override
    {
        vaktest::launcher::makeFakeJreHome(run.home);
        // The text fits the -jversion 5 that runProbe passes, so no mismatch warning mixes with
        // the failure a test sets up.
        vaktest::writeFile(run.cwd + "/version.txt", java150);
    }
    vaktest::RunResult runProbe(bool japanese, std::map<std::string, std::optional<std::string>> extra = {})
    {
        auto env = run.fakeJavaEnv("version.txt");
        // insert keeps an entry that is already there, so extra can add variables but not override
        // those of fakeJavaEnv.
        env.insert(extra.begin(), extra.end());
        return runBoot(vaktest::launcher::bootProgram(), bootWords(japanese, {"-jversion", "5", "-jrehome", run.home}),
                       run.cwd, env);
    }
    // A probe that fails once java has run, `fault` set for fake java: status
    // 2 after the lines `failure` ({FILE}: the probe's file as boot names it),
    // and nothing left in tmp/.
    void expectFailureAfterJavaRan(const std::string& fault, const std::string& failure)
    {
        vaktest::makeDirs(run.cwd + "/tmp");
        auto result = runProbe(false, {{fault, "1"}});
        // The file's name depends on the second in which boot ran, so it is read back from java's
        // record afterwards. If it is empty, the ASSERT leaves only this helper, not the calling
        // test.
        std::string file = run.probeFile();
        ASSERT_NE(file, "") << vaktest::readFile(run.record);
        EXPECT_EQ(result.out, start + "checking Java version ...\n" + vaktest::launcher::fillIn(failure, "{FILE}", file))
            << result.describe();
        EXPECT_EQ(result.status, 2);
        // Whatever stands in the file's place is removed as the file would have been.
        EXPECT_TRUE(vaktest::listDir(run.cwd + "/tmp").empty());
    }
    // The probe's names for a run that starts now, to the end of the test's own
    // time limit (600 s in ctest): no run of the test can begin past them.
    std::vector<std::string> namesAroundNow() const
    {
        // The range begins one second early and reaches 600 s ahead, so boot meets the taken names
        // whenever in the test it looks.
        long now = static_cast<long>(time(nullptr));
        return vaktest::launcher::probeBaseNames(now - 1, now + 600);
    }
    // Takes, in tmp/, each name around now and its digits up to `lastDigit`; returns them.
    std::set<std::string> takeNamesAroundNow(char lastDigit)
    {
        vaktest::makeDirs(run.cwd + "/tmp");
        std::set<std::string> taken;
        for (const auto& base : namesAroundNow()) {
            taken.insert(base);
            // With '8' each second has all ten names taken, the bare one and those with the digits
            // 0 to 8. With '7' nine are taken and the one ending in 8 stays free.
            for (char digit = '0'; digit <= lastDigit; digit++)
                taken.insert(base + digit);
        }
        for (const auto& name : taken)
            vaktest::writeFile(run.cwd + "/tmp/" + name, "");
        return taken;
    }
    FakeRuntimeDir run{"launcher-probe"};
};

TEST_F(BootProbeFailure, NoTmpDirectory)
{
    for (bool japanese : {false, true}) {
        auto result = runProbe(japanese);
        EXPECT_EQ(result.out,
                  start
                      + (japanese ? "Javaのバージョンをチェックします。\n"
                                    "./tmpに一時ファイルを作成するのに失敗しました。エラー：No such file or directory\n"
                                    "Javaバージョンのチェックに失敗しました。\n"
                                  : "checking Java version ...\n"
                                    "failed to create temporary file in ./tmp. error:No such file or directory\n"
                                    "failed to check java version.\n"))
            << result.describe();
        EXPECT_EQ(result.status, 2);
        // A failed probe ends boot before it forks the child for the booter.
        EXPECT_TRUE(result.descendantStatuses.empty());
        EXPECT_FALSE(vaktest::pathExists(run.record)) << "java must not run";
    }
}

TEST_F(BootProbeFailure, AllTenNamesTaken)
{
    const std::set<std::string> taken = takeNamesAroundNow('8');
    for (bool japanese : {false, true}) {
        auto result = runProbe(japanese);
        EXPECT_EQ(result.out, start
                                  + (japanese ? "Javaのバージョンをチェックします。\n"
                                                "./tmpにつくる一時ファイル名の作成に失敗しました。\n"
                                                "Javaバージョンのチェックに失敗しました。\n"
                                              : "checking Java version ...\n"
                                                "failed to create the name of temporary file which will be created "
                                                "in ./tmp.\n"
                                                "failed to check java version.\n"))
            << result.describe();
        EXPECT_EQ(result.status, 2);
        EXPECT_FALSE(vaktest::pathExists(run.record)) << "java must not run";
    }
    auto left = vaktest::listDir(run.cwd + "/tmp");
    // Boot must leave the files it did not create: exactly the taken names remain after both runs.
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), taken);
}

// Launchers that probe in the same second share its ten names. With one name
// of each second left, three launchers whose java takes 0.3 s each take it in
// turn: one that finds every name taken tries again, and none fails.
TEST_F(BootProbeFailure, LaunchersThatFindEveryNameTakenTryAgain)
{
    const std::set<std::string> taken = takeNamesAroundNow('7');
    vaktest::RunOptions o;
    // With sh -c the words after the script become $0, the boot program, and $1, the home. All
    // three launchers start in the background and their output goes to out.1 to out.3, so standard
    // output holds just the statuses that wait collects.
    o.argv = {"/bin/sh", "-c",
              "for i in 1 2 3; do \"$0\" -jversion 5 -jrehome \"$1\" > out.$i 2>&1 & pids=\"$pids $!\"; done; "
              "for p in $pids; do wait $p; printf '%s ' $?; done",
              vaktest::launcher::bootProgram(), run.home};
    o.cwd = run.cwd;
    // The 0.3 s hold keeps the one free name occupied while the other launchers look for it. All
    // three javas write to the same record.
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}, {"FAKE_JAVA_RECORD", run.record},
             {"FAKE_JAVA_STDERR", run.cwd + "/version.txt"}, {"FAKE_JAVA_HOLD", "0.3"}};
    vaktest::RunResult result = vaktest::runProgram(o);
    EXPECT_EQ(result.out, "0 0 0 ") << result.describe() << vaktest::readFile(run.cwd + "/out.1")
                                    << vaktest::readFile(run.cwd + "/out.2") << vaktest::readFile(run.cwd + "/out.3");
    std::string got = vaktest::readFile(run.record);
    // The digit 8 marks the sole free name in each second, and such a line must occur three times,
    // once for each launcher's java.
    std::regex eighth("stdout=" + run.cwd + "/tmp/\\.ver_tmp_[0-9]{14}8\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(got.begin(), got.end(), eighth), std::sregex_iterator()), 3) << got;
    auto left = vaktest::listDir(run.cwd + "/tmp");
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), taken);
}

TEST_F(BootProbeFailure, BaseNameTakenGivesDigitZero)
{
    vaktest::makeDirs(run.cwd + "/tmp");
    auto bases = namesAroundNow();
    // Only the bare names are taken, so the next choice is the same name with a 0 appended.
    for (const auto& base : bases)
        vaktest::writeFile(run.cwd + "/tmp/" + base, "");
    auto result = runProbe(false);
    EXPECT_EQ(result.out, start + "checking Java version ...\n" + linesAfterProbe(run.home, false, false, false))
        << result.describe();
    EXPECT_EQ(result.status, 0);
    std::smatch m;
    std::string got = vaktest::readFile(run.record);
    std::regex stdoutLine("stdout=" + run.cwd + "/tmp/(\\.ver_tmp_[0-9]{14})0\n");
    ASSERT_TRUE(std::regex_search(got, m, stdoutLine)) << got;
    // The part before the 0 must be one of the names taken above, which shows that the digit was
    // added to a name found in use.
    EXPECT_NE(std::find(bases.begin(), bases.end(), m[1].str()), bases.end());
    EXPECT_EQ(vaktest::listDir(run.cwd + "/tmp"), [&] {
        auto sorted = bases;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }());
}

TEST_F(BootProbeFailure, OutputRemovedBeforeItIsRead)
{
    // With the file gone both the open and the later removal fail. The second is just a warning,
    // and it comes before the closing line because boot tidies up before it gives up on the probe.
    expectFailureAfterJavaRan("FAKE_JAVA_REMOVE_OUTPUT",
                              "failed to open temporary file({FILE}) in ./tmp.error:No such file or directory\n"
                              "failed to remove temporary file({FILE}). but continue... error:No such file or "
                              "directory\n"
                              "failed to check java version.\n");
}

// The output opens but cannot be read: a directory stands in its place.
TEST_F(BootProbeFailure, OutputCannotBeRead)
{
    // On Linux a directory can be opened for reading and the read then fails with EISDIR, so this
    // reaches the step after the open. No removal line is expected, because the directory can be
    // removed.
    expectFailureAfterJavaRan("FAKE_JAVA_OUTPUT_TO_DIRECTORY",
                              "failed to read from temporary file({FILE}) in ./tmp. error:Is a directory\n"
                              "failed to check java version.\n");
}

// ^C while java runs ends java, not the launcher, which removes its file and
// goes on; the booter gets the interrupt's default disposition back.
TEST_F(BootProbeFailure, InterruptEndsJavaNotTheLauncher)
{
    vaktest::makeDirs(run.cwd + "/tmp");
    // A booter that prints the mask of signals it ignores, taken from its own entry in /proc. It
    // is named vak50 because that is what boot executes for version 5.
    vaktest::writeFile(run.cwd + "/vak50", "#!/bin/sh\nsed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status\n", 0755);
    std::string home = run.cwd + "/jre";
    vaktest::launcher::makeFakeJreHome(home);
    auto result = runBoot(vaktest::launcher::bootProgram(), {"-jversion", "5", "-jrehome", home}, run.cwd,
                          {{"FAKE_JAVA_INTERRUPT", "1"}, {"PATH", "/usr/bin:/bin"}});
    // Java gives no version here, hence the mismatch line; its death by a signal brings no error
    // code line.
    std::string head = start + "checking Java version ...\n" + mismatchEn + "setting LD_LIBRARY_PATH ...\n"
                       "environment variable \"LD_LIBRARY_PATH\": " + vaktest::launcher::libraryPath(home, false)
                       + "\nexecuting boot program ...\nexecuting ./vak50 ...\n";
    // An ASSERT, because the substr and stoul below would throw on output that is shorter than
    // head or ends with it.
    ASSERT_EQ(result.out.substr(0, head.size()), head) << result.describe();
    EXPECT_EQ(result.status, 0) << result.describe();
    EXPECT_EQ(result.descendantStatuses, std::vector<int>{0}) << result.describe();
    unsigned long ignored = std::stoul(result.out.substr(head.size()), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGINT, 2, gives 0x2 and SIGQUIT, 3, gives 0x4, so a mask
    // with either bit of 0x6 set fails. Ignored signals stay ignored across an exec, so boot must
    // restore them before it runs the booter.
    EXPECT_EQ(ignored & ((1ul << (SIGINT - 1)) | (1ul << (SIGQUIT - 1))), 0ul) << result.describe();
    EXPECT_TRUE(vaktest::listDir(run.cwd + "/tmp").empty());
}

TEST_F(BootProbeFailure, HomeWithShellCharactersNamesOneProgram)
{
    vaktest::makeDirs(run.cwd + "/tmp");
    // If a shell parsed this path, the space and quotes would break it apart, and the
    // substitutions or the touch after the semicolon could create the PWNED files in the run
    // directory.
    std::string home = run.cwd + "/j re'x\"$(touch PWNED1)`touch PWNED2`;touch PWNED3|&<>*";
    vaktest::launcher::makeFakeJreHome(home);
    auto result = runBoot(vaktest::launcher::bootProgram(), {"-jversion", "5", "-jrehome", home}, run.cwd,
                          run.fakeJavaEnv("version.txt"));
    EXPECT_EQ(result.out, start + "checking Java version ...\n" + linesAfterProbe(home, false, false, false))
        << result.describe();
    EXPECT_EQ(result.status, 0);
    std::string got = vaktest::readFile(run.record);
    EXPECT_EQ(got.substr(0, got.find('\n') + 1), "program=" + home + "/bin/java\n");
    for (const char* name : {"PWNED1", "PWNED2", "PWNED3"})
        EXPECT_FALSE(vaktest::pathExists(run.cwd + "/" + name)) << name << " made by a shell";
    EXPECT_TRUE(vaktest::listDir(run.cwd + "/tmp").empty());
}

}  // namespace
