// Helpers for the hostile-environment cases: whole chains of boot and a real
// booter in installation directories and JRE homes made anywhere, under any name.
#ifndef ROBUSTNESS_SUPPORT_H
#define ROBUSTNESS_SUPPORT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_support.h"
#include "vaktest.h"

namespace vaktest::robustness {

using vaktest::launcher::canonical;
using vaktest::RunResult;
using vaktest::TempDir;
using Env = std::map<std::string, std::optional<std::string>>;

// A JRE home at `dest` in the launcher's layout, linked to the build's runtime
// (the build's own JRE home resolved link by link). Without libraries when
// `withLibraries` is false.
void makeJreHomeAt(const vaktest::Build& build, const std::string& dest, bool withLibraries = true);

// Runs the build's boot in `cwd` with `words`, with exactly `env` plus TZ=UTC.
vaktest::RunResult runBootIn(const vaktest::Build& build, const std::string& cwd,
                             const std::vector<std::string>& words, const Env& env = {});

// The lines of `text`, each without its "\n".
std::vector<std::string> lines(const std::string& text);

using vaktest::contains;

// What boot prints first, and the sample application's line when its boot
// method returns.
inline const std::string start = "starting ...\nparsing arguments...\n";
inline const std::string returns = "sample application: boot method returns\n";

// How the sample application prints a text: printable ASCII as it is, the rest
// as \uXXXX of the UTF-16 units the JVM made of the bytes (Latin-1 for bytes
// that are not UTF-8).
std::string escapedAsReceived(const std::string& bytes);

using HostileTest = vaktest::BuildTest;
using vaktest::buildName;

}  // namespace vaktest::robustness

#endif
