// Two versions of one application's package, built as a vendor builds them
// (they differ in a library jar, a data file and a JVM option), installed
// over each other with dpkg -i while two real users' starts of the other
// version run, then purged; and starts that come while dpkg is in the middle
// of an upgrade, which its maintainer scripts mark in /run/<package>/upgrade.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace vaktest::installation {
namespace {

using namespace vaktest;
using namespace vaktest::vendor;

const std::string kPackage = "vakupgrade";

struct Version {
    std::string number;    // VAK_PACKAGE_VERSION
    std::string greeting;  // its -Dvak.greeting
    std::string deb;
    std::string wordsJar;  // its library, as installed in lib/
};

// The two versions' trees, built once for every test here (each ctest test is
// a process of its own) from inputs kept beside them, made only when missing:
// the archives check the jars' times. The first `count` packages are made
// into `out`.
std::vector<Version> makeVersions(const std::string& out, size_t count = 2)
{
    const std::string inputs = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/upgrade-inputs";
    std::vector<Version> versions = {{"1.0", "one", "", inputs + "/v1/words.jar"},
                                     {"2.0", "two", "", inputs + "/v2/words.jar"}};
    versions.resize(count);
    for (Version& v : versions) {
        SCOPED_TRACE("version " + v.number);
        const std::string digit = v.number.substr(0, 1);
        const std::string dir = inputs + "/v" + digit;
        // The second version's words.jar has an entry more.
        auto prepare = [&] {
            if (pathExists(v.wordsJar))
                return;
            makeDirs(dir + "/data");
            writeFile(dir + "/data/version.txt", "the data of version " + digit + "\n");
            RunResult make = runCommand({"/bin/sh", "-c",
                                         "cd \"$0\" && cp \"$1\" words.jar.new && if [ \"$2\" = 2 ]; then echo 2 > VERSION && "
                                         VAKTEST_JAR_TOOL " uf words.jar.new VERSION && rm VERSION; fi && mv words.jar.new words.jar",
                                         dir, VAKTEST_WORDS_JAR, digit});
            if (make.status != 0)
                throw std::runtime_error(make.describe());
        };
        const std::string tree = sharedVendorTree(
            hostBuild(), "upgrade-v" + digit,
            {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_PACKAGE_VERSION=" + v.number,
             "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR, "-DVAK_APPLICATION_LIBRARIES=" + v.wordsJar,
             "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main", "-DVAK_APPLICATION_FILES=" + dir + "/data",
             "-DVAK_RUNTIME_OPTIONS=-Dvak.greeting=" + v.greeting, "-DVAK_RUNTIME_TRAINING_ARGS=--read=data/version.txt"},
            prepare);
        if (::testing::Test::HasFatalFailure())
            return {};
        v.deb = makePackage("DEB", out + "/v" + digit, tree + "/CPackConfig.cmake");
    }
    return versions;
}

// Why these tests cannot run here, or "".
std::string packageTestsUnavailable()
{
    return whyNoPackageCanBeInstalled({"dpkg", "dpkg-deb", "setpriv"});
}

// The start command's directory of `user`.
std::string stateDirOf(const TestUser& user)
{
    return user.home() + "/.local/state/" + kPackage;
}

// Runs `body` in a grandchild of this process that is none of its children
// (runProgram waits for all of those); orphans must go to init, not here.
// Its pid, or -1.
pid_t runDetached(const std::function<void()>& body)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    pid_t child = fork();
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            close(fds[0]);
            close(fds[1]);
            body();
            _exit(0);
        }
        _exit(write(fds[1], &grandchild, sizeof grandchild) == sizeof grandchild ? 0 : 1);
    }
    close(fds[1]);
    int raw;
    waitpid(child, &raw, 0);
    pid_t pid = -1;
    if (read(fds[0], &pid, sizeof pid) != sizeof pid)
        pid = -1;
    close(fds[0]);
    return pid;
}

// A start that runs on after the test goes on, its result read from a pipe
// when it ends.
class BackgroundStart : vaktest::NotCopyable {
public:
    explicit BackgroundStart(const RunOptions& o)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        runDetached([&] {
            // Nothing of the test's but the result's pipe: an earlier
            // start's gate held open here would never reach its end.
            close_range(3, static_cast<unsigned>(fds[1]) - 1, 0);
            close_range(static_cast<unsigned>(fds[1]) + 1, ~0U, 0);
            RunResult r = runProgram(o);
            std::string report = std::to_string(r.status) + "\n" + std::to_string(r.out.size()) + "\n" + r.out + r.err;
            for (size_t at = 0; at < report.size();) {
                ssize_t n = write(fds[1], report.data() + at, report.size() - at);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
        });
        close(fds[1]);
        result_ = fds[0];
    }
    ~BackgroundStart() { close(result_); }

    // Waits for the start's end: its status, standard output and error.
    RunResult wait()
    {
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = read(result_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, static_cast<size_t>(n));
        RunResult r;
        size_t first = all.find('\n'), second = all.find('\n', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            r.out = "(the background start reported nothing)";
            return r;
        }
        r.status = std::stoi(all.substr(0, first));
        size_t outSize = std::stoul(all.substr(first + 1, second - first - 1));
        r.out = all.substr(second + 1, outSize);
        r.err = all.substr(second + 1 + outSize);
        return r;
    }

private:
    int result_ = -1;
};

// A FIFO the start reads: it blocks there until the test writes and closes it.
struct Gate {
    std::string path;
    int fd = -1;
    // Returns when the application has opened the FIFO: it runs.
    bool waitForReader()
    {
        for (int round = 0; round < 6000; ++round) {
            fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO)
                return fd >= 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void release(const std::string& text)
    {
        fcntl(fd, F_SETFL, 0);
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot write into " << path;
        close(fd);
        fd = -1;
    }
};

// Files and links under `dir` as relative paths, sorted.
std::vector<std::string> treeOf(const std::string& dir)
{
    RunResult find = runCommand({"/usr/bin/find", dir, "-mindepth", "1", "-printf", "%P\n"});
    std::vector<std::string> lines = splitLines(find.out);
    for (auto& l : lines)
        l.pop_back();
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The installation's entries as the package lists them.
std::vector<std::string> packageTree(const std::string& deb, const std::string& prefix)
{
    RunOptions o;
    o.argv = {"/bin/sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -tf -", deb};
    o.inheritEnvironment = true;
    RunResult names = runProgram(o);
    std::vector<std::string> paths;
    const std::string top = "." + prefix + "/";
    for (std::string line : splitLines(names.out)) {
        line.pop_back();
        if (line.rfind(top, 0) == 0 && line.size() > top.size()) {
            line = line.substr(top.size());
            if (line.back() == '/')
                line.pop_back();
            paths.push_back(line);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Each test: both versions' packages made, the system's packages held, the
// first version installed; at its end the package is purged, whatever the
// test left. Skips where the machine or the build cannot give the case, or
// where the package is installed already.
class PackageUpgrade : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = packageTestsUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (!bundled(hostBuild()))
            GTEST_SKIP() << "the host build has no bundled runtime, whose options and archives the versions differ in";
        versions = makeVersions(tmp.path());
        if (HasFatalFailure())
            return;
        lock = std::make_unique<SystemPackageLock>();
        if (debianPackageInstalled(kPackage))
            GTEST_SKIP() << "the package " << kPackage << " is installed already; the test will not replace it";
        ASSERT_FALSE(pathExists(prefix)) << prefix << " exists but belongs to no installed package";
        purge.reset(new PurgeOnExit{kPackage});
        RunResult first = runCommand({systemProgram("dpkg"), "-i", versions[0].deb});
        ASSERT_EQ(first.status, 0) << first.describe();
    }

    TempDir tmp{"upgrade"};
    const std::string prefix = "/opt/" + kPackage;
    std::vector<Version> versions;
    std::unique_ptr<SystemPackageLock> lock;
    std::unique_ptr<PurgeOnExit> purge;  // purged before the lock is let go
};

TEST_F(PackageUpgrade, UpgradeAndDowngradeWhileUsersRunThenPurge)
{
    TestUser alice("upa"), bob("upb");
    const TestUser* users[] = {&alice, &bob};
    makeDirs(tmp / "gates");
    chmod(tmp.path().c_str(), 0755);
    chmod((tmp / "gates").c_str(), 0755);

    // Each step: both users start the installed version and wait at their
    // gate; the other version goes over it; their starts go on and end
    // with their own status; the next starts run the new version.
    const size_t steps[][2] = {{0, 1}, {1, 0}};
    for (const auto& step : steps) {
        const Version& from = versions[step[0]];
        const Version& to = versions[step[1]];
        SCOPED_TRACE("from " + from.number + " to " + to.number);
        std::vector<std::unique_ptr<BackgroundStart>> running;
        std::vector<Gate> gates;
        for (const TestUser* user : users) {
            Gate gate{tmp / ("gates/" + user->name() + "-" + from.number)};
            ASSERT_EQ(mkfifo(gate.path.c_str(), 0644), 0);
            ASSERT_EQ(chown(gate.path.c_str(), user->uid(), static_cast<gid_t>(-1)), 0);
            StartOptions start;
            start.program = "/usr/bin/" + kPackage;
            start.args = {"--read=" + gate.path, "--fail"};
            start.user = user;
            running.push_back(std::make_unique<BackgroundStart>(startCommand(start)));
            ASSERT_TRUE(gate.waitForReader()) << user->name() << "'s start never opened " << gate.path;
            gates.push_back(gate);
        }

        RunResult install = runCommand({systemProgram("dpkg"), "-i", to.deb});
        ASSERT_EQ(install.status, 0) << install.describe();
        // Nothing of the other version is left in the installation directory.
        EXPECT_EQ(treeOf(prefix), packageTree(to.deb, prefix));
        EXPECT_EQ(readFile(prefix + "/lib/words.jar"), readFile(to.wordsJar));

        for (size_t i = 0; i < gates.size(); ++i) {
            SCOPED_TRACE(users[i]->name() + "'s start of " + from.number);
            gates[i].release("written by the test after the upgrade\n");
            RunResult r = running[i]->wait();
            EXPECT_EQ(r.status, 3) << r.out << r.err;
            EXPECT_NE(r.out.find("greeter: argument --read=" + gates[i].path + "\nwritten by the test after the upgrade\n"
                                 "greeter: argument --fail\n"),
                      std::string::npos)
                << r.out << r.err;
            EXPECT_EQ(r.err, "greeter: failing, as asked\n") << r.out;
            EXPECT_NE(r.out.find("greeter: vak.greeting=" + from.greeting + "\n"), std::string::npos) << r.out;
        }

        for (const TestUser* user : users) {
            SCOPED_TRACE(user->name() + "'s next start");
            StartOptions start;
            start.program = "/usr/bin/" + kPackage;
            // The application works where the user stands: its data by the installation's path.
            start.args = {"--read=" + prefix + "/data/version.txt"};
            start.user = user;
            RunResult next = runProgram(startCommand(start));
            EXPECT_EQ(next.status, 0) << next.describe();
            // Its directory mended without a word.
            EXPECT_EQ(next.err, "") << next.describe();
            EXPECT_NE(next.out.find("\nthe data of version " + to.number.substr(0, 1) + "\n"), std::string::npos)
                << next.describe();
            EXPECT_NE(next.out.find("greeter: vak.greeting=" + to.greeting + "\n"), std::string::npos) << next.describe();
            for (const std::string& name : listDir(stateDirOf(*user))) {
                struct stat st;
                const std::string path = stateDirOf(*user) + "/" + name;
                if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                    EXPECT_TRUE(pathExists(path)) << path << " points nowhere after the upgrade";
                }
            }
            // The new version's archive, as its JVM loads from it.
            TempDir logs("upgrade-jvm-logs");
            chmod(logs.path().c_str(), 0777);
            start.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + logs / "%p.log";
            RunResult logged = runProgram(startCommand(start));
            EXPECT_EQ(logged.status, 0) << logged.describe();
            EXPECT_GE(classesFromTheArchive(logs.path()), 3u) << "greeter.Main, words.Words and the boot class";
            // From the archive the postinst dumped: the classes' code sources are their jars' real paths.
            start.env.erase("JAVA_TOOL_OPTIONS");
            start.args = {"--code-source=greeter.Main", "--code-source=words.Words"};
            RunResult sources = runProgram(startCommand(start));
            EXPECT_EQ(sources.status, 0) << sources.describe();
            EXPECT_NE(sources.out.find("greeter: code source greeter.Main file:" + prefix + "/lib/greeter.jar\n"
                                       "greeter: argument --code-source=words.Words\n"
                                       "greeter: code source words.Words file:" + prefix + "/lib/words.jar\n"),
                      std::string::npos)
                << sources.describe();
            // The package's archive, for every user: none of the user's own was made.
            EXPECT_EQ(entriesOf(stateDirOf(*user) + "/archive"), std::vector<std::string>{});
        }
    }

    RunResult remove = runCommand({systemProgram("dpkg"), "-P", kPackage});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    EXPECT_EQ(remove.err, "") << remove.describe();
    EXPECT_FALSE(pathExists(prefix));
    EXPECT_FALSE(pathExists("/usr/bin/" + kPackage));
    EXPECT_FALSE(pathExists("/usr/share/doc/" + kPackage));
    EXPECT_FALSE(pathExists("/usr/share/man/man1/" + kPackage + ".1.gz"));
    for (const TestUser* user : users)
        EXPECT_TRUE(pathExists(stateDirOf(*user) + "/log/boot.log")) << "a user's own directory went with the package";
}


// The administrator's /etc/NAME/jvm-options: a conffile of comments only,
// read after the vendor's options and before the user's file and
// JDK_JAVA_OPTIONS (the order shown by one property set in each); an edit
// survives an upgrade with --force-confold; purge removes it.
TEST_F(PackageUpgrade, TheAdministratorsJvmOptionsAreAConffile)
{
    const std::string etc = "/etc/" + kPackage + "/jvm-options";
    struct stat st;
    ASSERT_EQ(lstat(etc.c_str(), &st), 0) << etc;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string shipped = readFile(etc);
    EXPECT_FALSE(shipped.empty());
    for (const std::string& line : splitLines(shipped))
        EXPECT_TRUE(line == "\n" || line.rfind("#", 0) == 0) << "not a comment: " << line;

    TestUser user("cf");
    auto startWith = [&](const std::map<std::string, std::optional<std::string>>& env) {
        StartOptions start;
        start.program = "/usr/bin/" + kPackage;
        start.args = {"--property=vak.order", "--property=vak.greeting", "--max-memory"};
        start.user = &user;
        start.env = env;
        return runProgram(startCommand(start));
    };
    const std::string own = user.home() + "/.config/" + kPackage;
    const std::string env = "-Dvak.order=environment -Xmx300m";
    struct Case {
        const char* name;
        bool admin, users, environment;
        std::string order, greeting;
        long long maxMemory;  // 0: not looked at
    } cases[] = {
        {"none", false, false, false, "null", "one", 0},
        {"the administrator's alone", true, false, false, "admin", "admin", 0},
        {"the user's alone", false, true, false, "user", "one", 200LL << 20},
        {"the environment alone", false, false, true, "environment", "one", 300LL << 20},
        {"all three", true, true, true, "environment", "admin", 300LL << 20},
        {"the administrator's and the user's", true, true, false, "user", "admin", 200LL << 20},
    };
    std::string note = "NOTE: Picked up JDK_JAVA_OPTIONS: " + env + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(etc, shipped + (c.admin ? "-Dvak.order=admin\n-Dvak.greeting=admin\n" : ""), 0644);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0\"", own}).status, 0);
        if (c.users) {
            StartOptions s;
            s.program = "/bin/sh";
            s.args = {"-c", "mkdir -p \"$0\" && printf '%s\\n' -Dvak.order=user -Xmx200m > \"$0/jvm-options\"", own};
            s.user = &user;
            ASSERT_EQ(runProgram(startCommand(s)).status, 0);
        }
        std::map<std::string, std::optional<std::string>> e;
        if (c.environment)
            e["JDK_JAVA_OPTIONS"] = env;
        RunResult r = startWith(e);
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_TRUE(contains(r.out, "greeter: vak.order=" + c.order + "\n")) << r.describe();
        EXPECT_TRUE(contains(r.out, "greeter: vak.greeting=" + c.greeting + "\n")) << r.describe();
        if (c.maxMemory != 0) {
            EXPECT_TRUE(contains(r.out, "greeter: max memory " + std::to_string(c.maxMemory) + "\n")) << r.describe();
        }
        EXPECT_EQ(r.err, c.environment ? note : "") << r.describe();
    }
    // The administrator's file must stay root's.
    ASSERT_EQ(chmod(etc.c_str(), 0664), 0);
    RunResult writable = startWith({});
    EXPECT_EQ(writable.status, 66) << writable.describe();
    EXPECT_EQ(writable.err, kPackage + ": refusing " + etc + ": other users can write to it\n") << writable.describe();
    ASSERT_EQ(chmod(etc.c_str(), 0644), 0);

    // The edit survives an upgrade, as dpkg keeps a conffile.
    const std::string edited = readFile(etc);
    RunResult upgrade = runCommand({systemProgram("dpkg"), "--force-confold", "-i", versions[1].deb});
    ASSERT_EQ(upgrade.status, 0) << upgrade.describe();
    EXPECT_EQ(readFile(etc), edited);
    RunResult after = startWith({});
    EXPECT_TRUE(contains(after.out, "greeter: vak.greeting=admin\n")) << after.describe();

    RunResult remove = runCommand({systemProgram("dpkg"), "-P", kPackage});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    EXPECT_FALSE(pathExists(etc));
    EXPECT_FALSE(pathExists("/etc/" + kPackage));
}


// ---- Starts during an upgrade ----

const std::string kMarkerDir = "/run/" + kPackage;
const std::string kMarker = kMarkerDir + "/upgrade";
const std::string kPrefix = "/opt/" + kPackage;

// Field 22 of /proc/PID/stat, counted after the command name's last ')'.
std::string startTimeOf(pid_t pid)
{
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return field;
}

// A live root process of the test's own, no child of it (runProgram waits
// for every child), ended by the test.
class LiveProcess : vaktest::NotCopyable {
public:
    LiveProcess()
    {
        pid_ = runDetached([] {
            close_range(3, ~0U, 0);
            execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        });
        if (pid_ <= 0)
            throw std::runtime_error("the live process was not started");
        startTime_ = startTimeOf(pid_);
    }
    ~LiveProcess() { end(); }
    pid_t pid() const { return pid_; }
    const std::string& startTime() const { return startTime_; }
    void end()
    {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string startTime_;
};

// The marker as the preinst writes it: a directory and a file of root's.
void writeMarker(const std::string& text)
{
    makeDirs(kMarkerDir);
    chmod(kMarkerDir.c_str(), 0755);
    writeFile(kMarker, text, 0644);
}

std::string markerNaming(const LiveProcess& process, const std::string& dir = kPrefix)
{
    return std::to_string(process.pid()) + " " + process.startTime() + " " + dir + "\n";
}

// Each test: the versions' packages made, the system's packages held, the
// first version installed; at its end the package is purged and
// /run/<package> removed, whatever the test left.
class PackageUpgradeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = packageTestsUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        // Where the users' starts write their standard error.
        chmod(tmp.path().c_str(), 0755);
    }
    void TearDown() override { runCommand({"/bin/rm", "-rf", kMarkerDir}); }

    // The first `count` versions made, the first installed, and a user to start it.
    void installFirstOf(size_t count)
    {
        versions = makeVersions(tmp.path(), count);
        if (HasFatalFailure())
            return;
        holdPackages();
        if (HasFatalFailure())
            return;
        RunResult install = runCommand({systemProgram("dpkg"), "-i", versions[0].deb});
        ASSERT_EQ(install.status, 0) << install.describe();
        user = std::make_unique<TestUser>("upw");
    }

    // The package purged at the end.
    void holdPackages()
    {
        lock = std::make_unique<SystemPackageLock>();
        ASSERT_FALSE(debianPackageInstalled(kPackage)) << "the package " << kPackage << " is installed already";
        purge.reset(new PurgeOnExit{kPackage});
    }

    TempDir tmp{"upgrade-window"};
    std::vector<Version> versions;
    std::unique_ptr<SystemPackageLock> lock;
    std::unique_ptr<PurgeOnExit> purge;
    std::unique_ptr<TestUser> user;
    // What the tests' markers name, as dpkg's pid during an upgrade.
    LiveProcess upgrade;
};

const std::string kWaiting = kPackage + ": waiting for the upgrade of " + kPackage + " to end\n";

// A user's start of the installed command in the background, its standard
// error into a file of the user's that the test reads while it runs.
struct WatchedStart {
    std::string errFile;
    std::unique_ptr<BackgroundStart> start;

    WatchedStart(const TestUser& user, const std::string& dir, const std::vector<std::string>& args)
        : errFile(dir + "/" + user.name() + ".err")
    {
        writeFile(errFile, "");
        if (chown(errFile.c_str(), user.uid(), static_cast<gid_t>(-1)) != 0)
            throw std::runtime_error("cannot give " + errFile + " to " + user.name());
        StartOptions o;
        o.program = "/bin/sh";
        o.args = {"-c", "exec \"$@\" 2>>\"$0\"", errFile, "/usr/bin/" + kPackage};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.user = &user;
        start = std::make_unique<BackgroundStart>(startCommand(o));
    }
    // Its standard error so far, once it holds at least `text`'s length.
    std::string errorOnceItSays(const std::string& text)
    {
        std::string err;
        for (int round = 0; round < 3000 && err.size() < text.size(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            err = readFile(errFile);
        }
        return err;
    }
};

// What of `user` runs: only the start command, waiting, and nothing of the
// run (its per-user directory is made after the wait).
void expectOnlyTheWaitingStart(const TestUser& user)
{
    std::vector<std::string> processes = processesOf(user.uid());
    ASSERT_EQ(processes.size(), 1u) << testing::PrintToString(processes);
    EXPECT_EQ(processes[0].substr(processes[0].find(' ') + 1), kPackage);
    EXPECT_FALSE(pathExists(user.home() + "/.local/state/" + kPackage)) << "the run began during the upgrade";
}

// `user`'s start, once it waits on a marker that names `upgrade`: it has
// said so, once, and nothing of the run has begun.
std::unique_ptr<WatchedStart> waitingStart(const TestUser& user, const LiveProcess& upgrade, const std::string& dir)
{
    writeMarker(markerNaming(upgrade));
    auto start = std::make_unique<WatchedStart>(user, dir, std::vector<std::string>{"--read=" + kPrefix + "/data/version.txt"});
    EXPECT_EQ(start->errorOnceItSays(kWaiting), kWaiting);
    expectOnlyTheWaitingStart(user);
    return start;
}

RunResult startAs(const TestUser& user)
{
    StartOptions o;
    o.program = "/usr/bin/" + kPackage;
    o.args = {"--read=" + kPrefix + "/data/version.txt"};
    o.user = &user;
    RunOptions run = startCommand(o);
    run.timeoutSeconds = 60;
    return runProgram(run);
}

void expectVersionRan(const RunResult& r, const std::string& digit, const std::string& greeting)
{
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("\nthe data of version " + digit + "\n"), std::string::npos) << r.describe();
    EXPECT_NE(r.out.find("greeter: vak.greeting=" + greeting + "\n"), std::string::npos) << r.describe();
}

// The waiting start's end: that version's run, and the wait said once.
void expectTheWaitEndsWith(WatchedStart& start, const std::string& digit, const std::string& greeting)
{
    RunResult r = start.start->wait();
    expectVersionRan(r, digit, greeting);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(start.errFile), kWaiting) << "said more than once";
}

// How many reads process `pid` has made, as /proc counts them; 0 once gone.
size_t readsOf(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/io";
    const std::string io = pathExists(path) ? readFile(path) : "";
    size_t at = io.find("syscr: ");
    return at == std::string::npos ? 0 : std::stoul(io.substr(at + 7));
}

// A marker of root's that names a live process and this installation: a
// user's start says so once and waits, with nothing of the run begun; once
// the marker is gone, it runs.
TEST_F(PackageUpgradeWindow, StartWaitsWhileAMarkerNamesALiveProcess)
{
    installFirstOf(1);
    if (HasFatalFailure())
        return;
    std::unique_ptr<WatchedStart> start = waitingStart(*user, upgrade, tmp.path());
    // Some polls later, still nothing: a poll reads the marker and dpkg's
    // stat, at most 4 reads, so that 8 more reads are 2 polls at the least.
    std::vector<std::string> waiting = processesOf(user->uid());
    ASSERT_EQ(waiting.size(), 1u) << testing::PrintToString(waiting);
    const pid_t pid = static_cast<pid_t>(std::stol(waiting[0]));
    const size_t before = readsOf(pid);
    for (int round = 0; round < 3000 && readsOf(pid) < before + 8; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(readsOf(pid), before + 8) << "the waiting start polls no more";
    expectOnlyTheWaitingStart(*user);

    ASSERT_EQ(unlink(kMarker.c_str()), 0);
    expectTheWaitEndsWith(*start, "1", "one");
}

// /proc mounted with hidepid=invisible, as an administrator may: the user
// cannot read dpkg's start time, and the start still waits on the marker,
// taking a live process of another user's for dpkg. The start runs in a
// mount namespace of its own with such a /proc.
TEST_F(PackageUpgradeWindow, StartWaitsUnderHidepid)
{
    const std::string unshare = systemProgram("unshare");
    if (unshare.empty())
        GTEST_SKIP() << "unshare is not installed";
    installFirstOf(1);
    if (HasFatalFailure())
        return;
    writeMarker(markerNaming(upgrade));
    const std::string errFile = tmp.path() + "/hidden.err";
    writeFile(errFile, "");
    ASSERT_EQ(chown(errFile.c_str(), user->uid(), static_cast<gid_t>(-1)), 0);
    // As the user, under the private /proc: $1 is the user, the rest the command.
    auto underHidepid = [&](const std::vector<std::string>& command) {
        RunOptions o;
        o.program = unshare;
        o.argv = {"unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                  "mount -t proc -o hidepid=invisible proc /proc || exit 97\n"
                  "u=$1; shift; exec setpriv --reuid=\"$u\" --regid=\"$u\" --init-groups \"$@\"",
                  "sh", user->name()};
        o.argv.insert(o.argv.end(), command.begin(), command.end());
        o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"HOME", user->home()}};
        return o;
    };
    // The precondition: there, the user does not see the marker's process.
    RunResult hidden = runProgram(underHidepid({"/bin/sh", "-c", "[ -e /proc/$0 ] && echo shown || echo hidden",
                                                std::to_string(upgrade.pid())}));
    ASSERT_EQ(hidden.out, "hidden\n") << hidden.describe();

    BackgroundStart start(underHidepid({"/bin/sh", "-c", "exec \"$@\" 2>>\"$0\"", errFile, "/usr/bin/" + kPackage,
                                        "--read=" + kPrefix + "/data/version.txt"}));
    std::string err;
    for (int round = 0; round < 3000 && err.size() < kWaiting.size(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        err = readFile(errFile);
    }
    EXPECT_EQ(err, kWaiting);
    expectOnlyTheWaitingStart(*user);
    ASSERT_EQ(unlink(kMarker.c_str()), 0);
    RunResult r = start.wait();
    expectVersionRan(r, "1", "one");
    EXPECT_EQ(readFile(errFile), kWaiting) << "said more than once";
}

// The real sequence: a start of version 1 waits on the test's marker; dpkg -i
// of version 2 marks the window itself and ends it; the waiting start then
// runs the installation's command anew, version 2's, and ends with its status.
TEST_F(PackageUpgradeWindow, StartWaitingThroughARealUpgradeRunsTheNewVersion)
{
    installFirstOf(2);
    if (HasFatalFailure())
        return;
    std::unique_ptr<WatchedStart> start = waitingStart(*user, upgrade, tmp.path());

    RunResult second = runCommand({systemProgram("dpkg"), "-i", versions[1].deb});
    ASSERT_EQ(second.status, 0) << second.describe();
    EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});
    upgrade.end();
    expectTheWaitEndsWith(*start, "2", "two");
}

// The package removed while a start waits: the command it would run anew is
// gone, which it says, with the status of an installation that cannot be used.
TEST_F(PackageUpgradeWindow, StartWaitingWhileThePackageIsRemovedSaysItIsGone)
{
    installFirstOf(1);
    if (HasFatalFailure())
        return;
    std::unique_ptr<WatchedStart> start = waitingStart(*user, upgrade, tmp.path());
    RunResult remove = runCommand({systemProgram("dpkg"), "-P", kPackage});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    RunResult r = start->start->wait();
    EXPECT_EQ(r.status, 69) << r.describe();
    EXPECT_EQ(r.out, "") << r.describe();
    EXPECT_EQ(readFile(start->errFile),
              kWaiting + kPackage + ": the installation " + kPrefix + " is gone: its package was removed while this start waited\n");
}

// Markers that do not name a live upgrade of this installation, or that
// someone other than root could have written: the start runs at once and
// says nothing.
TEST_F(PackageUpgradeWindow, MarkersThatAreIgnored)
{
    installFirstOf(1);
    if (HasFatalFailure())
        return;
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    int raw;
    ASSERT_EQ(waitpid(dead, &raw, 0), dead);
    const std::string valid = markerNaming(upgrade);
    const std::string other = std::to_string(upgrade.pid()) + " " + std::to_string(std::stoull(upgrade.startTime()) + 1);
    auto linked = [] {
        ASSERT_EQ(rename(kMarker.c_str(), (kMarkerDir + "/real").c_str()), 0);
        ASSERT_EQ(symlink("real", kMarker.c_str()), 0);
    };
    auto fifo = [] {
        ASSERT_EQ(unlink(kMarker.c_str()), 0);
        ASSERT_EQ(mkfifo(kMarker.c_str(), 0644), 0);
    };
    struct Case {
        std::string name;
        std::string text;                   // the marker's
        std::string givenToUser, writable;  // a path made the user's, or writable by all
        std::function<void()> replace;      // the marker replaced by something else
    } cases[] = {
        {"a dead process", std::to_string(dead) + " " + upgrade.startTime() + " " + kPrefix + "\n", "", "", {}},
        {"a process of another start time", other + " " + kPrefix + "\n", "", "", {}},
        {"another installation directory", markerNaming(upgrade, kPrefix + "-other"), "", "", {}},
        {"a relative directory", markerNaming(upgrade, kPrefix.substr(1)), "", "", {}},
        {"a file of another user", valid, kMarker, "", {}},
        {"a directory of another user", valid, kMarkerDir, "", {}},
        {"a file others can write", valid, "", kMarker, {}},
        {"a directory others can write", valid, "", kMarkerDir, {}},
        {"a symbolic link to a valid marker", valid, "", "", linked},
        {"a FIFO", valid, "", "", fifo},
        {"garbage", "garbage\n", "", "", {}},
        {"an empty file", "", "", "", {}},
        {"no line end", valid.substr(0, valid.size() - 1), "", "", {}},
        {"a second line", valid + valid, "", "", {}},
        {"a negative pid", "-" + valid, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runCommand({"/bin/rm", "-rf", kMarkerDir});
        writeMarker(c.text);
        if (!c.givenToUser.empty()) {
            ASSERT_EQ(chown(c.givenToUser.c_str(), user->uid(), static_cast<gid_t>(-1)), 0);
        }
        if (!c.writable.empty()) {
            ASSERT_EQ(chmod(c.writable.c_str(), 0777), 0);
        }
        if (c.replace)
            c.replace();
        if (HasFatalFailure())
            return;
        RunResult r = startAs(*user);
        expectVersionRan(r, "1", "one");
        EXPECT_EQ(r.err, "") << r.describe();
    }
}

// The maintainer scripts, run as dpkg runs them (the caller is the parent)
// and by dpkg itself: the preinst writes the marker whole, naming its parent,
// for an upgrade or an install over an old version's files; every postinst,
// and the postrm of a removal or of an undone upgrade, ends the window; after
// dpkg -i and dpkg -P nothing is left.
TEST_F(PackageUpgradeWindow, MaintainerScriptsMarkAndEndTheWindow)
{
    versions = makeVersions(tmp.path());
    if (HasFatalFailure())
        return;
    RunResult extract = runCommand({systemProgram("dpkg-deb"), "-e", versions[0].deb, tmp / "control"});
    ASSERT_EQ(extract.status, 0) << extract.describe();
    holdPackages();
    if (HasFatalFailure())
        return;
    const std::string self = std::to_string(getpid()) + " " + startTimeOf(getpid()) + " " + kPrefix + "\n";
    auto script = [&](const std::string& name, const std::string& argument) {
        RunResult r = runCommand({tmp / ("control/" + name), argument, "1.0"});
        EXPECT_EQ(r.status, 0) << r.describe();
        // Without the bundled runtime the postinst also makes the JRE home, and may say why it cannot.
        if (bundled(hostBuild()) || name != "postinst") {
            EXPECT_EQ(r.err, "") << r.describe();
        }
        return r;
    };

    // A first install, no old version's files: no marker.
    script("preinst", "install");
    EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});
    RunResult install = runCommand({systemProgram("dpkg"), "-i", versions[0].deb});
    ASSERT_EQ(install.status, 0) << install.describe();
    EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});

    for (const char* argument : {"upgrade", "install"}) {
        SCOPED_TRACE(std::string("preinst ") + argument);
        script("preinst", argument);
        ASSERT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"upgrade"});
        EXPECT_EQ(readFile(kMarker), self);
        struct stat dir, file;
        ASSERT_EQ(lstat(kMarkerDir.c_str(), &dir), 0);
        ASSERT_EQ(lstat(kMarker.c_str(), &file), 0);
        EXPECT_TRUE(S_ISDIR(dir.st_mode));
        EXPECT_EQ(dir.st_mode & 07777, 0755u);
        EXPECT_EQ(dir.st_uid, 0u);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(file.st_mode & 07777, 0644u);
        EXPECT_EQ(file.st_uid, 0u);
    }
    const std::pair<const char*, const char*> ends[] = {
        {"postinst", "configure"},    {"postinst", "abort-upgrade"}, {"postinst", "abort-remove"},
        {"postinst", "abort-deconfigure"}, {"postrm", "remove"},   {"postrm", "purge"},
        {"postrm", "abort-install"},  {"postrm", "abort-upgrade"},
    };
    for (const auto& [name, argument] : ends) {
        SCOPED_TRACE(std::string(name) + " " + argument);
        script("preinst", "upgrade");
        ASSERT_TRUE(pathExists(kMarker));
        script(name, argument);
        EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});
    }
    // The old version's postrm runs before dpkg removes the old files the new
    // version lacks: the window stays open until the new postinst.
    for (const char* argument : {"upgrade", "failed-upgrade"}) {
        SCOPED_TRACE(std::string("postrm ") + argument);
        script("preinst", "upgrade");
        script("postrm", argument);
        EXPECT_EQ(readFile(kMarker), self);
    }
    script("postinst", "configure");

    // Left behind by a dpkg that was killed: the next upgrade and the purge
    // take it away.
    writeMarker("1 1 " + kPrefix + "\n");
    RunResult upgrade = runCommand({systemProgram("dpkg"), "-i", versions[1].deb});
    ASSERT_EQ(upgrade.status, 0) << upgrade.describe();
    EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});
    writeMarker("1 1 " + kPrefix + "\n");
    RunResult purge = runCommand({systemProgram("dpkg"), "-P", kPackage});
    ASSERT_EQ(purge.status, 0) << purge.describe();
    EXPECT_EQ(purge.err, "") << purge.describe();
    EXPECT_EQ(entriesOf(kMarkerDir), std::vector<std::string>{"(missing)"});
    EXPECT_FALSE(pathExists(kPrefix));
}

}  // namespace
}  // namespace vaktest::installation
