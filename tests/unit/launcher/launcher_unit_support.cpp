/*
 * Runs launcher code inside the test process and keeps its effects on standard output, environment
 * and working directory from leaking into the next test. The two scoped classes save the old state
 * when made and restore it when destroyed, while parseWords feeds words to parseArgs and catches
 * what it prints through captureStdout.
 */
#include "launcher_unit_support.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "vaktest.h"

namespace vaktest::launcher {

// Redirects the descriptor, not just the stream, so output written past stdio is caught as well.
std::string captureStdout(const std::function<void()>& body)
{
    vaktest::TempDir dir("launcher-stdout");
    std::string file = dir / "out";
    // Text buffered earlier must leave before the switch, or it would land in the captured file.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || fd < 0)
        throw std::runtime_error("cannot redirect stdout: " + std::string(std::strerror(errno)));
    dup2(fd, STDOUT_FILENO);
    close(fd);
    body();
    // Flushed while descriptor 1 still points to the file; after the restore the text would go to
    // the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    return vaktest::readFile(file);
}

ScopedEnvironment::ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values)
{
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name.c_str());
        // nullopt records that the variable was unset, which the destructor must tell apart from
        // an empty value.
        saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& dir)
{
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr || chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot change to " + dir);
    saved_ = buf;
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    // A destructor must not throw, so a failed return is only printed.
    if (chdir(saved_.c_str()) != 0)
        std::perror("chdir back");
}

ParseOutcome parseWords(BootSetting& bs, const std::vector<std::string>& words)
{
    // argv strings must outlive bs: parseArgs keeps pointers to them in its vector.
    static std::vector<std::vector<char>> storage;
    // Frees the strings of the previous call, so a BootSetting parsed earlier must not be used
    // after this.
    storage.clear();
    storage.emplace_back(std::vector<char>{'b', 'o', 'o', 't', '\0'});
    for (const auto& w : words) {
        storage.emplace_back(w.begin(), w.end());
        storage.back().push_back('\0');
    }
    static std::vector<char*> argv;
    argv.clear();
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Reset so that a language chosen by an earlier case does not carry over.
    inJapanese = false;
    ParseOutcome outcome{false, ""};
    // The count leaves out the closing null: one word gives three entries and a count of 2, with
    // "boot" as argv[0].
    outcome.out = captureStdout([&] { outcome.result = bs.parseArgs(static_cast<int>(argv.size() - 1), argv.data()); });
    return outcome;
}

}  // namespace vaktest::launcher
