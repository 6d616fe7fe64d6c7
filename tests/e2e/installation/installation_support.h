// Helpers of the package tests: the build's install settings, cpack, dpkg,
// and a lock that keeps two tests from installing into the system at once.
#ifndef INSTALLATION_SUPPORT_H
#define INSTALLATION_SUPPORT_H

#include <map>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vaktest.h"

namespace vaktest::installation {

// packaging/install-settings.txt of the build tree: name, prefix, arch,
// jdkversion, demo, jrehome, jredepends, cpackconfig.
const std::map<std::string, std::string>& installSettings();
std::string setting(const std::string& key);
// Whether this build gives the application a class-data archive of its own:
// the bundled runtime, with VAK_RUNTIME_APP_ARCHIVE_USED (bundled-runtime.txt).
bool applicationArchiveBuilt();

// The full path of a program in the system's directories, or "" when missing.
std::string systemProgram(const std::string& name);

// Runs cpack with one generator into `dir` and returns the path of the package;
// `config`: the CPackConfig.cmake of another build tree than this one.
std::string makePackage(const std::string& generator, const std::string& dir, const std::string& config = "");

// The log lines after the opening line that a run of the installed start
// script with `args` writes, for this build's edition and JDK version.
std::string expectedLogRest(const std::vector<std::string>& args);

// Removes the opening line of a boot log after checking its form.
std::string logWithoutOpeningLine(const std::string& log);

bool debianPackageInstalled(const std::string& name);

// Purges the package when it goes out of scope, whatever the test did.
struct PurgeOnExit {
    std::string name;
    ~PurgeOnExit();
};

// Held while a test changes the system's package state: dpkg allows one
// change at a time, and tests of the same package must not overlap.
class SystemPackageLock : vaktest::NotCopyable {
public:
    SystemPackageLock();
    ~SystemPackageLock();

private:
    int fd_;
};

// What is left of `dir` (names, sorted), or {"(missing)"}.
std::vector<std::string> entriesOf(const std::string& dir);

// cmake --install of this build into `prefix`; a failure throws.
void installInto(const std::string& prefix);

// A real user of this machine, made for one test (root only) and removed
// with its home, a directory of its own under a temporary directory, and with
// what its processes left: the processes themselves, and what they made in
// /tmp, /var/tmp and /dev/shm (a JVM's /tmp/hsperfdata_<user>).
class TestUser : vaktest::NotCopyable {
public:
    explicit TestUser(const std::string& tag);
    ~TestUser();
    const std::string& name() const { return name_; }
    const std::string& home() const { return home_; }
    uid_t uid() const { return uid_; }
    // The start command's per-user directory with the default XDG_STATE_HOME.
    std::string stateDir() const { return home_ + "/.local/state/" + setting("name"); }

private:
    std::string name_, home_, parent_;
    uid_t uid_ = 0;
    std::vector<std::string> tempEntriesBefore_;  // of another user of the same UID
};
// The processes (not zombies) whose real, effective, saved or file system
// user is `uid`, as "pid command".
std::vector<std::string> processesOf(uid_t uid);
// Why TestUser cannot be made here, or "".
std::string testUsersUnavailable();
// Why a test cannot install a Debian package here (with `tools`) and run it as a test user, or "".
std::string whyNoPackageCanBeInstalled(const std::vector<const char*>& tools);

// A run of the start command (or of another program, for a user's view): as
// `user` (none: as this process) in a plain environment with HOME set for
// that user, from the directory `cwd`.
struct StartOptions {
    std::string program;  // the start command, by the path a user would type
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    const TestUser* user = nullptr;
    std::string home;     // HOME when no user is given
    std::string cwd = "/";
};
vaktest::RunOptions startCommand(const StartOptions& start);

// One installation made by cmake --install for a whole suite, with the JRE
// home the package would make, run by test users made for each test. A test
// skips, saying why, where such users cannot be made or where the build's
// start command names another JRE home.
class InstalledPackageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static const vaktest::TempDir& root() { return *root_; }
    static std::string prefix() { return root_->path() + "/app"; }
    static std::string command() { return prefix() + "/" + setting("name"); }

    // The start command (or `program`) run by `user` with `args`.
    static vaktest::RunResult start(const TestUser& user, const std::vector<std::string>& args,
                                    const std::map<std::string, std::optional<std::string>>& env = {},
                                    const std::string& program = "");
    // Runs `script` with bash as `user`, with the start command as $0 and
    // `arg` as $1, and until_printed (vaktest.h) defined.
    static vaktest::RunResult shellAs(const TestUser& user, const std::string& script, const std::string& arg = "",
                                      int timeout = 120);

private:
    static vaktest::TempDir* root_;
};

}  // namespace vaktest::installation

#endif
