// boot's option stage as a user sees it: whole standard output and status, one row per command line.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher_support.h"

namespace {

// These lines come out before any option takes effect, so they are English even when -j is the
// first word. The test puts them in front of each row's out.
const std::string start = "starting ...\nparsing arguments...\n";
const std::string failedEn = "failed to parse arguments.\n";
const std::string failedJa = "オプションの解析に失敗しました。\n";
// One message covers both a version that was never given and one that is not accepted: NoArguments
// and Version142 expect the same line.
const std::string badVersionEn = "java version not specified or invalid version number specified.\n";
const std::string badVersionJa = "Javaのバージョンが指定されていないか、間違った番号をバージョンとして指定しています。\n";

// Line 2 of the help is empty in both languages: it parts the usage line from the options.
const std::string helpEn =
    "boot [-demo] [-jversion <number>] [-jrehome <path>] [-help] [-j [-args ...]\n"
    "\n"
    "-jversion <number> : specify version of JDK (number must be one of 1.4, 1.5, 5)\n"
    "-jrehome <path> : specify path of top direcotry of JRE\n"
    "-help : display help\n"
    "-j : display messages in japanese after this option\n"
    "-args : all options after this option will be passed to the main program\n"
    "notes>\n"
    "if -help specified, all other options will be ignored.\n"
    "if -help not specified, -jversion must be specified.\n"
    "if -jrehome not specified, search path where \"java\" exists from environment variable \"PATH\"\n"
    "ex>\n"
    "boot -demo -jversion 1.4 -jrehome /var/jdk1_4/jre -args -f myclasses.jar -dt\n";
const std::string helpJa =
    "boot [-demo] [-jversion <number>] [-jrehome <path>] [-help] [-j] [-args ...]\n"
    "\n"
    "-jversion <number> : 使用するJREのJDKバージョン(numberは 1.4, 1.5, 5 のどれか)\n"
    "-jrehome <path> : Javaの実行環境(JRE)のトップディレクトリのパス\n"
    "-help : ヘルプ\n"
    "-j : -j以降のオプションの処理でのメッセージを日本語表示にする\n"
    "-args : このオプションのあとにつづくオプションはそのままメインのプログラムに渡される\n"
    "解説＞\n"
    "-helpがあった場合は，他のオプションは無視する．\n"
    "-helpがなかった場合は，-jversionが必ずないといけない．\n"
    "-jrehomeを指定しない場合は、環境変数PATHからjavaのあるパスを検索し、設定する\n"
    "例＞\n"
    "boot -demo -jversion 1.4 -jrehome /var/jdk1_4/jre -args -f myclasses.jar -dt\n";

// With the slash this is 5001 characters, above Linux's PATH_MAX of 4096, so path resolution fails
// with ENAMETOOLONG instead of reporting a missing file.
const std::string longPath = "/" + std::string(5000, 'a');

struct OptionsCase {
    // Becomes part of the test's name through the generator at the end, so it must be unique and
    // hold only letters, digits and underscores.
    std::string name;
    std::vector<std::string> words;
    // Changes to the environment of the run. A nullopt stands for a variable that must be absent,
    // which an empty string could not express: NoPATH needs the lookup itself to fail.
    std::map<std::string, std::optional<std::string>> env;
    std::string out;  // after the two first lines
    // 0 for the rows in which -help is read as an option, 1 for every row refused in the option
    // stage.
    int status;
};

// Only for messages in English; the row that fails after -j spells its Japanese text out. The
// option is quoted back unchanged, so "-jversion=1.5" appears whole, not split at the equals sign.
std::string unknownEn(const std::string& option)
{
    return "unknown option specified. option:" + option + "\n" + failedEn;
}

const std::vector<OptionsCase> optionsCases = {
    {"NoArguments", {}, {}, badVersionEn + failedEn, 1},
    {"JapaneseOnly", {"-j"}, {}, badVersionJa + failedJa, 1},
    {"Help", {"-help"}, {}, helpEn, 0},
    {"HelpAfterValidOptions", {"-demo", "-jversion", "5", "-help"}, {}, helpEn, 0},
    {"HelpJapanese", {"-j", "-help"}, {}, helpJa, 0},
    {"JapaneseAfterHelpNeverRead", {"-help", "-j"}, {}, helpEn, 0},
    {"HelpIgnoresWhatFollows", {"-help", "-x", "-jrehome"}, {}, helpEn, 0},
    {"UnknownBeforeHelp", {"-x", "-help"}, {}, unknownEn("-x"), 1},
    {"UpperCaseJ", {"-J"}, {}, unknownEn("-J"), 1},
    {"DoubleDashHelp", {"--help"}, {}, unknownEn("--help"), 1},
    {"CapitalHelp", {"-Help"}, {}, unknownEn("-Help"), 1},
    {"EqualsForm", {"-jversion=1.5"}, {}, unknownEn("-jversion=1.5"), 1},
    {"PlainWord", {"data.txt"}, {}, unknownEn("data.txt"), 1},
    {"UnknownBeforeJIsEnglish", {"-foo", "-j"}, {}, unknownEn("-foo"), 1},
    {"UnknownAfterJIsJapanese", {"-j", "-foo"}, {},
     "未知のオプションが指定されています。オプション：-foo\n" + failedJa, 1},
    {"VersionValueMissing", {"-jversion"}, {}, "java version not specified.\n" + failedEn, 1},
    {"VersionValueMissingJapanese", {"-j", "-jversion"}, {}, "Javaバージョンが指定されていません。\n" + failedJa, 1},
    {"HomeValueMissing", {"-jversion", "5", "-jrehome"}, {}, "top directory path of JRE not specified.\n" + failedEn, 1},
    {"HomeValueMissingJapanese", {"-j", "-jrehome"}, {},
     "JREのトップディレクトリのパスが指定されていません。\n" + failedJa, 1},
    {"Version142", {"-jversion", "1.4.2", "-jrehome", "/"}, {}, badVersionEn + failedEn, 1},
    {"Version50", {"-jversion", "5.0", "-jrehome", "/"}, {}, badVersionEn + failedEn, 1},
    {"Version16Japanese", {"-j", "-jversion", "1.6", "-jrehome", "/"}, {}, badVersionJa + failedJa, 1},
    {"HelpTakenAsVersion", {"-jversion", "-help"}, {}, badVersionEn + failedEn, 1},
    {"DemoTakenAsVersion", {"-jversion", "-demo", "-jrehome", "/"}, {}, badVersionEn + failedEn, 1},
    {"LaterBadVersionWins", {"-jversion", "1.4", "-jversion", "7", "-jrehome", "/"}, {}, badVersionEn + failedEn, 1},
    {"VersionAfterArgsIsPassedOn", {"-args", "-jversion", "1.5"}, {}, badVersionEn + failedEn, 1},
    {"MissingHome", {"-jversion", "5", "-jrehome", "/nonexistent/jre"}, {},
     "failed to convert the path(/nonexistent/jre) to absolute path. err: No such file or directory\n"
     "failed to convert top directory path of JRE to absolute path.\n"
         + failedEn,
     1},
    {"MissingHomeBeforeVersionIsLookedAt", {"-jrehome", "/nonexistent/jre", "-jversion", "7"}, {},
     "failed to convert the path(/nonexistent/jre) to absolute path. err: No such file or directory\n"
     "failed to convert top directory path of JRE to absolute path.\n"
         + failedEn,
     1},
    {"MissingHomeJapanese", {"-j", "-jversion", "5", "-jrehome", "/nonexistent/jre"}, {},
     "パス(/nonexistent/jre)を絶対パスに変換できませんでした。エラー：No such file or directory\n"
     "JREのトップディレクトリのパスを絶対パスに変換できませんでした。\n"
         + failedJa,
     1},
    {"HomeLongerThanAnyPath", {"-jversion", "5", "-jrehome", longPath}, {},
     "failed to convert the path(" + longPath + ") to absolute path. err: File name too long\n"
     "failed to convert top directory path of JRE to absolute path.\n"
         + failedEn,
     1},
    {"NoPATH", {"-jversion", "5"}, {{"PATH", std::nullopt}, {"path", std::nullopt}},
     "environment variable \"PATH\" not found.\n"
     "failed to decide JRE top directory path from environment variable \"PATH\"\n"
         + failedEn,
     1},
    {"NoJavaOnPATHJapanese", {"-j", "-jversion", "1.4"}, {{"PATH", "::"}},
     "環境変数\"PATH\"に定義されているパスに\"java\"が存在するパスがありません。\n"
     "JREのトップディレクトリパスを環境変数\"PATH\"から推測するのに失敗しました。\n"
         + failedJa,
     1},
};

class BootOptions : public testing::TestWithParam<OptionsCase> {};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of OptionsCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(BootOptions, WholeOutputAndStatus)
{
    const OptionsCase& c = GetParam();
    vaktest::TempDir dir("launcher-options");
    // Boot's probe works in ./tmp, so the directory must be there for the last check to show that
    // none of these runs got as far as creating a file.
    vaktest::makeDirs(dir / "tmp");
    auto result = vaktest::launcher::runBoot(vaktest::launcher::bootProgram(), c.words, dir.path(), c.env);
    EXPECT_EQ(result.out, start + c.out) << result.describe();
    EXPECT_EQ(result.status, c.status) << result.describe();
    // Boot reports its errors on standard output too, so standard error must stay empty even for
    // refused rows.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.descendantStatuses.empty()) << "no child without a probe: " << result.describe();
    EXPECT_TRUE(vaktest::listDir(dir / "tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Launcher, BootOptions, testing::ValuesIn(optionsCases),
                         [](const testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
