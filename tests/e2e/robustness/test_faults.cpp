// Faults of the machine: ./tmp and ./log read-only or files, the log on a full
// device, a java that hangs or dies by a signal, a JRE home without libraries.
// (./tmp missing: BootProbeFailure.NoTmpDirectory; ./log missing and neither log
// place usable: BooterLog.PlaceOfTheLog; java killed by SIGKILL:
// BootProbe.KilledBySignalGivesNoWarning.)
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "robustness_support.h"

namespace vaktest::robustness {
namespace {

const std::string logTail = "アプリケーションを起動します。\n"
                            "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n終了しました。\n";

// The tests run as root, for whom permission bits stop no write: a directory
// is made read-only by binding it read-only onto itself. A machine that grants
// no mount is a reason to skip; any other refusal is the test's own fault.
class ReadOnlyBind : vaktest::NotCopyable {
public:
    explicit ReadOnlyBind(const std::string& dir) : dir_(dir)
    {
        if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            refused("cannot bind-mount");
            return;
        }
        mounted_ = true;
        if (mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            refused("cannot remount read-only");
    }
    ~ReadOnlyBind()
    {
        if (mounted_)
            umount2(dir_.c_str(), MNT_DETACH);
    }
    // Both empty when the directory is read-only now.
    const std::string& skipReason() const { return reason_; }
    const std::string& failure() const { return failure_; }

private:
    void refused(const char* what)
    {
        int error = errno;
        (error == EPERM || error == EACCES ? reason_ : failure_) = std::string(what) + " (" + std::strerror(error) + ")";
    }

    std::string dir_;
    bool mounted_ = false;
    std::string reason_;
    std::string failure_;
};

RunResult probeOnly(const std::string& cwd)
{
    return runBootIn(vaktest::hostBuild(), cwd, {"-jversion", "5", "-jrehome", vaktest::hostBuild().jreHome});
}

// What boot prints when its probe cannot make its file in ./tmp for `error`.
std::string probeFileRefused(const std::string& error)
{
    return start + "checking Java version ...\n"
                   "failed to create temporary file in ./tmp. error:" + error + "\n"
                   "failed to check java version.\n";
}

TEST(HostileFaults, TmpIsAFile)
{
    TempDir dir("hostile-faults");
    vaktest::writeFile(dir / "tmp", "not a directory\n");
    RunResult r = probeOnly(dir.path());
    EXPECT_EQ(r.out, probeFileRefused("Not a directory")) << r.describe();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(vaktest::readFile(dir / "tmp"), "not a directory\n");
}

TEST(HostileFaults, TmpReadOnly)
{
    TempDir dir("hostile-faults");
    vaktest::makeDirs(dir / "tmp");
    ReadOnlyBind readOnly(dir / "tmp");
    ASSERT_EQ(readOnly.failure(), "");
    if (!readOnly.skipReason().empty())
        GTEST_SKIP() << "no read-only ./tmp: " << readOnly.skipReason();
    RunResult r = probeOnly(dir.path());
    EXPECT_EQ(r.out, probeFileRefused("Read-only file system")) << r.describe();
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.descendantStatuses.empty());
}

class HostileFaultsChain : public HostileTest {
protected:
    RunResult runChain(const std::string& install, const std::string& home = "")
    {
        return runBootIn(build(), install,
                         {"-jversion", "5", "-jrehome", home.empty() ? build().jreHome : home, "-args", "a"});
    }
};

// The first place of the log cannot be opened: the booter writes ./boot.log.
TEST_P(HostileFaultsChain, LogIsAFileOrReadOnly)
{
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only ./log" : "./log a file");
        TempDir dir("hostile-faults");
        std::string install = canonical(dir.path());
        vaktest::makeInstallDir(build(), install);
        std::unique_ptr<ReadOnlyBind> bind;
        if (readOnly) {
            bind = std::make_unique<ReadOnlyBind>(install + "/log");
            ASSERT_EQ(bind->failure(), "");
            if (!bind->skipReason().empty())
                GTEST_SKIP() << "no read-only ./log: " << bind->skipReason();
        } else {
            ASSERT_EQ(rmdir((install + "/log").c_str()), 0);
            vaktest::writeFile(install + "/log", "not a directory\n");
        }
        RunResult r = runChain(install);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.descendantStatuses, std::vector<int>{0}) << r.describe();
        EXPECT_TRUE(contains(r.out, returns)) << r.describe();
        EXPECT_TRUE(contains(vaktest::readFile(install + "/boot.log"), "引数 [1]: a\n" + logTail));
    }
}

// The log opens but every write fails (ENOSPC): nobody notices, and the run
// ends with the status of its outcome.
TEST_P(HostileFaultsChain, LogOnAFullDevice)
{
    TempDir dir("hostile-faults");
    std::string install = canonical(dir.path());
    vaktest::makeInstallDir(build(), install);
    ASSERT_EQ(symlink("/dev/full", (install + "/log/boot.log").c_str()), 0);
    struct Case {
        const char* name;
        std::string arg;
        int status;
    } cases[] = {{"returns", "a", 0}, {"throws", "--throw", 7}, {"System.exit", "--exit=42", 42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = runBootIn(build(), install, {"-jversion", "5", "-jrehome", build().jreHome, "-args", c.arg});
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.descendantStatuses, std::vector<int>{c.status}) << r.describe();
        EXPECT_TRUE(contains(r.out, "sample application: launch key accepted\n")) << r.describe();
    }
    EXPECT_FALSE(vaktest::pathExists(install + "/boot.log"));
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
}

// boot replaces LD_LIBRARY_PATH with the JRE home's directories: a home
// without the libraries leaves the loader nothing, whatever the caller had set.
TEST_P(HostileFaultsChain, JreHomeWithoutLibraries)
{
    TempDir dir("hostile-faults");
    std::string install = canonical(dir.path()) + "/install";
    vaktest::makeInstallDir(build(), install);
    std::string home = canonical(dir.path()) + "/jre";
    makeJreHomeAt(build(), home, false);
    RunResult r = runBootIn(build(), install, {"-jversion", "5", "-jrehome", home, "-args", "a"},
                            {{"LD_LIBRARY_PATH", vaktest::jreLibraryPath(build().jreHome)}});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{127}) << r.describe();
    EXPECT_TRUE(contains(r.err, "error while loading shared libraries: libjvm.so")) << r.describe();
    EXPECT_FALSE(vaktest::pathExists(install + "/log/boot.log"));
    EXPECT_FALSE(vaktest::pathExists(install + "/boot.log"));
}

INSTANTIATE_TEST_SUITE_P(Builds, HostileFaultsChain, ::testing::ValuesIn(vaktest::allBuilds()), buildName);

// A java that takes its time, or dies by a signal: boot waits for it without a
// limit, and judges only the exit code of the wait status (a signal leaves it 0).
// A java cut off before it printed would change the output.
TEST(HostileFaults, JavaThatHangsOrDiesByASignal)
{
    const std::string version = "echo 'java version \"1.5.0_22\"' >&2\n";
    struct Case {
        const char* name;
        std::string body;
        std::string warnings;
    } cases[] = {
        {"hangs three seconds", "sleep 3\n" + version, ""},
        {"SIGTERM", version + "kill -TERM $$\n", ""},
        {"SIGSEGV", version + "kill -SEGV $$\n", ""},
        {"SIGABRT before printing", "kill -ABRT $$\n",
         "java version specified with -jversion may be different from JRE version. but continue...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("hostile-faults");
        std::string cwd = canonical(dir.path());
        vaktest::makeDirs(cwd + "/tmp");
        std::string home = cwd + "/jre";
        vaktest::makeDirs(home + "/bin");
        vaktest::writeFile(home + "/bin/java", "#!/bin/sh\n" + c.body, 0755);
        RunResult r = runBootIn(vaktest::hostBuild(), cwd, {"-jversion", "5", "-jrehome", home},
                                {{"PATH", "/usr/bin:/bin"}});
        EXPECT_EQ(r.out, start + "checking Java version ...\n" + c.warnings
                             + vaktest::launcher::linesAfterProbe(home, false, false, false))
            << r.describe();
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(vaktest::listDir(cwd + "/tmp").empty());
    }
}

}  // namespace
}  // namespace vaktest::robustness
