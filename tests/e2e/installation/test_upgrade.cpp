// Two versions of one application's package, built as a vendor builds them
// (they differ in a library jar, a data file and a JVM option), installed
// over each other with dpkg -i while two real users' starts of the other
// version run, then purged.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace package {
namespace {

using namespace vaktest;
using namespace vendortest;

const std::string kPackage = "vakupgrade";

struct Version {
    std::string number;    // VAK_PACKAGE_VERSION
    std::string greeting;  // its -Dvak.greeting
    std::string deb;
    std::string wordsJar;  // its library, as installed in lib/
};

// The start command's directory of `user`.
std::string stateDirOf(const TestUser& user)
{
    return user.home() + "/.local/state/" + kPackage;
}

// A start that runs on after the test goes on: run by a grandchild that is
// none of this process's children (runProgram waits for all of those), its
// result read from a pipe when it ends.
class BackgroundStart {
public:
    explicit BackgroundStart(const RunOptions& o)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        // Orphans must go to init, not to this process.
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        pid_t child = fork();
        if (child == 0) {
            if (fork() == 0) {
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
                _exit(0);
            }
            _exit(0);
        }
        close(fds[1]);
        int raw;
        waitpid(child, &raw, 0);
        result_ = fds[0];
    }
    ~BackgroundStart() { close(result_); }
    BackgroundStart(const BackgroundStart&) = delete;
    BackgroundStart& operator=(const BackgroundStart&) = delete;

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

// Classes the application's JVM took from the application's archive, as the
// archive tests count them: the most of any JVM of the run.
size_t classesFromTheArchive(const std::string& logDir)
{
    size_t most = 0;
    for (const std::string& name : listDir(logDir)) {
        size_t count = 0;
        for (const std::string& line : splitLines(readFile(logDir + "/" + name)))
            if (line.find("source: shared objects file (top)") != std::string::npos)
                count++;
        most = std::max(most, count);
    }
    return most;
}

TEST(PackageUpgrade, UpgradeAndDowngradeWhileUsersRunThenPurge)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a Debian package needs root";
    for (const char* tool : {"dpkg", "dpkg-deb", "setpriv"})
        if (systemProgram(tool).empty())
            GTEST_SKIP() << tool << " is not installed";
    if (std::string why = testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (!bundled(hostBuild()))
        GTEST_SKIP() << "the host build has no bundled runtime, whose options and archives the versions differ in";

    TempDir tmp("upgrade");
    // The two versions: another words.jar (an entry more), another data file, another option.
    makeDirs(tmp / "v1/data");
    makeDirs(tmp / "v2/data");
    writeFile(tmp / "v1/data/version.txt", "the data of version 1\n");
    writeFile(tmp / "v2/data/version.txt", "the data of version 2\n");
    RunResult copy = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "v1/words.jar"});
    RunResult copy2 = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "v2/words.jar"});
    ASSERT_EQ(copy.status + copy2.status, 0);
    RunResult grow = runCommand({"/bin/sh", "-c", "cd \"$0\" && echo 2 > VERSION && " VAKTEST_JAR_TOOL " uf words.jar VERSION && rm VERSION",
                                 tmp / "v2"});
    ASSERT_EQ(grow.status, 0) << grow.describe();

    std::vector<Version> versions = {{"1.0", "one", "", tmp / "v1/words.jar"}, {"2.0", "two", "", tmp / "v2/words.jar"}};
    for (Version& v : versions) {
        SCOPED_TRACE("version " + v.number);
        const std::string dir = tmp / ("v" + v.number.substr(0, 1));
        makeVendorTree(hostBuild(), dir + "/tree",
                       {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_PACKAGE_VERSION=" + v.number,
                        "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR, "-DVAK_APPLICATION_LIBRARIES=" + v.wordsJar,
                        "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main", "-DVAK_APPLICATION_FILES=" + dir + "/data",
                        "-DVAK_RUNTIME_OPTIONS=-Dvak.greeting=" + v.greeting,
                        "-DVAK_RUNTIME_TRAINING_ARGS=--read=data/version.txt"});
        if (HasFatalFailure())
            return;
        RunResult cpack = runCommand({VAKTEST_CPACK, "--config", dir + "/tree/CPackConfig.cmake", "-G", "DEB", "-B", dir + "/out"});
        ASSERT_EQ(cpack.status, 0) << cpack.describe();
        v.deb = dir + "/out/" + kPackage + "_" + v.number + "_" + setting("arch") + ".deb";
        ASSERT_TRUE(pathExists(v.deb)) << cpack.describe();
    }

    SystemPackageLock lock;
    const std::string prefix = "/opt/" + kPackage;
    if (debianPackageInstalled(kPackage))
        GTEST_SKIP() << "the package " << kPackage << " is installed already; the test will not replace it";
    ASSERT_FALSE(pathExists(prefix)) << prefix << " exists but belongs to no installed package";
    PurgeOnExit purge{kPackage};
    RunResult first = runCommand({systemProgram("dpkg"), "-i", versions[0].deb});
    ASSERT_EQ(first.status, 0) << first.describe();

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

}  // namespace
}  // namespace package
