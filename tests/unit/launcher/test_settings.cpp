// BootSetting as main sees it after parseArgs: the getters, one row per command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher_unit_support.h"

namespace {

using vaktest::launcher::parseWords;

// A command line and the state that every getter must show after it. `argNum` leaves out the
// leading "boot", while `args` includes it: ArgsPassOptionsOn has 3 and four words.
struct SettingsCase {
    const char* name;
    std::vector<std::string> words;
    bool result;
    jversion version;
    bool demo;
    helpMode help;
    int argNum;
    std::vector<std::string> args;  // empty: getArgs() is null
    const char* home;               // nullptr: no JRE home
    std::string out;
    bool japaneseAfter;
};

// One message serves both a missing version and an unknown one.
const char* const badVersion = "java version not specified or invalid version number specified.\n";

// Most rows give -jrehome "/" so that the result does not depend on a `java` in the machine's
// PATH. A bad version still keeps a home given this way, but without -jrehome none is searched
// for. The word after -jversion is taken as the version whatever it is, even "-help".
// HelpStopsTheScan keeps the earlier -demo but never reaches -x, which would be reported, or -j,
// which would change the language.
const SettingsCase settingsCases[] = {
    {"NoArguments", {}, false, invalid, false, none, 0, {}, nullptr, badVersion, false},
    {"HelpOnly", {"-help"}, true, invalid, false, usage, 0, {}, nullptr, "", false},
    {"HelpStopsTheScan", {"-demo", "-help", "-x", "-j"}, true, invalid, true, usage, 0, {}, nullptr, "", false},
    {"Version14", {"-jversion", "1.4", "-jrehome", "/"}, true, jdk1_4, false, none, 0, {}, "/", "", false},
    {"Version15", {"-jversion", "1.5", "-jrehome", "/"}, true, jdk1_5, false, none, 0, {}, "/", "", false},
    {"Version5", {"-jversion", "5", "-jrehome", "/"}, true, jdk1_5, false, none, 0, {}, "/", "", false},
    {"Version142", {"-jversion", "1.4.2", "-jrehome", "/"}, false, invalid, false, none, 0, {}, "/", badVersion, false},
    {"Version50", {"-jversion", "5.0", "-jrehome", "/"}, false, invalid, false, none, 0, {}, "/", badVersion, false},
    {"Version16", {"-jversion", "1.6", "-jrehome", "/"}, false, invalid, false, none, 0, {}, "/", badVersion, false},
    {"DemoTakenAsVersion", {"-jversion", "-demo", "-jrehome", "/"}, false, invalid, false, none, 0, {}, "/", badVersion,
     false},
    {"HelpTakenAsVersion", {"-jversion", "-help"}, false, invalid, false, none, 0, {}, nullptr, badVersion, false},
    {"LaterBadVersionWins", {"-jversion", "1.4", "-jversion", "7", "-jrehome", "/"}, false, invalid, false, none, 0, {},
     "/", badVersion, false},
    {"LaterGoodVersionRepairs", {"-jversion", "7", "-jversion", "1.5", "-jrehome", "/"}, true, jdk1_5, false, none, 0,
     {}, "/", "", false},
    {"RepeatedDemo", {"-demo", "-demo", "-jversion", "5", "-jrehome", "/"}, true, jdk1_5, true, none, 0, {}, "/", "",
     false},
    {"LastJrehomeWins", {"-jrehome", "/usr", "-jrehome", "/", "-jversion", "5"}, true, jdk1_5, false, none, 0, {}, "/",
     "", false},
    {"ArgsWithoutWords", {"-jrehome", "/", "-jversion", "1.5", "-args"}, true, jdk1_5, false, none, 0, {}, "/", "",
     false},
    {"ArgsPassOptionsOn", {"-jrehome", "/", "-jversion", "1.5", "-args", "-f", "a.jar", "-help"}, true, jdk1_5, false,
     none, 3, {"boot", "-f", "a.jar", "-help"}, "/", "", false},
    {"ArgsBeforeVersion", {"-args", "-jversion", "1.5"}, false, invalid, false, none, 2,
     {"boot", "-jversion", "1.5"}, nullptr, badVersion, false},
    {"EnglishBeforeJ", {"-foo", "-j"}, false, invalid, false, none, 0, {}, nullptr,
     "unknown option specified. option:-foo\n", false},
    {"JapaneseAfterJ", {"-j", "-foo"}, false, invalid, false, none, 0, {}, nullptr,
     "未知のオプションが指定されています。オプション：-foo\n", true},
    {"PercentInUnknownOption", {"-%s%n"}, false, invalid, false, none, 0, {}, nullptr,
     "unknown option specified. option:-%s%n\n", false},
};

// Names the row in failure messages instead of dumping its bytes.
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Keeps nothing between rows: each test parses into a new BootSetting, and parseWords resets the
// language.
class Settings : public testing::TestWithParam<SettingsCase> {};

// Checks failed parses as closely as successful ones, because options read before the failure stay
// visible in the getters.
TEST_P(Settings, GettersShowWhatWasParsed)
{
    const SettingsCase& c = GetParam();
    BootSetting bs;
    auto outcome = parseWords(bs, c.words);
    EXPECT_EQ(outcome.result, c.result);
    // The whole text is compared, so an unknown option must bring its own message without the one
    // about the version. In PercentInUnknownOption the option must come out letter for letter,
    // which it would not if it were used as a printf format.
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(bs.getJavaVersion(), c.version);
    EXPECT_EQ(bs.isForDemo(), c.demo);
    EXPECT_EQ(bs.getHelpMode(), c.help);
    EXPECT_EQ(bs.isHelpRequested(), c.help != none);
    // Only -j turns this on, and it stays on after the parse, as later messages depend on it.
    EXPECT_EQ(inJapanese, c.japaneseAfter);
    // Fatal on a mismatch, since the array read below would then have another length than the row
    // says.
    ASSERT_EQ(bs.getNumberOfArgs(), c.argNum);
    // -args with nothing after it counts as no arguments: the getter gives null, not an array that
    // holds just "boot".
    if (c.args.empty()) {
        EXPECT_EQ(bs.getArgs(), nullptr);
    } else {
        ASSERT_NE(bs.getArgs(), nullptr);
        for (size_t i = 0; i < c.args.size(); i++)
            EXPECT_STREQ(bs.getArgs()[i], c.args[i].c_str()) << "element " << i;
        // The array ends in a null pointer like argv, after "boot" and the words.
        EXPECT_EQ(bs.getArgs()[c.args.size()], nullptr);
    }
    if (c.home == nullptr)
        EXPECT_EQ(bs.getJavaHomePath(), nullptr);
    else
        EXPECT_STREQ(bs.getJavaHomePath(), c.home);
}

// The row names become test names, so they have to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Launcher, Settings, testing::ValuesIn(settingsCases),
                         [](const testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The words after -args must arrive whole, however long, empty or with blanks. They are read after
// parseWords has returned, so they have to outlive that call.
TEST(Settings, ArgsPointAtTheProcessArgumentsUnchanged)
{
    BootSetting bs;
    // Far longer than a path or a usual line buffer, so a copy into a fixed buffer would show as a
    // shortened word.
    std::string longWord(100000, 'x');
    auto outcome = parseWords(bs, {"-jrehome", "/", "-jversion", "5", "-args", longWord, "", "b c"});
    ASSERT_TRUE(outcome.result) << outcome.out;
    ASSERT_EQ(bs.getNumberOfArgs(), 3);
    // Index 0 is "boot", so the three words stand at 1 to 3 and the closing null at 4.
    EXPECT_EQ(std::string(bs.getArgs()[1]), longWord);
    EXPECT_STREQ(bs.getArgs()[2], "");
    EXPECT_STREQ(bs.getArgs()[3], "b c");
    EXPECT_EQ(bs.getArgs()[4], nullptr);
}

}  // namespace
