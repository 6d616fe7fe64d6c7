// boot run by an ordinary user: a directory on PATH that the user may not
// list is passed over, silently, and the search goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "launcher_support.h"

namespace {

using vaktest::launcher::canonical;

TEST(BootAsUser, UnlistableDirectoryOnPATHIsPassedOver)
{
    const std::string setpriv = "/usr/bin/setpriv";
    if (geteuid() != 0 || !vaktest::pathExists(setpriv))
        GTEST_SKIP() << "needs root and " << setpriv << " to run boot as nobody";
    vaktest::RunResult probe = vaktest::runCommand({setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/true"});
    if (probe.status != 0)
        GTEST_SKIP() << "cannot run a program as nobody here: " << probe.err;
    vaktest::TempDir dir("launcher-user");
    std::string root = canonical(dir.path());
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    vaktest::launcher::makeFakeJreHome(root + "/locked");
    ASSERT_EQ(chmod((root + "/locked/bin").c_str(), 0700), 0);  // root's: nobody cannot list it
    vaktest::launcher::makeFakeJreHome(root + "/jdk");
    std::string cwd = root + "/app";
    vaktest::makeDirs(cwd + "/tmp");
    ASSERT_EQ(chmod((cwd + "/tmp").c_str(), 01777), 0);
    vaktest::writeFile(cwd + "/boot", vaktest::readFile(vaktest::launcher::bootProgram()), 0755);

    auto result = vaktest::launcher::runBoot(
        setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", cwd + "/boot", "-jversion", "5"}, cwd,
        {{"PATH", root + "/locked/bin:" + root + "/jdk/bin"}});
    EXPECT_EQ(result.out, "starting ...\nparsing arguments...\nchecking Java version ...\n"
                          "java version specified with -jversion may be different from JRE version. but continue...\n"
                              + vaktest::launcher::linesAfterProbe(root + "/jdk", false, false, false))
        << result.describe();
    EXPECT_EQ(result.status, 0) << result.describe();
    EXPECT_EQ(result.descendantStatuses, std::vector<int>{1}) << result.describe();
    EXPECT_TRUE(vaktest::listDir(cwd + "/tmp").empty());
}

}  // namespace
