// In-process helpers for the launcher's unit tests: capture what the code
// prints, and set the environment and working directory for one test only.
#ifndef LAUNCHER_UNIT_SUPPORT_H
#define LAUNCHER_UNIT_SUPPORT_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "boot_for_unix.h"
#include "vaktest.h"

namespace vaktest::launcher {

// Runs `body` with standard output on a temporary file; returns everything printed.
std::string captureStdout(const std::function<void()>& body);

// Sets (or, for nullopt, unsets) variables and restores the old values on destruction.
class ScopedEnvironment : vaktest::NotCopyable {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values);
    ~ScopedEnvironment();

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class ScopedWorkingDirectory : vaktest::NotCopyable {
public:
    explicit ScopedWorkingDirectory(const std::string& dir);
    ~ScopedWorkingDirectory();

private:
    std::string saved_;
};

// The protected JRE location members, opened for the tests.
class OpenBootSetting : public BootSetting {
public:
    using BootSetting::decideJavaHomeFromPATH;
    using BootSetting::toAbsolutePath;
};

// parseArgs on a vector of words that follow "boot"; inJapanese starts false.
struct ParseOutcome {
    bool result;
    std::string out;
};
ParseOutcome parseWords(BootSetting& bs, const std::vector<std::string>& words);

using vaktest::canonical;

}  // namespace vaktest::launcher

#endif
