// boot(1) in English and Japanese: rendered without a warning, and every text
// of the programs it quotes is the programs' own, byte for byte.
#include <regex>

#include <gtest/gtest.h>

#include "documents.h"
#include "installation_support.h"

namespace vaktest::installation {
namespace {

using namespace vaktest;

struct Page {
    const char* name;
    const char* file;                     // in the source tree
    std::vector<std::string> helpOptions;  // boot's options that print the help text the page quotes
};

const Page pages[] = {
    {"English", "man/boot.1", {"-help"}},
    {"Japanese", "man/ja/boot.1", {"-j", "-help"}},
};

// In GoogleTest's messages, in place of the struct's bytes.
void PrintTo(const Page& page, std::ostream* os)
{
    *os << page.name << " (" << page.file << ")";
}

class ManualPage : public ::testing::TestWithParam<Page> {
protected:
    std::string path() const { return std::string(VAKTEST_SOURCE_DIR) + "/" + GetParam().file; }

    // As a user's man shows it, at the width of a terminal.
    RunResult renderWithMan(int width) const
    {
        RunOptions o;
        o.program = systemProgram("man");
        o.argv = {"man", "-l", path()};
        o.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"MANWIDTH", std::to_string(width)},
                 {"MAN_KEEP_STDERR", "1"}, {"MANPAGER", "cat"}};
        return runProgram(o);
    }
};

TEST_P(ManualPage, RendersWithoutWarnings)
{
    if (systemProgram("groff").empty() || systemProgram("preconv").empty() || systemProgram("man").empty())
        GTEST_SKIP() << "groff, preconv or man is not installed (scripts/install-deps installs groff-base and man-db)";
    // Every warning groff knows (-ww), with the preprocessors the page asks for.
    RunResult groff = runCommand({"/bin/sh", "-c", "preconv \"$0\" | groff -t -man -Tutf8 -ww -z", path()});
    EXPECT_EQ(groff.status, 0) << groff.describe();
    EXPECT_EQ(groff.err, "") << groff.describe();
    for (int width : {80, 100}) {
        SCOPED_TRACE("MANWIDTH=" + std::to_string(width));
        RunResult man = renderWithMan(width);
        EXPECT_EQ(man.status, 0) << man.describe();
        EXPECT_EQ(man.err, "") << man.describe();
        EXPECT_NE(man.out.find("BOOT(1)"), std::string::npos) << man.describe();
    }
}

// The page shows boot's help text line for line, as boot prints it.
TEST_P(ManualPage, ShowsTheHelpTextAsBootPrintsIt)
{
    if (systemProgram("man").empty())
        GTEST_SKIP() << "man is not installed (scripts/install-deps installs man-db)";
    TempDir dir("manpage");
    makeInstallDir(hostBuild(), dir.path());
    RunOptions o;
    o.program = dir / "boot";
    o.argv = {"boot"};
    o.argv.insert(o.argv.end(), GetParam().helpOptions.begin(), GetParam().helpOptions.end());
    o.cwd = dir.path();
    RunResult help = runProgram(o);
    ASSERT_EQ(help.status, 0) << help.describe();
    std::vector<std::string> helpLines = splitLines(help.out);
    ASSERT_EQ(helpLines.size(), 2u + 13u) << help.describe();

    RunResult man = renderWithMan(80);
    ASSERT_EQ(man.status, 0) << man.describe();
    std::vector<std::string> shown;
    for (std::string line : splitLines(man.out)) {
        line.pop_back();
        shown.push_back(line.substr(std::min(line.find_first_not_of(' '), line.size())));
    }
    for (size_t i = 2; i < helpLines.size(); ++i) {
        std::string line = helpLines[i].substr(0, helpLines[i].size() - 1);
        if (line.empty())
            continue;
        EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << "help line not shown: " << line;
    }
}

std::string unescapeRoff(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'e')
            out += '\\';
        else if (c == '-')
            out += '-';
        else if (c == '&' || c == ':')
            ;
        else
            out += std::string("\\") + c;
    }
    // A quoted format's "\n" stands for its newline.
    size_t at;
    while ((at = out.find("\\n")) != std::string::npos)
        out.replace(at, 2, "\n");
    return out;
}

bool hasNonAscii(const std::string& s)
{
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Quoted texts stand on lines of their own: "text", or "text", "text".
// Shown blocks (.EX) hold Japanese texts of the programs one per line, the
// example log's lines made from its two formats, commands and the help text.
TEST_P(ManualPage, QuotesOnlyTheProgramsOwnTexts)
{
    const Build& build = hostBuild();
    std::string programs;
    for (const char* name : {"boot", "vak50", "vak50_demo", "vak14", "vak14_demo"})
        programs += readFile(build.stageDir + "/" + name);
    static const std::regex openingLine("^起動処理を開始します。開始時刻：[0-9]{4}年[0-9]{2}月[0-9]{2}日[0-9]{2}時[0-9]{2}分[0-9]{2}秒$");
    static const std::regex argumentLine("^引数 \\[[0-9]+\\]: .*$");
    static const std::regex quotedLine("^\\(?\"(.*)\"[)、。,.:;]*( or)?$");

    int checked = 0;
    bool inExample = false;
    for (std::string line : splitLines(readFile(path()))) {
        line.pop_back();
        if (line == ".EX") {
            inExample = true;
            continue;
        }
        if (line == ".EE") {
            inExample = false;
            continue;
        }
        std::smatch m;
        std::string text;
        if (inExample) {
            text = unescapeRoff(line);
            if (!hasNonAscii(text) || std::regex_match(text, openingLine) || std::regex_match(text, argumentLine))
                continue;
            // Lines of the Japanese help text are checked against boot's output above.
            if (text.find(" : ") != std::string::npos || text.find("＞") != std::string::npos
                || text.rfind("-help", 0) == 0 || text.rfind("-jrehome", 0) == 0)
                continue;
        } else if (!line.empty() && line[0] != '.' && line[0] != '\'' && std::regex_match(line, m, quotedLine)) {
            text = unescapeRoff(m[1].str());
        } else {
            continue;
        }
        ++checked;
        EXPECT_NE(programs.find(text), std::string::npos) << "not a text of the programs: [" << text << "]";
    }
    EXPECT_GT(checked, 20) << "the page quotes hardly any program text: is the quoting rule out of date?";
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, ::testing::ValuesIn(pages),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

// The start command's pages, made from templates for the package's name: man
// renders them without a warning, and each lists every status of its own
// (StartStatus, and those of the booter's it names).
TEST(StartCommandManualPage, RendersAndListsItsStatuses)
{
    if (systemProgram("groff").empty() || systemProgram("preconv").empty() || systemProgram("man").empty())
        GTEST_SKIP() << "groff, preconv or man is not installed (scripts/install-deps installs groff-base and man-db)";
    const std::string name = setting("name");
    for (const std::string& page : {"/man/man1/" + name + ".1", "/man/ja/man1/" + name + ".1"}) {
        const std::string path = std::string(VAKTEST_BINARY_DIR) + page;
        SCOPED_TRACE(path);
        RunResult groff = runCommand({"/bin/sh", "-c", "preconv \"$0\" | groff -t -man -Tutf8 -ww -z", path});
        EXPECT_EQ(groff.status, 0) << groff.describe();
        EXPECT_EQ(groff.err, "") << groff.describe();
        for (int width : {80, 100}) {
            RunOptions o;
            o.program = systemProgram("man");
            o.argv = {"man", "-l", path};
            o.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"MANWIDTH", std::to_string(width)},
                     {"MAN_KEEP_STDERR", "1"}, {"MANPAGER", "cat"}};
            RunResult man = runProgram(o);
            EXPECT_EQ(man.status, 0) << man.describe();
            EXPECT_EQ(man.err, "") << man.describe();
            EXPECT_NE(man.out.find("boot(1)"), std::string::npos) << man.describe();
            std::vector<std::string> statuses = {"127", "128+N"};
            for (int status : startCommandStatuses())
                statuses.push_back(std::to_string(status));
            ASSERT_GT(statuses.size(), 2u) << "no StartStatus read from start_command/start_command.h";
            for (const std::string& status : statuses)
                EXPECT_NE(man.out.find("\n       " + status + " "), std::string::npos)
                    << "status " << status << " is not in the table\n" << man.out;
        }
    }
}

}  // namespace
}  // namespace vaktest::installation
