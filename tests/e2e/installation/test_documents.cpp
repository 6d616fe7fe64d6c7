// Facts with one home and copies elsewhere: the statuses of the start
// command, of boot and of the booters, and the build settings. Each copy is
// read from the source tree and compared with the home, so that a status or a
// setting changed in one place and not in the others fails here. And the
// shape of the pages: short, each saying whom it is for, and ```sh blocks only
// where the README test runs them.
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "documents.h"
#include "installation_support.h"

namespace vaktest::installation {
namespace {

using namespace vaktest;

// Joins with the source directory that the build compiled in, so these tests read the checked-out
// files whatever the working directory is.
std::string sourcePath(const std::string& relative)
{
    return std::string(VAKTEST_SOURCE_DIR) + "/" + relative;
}

// Lines come back without their newline, so callers can compare whole lines such as ".TS" or a
// heading with ==.
std::vector<std::string> sourceLines(const std::string& relative)
{
    std::vector<std::string> lines = splitLines(readFile(sourcePath(relative)));
    // The newline is tested for and not just popped: the last line of a file may have none, and an
    // empty line must not lose a character.
    for (std::string& line : lines)
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    return lines;
}

// Turns a set into text such as "{64 65}", or "{}" when empty. The tests compare these texts
// instead of the sets, so a failure prints both lists in ascending order.
std::string describe(const std::set<int>& statuses)
{
    std::string out;
    for (int s : statuses)
        out += (out.empty() ? "" : " ") + std::to_string(s);
    return "{" + out + "}";
}

// ---- Statuses ----

// Every number after "->" in the block comment that opens a file: the flow
// blocks of boot_for_unix.cpp and of the start command's main.cpp.
std::set<int> statusesOfOpeningComment(const std::string& relative)
{
    static const std::regex number("[0-9]+");
    std::set<int> statuses;
    for (const std::string& line : sourceLines(relative)) {
        // The opening comment ends at the first line that does not start with "//", a blank line
        // included. An arrow further down in the code is therefore not read as a status.
        if (line.rfind("//", 0) != 0)
            break;
        size_t arrow = line.find("->");
        if (arrow == std::string::npos)
            continue;
        // Takes each run of digits after the first arrow of the line, so "-> 2, 3" adds both 2 and
        // 3. A number in a remark behind the arrow would count as a status too, so such lines must
        // hold no other digits there.
        std::string rest = line.substr(arrow + 2);
        for (std::sregex_iterator it(rest.begin(), rest.end(), number), end; it != end; ++it)
            statuses.insert(std::stoi(it->str()));
    }
    return statuses;
}

// The booter's exit statuses: the values of BootResult, as the process ends with them.
std::set<int> booterStatuses()
{
    std::set<int> statuses;
    // A process's exit status keeps just the low eight bits, so an enum value of -1 is seen by the
    // caller as 255. The pages are compared with that form.
    for (int value : enumValues("boot_vak/VakBooter.h", "BootResult"))
        statuses.insert(value & 0xff);
    return statuses;
}

// boot's statuses: 0 (the booter started, or the help) and one a failing stage.
std::set<int> bootStatuses()
{
    std::set<int> statuses = statusesOfOpeningComment("boot_vak/boot_for_unix.cpp");
    // Success is added by hand, so the result does not depend on whether the flow blocks write an
    // arrow for it. In a set, a second 0 changes nothing.
    statuses.insert(0);
    return statuses;
}

// Takes its set by value: the caller's set keeps its 0, which the comparison with the manual
// page's own lists still needs.
std::set<int> withoutZero(std::set<int> statuses)
{
    statuses.erase(0);
    return statuses;
}

// "65", "1–5", "1, 3–7, 255"; nothing for "N" or "128+N".
std::optional<std::set<int>> statusesOfCell(std::string cell)
{
    // Group 1 is the first number, group 3 the end of a range and unmatched for a single number.
    // The dash is an en dash, not a hyphen, so "1-5" with a hyphen does not match.
    static const std::regex piece("^([0-9]+)(–([0-9]+))?$");
    // roff source may write the en dash as \(en. It is rewritten to the character itself, so that
    // one pattern serves both manual pages and markdown: "1\(en5" becomes "1–5". Each pass removes
    // one occurrence, which ends the loop.
    for (const char* roff : {"\\(en"})
        for (size_t at; (at = cell.find(roff)) != std::string::npos;)
            cell.replace(at, std::string(roff).size(), "–");
    std::set<int> statuses;
    std::stringstream pieces(cell);
    std::string one;
    while (std::getline(pieces, one, ',')) {
        // Trims blanks on both sides. For a piece of nothing but blanks the min() keeps substr
        // within the string, and the piece becomes empty and fails the match below.
        one = one.substr(std::min(one.find_first_not_of(' '), one.size()));
        one = one.substr(0, one.find_last_not_of(' ') + 1);
        std::smatch m;
        // One piece that is not a number or a range rejects the whole cell. This is also how the
        // callers drop a table's header row and markdown's "---" row, without a test of their own.
        if (!std::regex_match(one, m, piece))
            return std::nullopt;
        int first = std::stoi(m[1].str());
        int last = m[3].matched ? std::stoi(m[3].str()) : first;
        // Ranges are written out, both ends included: "1, 3–7, 255" gives 1, 3, 4, 5, 6, 7 and
        // 255.
        for (int s = first; s <= last; ++s)
            statuses.insert(s);
    }
    // An empty cell yields no pieces and so reaches this point with nothing collected. It counts
    // as no status, the same as a cell of text.
    if (statuses.empty())
        return std::nullopt;
    return statuses;
}

// A table of statuses as a page gives it: each row's statuses and its text.
struct StatusRow {
    // Never empty in the rows made below, since statusesOfCell() returns no value rather than an
    // empty set. classify() still checks the size before it reads the first element.
    std::set<int> statuses;
    std::string text;
};

// What one table says of whom: a row of one status the start command's range
// holds (64 to 125, sysexits' and above) is the start command's own; a row
// of several whose text begins with boot's name is boot's failures; any other
// row of several is the booter's failures.
struct StatusTable {
    std::set<int> startCommand, bootFailures, booterFailures;
    bool hasZero = false;
};

// Sorts rows by the number of statuses and by how their text begins, because the tables carry no
// other mark of whose status it is. Rows that fit no case are passed over, such as a single 127 or
// a single 3. A page must therefore give the failures of boot, and those of the booter, in rows of
// more than one status.
StatusTable classify(const std::vector<StatusRow>& rows)
{
    StatusTable table;
    for (const StatusRow& row : rows) {
        const std::set<int>& s = row.statuses;
        // The size is tested first in each case. A row of several statuses never lands in the
        // start command's set, even when its numbers lie between 64 and 125. The name of boot is
        // looked for in both spellings, roff's bold and markdown's backquotes.
        if (s.size() == 1 && *s.begin() >= 64 && *s.begin() <= 125)
            table.startCommand.insert(*s.begin());
        else if (s.size() > 1 && (row.text.rfind("\\fBboot\\fP", 0) == 0 || row.text.rfind("`boot`", 0) == 0))
            table.bootFailures.insert(s.begin(), s.end());
        else if (s.size() > 1)
            table.booterFailures.insert(s.begin(), s.end());
        else if (s == std::set<int>{0})
            table.hasZero = true;
    }
    return table;
}

// The tbl table of a manual page's EXIT STATUS section: "key<TAB>T{", its
// text on the next line.
std::vector<StatusRow> manualPageStatusRows(const std::string& relative)
{
    // Walks the page with two flags: the section must have been entered before .TS counts, and the
    // table before a row does. Reading stops at the first .TE or at the next .SH, so a second
    // table in the section is not read.
    std::vector<std::string> lines = sourceLines(relative);
    std::vector<StatusRow> rows;
    bool inSection = false, inTable = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(".SH", 0) == 0) {
            if (inSection)
                break;
            // The heading is looked for in both languages, so one function reads the English and
            // the Japanese page. A translated heading that changes must change here and in
            // manualPageStatusLists().
            inSection = line.find("EXIT STATUS") != std::string::npos || line.find("終了ステータス") != std::string::npos;
        } else if (inSection && line == ".TS") {
            inTable = true;
        } else if (inTable && line == ".TE") {
            break;
        } else if (inTable && line.size() > 3 && line.substr(line.size() - 3) == "\tT{" && i + 1 < lines.size()) {
            // Cuts the three characters tab, T and { from the end, which leaves the key cell. The
            // loop's bound check has made sure that the next line, the row's text, exists. Header
            // rows and keys such as "128+N" give no value and add no row.
            if (std::optional<std::set<int>> s = statusesOfCell(line.substr(0, line.size() - 3)))
                rows.push_back({*s, lines[i + 1]});
        }
    }
    return rows;
}

// The markdown table of a page's section `heading`: "| key | text |".
std::vector<StatusRow> markdownStatusRows(const std::string& relative, const std::string& heading)
{
    std::vector<StatusRow> rows;
    bool inSection = false;
    // A deeper heading ("### ") does not begin with "## ", so it neither opens nor closes the
    // section, and rows below it still belong. The heading must equal the line exactly.
    for (const std::string& line : sourceLines(relative)) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection)
                break;
            inSection = line == heading;
        } else if (inSection && line.rfind("| ", 0) == 0) {
            // The search starts behind the opening "| ". For "| 65 | text |" the separator is
            // found at 4, the key is the two characters from 2, and the text starts at 7, with the
            // closing bar still on it.
            size_t end = line.find(" | ", 2);
            if (end == std::string::npos)
                continue;
            if (std::optional<std::set<int>> s = statusesOfCell(line.substr(2, end - 2)))
                rows.push_back({*s, line.substr(end + 3)});
        }
    }
    return rows;
}

// The .TP/.B list of each subsection of a manual page's EXIT STATUS section,
// in their order: boot's, then the booters'.
std::vector<std::set<int>> manualPageStatusLists(const std::string& relative)
{
    // Accepts a bold line that is just a number. Together with the test for .TP on the line
    // before, this keeps bold numbers in running text out of the lists.
    static const std::regex bold("^\\.B ([0-9]+)$");
    std::vector<std::string> lines = sourceLines(relative);
    std::vector<std::set<int>> lists;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::smatch m;
        if (line.rfind(".SH", 0) == 0) {
            if (inSection)
                break;
            inSection = line.find("EXIT STATUS") != std::string::npos || line.find("終了ステータス") != std::string::npos;
        } else if (inSection && line.rfind(".SS", 0) == 0) {
            // Each .SS opens a new list, even if no status follows, so the result's size is the
            // number of subsections. The test checks that size before it takes the first list as
            // boot's and the second as the booters'.
            lists.emplace_back();
        } else if (inSection && !lists.empty() && i > 0 && lines[i - 1] == ".TP"
                   && std::regex_match(line, m, bold)) {
            lists.back().insert(std::stoi(m[1].str()));
        }
    }
    return lists;
}

// The templates in the source tree are read, not the pages made from them, so a status must be
// written out there as a number.
const char* const startCommandPages[] = {"man/start-command.1.in", "man/ja/start-command.1.in"};
const char* const bootPages[] = {"man/boot.1", "man/ja/boot.1"};
const char* const userGuide = "docs/user-guide.md";
const char* const userGuideStatuses = "## Statuses";

// StartStatus is the home here; the plan in main.cpp, two manual pages and the user guide are the
// copies. The checks are EXPECTs, so one run names each copy that has fallen behind.
TEST(Documents, StartCommandStatusesAgree)
{
    const std::set<int> home = startCommandStatuses();
    // Guards against a reader that finds nothing: if enum and pages were both read as empty, the
    // comparisons below would pass with "{}" on each side.
    ASSERT_GE(home.size(), 5u) << "StartStatus in start_command/start_command.h: " << describe(home);
    EXPECT_EQ(describe(statusesOfOpeningComment("start_command/main.cpp")), describe(home))
        << "the \"-> N\" of the plan at the top of start_command/main.cpp, against StartStatus";
    for (const char* page : startCommandPages)
        EXPECT_EQ(describe(classify(manualPageStatusRows(page)).startCommand), describe(home))
            << "the EXIT STATUS table of " << page << ", against StartStatus";
    EXPECT_EQ(describe(classify(markdownStatusRows(userGuide, userGuideStatuses)).startCommand), describe(home))
        << "the table of \"" << userGuideStatuses << "\" in " << userGuide << ", against StartStatus";
}

// Compares in two forms. boot(1) lists the statuses one by one with 0 among them; the start
// command's pages and the user guide put the failures in rows of several and give 0 a row of its
// own.
TEST(Documents, BootAndBooterStatusesAgree)
{
    const std::set<int> boot = bootStatuses(), booter = booterStatuses();
    ASSERT_GE(boot.size(), 3u) << "the \"-> N\" of boot_vak/boot_for_unix.cpp's opening comment: " << describe(boot);
    ASSERT_GE(booter.size(), 3u) << "BootResult in boot_vak/VakBooter.h: " << describe(booter);
    for (const char* page : bootPages) {
        std::vector<std::set<int>> lists = manualPageStatusLists(page);
        // An ASSERT, because the next lines index lists[0] and lists[1]; with fewer subsections
        // they would read past the end.
        ASSERT_EQ(lists.size(), 2u) << page << ": EXIT STATUS should have two subsections, boot's and the booters'";
        EXPECT_EQ(describe(lists[0]), describe(boot)) << page << ", boot's statuses, against boot_for_unix.cpp";
        EXPECT_EQ(describe(lists[1]), describe(booter)) << page << ", the booters' statuses, against BootResult";
    }
    struct Table {
        std::string where;
        StatusTable table;
    };
    std::vector<Table> tables;
    for (const char* page : startCommandPages)
        tables.push_back({page, classify(manualPageStatusRows(page))});
    tables.push_back({userGuide, classify(markdownStatusRows(userGuide, userGuideStatuses))});
    // The page's row of failures holds no 0, so 0 is taken off the home's set before comparing,
    // and its own row is checked through hasZero.
    for (const Table& t : tables) {
        EXPECT_TRUE(t.table.hasZero) << t.where << ": no row for status 0";
        EXPECT_EQ(describe(t.table.bootFailures), describe(withoutZero(boot)))
            << t.where << ", the row of boot's failures, against boot_for_unix.cpp";
        EXPECT_EQ(describe(t.table.booterFailures), describe(withoutZero(booter)))
            << t.where << ", the row of the booter's failures, against BootResult";
    }
}

// ---- Settings ----

// One command of a CMake file: its name, lower case, and its arguments,
// quotes taken off.
struct CMakeCommand {
    std::string name;
    std::vector<std::string> args;
    // The line on which the command's name begins, counted from 1; the settings test prints it
    // beside the file.
    int line;
};

// A small reader of CMake's syntax, enough to find commands and split their arguments; it
// evaluates nothing. Parentheses nested in a command, as in if((A) AND B), are skipped as marks
// and their contents become arguments of the same command.
std::vector<CMakeCommand> parseCMake(const std::string& text)
{
    std::vector<CMakeCommand> commands;
    size_t i = 0;
    int line = 1;
    // Consumes one character and keeps the line count right. Code that moves i without it must
    // either stop before a newline, as the comment loops do, or count the newlines itself, as
    // skipBracket does.
    auto next = [&]() {
        if (text[i] == '\n')
            ++line;
        return text[i++];
    };
    // Expects i to stand on the opening bracket, the same position as `open`. The closing mark
    // needs as many = signs as the opening one, so "[=[" runs to "]=]" and a "]]" inside does not
    // end it. Without a closing mark it takes the rest of the text. The returned text still has
    // its brackets.
    auto skipBracket = [&](size_t open) {  // #[[ ... ]] or [=[ ... ]=]
        size_t eq = 0;
        while (text[open + 1 + eq] == '=')
            ++eq;
        std::string close = "]" + std::string(eq, '=') + "]";
        size_t end = text.find(close, open);
        std::string inside = text.substr(i, (end == std::string::npos ? text.size() : end + close.size()) - i);
        line += static_cast<int>(std::count(inside.begin(), inside.end(), '\n'));
        i += inside.size();
        return inside;
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '#') {
            // Only "#[", any number of = signs and another "[" open a bracket comment. "#[note" is
            // an ordinary comment and ends with its line.
            if (i + 1 < text.size() && text[i + 1] == '[' && text.find_first_not_of('=', i + 2) != std::string::npos
                && text[text.find_first_not_of('=', i + 2)] == '[') {
                ++i;
                skipBracket(i);
            } else {
                while (i < text.size() && text[i] != '\n')
                    ++i;
            }
        } else if (isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // The line is stored before the name is consumed. Names are lowered because CMake
            // ignores their case, so SET and set compare equal later.
            CMakeCommand command{"", {}, line};
            while (i < text.size() && (isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
                command.name += static_cast<char>(tolower(static_cast<unsigned char>(next())));
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                next();
            // A word without a parenthesis after it is no command. At least one character has been
            // consumed by then, so the outer loop moves on.
            if (i >= text.size() || text[i] != '(')
                continue;
            next();
            int depth = 1;
            while (i < text.size() && depth > 0) {
                c = text[i];
                if (c == '(') {
                    ++depth;
                    next();
                } else if (c == ')') {
                    --depth;
                    next();
                } else if (isspace(static_cast<unsigned char>(c))) {
                    next();
                } else if (c == '#') {
                    while (i < text.size() && text[i] != '\n')
                        ++i;
                } else if (c == '"') {
                    next();
                    std::string arg;
                    while (i < text.size() && text[i] != '"') {
                        if (text[i] == '\\' && i + 1 < text.size()) {
                            next();
                            char escaped = next();
                            // An escaped quote or backslash loses its backslash, and other escapes
                            // keep theirs: \" becomes ", while \n stays the two characters. An
                            // escaped quote also does not end the argument.
                            arg += escaped == '"' || escaped == '\\' ? std::string(1, escaped) : "\\" + std::string(1, escaped);
                        } else {
                            arg += next();
                        }
                    }
                    if (i < text.size())
                        next();
                    // A quoted argument is kept even when empty, since it still takes a place: in
                    // set(NAME "" CACHE STRING "doc") it is the value, and the count of arguments
                    // decides below what is a declaration.
                    command.args.push_back(arg);
                } else if (c == '[' && i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == '=')) {
                    std::string inside = skipBracket(i);
                    command.args.push_back(inside);
                } else {
                    std::string arg;
                    while (i < text.size() && !isspace(static_cast<unsigned char>(text[i])) && text[i] != '('
                           && text[i] != ')' && text[i] != '"') {
                        // Takes the backslash and then the character behind it without looking at
                        // it, so an escaped blank or parenthesis does not end the argument. The
                        // backslash stays in the text.
                        if (text[i] == '\\' && i + 1 < text.size())
                            arg += next();
                        arg += next();
                    }
                    command.args.push_back(arg);
                }
            }
            commands.push_back(command);
        } else {
            next();
        }
    }
    return commands;
}

// Where a setting was first met and its text. Both are there for the failure message, which offers
// a ready row for the settings page.
struct Declaration {
    std::string file;
    int line;
    std::string docstring;
};

// ${v} by the value a plain set() gave it in the file, else as the page
// writes a name that varies: ${_vak_name} is <NAME>.
std::string resolve(std::string text, const std::map<std::string, std::string>& vars)
{
    static const std::regex reference("\\$\\{([A-Za-z0-9_]+)\\}");
    std::smatch m;
    // Replaces one reference per pass, from the left, until none remains. Values in `vars` must be
    // resolved already, as declaredSettings() stores them; a value that contained its own
    // reference would keep this loop running forever. With no value known, "VAK_${_vak_name}_DIR"
    // becomes "VAK_<NAME>_DIR".
    while (std::regex_search(text, m, reference)) {
        auto known = vars.find(m[1].str());
        std::string value;
        if (known != vars.end()) {
            value = known->second;
        } else {
            std::string name = m[1].str();
            if (name.rfind("_vak_", 0) == 0)
                name = name.substr(5);
            for (char& ch : name)
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            value = "<" + name + ">";
        }
        text = m.prefix().str() + value + m.suffix().str();
    }
    return text;
}

// Every VAK_* cache setting that a CMake file of the tree declares:
// set(NAME ... CACHE TYPE "docstring"), option(NAME "docstring") and the
// find_program() and kin, also inside a foreach over a list written out.
std::map<std::string, Declaration> declaredSettings()
{
    namespace fs = std::filesystem;
    const fs::path root(VAKTEST_SOURCE_DIR);
    std::vector<fs::path> files;
    // Folders named .git or out are left out at any depth, those beginning with "build" only at
    // the top of the tree. Without this, CMake files inside a build tree would be read as sources.
    // Disabling the recursion is what keeps the iterator from entering them.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory()
            && (name == ".git" || name == "out" || (it.depth() == 0 && name.rfind("build", 0) == 0))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && (name == "CMakeLists.txt" || it->path().extension() == ".cmake"))
            files.push_back(it->path());
    }
    std::map<std::string, Declaration> settings;
    for (const fs::path& file : files) {
        const std::string relative = fs::relative(file, root).string();
        // Values are known per file and start empty. A variable that another file sets is not seen
        // here and shows up as <NAME>.
        std::map<std::string, std::string> vars;
        std::vector<std::pair<std::string, std::vector<std::string>>> loops;
        for (const CMakeCommand& command : parseCMake(readFile(file.string()))) {
            const std::vector<std::string>& a = command.args;
            if (command.name == "foreach" && !a.empty()) {
                std::vector<std::string> items;
                // Just a list written out gives items. For the IN and RANGE forms the list stays
                // empty, but the loop is still pushed, so that the matching endforeach pops the
                // right one.
                if (a.size() > 1 && a[1] != "IN" && a[1] != "RANGE")
                    for (size_t k = 1; k < a.size(); ++k)
                        items.push_back(resolve(a[k], vars));
                loops.emplace_back(a[0], items);
                continue;
            }
            if (command.name == "endforeach") {
                if (!loops.empty())
                    loops.pop_back();
                continue;
            }
            std::string docstring;
            bool declares = false;
            if (command.name == "option" && a.size() >= 2) {
                declares = true;
                docstring = a[1];
            } else if ((command.name == "find_program" || command.name == "find_library" || command.name == "find_path"
                        || command.name == "find_file")
                       && a.size() >= 2) {
                // What the configure finds is cached too, and may be set to another file.
                declares = true;
                auto doc = std::find(a.begin(), a.end(), "DOC");
                // With no DOC text a description is made from the first name looked for:
                // find_program(VAK_X NAMES foo bar) gives "find_program of foo".
                docstring = doc != a.end() && doc + 1 != a.end() ? *(doc + 1) : command.name + " of " + (a[1] == "NAMES" && a.size() > 2 ? a[2] : a[1]);
            } else if (command.name == "set" && a.size() >= 4) {
                // The search starts behind the name. INTERNAL entries are not settings for a user,
                // so they do not count as declared and go on to the branch below, which forgets
                // any value held for that name.
                auto cache = std::find(a.begin() + 1, a.end(), "CACHE");
                if (cache != a.end() && cache + 1 != a.end() && *(cache + 1) != "INTERNAL") {
                    declares = true;
                    if (cache + 2 != a.end())
                        docstring = *(cache + 2);
                }
            }
            if (!declares) {
                // A copy of a value known only at configure time (${CMAKE_MATCH_1}) leaves
                // the name varying, as its own name: ${_vak_name} stays <NAME>.
                static const std::regex copy("^\\$\\{[A-Za-z0-9_]+\\}$");
                // Remembers a plain set() of one value, already resolved. A set() of another
                // shape, such as a list or an unset, erases the old value, so that later names are
                // not built from a stale one.
                if (command.name == "set" && a.size() == 2 && !(std::regex_match(a[1], copy) && resolve(a[1], vars)[0] == '<'))
                    vars[a[0]] = resolve(a[1], vars);
                else if (command.name == "set" && !a.empty())
                    vars.erase(a[0]);
                continue;
            }
            // Over each item of the innermost loop whose variable names it.
            std::vector<std::map<std::string, std::string>> bindings{vars};
            // Searches from the innermost loop outwards and expands the first one that the
            // setting's name uses. In foreach(t A B), a VAK_${t}_DIR becomes VAK_A_DIR and
            // VAK_B_DIR. One loop is expanded, no more; the variable of another loop in the same
            // name stays as <NAME>.
            for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop)
                if (a[0].find("${" + loop->first + "}") != std::string::npos && !loop->second.empty()) {
                    bindings.clear();
                    for (const std::string& item : loop->second) {
                        // Each item starts from a copy of the file's values and then sets the loop
                        // variable, which hides a file variable of the same name, as in the loop
                        // itself.
                        bindings.push_back(vars);
                        bindings.back()[loop->first] = item;
                    }
                    break;
                }
            for (const auto& binding : bindings) {
                std::string name = resolve(a[0], binding);
                // The prefix is tested after resolving, since the name may come from a variable.
                // emplace keeps the first declaration of a name; the directory walk has no fixed
                // order, so which file is reported for a setting declared twice may vary.
                if (name.rfind("VAK_", 0) == 0)
                    settings.emplace(name, Declaration{relative, command.line, resolve(docstring, binding)});
            }
        }
    }
    return settings;
}

// The settings a page's tables name: each `VAK_...` of a row's first cell.
std::set<std::string> settingsOfPage(const std::string& relative)
{
    // The angle brackets are allowed so that a page can name a varying setting as resolve() writes
    // it, with <NAME>. Backquotes are required, so header cells add nothing.
    static const std::regex name("`(VAK_[A-Za-z0-9_<>]+)`");
    std::set<std::string> names;
    for (const std::string& line : sourceLines(relative)) {
        if (line.rfind("| ", 0) != 0)
            continue;
        size_t end = line.find(" | ", 2);
        // A row without a second separator is taken to its end. Names in later cells, such as a
        // setting mentioned in a description, are left out on purpose of the rule: a mention is
        // not a row of its own.
        std::string first = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        for (std::sregex_iterator it(first.begin(), first.end(), name), stop; it != stop; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

// VAK_* entries of this build tree's cache, of a type a setting has.
std::set<std::string> settingsOfBuildCache()
{
    // The cache writes an entry as NAME:TYPE=value. INTERNAL and STATIC entries are left out
    // below: they are CMake's bookkeeping or hidden values, not something a user sets.
    static const std::regex entry("^(VAK_[A-Za-z0-9_]+):([A-Z]+)=");
    std::set<std::string> names;
    for (const std::string& line : splitLines(readFile(std::string(VAKTEST_BINARY_DIR) + "/CMakeCache.txt"))) {
        std::smatch m;
        if (std::regex_search(line, m, entry) && m[2].str() != "INTERNAL" && m[2].str() != "STATIC")
            names.insert(m[1].str());
    }
    return names;
}

const char* const settingsPage = "docs/settings.md";

// Checks three ways: declared but not documented, documented but not declared, and cached but not
// declared. The last one tests the reader itself, for a form of declaration that parseCMake() and
// declaredSettings() do not recognise.
TEST(Documents, SettingsPageListsEverySetting)
{
    const std::map<std::string, Declaration> declared = declaredSettings();
    ASSERT_GE(declared.size(), 20u) << "hardly any VAK_* cache setting found in the tree's CMake files";
    const std::set<std::string> documented = settingsOfPage(settingsPage);

    // Differences are gathered into text and compared with "" once, so one run shows the complete
    // list. A missing setting is written as a table row, followed by its file and line.
    std::string missing, extra;
    for (const auto& [name, where] : declared)
        if (!documented.count(name))
            missing += "| `" + name + "` | " + where.docstring + " |   (" + where.file + ":" + std::to_string(where.line)
                       + ")\n";
    for (const std::string& name : documented)
        if (!declared.count(name))
            extra += "  " + name + "\n";
    EXPECT_EQ(missing, "") << "declared, and no row of " << settingsPage << " names them (rows from the docstrings):\n"
                           << missing;
    EXPECT_EQ(extra, "") << "named in " << settingsPage << " and declared in no CMake file of the tree:\n" << extra;

    // What configure really put in the cache must be what the reading above found.
    std::string unseen;
    for (const std::string& name : settingsOfBuildCache())
        if (!declared.count(name))
            unseen += "  " + name + "\n";
    EXPECT_EQ(unseen, "") << "in " << VAKTEST_BINARY_DIR << "/CMakeCache.txt, but not found as set(... CACHE ...), "
                          << "option() or find_...() in the tree: declared in a form this test does not read?\n"
                          << unseen;
}

// ---- Pages ----

std::vector<std::string> markdownPages()
{
    namespace fs = std::filesystem;
    std::vector<std::string> pages = {"README.md", "bench/README.md"};
    for (const auto& entry : fs::directory_iterator(sourcePath("docs")))
        if (entry.path().extension() == ".md")
            pages.push_back("docs/" + entry.path().filename().string());
    // The two fixed pages stay in front; the rest is sorted because a directory is read in no
    // particular order, and failures should come in the same order each run.
    std::sort(pages.begin() + 2, pages.end());
    return pages;
}

TEST(Documents, PagesAreShortAndSayWhoTheyAreFor)
{
    // The README has a limit of its own and is skipped in the loop, as its opening need not follow
    // the form of the other pages. The 400 lines bind the pages under docs/, not bench/README.md.
    EXPECT_LE(sourceLines("README.md").size(), 120u) << "README.md is the front door: at most 120 lines";
    for (const std::string& page : markdownPages()) {
        if (page == "README.md")
            continue;
        std::vector<std::string> lines = sourceLines(page);
        if (page.rfind("docs/", 0) == 0) {
            EXPECT_LE(lines.size(), 400u) << page << ": a page is read end to end in minutes, at most 400 lines";
        }
        ASSERT_GE(lines.size(), 3u) << page;
        EXPECT_EQ(lines[0].rfind("# ", 0), 0u) << page << ": the first line is its title";
        EXPECT_EQ(lines[1], "") << page;
        EXPECT_EQ(lines[2].rfind("*For ", 0), 0u) << page << ": the line under the title says whom it is for";
    }
}

// Holds both directions: a page on the list must still have blocks to run, and a page off the list
// must have none.
TEST(Documents, OnlyTheRunPagesHoldShBlocks)
{
    const std::vector<std::string>& run = pagesWithRunBlocks();
    for (const std::string& page : markdownPages()) {
        size_t blocks = shBlocks(sourcePath(page)).size();
        if (std::find(run.begin(), run.end(), page) != run.end()) {
            // The README needs at least one block and each other page on the list at least two;
            // with fewer, the run of that page would prove little or nothing.
            EXPECT_GE(blocks, page == "README.md" ? 1u : 2u) << page << ": the README test runs its sh blocks";
        } else {
            EXPECT_EQ(blocks, 0u) << page << ": its sh blocks would never run; write ```shell for commands "
                                  << "that are not run, or add the page to pagesWithRunBlocks()";
        }
    }
}

}  // namespace
}  // namespace vaktest::installation
