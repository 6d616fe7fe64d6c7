/*
 * Packages, installs and runs the start command for the installation tests, and clears away what
 * those runs leave on the machine. Expectations follow the settings file in the build directory,
 * which is read once and shared. A run is composed by startCommand, which goes through setpriv
 * when a TestUser is given; that user's destructor ends its processes before removing its files
 * and account. InstalledPackageTest keeps one installation for a whole suite and skips its tests
 * with a reason where users cannot be made.
 */
#include "installation_support.h"

#include <algorithm>
#include <csignal>
#include <regex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vaktest::installation {

using namespace vaktest;

const std::map<std::string, std::string>& installSettings()
{
    // Being a function-local static, the map is filled on the first call; later changes to the
    // file are not seen by the same process.
    static const std::map<std::string, std::string> settings =
        readSettingsFile(std::string(VAKTEST_BINARY_DIR) + "/packaging/install-settings.txt");
    return settings;
}

bool applicationArchiveBuilt()
{
    // The second file is read only when a runtime is bundled, because && stops at the first false
    // operand.
    return setting("bundled") == "1" &&
           readSettingsFile(std::string(VAKTEST_BINARY_DIR) + "/bundled-runtime.txt")["apparchiveused"] == "ON";
}

std::string setting(const std::string& key)
{
    auto it = installSettings().find(key);
    // A missing key throws instead of giving an empty string, so a misspelt name cannot pass for a
    // setting that is off.
    if (it == installSettings().end())
        throw std::runtime_error("no install setting " + key);
    return it->second;
}

std::string systemProgram(const std::string& name)
{
    // The fixed list makes the result independent of the caller's PATH, and the first executable
    // match wins. Callers that must have the program check for the empty result, as whyNotHere
    // does.
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

std::string makePackage(const std::string& generator, const std::string& dir, const std::string& config)
{
    // An empty config means the build's own CPack configuration.
    RunResult r = runCommand({VAKTEST_CPACK, "--config", config.empty() ? setting("cpackconfig") : config, "-G",
                              generator, "-B", dir});
    if (r.status != 0)
        throw std::runtime_error("cpack failed: " + r.describe());
    const std::string suffix = generator == "DEB" ? ".deb" : ".tar.gz";
    // The first name with the right ending is returned, so dir should hold no earlier package of
    // the same kind. The size comparison comes first because the subtraction would wrap for a name
    // shorter than the suffix.
    for (const auto& name : listDir(dir))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return dir + "/" + name;
    throw std::runtime_error("cpack made no " + suffix + " in " + dir + ": " + r.describe());
}

std::string expectedLogRest(const std::vector<std::string>& args)
{
    std::string log = setting("demo") == "1" ? "デモ用の実行です。\n" : "製品版の実行です。\n";
    log += setting("jdkversion") == "1.4" ? "JSDK 1.4を使用します。\n" : "JSDK 5を使用します。\n";
    // Arguments are numbered from 1, so args {"a", "b"} give the lines 引数 [1]: a and 引数 [2]: b.
    for (size_t i = 0; i < args.size(); ++i)
        log += "引数 [" + std::to_string(i + 1) + "]: " + args[i] + "\n";
    log += "アプリケーションを起動します。\n"
           "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n"
           "終了しました。\n";
    return log;
}

std::string logWithoutOpeningLine(const std::string& log)
{
    static const std::regex opening("^起動処理を開始します。開始時刻：[0-9]{4}年[0-9]{2}月[0-9]{2}日[0-9]{2}時[0-9]{2}分[0-9]{2}秒\n");
    std::smatch m;
    // The prefix put before an unmatched log makes a comparison with expectedLogRest fail and
    // shows the reason in the failure message.
    if (!std::regex_search(log, m, opening))
        return "(no opening line) " + log;
    return m.suffix();
}

bool debianPackageInstalled(const std::string& name)
{
    RunResult r = runCommand({systemProgram("dpkg-query"), "-W", "-f=${Status}", name});
    // The exit status alone is not enough: dpkg-query also succeeds for a package that was removed
    // but left its configuration files, and its status text then differs.
    return r.status == 0 && r.out.find("install ok installed") != std::string::npos;
}

SystemPackageLock::SystemPackageLock()
{
    // In /run/lock, not /tmp: a test run leaves nothing in /tmp.
    fd_ = open("/run/lock/vakboot-package-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // The exclusive lock waits until another holder lets go, so test processes that change the
    // system's packages take turns.
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock /run/lock/vakboot-package-tests.lock");
}

SystemPackageLock::~SystemPackageLock()
{
    flock(fd_, LOCK_UN);
    close(fd_);
}

std::vector<std::string> entriesOf(const std::string& dir)
{
    // The marker lets a comparison of entries tell an absent directory from an empty one.
    if (!pathExists(dir))
        return {"(missing)"};
    return listDir(dir);
}

void installInto(const std::string& prefix)
{
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", VAKTEST_BINARY_DIR, "--prefix", prefix});
    if (install.status != 0)
        throw std::runtime_error("cmake --install failed: " + install.describe());
}

namespace {

// Why a test that needs root for `what` and the programs `tools` cannot run here, or "".
std::string whyNotHere(const std::string& what, const std::vector<const char*>& tools)
{
    if (geteuid() != 0)
        return what + " needs root";
    for (const char* tool : tools)
        if (systemProgram(tool).empty())
            return std::string(tool) + " is not installed";
    return "";
}

}  // namespace

std::string testUsersUnavailable()
{
    return whyNotHere("making users", {"useradd", "userdel", "setpriv"});
}

std::string whyNoPackageCanBeInstalled(const std::vector<const char*>& tools)
{
    std::string why = whyNotHere("installing a Debian package", tools);
    // The package's own needs are reported first. The tools for making users are required as well,
    // even if the caller did not list them.
    return why.empty() ? testUsersUnavailable() : why;
}

namespace {

// Where every user may leave files.
const char* const sharedTempDirs[] = {"/tmp", "/var/tmp", "/dev/shm"};

// The entries of the shared temporary directories that `uid` owns, as paths.
std::vector<std::string> tempEntriesOf(uid_t uid)
{
    std::vector<std::string> owned;
    for (const char* dir : sharedTempDirs) {
        if (!pathExists(dir))
            continue;
        for (const std::string& name : listDir(dir)) {
            const std::string path = std::string(dir) + "/" + name;
            struct stat st;
            // lstat looks at the entry itself, so a symbolic link counts by its own owner and not
            // its target's. An entry that vanished after the listing is skipped.
            if (lstat(path.c_str(), &st) == 0 && st.st_uid == uid)
                owned.push_back(path);
        }
    }
    return owned;
}

}  // namespace

std::vector<std::string> processesOf(uid_t uid)
{
    std::vector<std::string> found;
    for (const std::string& pid : listDir("/proc")) {
        // Only names made wholly of digits are processes; /proc holds other entries too.
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string status;
        try {
            status = readFile("/proc/" + pid + "/status");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        std::smatch uids, state, name;
        static const std::regex uidLine("\nUid:\t([0-9]+)\t([0-9]+)\t([0-9]+)\t([0-9]+)\n");
        static const std::regex stateLine("\nState:\t(.)");
        static const std::regex nameLine("^Name:\t([^\n]*)");
        if (!std::regex_search(status, uids, uidLine) || !std::regex_search(status, state, stateLine))
            continue;
        // Zombies and dead processes no longer run and cannot be killed; counting them would keep
        // the TestUser destructor looping through all its rounds.
        if (state[1] == "Z" || state[1] == "X")
            continue;
        // The real, effective, saved and filesystem ids are all compared, so a process that
        // switched only some of them is still found. The break lists it once even if several
        // match.
        for (size_t i = 1; i <= 4; ++i) {
            if (std::stoul(uids[i]) == uid) {
                std::regex_search(status, name, nameLine);
                found.push_back(pid + " " + (name.empty() ? std::string("?") : name[1].str()));
                break;
            }
        }
    }
    return found;
}

TestUser::TestUser(const std::string& tag)
{
    static int made = 0;
    // The process id separates concurrent test programs and the counter separates users within
    // one: tag "a", process 1234 and the first user give vaka1234x1. The remainder keeps the
    // number to five digits.
    name_ = "vak" + tag + std::to_string(getpid() % 100000) + "x" + std::to_string(++made);
    // A parent that every user may enter, as /home is.
    char pattern[] = "/tmp/vakusers-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0)
        throw std::runtime_error("cannot make a directory for the test user's home");
    parent_ = pattern;
    home_ = parent_ + "/" + name_;
    RunResult add = runCommand({systemProgram("useradd"), "--home-dir", home_, "--create-home", "--user-group",
                                "--shell", "/bin/sh", "-K", "UMASK=022", name_});
    if (add.status != 0)
        throw std::runtime_error("useradd failed: " + add.describe());
    struct stat st;
    if (stat(home_.c_str(), &st) != 0)
        throw std::runtime_error("useradd made no home " + home_);
    // The new home belongs to the new user, so its owner gives the uid without a lookup in the
    // user database.
    uid_ = st.st_uid;
    // A uid can be used again after an account is deleted, so entries already owned by it are
    // remembered and the destructor leaves them alone.
    tempEntriesBefore_ = tempEntriesOf(uid_);
}

TestUser::~TestUser()
{
    // SIGKILL until none is left: one may fork while the others end.
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> left = processesOf(uid_);
        if (left.empty())
            break;
        // Each entry is a pid, a space and a name; stol stops at the space, so "1234 sh" gives
        // 1234.
        for (const std::string& process : left)
            kill(static_cast<pid_t>(std::stol(process)), SIGKILL);
        // The pause gives killed processes time to go before the next look; 100 rounds of 20 ms
        // limit the pauses to about two seconds.
        usleep(20000);
    }
    // Files are removed only after the processes have been killed, since a running one could make
    // new files behind the sweep.
    for (const std::string& path : tempEntriesOf(uid_))
        if (std::find(tempEntriesBefore_.begin(), tempEntriesBefore_.end(), path) == tempEntriesBefore_.end())
            runCommand({"/bin/rm", "-rf", "--", path});
    runCommand({systemProgram("userdel"), "--force", name_});
    runCommand({"/bin/rm", "-rf", parent_});
}

vaktest::RunOptions startCommand(const StartOptions& start)
{
    RunOptions o;
    if (start.user == nullptr) {
        o.program = start.program;
        o.argv = {start.program};
    } else {
        o.program = systemProgram("setpriv");
        // The group can be named after the user because TestUser creates the account with
        // --user-group. With --init-groups the process takes that user's supplementary groups
        // instead of keeping root's.
        o.argv = {"setpriv", "--reuid=" + start.user->name(), "--regid=" + start.user->name(), "--init-groups",
                  start.program};
    }
    o.argv.insert(o.argv.end(), start.args.begin(), start.args.end());
    o.cwd = start.cwd;
    o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
             {"HOME", start.user != nullptr ? start.user->home() : start.home}};
    // These come last, so a caller's PATH or HOME replaces the default set above.
    for (const auto& [k, v] : start.env)
        o.env[k] = v;
    return o;
}

PurgeOnExit::~PurgeOnExit()
{
    // The check makes this harmless when the test never got as far as installing, or has already
    // purged the package.
    if (debianPackageInstalled(name))
        vaktest::runCommand({systemProgram("dpkg"), "-P", name});
}

TempDir* InstalledPackageTest::root_ = nullptr;

void InstalledPackageTest::SetUpTestSuite()
{
    root_ = new TempDir("installed");
    // Users made by the tests must reach the installation.
    chmod(root_->path().c_str(), 0755);
    installInto(prefix());
    // A build without a bundled runtime has no JRE home yet, so one is made from the test JDK with
    // the installed tool, which therefore has to run after installInto.
    if (setting("bundled") != "1") {
        RunResult make = runCommand({prefix() + "/tools/make-jre-home", VAKTEST_JAVA_HOME, prefix() + "/jre-home"});
        if (make.status != 0)
            throw std::runtime_error(make.describe());
    }
}

void InstalledPackageTest::TearDownTestSuite()
{
    delete root_;
    root_ = nullptr;
}

void InstalledPackageTest::SetUp()
{
    if (std::string why = testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // SetUpTestSuite makes the JRE home under the prefix as jre-home, so a build that looks for it
    // elsewhere would not be using the one made here.
    if (setting("jrehome") != "jre-home")
        GTEST_SKIP() << "this build's start command uses the JRE home " << setting("jrehome");
}

RunResult InstalledPackageTest::start(const TestUser& user, const std::vector<std::string>& args,
                                      const std::map<std::string, std::optional<std::string>>& env,
                                      const std::string& program)
{
    StartOptions o;
    o.program = program.empty() ? command() : program;
    o.args = args;
    o.env = env;
    o.user = &user;
    return runProgram(startCommand(o));
}

RunResult InstalledPackageTest::shellAs(const TestUser& user, const std::string& script, const std::string& arg,
                                        int timeout)
{
    StartOptions s;
    s.program = "/bin/bash";
    // After -c and the script, bash takes the next arguments as $0 and $1, so the script reaches
    // the installed command as $0 and arg as $1. The text put in front of it supplies
    // until_printed.
    s.args = {"-c", untilPrinted + script, command(), arg};
    s.user = &user;
    RunOptions o = startCommand(s);
    o.timeoutSeconds = timeout;
    return runProgram(o);
}

}  // namespace vaktest::installation
