// Sizes: a PATH as large as the system passes, entries longer than its path
// limit, ten thousand arguments of a megabyte in all, and a working directory
// deeper than the path limit, through the whole chain on the real JVM.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "robustness_support.h"

namespace vaktest::robustness {
namespace {

// A PATH entry longer than the path limit that ends in "bin": it cannot be
// listed and is passed over.
std::string overlongEntry()
{
    return "/" + std::string(PATH_MAX + 100, 'p') + "/bin";
}

// A PATH of a megabyte never reaches boot: the kernel takes no single
// environment string longer than 32 pages (MAX_ARG_STRLEN). The largest it
// passes is tried end to end below; the unit tests search longer ones in process.
TEST(HostileSizes, OnlyEntriesLongerThanThePathLimit)
{
    TempDir dir("hostile-sizes");
    std::string path = overlongEntry() + ":" + overlongEntry() + "x/bin";
    RunResult r = runBootIn(vaktest::hostBuild(), dir.path(), {"-jversion", "5"}, {{"PATH", path}});
    EXPECT_EQ(r.out, start + "\"java\" not found in paths listed in environment variable \"PATH\"\n"
                             "failed to decide JRE top directory path from environment variable \"PATH\"\n"
                             "failed to parse arguments.\n")
        << r.describe();
    EXPECT_EQ(r.status, 1);
}

class HostileSizesChain : public HostileTest {};

// The largest PATH the system passes (128 KiB), made of an overlong entry and
// thousands of missing ones, with the JRE's bin last: found, and the booter runs.
TEST_P(HostileSizesChain, LargestPathWithTheJreLast)
{
    TempDir dir("hostile-sizes");
    std::string install = canonical(dir.path());
    vaktest::makeInstallDir(build(), install);
    std::string tail = ":" + build().jreHome + "/bin";
    std::string path = overlongEntry();
    for (int i = 0; path.size() + tail.size() + 30 < 131000; i++)
        path += ":/nonexistent/" + std::to_string(i) + "/bin";
    path += tail;
    RunResult r = runBootIn(build(), install, {"-jversion", "5", "-args", "a"}, {{"PATH", path}});
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{0}) << r.describe();
    EXPECT_TRUE(contains(r.out, "environment variable \"LD_LIBRARY_PATH\": "
                                    + vaktest::launcher::libraryPath(canonical(build().jreHome), false) + "\n"))
        << r.describe();
    EXPECT_TRUE(contains(r.out, "argument[1]: a\n" ) && contains(r.out, returns)) << r.describe();
    EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
}

// Ten thousand arguments of 100 bytes each: every one logged and received, in order.
TEST_P(HostileSizesChain, TenThousandArgumentsOfAMegabyte)
{
    TempDir dir("hostile-sizes");
    std::string install = canonical(dir.path());
    vaktest::makeInstallDir(build(), install);
    const std::string filler = " %s %n $HOME `id` 'q' \"d\" -help -args;";
    std::vector<std::string> words = {"-jversion", "5", "-jrehome", build().jreHome, "-args"};
    std::string logged, received;
    size_t total = 0;
    for (int i = 1; i <= 10000; i++) {
        std::string arg = std::to_string(i);
        while (arg.size() < 100)
            arg += filler[arg.size() % filler.size()];
        total += arg.size();
        words.push_back(arg);
        logged += "引数 [" + std::to_string(i) + "]: " + arg + "\n";
        received += "argument[" + std::to_string(i) + "]: " + arg + "\n";
    }
    ASSERT_EQ(total, 1000000u);
    RunResult r = runBootIn(build(), install, words);
    EXPECT_EQ(r.status, 0) << r.command.substr(0, 300);
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{0}) << r.err;
    EXPECT_TRUE(contains(r.out, "arguments: 10000\n" + received)) << r.err;
    std::string log = vaktest::readFile(install + "/log/boot.log");
    EXPECT_TRUE(contains(log, "JSDK 5を使用します。\n" + logged + "アプリケーションを起動します。\n")) << log.substr(0, 500);
}

// Enters `base`, then nested directories until the path has more than
// `length` characters, each component by a relative name.
std::string enterDeeperThan(const std::string& base, size_t length)
{
    std::string path = base;
    if (chdir(base.c_str()) != 0)
        return "";
    const std::string name(200, 'd');
    while (path.size() <= length) {
        if ((mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) || chdir(name.c_str()) != 0)
            return "";
        path += "/" + name;
    }
    return path;
}

// Deeper than 4096 characters: boot runs there (it needs no absolute path of
// its own), the booter gets the path and builds its class path, and the JVM
// refuses: it prints on standard output that it cannot determine the working
// directory and ends the process itself with status 1. The booter flushed its
// log before asking, so the log shows how far it got. The probe's
// "java -version" fails alike.
TEST_P(HostileSizesChain, WorkingDirectoryDeeperThanThePathLimit)
{
    TempDir dir("hostile-sizes");
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    std::string deep = enterDeeperThan(canonical(dir.path()), 4096 + 100);
    ASSERT_FALSE(deep.empty()) << std::strerror(errno);
    vaktest::makeInstallDir(build(), ".");
    RunResult r = runBootIn(build(), "", {"-jversion", "5", "-jrehome", build().jreHome, "-args", "a"});
    bool haveLog = vaktest::pathExists("log/boot.log");
    std::vector<std::string> log = haveLog ? vaktest::splitLines(vaktest::readFile("log/boot.log")) : std::vector<std::string>{};
    std::vector<std::string> left = vaktest::listDir("tmp");
    ASSERT_EQ(chdir(saved), 0);
    std::free(saved);

    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_TRUE(contains(r.out, "\"java\" may return an error code. but continue...\n"
                                "java version specified with -jversion may be different from JRE version. but "
                                "continue...\n"))
        << r.describe();
    EXPECT_TRUE(contains(r.out, "executing ./vak50 ...\n")) << r.describe();
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{1}) << r.describe();
    // The JVM reports on standard output.
    EXPECT_TRUE(contains(r.out, "Could not determine current working directory")) << r.describe();
    EXPECT_FALSE(contains(r.out, "sample application")) << r.describe();
    // The log was flushed before the JVM was asked to start.
    ASSERT_TRUE(haveLog);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "製品版の実行です。\n");
    EXPECT_EQ(log[2], "JSDK 5を使用します。\n");
    EXPECT_TRUE(left.empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, HostileSizesChain, ::testing::ValuesIn(vaktest::allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::robustness
