/*
 * Reads facts for the document tests out of text files at run time: shell blocks from Markdown
 * pages and numbers from an enum definition. Both readers go line by line and keep a flag that
 * says whether they are inside the wanted part. The start command's statuses are one use of the
 * enum reader.
 */
#include "documents.h"

#include <regex>

#include "vaktest.h"

namespace vaktest::installation {

using namespace vaktest;

const std::vector<std::string>& pagesWithRunBlocks()
{
    static const std::vector<std::string> pages = {"README.md", "docs/user-guide.md", "docs/vendor-guide.md"};
    return pages;
}

std::vector<std::string> shBlocks(const std::string& path)
{
    std::vector<std::string> blocks;
    std::string indent;  // of the opening fence: a block in a list item is indented as the item's text
    bool inBlock = false;
    for (const std::string& line : splitLines(readFile(path))) {
        size_t text = line.find_first_not_of(' ');
        // Lines keep their newline, so the comparison covers the whole rest of the line and a
        // fence such as ```shell opens no block.
        if (!inBlock && text != std::string::npos && line.compare(text, std::string::npos, "```sh\n") == 0) {
            inBlock = true;
            indent = line.substr(0, text);
            blocks.emplace_back();
        } else if (inBlock && line == indent + "```\n") {
            inBlock = false;
        } else if (inBlock) {
            // A line that lacks the fence's indent, such as an empty one inside a list item, is
            // kept unchanged.
            blocks.back() += line.compare(0, indent.size(), indent) == 0 ? line.substr(indent.size()) : line;
        }
    }
    return blocks;
}

std::set<int> enumValues(const std::string& relative, const std::string& enumName)
{
    // Only an enumerator with a written decimal value and a comma after it counts: "FAILED = 3,"
    // gives 3, while a name without a value is passed over.
    static const std::regex value("^\\s*[A-Z_]+\\s*=\\s*(-?[0-9]+),");
    std::set<int> values;
    bool inEnum = false;
    for (const std::string& line : splitLines(readFile(std::string(VAKTEST_SOURCE_DIR) + "/" + relative))) {
        // The space after the name keeps a longer name with the same beginning from matching.
        if (line.rfind("enum " + enumName + " ", 0) == 0)
            inEnum = true;
        else if (inEnum && line.rfind("};", 0) == 0)
            break;
        std::smatch m;
        if (inEnum && std::regex_search(line, m, value))
            values.insert(std::stoi(m[1].str()));
    }
    return values;
}

std::set<int> startCommandStatuses()
{
    return enumValues("start_command/start_command.h", "StartStatus");
}

}  // namespace vaktest::installation
