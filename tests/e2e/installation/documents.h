// What the document tests read from the sources: the pages whose commands
// run, and the statuses at their one home.
#ifndef DOCUMENTS_H
#define DOCUMENTS_H

#include <set>
#include <string>
#include <vector>

namespace vaktest::installation {

// The pages a user or a vendor reads commands from, in the order their sh
// blocks run; the README's first block (the tree's own build and test) is
// not run.
const std::vector<std::string>& pagesWithRunBlocks();

// The lines of each ```sh block of a page, a block a string.
std::vector<std::string> shBlocks(const std::string& path);

// The values written out in `enum NAME {`...`};` of a source file.
std::set<int> enumValues(const std::string& relative, const std::string& enumName);

// The start command's statuses: the values of StartStatus in
// start_command/start_command.h.
std::set<int> startCommandStatuses();

}  // namespace vaktest::installation

#endif
