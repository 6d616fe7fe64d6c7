// JRE home from PATH, in real directory trees: one row per PATH layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launcher_unit_support.h"
#include "root_marks.h"
#include "vaktest.h"

namespace {

using vaktest::launcher::canonical;
using vaktest::launcher::OpenBootSetting;
using vaktest::launcher::parseWords;
using vaktest::launcher::ScopedEnvironment;
using vaktest::launcher::ScopedWorkingDirectory;

// "@" in a row stands for the canonical path of the test's tree.
using vaktest::expandRoot;

// Builds the one tree that the PATH rows share; a row picks its layout by what it puts in PATH.
// Directories come before the files and links in them, since neither can be created without its
// parent. `r` must already be canonical, because the expected homes are built from the same text.
void makeTree(const std::string& r)
{
    using vaktest::makeDirs;
    using vaktest::writeFile;
    // Makes a bin directory with an executable `java` in it, so a row that uses such a directory
    // differs from the others just in what stands around it.
    auto javaFile = [&](const std::string& dir) {
        makeDirs(r + dir);
        writeFile(r + dir + "/java", "#!/bin/sh\n", 0755);
    };
    javaFile("/a/jdk/bin");
    javaFile("/b/jdk/bin");
    // A `jre` beside `bin` moves the home one level down: for /b/jdk/bin the rows expect
    // /b/jdk/jre, while /a/jdk/bin, which has none, gives /a/jdk.
    makeDirs(r + "/b/jdk/jre");
    javaFile("/c/jdk/bin");
    // A regular file named `jre` is enough to move the home to /c/jdk/jre, so this must stay a
    // file for JreFileOpensToo to differ from JreDirectoryBeside.
    writeFile(r + "/c/jdk/jre", "not a directory, but it opens\n");
    javaFile("/d/myjre/bin");
    // The candidate /d/myjre already ends in "jre", so the inner `jre` must not be appended.
    // Without this directory the row would pass even if the code looked for one.
    makeDirs(r + "/d/myjre/jre");
    javaFile("/k/jdk1.5.0/jre/bin");
    makeDirs(r + "/k/jdk1.5.0/jre/jre");
    // Here `java` is itself a directory. The row expects a hit all the same, as the search goes by
    // the entry's name and not by its type.
    makeDirs(r + "/e/jdk/bin/java");
    makeDirs(r + "/f/jdk/bin");
    // The link's target lies in a JDK that has a `jre`: following it would give /b/jdk/jre, while
    // the row expects /f/jdk, the directory that holds the link.
    symlink((r + "/b/jdk/bin/java").c_str(), (r + "/f/jdk/bin/java").c_str());
    makeDirs(r + "/f2/jdk/bin");
    // The target does not exist, so a check that follows links would miss this `java`; the row
    // still expects /f2/jdk.
    symlink((r + "/nowhere").c_str(), (r + "/f2/jdk/bin/java").c_str());
    javaFile("/g/usr/sbin");
    // Holds something named `java`, but the directory's name does not end in "bin", so
    // UnusableEntriesSkipped expects the search to pass it by.
    makeDirs(r + "/h/tools/java");
    // Exists and can be read but has no `java`; the long PATH test repeats this entry thousands of
    // times.
    makeDirs(r + "/none/bin");
    makeDirs(r + "/x");
    // A path that ends in "bin" but cannot be listed as a directory. The search must go on to the
    // next entry rather than fail.
    writeFile(r + "/x/bin", "a file where a directory is expected\n");
    javaFile("/rel/bin");
    javaFile("/rel2/bin");
    makeDirs(r + "/rel2/jre");
    // A link in the directory part is resolved, unlike a link named `java`: /link/bin becomes
    // /b/jdk/bin, and the home is then /b/jdk/jre.
    symlink((r + "/b/jdk").c_str(), (r + "/link").c_str());
}

// One PATH layout and what parseArgs must make of it. `PATH` and `path` are two separate
// variables; nullopt leaves one unset, while "" sets it to the empty string. The difference
// counts: with PATH unset the lower-case one is searched, with PATH empty it is not.
struct LocationCase {
    const char* name;
    std::optional<std::string> PATH;
    std::optional<std::string> path;
    const char* cwd;  // relative to the tree
    bool japanese;
    bool result;
    const char* home;  // with "@"; nullptr when none
    const char* out;   // with "@"
};

// The first line gives the cause and changes with it, as the rows without any PATH show; the
// second closes each failed search. Both must come out, in this order.
const char* const notFound =
    "\"java\" not found in paths listed in environment variable \"PATH\"\n"
    "failed to decide JRE top directory path from environment variable \"PATH\"\n";

// Rows follow the field order of LocationCase. ShortEntriesSkipped runs inside e/jdk/bin on
// purpose: that directory has a `java`, so if "." were searched the home would be @/e/jdk instead
// of the expected @/a/jdk. TrailingSlashSkipped works alike: @/a/jdk/bin/ does hold a `java`, yet
// the home must come from the second entry.
const LocationCase locationCases[] = {
    {"JavaFileNoJre", "@/a/jdk/bin", std::nullopt, "", false, true, "@/a/jdk", ""},
    {"JreDirectoryBeside", "@/b/jdk/bin", std::nullopt, "", false, true, "@/b/jdk/jre", ""},
    {"JreFileOpensToo", "@/c/jdk/bin", std::nullopt, "", false, true, "@/c/jdk/jre", ""},
    {"CandidateEndingInJre", "@/d/myjre/bin", std::nullopt, "", false, true, "@/d/myjre", ""},
    {"JreBinOfAJdk", "@/k/jdk1.5.0/jre/bin", std::nullopt, "", false, true, "@/k/jdk1.5.0/jre", ""},
    {"JavaIsADirectory", "@/e/jdk/bin", std::nullopt, "", false, true, "@/e/jdk", ""},
    {"JavaIsALinkNotFollowed", "@/f/jdk/bin", std::nullopt, "", false, true, "@/f/jdk", ""},
    {"JavaIsADanglingLink", "@/f2/jdk/bin", std::nullopt, "", false, true, "@/f2/jdk", ""},
    {"LeftmostHitWins", "@/a/jdk/bin:@/b/jdk/bin", std::nullopt, "", false, true, "@/a/jdk", ""},
    {"LeftmostHitWinsReversed", "@/b/jdk/bin:@/a/jdk/bin", std::nullopt, "", false, true, "@/b/jdk/jre", ""},
    {"UnusableEntriesSkipped", "@/missing/bin:@/none/bin:@/x/bin:@/h/tools:@/b/jdk/bin", std::nullopt, "", false,
     true, "@/b/jdk/jre", ""},
    {"SbinEndsInBin", "@/g/usr/sbin", std::nullopt, "", false, true, "@/g/usr/s", ""},
    {"TrailingSlashSkipped", "@/a/jdk/bin/:@/b/jdk/bin", std::nullopt, "", false, true, "@/b/jdk/jre", ""},
    {"TrailingSlashOnly", "@/a/jdk/bin/", std::nullopt, "", false, false, nullptr, notFound},
    {"ShortEntriesSkipped", ".:~:ab:@/a/jdk/bin", std::nullopt, "e/jdk/bin", false, true, "@/a/jdk", ""},
    {"EmptyEntriesIgnored", "::@/a/jdk/bin::", std::nullopt, "", false, true, "@/a/jdk", ""},
    {"RelativeEntry", "bin", std::nullopt, "rel", false, true, "@/rel", ""},
    {"RelativeEntryWithJre", "bin", std::nullopt, "rel2", false, true, "@/rel2/jre", ""},
    {"LinkInTheDirectoryPathResolved", "@/link/bin", std::nullopt, "", false, true, "@/b/jdk/jre", ""},
    {"LowerCasePathWhenPATHUnset", std::nullopt, "@/a/jdk/bin", "", false, true, "@/a/jdk", ""},
    {"EmptyPATHIsUsed", "", "@/a/jdk/bin", "", false, false, nullptr, notFound},
    {"OnlyColons", "::::", std::nullopt, "", false, false, nullptr, notFound},
    {"OnlyColonsJapanese", "::::", std::nullopt, "", true, false, nullptr,
     "環境変数\"PATH\"に定義されているパスに\"java\"が存在するパスがありません。\n"
     "JREのトップディレクトリパスを環境変数\"PATH\"から推測するのに失敗しました。\n"},
    {"NoPATHAtAll", std::nullopt, std::nullopt, "", false, false, nullptr,
     "environment variable \"PATH\" not found.\n"
     "failed to decide JRE top directory path from environment variable \"PATH\"\n"},
    {"NoPATHAtAllJapanese", std::nullopt, std::nullopt, "", true, false, nullptr,
     "環境変数\"PATH\"が定義されていません。\n"
     "JREのトップディレクトリパスを環境変数\"PATH\"から推測するのに失敗しました。\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LocationCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state: each row builds its own tree, so the rows can run alone or in any order.
class JreLocation : public testing::TestWithParam<LocationCase> {};

// Goes through parseArgs as the launcher does, rather than calling the search directly, so the
// messages and the stored home are checked together.
TEST_P(JreLocation, HomeFromPATH)
{
    const LocationCase& c = GetParam();
    vaktest::TempDir dir("launcher-path");
    // The homes come back with links resolved. If the temporary directory were itself reached
    // through a link, the uncanonical path would not match them.
    std::string root = canonical(dir.path());
    makeTree(root);
    // Both variables are named in each run, so a PATH or `path` inherited from whoever started the
    // tests cannot decide a row.
    ScopedEnvironment env({{"PATH", c.PATH ? std::optional<std::string>(expandRoot(*c.PATH, root)) : std::nullopt},
                           {"path", c.path ? std::optional<std::string>(expandRoot(*c.path, root)) : std::nullopt}});
    // Declared last of the three guards and so destroyed first: the process leaves the tree before
    // the environment is restored and `dir` goes away. An empty `cwd` gives the root of the tree.
    ScopedWorkingDirectory cwd(root + "/" + c.cwd);
    BootSetting bs;
    std::vector<std::string> words;
    // -j goes in front because messages are in English until it has been read.
    if (c.japanese)
        words.push_back("-j");
    // The version is valid and there is no -jrehome, so the home has to come from PATH and nothing
    // but that search can make the parse fail.
    words.insert(words.end(), {"-jversion", "1.4"});
    auto outcome = parseWords(bs, words);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.out, expandRoot(c.out, root));
    // No home means a null pointer, which is not the same as an empty home; the chroot test below
    // expects the latter from a successful search.
    if (c.home == nullptr)
        EXPECT_EQ(bs.getJavaHomePath(), nullptr);
    else
        EXPECT_STREQ(bs.getJavaHomePath(), expandRoot(c.home, root).c_str());
}

// Uses the row's name as the test's suffix, as in Launcher/JreLocation.HomeFromPATH/JavaFileNoJre.
// GoogleTest wants these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Launcher, JreLocation, testing::ValuesIn(locationCases),
                         [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

// Runs on the machine's own directories, so it checks its preconditions first: with a /usr/jre
// present the home would be /usr/jre, by the same rule as in JreDirectoryBeside.
TEST(JreLocationOnThisSystem, JavaLinkInBinGivesItsParent)
{
    // On a merged /usr, /bin resolves to /usr/bin: the home is /usr, the link is not followed.
    if (!vaktest::pathExists("/usr/bin/java") || vaktest::pathExists("/usr/jre"))
        GTEST_SKIP() << "needs /usr/bin/java and no /usr/jre";
    ScopedEnvironment env({{"PATH", std::string("/usr/bin")}, {"path", std::nullopt}});
    BootSetting bs;
    auto outcome = parseWords(bs, {"-jversion", "5"});
    ASSERT_TRUE(outcome.result) << outcome.out;
    EXPECT_STREQ(bs.getJavaHomePath(), "/usr");
}

// The hit is the very last entry, so a value cut short or a search that gives up early finds
// nothing and fails the parse.
TEST(JreLocationOnThisSystem, VeryLongPATHIsSearchedToTheEnd)
{
    vaktest::TempDir dir("launcher-path");
    std::string root = canonical(dir.path());
    makeTree(root);
    std::string value;
    // Each round adds an existing directory without `java`. "/none/bin:" alone is 10 characters,
    // so the value passes 200,000 characters even before the length of the root is counted.
    for (int i = 0; i < 20000; i++)
        value += root + "/none/bin:";
    // One entry of 5005 characters, 5000 slashes and "x/bin", is longer than Linux accepts in a
    // path (4096). It ends in "bin", so it is not dropped for its ending; it must be skipped
    // without harm to the entry after it.
    value += std::string(5000, '/') + "x/bin:" + root + "/a/jdk/bin";
    ScopedEnvironment env({{"PATH", value}, {"path", std::nullopt}});
    BootSetting bs;
    auto outcome = parseWords(bs, {"-jversion", "5"});
    ASSERT_TRUE(outcome.result) << outcome.out;
    EXPECT_STREQ(bs.getJavaHomePath(), (root + "/a/jdk").c_str());
}

// A hit whose canonical path exceeds the system's limit: the entry itself is short,
// two relative links make it long.
TEST(JreLocationOnThisSystem, HitTooLongToResolveIsReported)
{
    vaktest::TempDir dir("launcher-path");
    std::string root = canonical(dir.path());
    // 250 characters stay under the usual limit of 255 for one name. Eight of them with seven
    // slashes make 2007 characters, short enough for a link's target.
    const std::string part(250, 'd');
    std::string eight;
    for (int i = 0; i < 8; i++)
        eight += (i ? "/" : "") + part;
    {
        // The block ends the stay inside the deep tree, so the guard created further down saves
        // the original directory and not one whose path is too long to name.
        ScopedWorkingDirectory cwd(root);
        ASSERT_EQ(mkdir("deep", 0755), 0);
        ASSERT_EQ(chdir("deep"), 0);
        // Goes down one level at a time with relative names, since the full path of the lower
        // levels would be refused by mkdir.
        for (int i = 0; i < 17; i++) {
            ASSERT_EQ(mkdir(part.c_str(), 0755), 0) << std::strerror(errno);
            ASSERT_EQ(chdir(part.c_str()), 0);
            // At i == 7 the process stands in the eighth level. The link made there leads through
            // nine more, to the seventeenth, and its target is 250 + 1 + 2007 = 2258 characters.
            if (i == 7) {
                ASSERT_EQ(symlink((part + "/" + eight).c_str(), "s2"), 0);
            }
        }
        // Made in the seventeenth level, where s1 followed by s2 arrives: 8 + 9 levels.
        ASSERT_EQ(mkdir("bin", 0755), 0);
        vaktest::writeFile("bin/java", "#!/bin/sh\n", 0755);
    }
    // s1 covers the first eight levels. The entry is then only ten characters longer than the
    // root, while its resolved form adds "/deep", 17 times 251 and "/bin", 4276 in all, which is
    // over 4096. Listing the directory through the links works, as no single target is too long;
    // writing out its canonical path does not.
    ASSERT_EQ(symlink(("deep/" + eight).c_str(), (root + "/s1").c_str()), 0);
    std::string entry = root + "/s1/s2/bin";
    ScopedEnvironment env({{"PATH", entry}, {"path", std::nullopt}});
    BootSetting bs;
    auto outcome = parseWords(bs, {"-jversion", "5"});
    EXPECT_FALSE(outcome.result);
    // The messages run from the inner failure to the outer one, and the first names the entry as
    // it stood in PATH, not its long form.
    EXPECT_EQ(outcome.out, "failed to convert the path(" + entry + ") to absolute path. err: File name too long\n"
                           "failed to directory path where \"java\" exists to absolute path.\n"
                           "failed to decide JRE top directory path from environment variable \"PATH\"\n");
    EXPECT_EQ(bs.getJavaHomePath(), nullptr);

    // The tree is deeper than a path can name: take it down from inside.
    ScopedWorkingDirectory cwd(root + "/deep");
    for (int i = 0; i < 17; i++)
        ASSERT_EQ(chdir(part.c_str()), 0);
    // The file has to go before its directory, and `bin` before the level that holds it, because
    // rmdir takes only empty directories.
    unlink("bin/java");
    rmdir("bin");
    // Each round steps up and removes the level just left. After the step at i == 7 the process
    // stands in the seventh level, so s2 lies inside the eighth, `part`, and must be unlinked
    // before that level can be removed. The loop ends in `deep` itself.
    for (int i = 16; i >= 0; i--) {
        ASSERT_EQ(chdir(".."), 0);
        if (i == 7)
            unlink((part + "/s2").c_str());
        ASSERT_EQ(rmdir(part.c_str()), 0) << std::strerror(errno);
    }
}

// The filter decides which directory entries count as a hit: 1 for the exact name, 0 for another
// case, a prefix, a suffix or an empty name.
TEST(JreLocationOnThisSystem, PathfilterKeepsExactlyJava)
{
    struct {
        const char* name;
        int kept;
    } rows[] = {{"java", 1}, {"Java", 0}, {"javaw", 0}, {"java.exe", 0}, {"", 0}, {"xjava", 0}};
    for (const auto& row : rows) {
        // Zeroed first and copied with one byte to spare, so the name is terminated whatever its
        // length.
        dirent entry{};
        std::strncpy(entry.d_name, row.name, sizeof entry.d_name - 1);
        EXPECT_EQ(pathfilter(&entry), row.kept) << row.name;
    }
}

// Calls the path conversion by itself, through the subclass that opens the protected member.
TEST(JreLocationOnThisSystem, ToAbsolutePathResolvesOrReports)
{
    vaktest::TempDir dir("launcher-path");
    std::string root = canonical(dir.path());
    makeTree(root);
    ScopedWorkingDirectory cwd(root + "/a");
    OpenBootSetting bs;
    // No parseWords runs here to reset the language, so the test sets the global itself.
    inJapanese = false;
    char* got = nullptr;
    // From /a the path goes to a/jdk/bin, up three levels to the root and on to `link`, which
    // resolves to /b/jdk. It covers ".", "..", a relative start and a link in one call.
    std::string out = vaktest::launcher::captureStdout([&] { got = bs.toAbsolutePath("jdk/./bin/../../../link"); });
    ASSERT_NE(got, nullptr) << out;
    EXPECT_STREQ(got, (root + "/b/jdk").c_str());
    EXPECT_EQ(out, "");
    // The result is allocated with malloc and belongs to the caller.
    std::free(got);

    // Too long both as a path and as a single name, so resolving it fails with the same error for
    // either reason.
    std::string tooLong = "/" + std::string(5000, 'a');
    for (bool japanese : {false, true}) {
        inJapanese = japanese;
        out = vaktest::launcher::captureStdout([&] { got = bs.toAbsolutePath(tooLong.c_str()); });
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(out, japanese ? "パス(" + tooLong + ")を絶対パスに変換できませんでした。エラー：File name too long\n"
                                : "failed to convert the path(" + tooLong + ") to absolute path. err: File name too long\n");
    }
    // The language is a global of the process; left true, it would change the messages in later
    // tests.
    inJapanese = false;
}

}  // namespace

// Hits at the very top of the tree need a java in "/" or in a one-letter
// directory: they run in a child chrooted into a scratch tree (root only).
TEST(JreLocationAtTheRoot, ShortHitsGiveTheEmptyHome)
{
    // Without root the chroot below cannot work, so the test is skipped before it builds anything.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for chroot";
    // `path` and `home` are as seen inside the new root. "/bin" without its last four characters
    // is "", and with a /jre present that becomes "/jre". The links resolve to "/" and "/t", which
    // are shorter than "/bin"; they give "" whether or not /jre exists. Both link names end in
    // "bin", so the entries are searched at all.
    struct {
        const char* name;
        const char* path;
        bool withJre;  // a /jre directory in the tree
        const char* home;
    } cases[] = {
        {"link to the root", "/rootbin", false, ""},
        {"link to a one-letter directory", "/tbin", false, ""},
        {"link to the root, /jre present", "/rootbin", true, ""},
        {"real /bin", "/bin", false, ""},
        {"real /bin, /jre present", "/bin", true, "/jre"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vaktest::TempDir dir("launcher-root");
        std::string root = canonical(dir.path());
        for (const char* d : {"/t", "/bin"})
            vaktest::makeDirs(root + d);
        if (c.withJre)
            vaktest::makeDirs(root + "/jre");
        for (const char* f : {"/java", "/t/java", "/bin/java"})
            vaktest::writeFile(root + f, "", 0755);
        // The targets are absolute and are looked up only in the child, where "/" is the scratch
        // tree; seen from the parent they would lead into the real system.
        ASSERT_EQ(symlink("/", (root + "/rootbin").c_str()), 0);
        ASSERT_EQ(symlink("/t", (root + "/tbin").c_str()), 0);

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // chroot changes the whole process, so it happens in a child, and the home comes back
        // through the pipe. Exit codes tell the stages apart: 3 for a failed setup, 2 for a failed
        // parse, 4 for an incomplete write.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // Opened before chroot, as the scratch tree has no /dev. It takes the place of
            // standard output so that the launcher's messages do not mix with the test's.
            int devnull = open("/dev/null", O_WRONLY);
            // The chdir must follow the chroot, which leaves the working directory outside the new
            // root. Failures end in _exit, which skips the exit handlers and the stdio buffers
            // copied from the parent.
            if (devnull < 0 || dup2(devnull, 1) < 0 || chroot(root.c_str()) != 0 || chdir("/") != 0)
                _exit(3);
            setenv("PATH", c.path, 1);
            BootSetting bs;
            char* argv[] = {const_cast<char*>("boot"), const_cast<char*>("-jversion"), const_cast<char*>("5"),
                            nullptr};
            if (!bs.parseArgs(3, argv))
                _exit(2);
            std::string home = bs.getJavaHomePath();
            _exit(write(fds[1], home.data(), home.size()) == static_cast<ssize_t>(home.size()) ? 0 : 4);
        }
        // The parent's copy of the writing end has to be closed first, or the read loop would
        // never see the end of the data.
        close(fds[1]);
        std::string home;
        char buf[256];
        // Reads to the end before waiting for the child, so the child cannot block on a full pipe
        // while the parent waits for it.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            home.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit code; checking this first keeps a crash from
        // being read as one.
        ASSERT_TRUE(WIFEXITED(status));
        // Even root may be refused chroot, in a container for instance, so this counts as a skip
        // and not as a failure.
        if (WEXITSTATUS(status) == 3)
            GTEST_SKIP() << "chroot is not permitted on this machine";
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(home, c.home);
    }
}
