// The installation directory as cmake --install, the .tar.gz and the Debian
// package make it, and the start command run from each.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "installation_support.h"

namespace vaktest::installation {
namespace {

using namespace vaktest;

const char* const programs[] = {"boot", "vak50", "vak14", "vak50_demo", "vak14_demo"};

// Whether a build's programs have _FORTIFY_SOURCE: not in the sanitizer build,
// whose sanitizers check the C library's calls themselves; its i386 programs
// are built without sanitizers.
bool fortified(const Build& build)
{
#ifdef VAKTEST_SANITIZER_BUILD
    return build.name != "host";
#else
    (void)build;
    return true;
#endif
}

// Modes of the installation directory's entries, relative to it.
struct Entry {
    std::string path;
    mode_t type;
    mode_t mode;
};

std::vector<Entry> expectedEntries()
{
    std::vector<Entry> entries = {
        {hostBuild().jarName, S_IFREG, 0644},
        {setting("name"), S_IFREG, 0755},
        {"tools/make-jre-home", S_IFREG, 0755},
        {"share/man/man1/boot.1", S_IFREG, 0644},
        {"share/man/ja/man1/boot.1", S_IFREG, 0644},
        {"share/man/man1/" + setting("name") + ".1", S_IFREG, 0644},
        {"share/man/ja/man1/" + setting("name") + ".1", S_IFREG, 0644},
    };
    if (setting("bundled") == "1") {
        entries.push_back({"runtime/bin/java", S_IFREG, 0755});
        entries.push_back({"runtime/release", S_IFREG, 0644});
        entries.push_back({setting("jrehome") + "/lib/i386/client/libjvm.so", S_IFLNK, 0777});
    }
    for (const char* p : programs)
        entries.push_back({p, S_IFREG, 0755});
    return entries;
}

// Paths under `dir` (links not followed) that group or others may write.
std::vector<std::string> writableByOthers(const std::string& dir)
{
    static std::vector<std::string>* found;
    std::vector<std::string> paths;
    found = &paths;
    nftw(
        dir.c_str(),
        [](const char* path, const struct stat* st, int type, struct FTW*) {
            if (type != FTW_SL && (st->st_mode & (S_IWGRP | S_IWOTH)) != 0)
                found->push_back(path);
            return 0;
        },
        16, FTW_PHYS);
    return paths;
}

// `stripped`: as the packages hold the programs; cmake --install keeps what was built.
void expectInstallationDirectory(const std::string& dir, bool stripped)
{
    for (const Entry& e : expectedEntries()) {
        SCOPED_TRACE(dir + "/" + e.path);
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + e.path).c_str(), &st), 0) << "missing";
        EXPECT_EQ(st.st_mode & S_IFMT, e.type);
        EXPECT_EQ(st.st_mode & 07777, e.mode) << std::oct << (st.st_mode & 07777);
    }
    // Users' runs write only in their own directories.
    EXPECT_FALSE(pathExists(dir + "/log"));
    EXPECT_FALSE(pathExists(dir + "/tmp"));
    EXPECT_EQ(writableByOthers(dir), std::vector<std::string>{});
    for (const char* p : programs) {
        RunResult file = runCommand({systemProgram("file"), "-b", dir + "/" + p});
        EXPECT_EQ(file.out.find(", stripped") != std::string::npos, stripped) << p << ": " << file.out;
    }
    EXPECT_EQ(readFile(dir + "/share/man/man1/boot.1"), readFile(std::string(VAKTEST_SOURCE_DIR) + "/man/boot.1"));
}

struct StartRun {
    RunResult result;
    std::string log;
};

// Runs the start command from another directory, in a plain environment,
// with HOME `home`, and reads the boot log of that home.
StartRun runStart(const std::string& program, const std::string& home, const std::vector<std::string>& args,
                  const std::map<std::string, std::optional<std::string>>& env = {})
{
    StartOptions start;
    start.program = program;
    start.args = args;
    start.env = env;
    start.home = home;
    StartRun run{runProgram(startCommand(start)), ""};
    const std::string log = home + "/.local/state/" + setting("name") + "/log/boot.log";
    if (pathExists(log))
        run.log = readFile(log);
    return run;
}

void expectApplicationRan(const std::string& installation, const StartRun& run, const std::vector<std::string>& args)
{
    EXPECT_EQ(run.result.status, 0) << run.result.describe();
    EXPECT_NE(run.result.out.find("sample application: launch key accepted\n"), std::string::npos)
        << run.result.describe();
    // The jar by its real path in the installation, as plain java names it.
    EXPECT_NE(run.result.out.find("java.class.path: " + canonical(installation) + "/" + hostBuild().jarName + "\n"),
              std::string::npos)
        << run.result.describe();
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_NE(run.result.out.find("argument[" + std::to_string(i + 1) + "]: " + args[i] + "\n"), std::string::npos)
            << run.result.describe();
    EXPECT_EQ(logWithoutOpeningLine(run.log), expectedLogRest(args));
}

// cmake --install with another prefix: the directory, and the start command
// with a JRE home given at run time.
TEST(Installation, CmakeInstallMakesTheDirectoryTheProgramsRunIn)
{
    TempDir dir("install");
    std::string prefix = dir / "app";
    installInto(prefix);
    expectInstallationDirectory(prefix, false);
    makeDirs(dir / "home");

    StartRun run = runStart(prefix + "/" + setting("name"), dir / "home", {"a", "b c"},
                            {{"VAK_JRE_HOME", hostBuild().jreHome}});
    expectApplicationRan(prefix, run, {"a", "b c"});
    // boot's lines are in the run's launcher.log, not in the application's output.
    const std::string launcherLog = readFile(dir / "home/.local/state/" + setting("name") + "/log/launcher.log");
    EXPECT_NE(launcherLog.find("executing ./vak50" + std::string(setting("demo") == "1" ? "_demo" : "") + " ...\n"),
              std::string::npos)
        << launcherLog;
    EXPECT_EQ(run.result.out.find("executing ./vak50"), std::string::npos) << run.result.describe();
    EXPECT_EQ(entriesOf(dir / "home/.local/state/" + setting("name") + "/tmp"), std::vector<std::string>{});
    EXPECT_EQ(writableByOthers(prefix), std::vector<std::string>{});
}

// What the start command hands to boot, and that it waits for the application.
TEST(Installation, StartCommandOptions)
{
    TempDir dir("install");
    std::string prefix = dir / "app";
    installInto(prefix);
    makeDirs(dir / "home");
    const std::string jre = hostBuild().jreHome;
    // A PATH directory that ends in "bin" and holds no java.
    TempDir tools("tools");
    makeDirs(tools / "bin");
    struct {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        int status;
        std::string output;  // a line boot prints: on standard error when boot fails, else in launcher.log
    } cases[] = {
        {"Japanese messages after -j from LANG", {{"VAK_JRE_HOME", "/nonexistent"}, {"LANG", "ja_JP.UTF-8"}}, 1,
         "JREのトップディレクトリのパスを絶対パスに変換できませんでした。\n"},
        {"LC_ALL before LANG", {{"VAK_JRE_HOME", "/nonexistent"}, {"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, 1,
         "failed to convert top directory path of JRE to absolute path.\n"},
        {"no JRE home: boot looks on PATH", {{"VAK_JRE_HOME", ""}, {"PATH", tools / "bin"}}, 1,
         "\"java\" not found in paths listed in environment variable \"PATH\"\n"},
        {"JRE home found on PATH", {{"VAK_JRE_HOME", ""}, {"PATH", jre + "/bin:/usr/bin:/bin"}}, 0,
         "environment variable \"LD_LIBRARY_PATH\": " + jreLibraryPath(realPath(jre)) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRun run = runStart(prefix + "/" + setting("name"), dir / "home", {}, c.env);
        EXPECT_EQ(run.result.status, c.status) << run.result.describe();
        const std::string bootLines = c.status != 0 ? run.result.err
                                                    : readFile(dir / "home/.local/state/" + setting("name") + "/log/launcher.log");
        EXPECT_NE(bootLines.find(c.output), std::string::npos) << run.result.describe() << bootLines;
    }

    // The command ends after the application's last thread, not with boot:
    // the thread runs until the script has seen the boot method return and
    // whether the command still ran then.
    RunResult waited = runCommand({"/bin/sh", "-c", untilPrinted +
                                   "HOME=\"$2\" VAK_JRE_HOME=\"$1\" \"$0\" --until=\"$2/go\" > \"$2/out\" 2>&1 &\n"
                                   "pid=$!\n"
                                   "until_printed \"$2/out\" 'boot method returns'\n"
                                   "[ \"$(cut -d' ' -f3 /proc/$pid/stat)\" = Z ] && state=ended || state='ran on'\n"
                                   ": > \"$2/go\"\n"
                                   "wait $pid; echo \"status $?; when the boot method returned, the command $state\"\n",
                                   prefix + "/" + setting("name"), jre, dir / "home"});
    EXPECT_EQ(waited.out, "status 0; when the boot method returned, the command ran on\n")
        << waited.describe() << readFile(dir / "home/out");
    EXPECT_NE(readFile(dir / "home/out").find("sample application: thread ended\n"), std::string::npos)
        << readFile(dir / "home/out");
}

// The .tar.gz, unpacked by a user, with the JRE home made by its tool.
TEST(Archive, UnpackedDirectoryRunsWithItsJreHome)
{
    TempDir dir("archive");
    std::string archive = makePackage("TGZ", dir / "out");
    makeDirs(dir / "unpacked");
    RunResult untar = runCommand({systemProgram("tar"), "-xzf", archive, "-C", dir / "unpacked"});
    ASSERT_EQ(untar.status, 0) << untar.describe();
    std::vector<std::string> top = listDir(dir / "unpacked");
    ASSERT_EQ(top.size(), 1u);
    std::string app = dir / "unpacked/" + top[0];
    expectInstallationDirectory(app, true);
    makeDirs(dir / "home");

    // Its own runtime, or a JRE home made by its tool from the system's.
    if (setting("bundled") != "1") {
        RunResult make = runCommand({app + "/tools/make-jre-home", VAKTEST_JAVA_HOME, app + "/" + setting("jrehome")});
        ASSERT_EQ(make.status, 0) << make.describe();
    }
    StartRun run = runStart(app + "/" + setting("name"), dir / "home", {"-x", "%s"});
    expectApplicationRan(app, run, {"-x", "%s"});
}

// The Debian package, made by cpack and, in the tests that install it, put
// on this machine with dpkg: those hold the system's packages for the whole
// test and purge the package at its end, whatever the test did.
class DebianPackage : public ::testing::Test {
protected:
    // With the system's packages held and nothing of the package on the
    // machine, makes the package and installs it with dpkg -i. The test skips
    // where no package can be installed with `tools`, or where this one is
    // installed already; the caller returns when it skipped or failed.
    void installPackage(const std::vector<const char*>& tools)
    {
        if (std::string why = whyNoPackageCanBeInstalled(tools); !why.empty())
            GTEST_SKIP() << why;
        lock_ = std::make_unique<SystemPackageLock>();
        if (debianPackageInstalled(name))
            GTEST_SKIP() << "the package " << name << " is installed already; the test will not replace it";
        ASSERT_FALSE(pathExists(prefix)) << prefix << " exists but belongs to no installed package";
        ASSERT_FALSE(pathExists("/usr/bin/" + name)) << "/usr/bin/" << name << " exists but belongs to no installed package";
        packageDir.emplace("deb");
        installed = makePackage("DEB", packageDir->path());
        parentBefore = entriesOf(parent);
        purge_.reset(new PurgeOnExit{name});
        install = runCommand({systemProgram("dpkg"), "-i", installed});
        ASSERT_EQ(install.status, 0) << install.describe();
    }

    const std::string name = setting("name");
    const std::string prefix = setting("prefix");
    const std::string parent = prefix.substr(0, prefix.rfind('/'));
    std::vector<std::string> parentBefore;  // the entries of `parent` before the install
    std::optional<TempDir> packageDir;      // where the package was made
    std::string installed;                  // the package dpkg -i installed
    RunResult install;

private:
    std::unique_ptr<SystemPackageLock> lock_;
    std::unique_ptr<PurgeOnExit> purge_;  // purged before the lock is let go
};

TEST_F(DebianPackage, ControlFields)
{
    if (systemProgram("dpkg-deb").empty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir dir("deb");
    std::string deb = makePackage("DEB", dir.path());
    // Without its runtime, the package depends on one; with it, on none (below).
    std::vector<std::string> dependsOn = {"libc6 (", "libstdc++6 ("};
    if (setting("bundled") != "1") {
        ASSERT_NE(setting("jredepends"), "") << "a package without its runtime names none to depend on";
        dependsOn.push_back(setting("jredepends"));
    }
    struct {
        const char* field;
        std::vector<std::string> parts;
    } fields[] = {
        {"Package", {setting("name")}},
        {"Architecture", {setting("arch")}},
        {"Depends", dependsOn},
    };
    for (const auto& f : fields) {
        RunResult r = runCommand({systemProgram("dpkg-deb"), "-f", deb, f.field});
        ASSERT_EQ(r.status, 0) << r.describe();
        for (const auto& part : f.parts)
            EXPECT_NE(r.out.find(part), std::string::npos) << f.field << ": " << r.out;
    }
    // Nothing of the JRE's own libraries; with the runtime in the package, no Java package either.
    RunResult depends = runCommand({systemProgram("dpkg-deb"), "-f", deb, "Depends"});
    EXPECT_EQ(depends.out.find("libjvm"), std::string::npos) << depends.out;
    if (setting("bundled") == "1") {
        for (const char* java : {"openjdk", "java", "jre", "jdk"})
            EXPECT_EQ(depends.out.find(java), std::string::npos) << depends.out;
    }
    // The control archive: the maintainer scripts that mark and end an
    // upgrade window, and without the runtime the prerm that removes the JRE
    // home, executable as Debian wants them.
    RunResult control = runCommand({"/bin/sh", "-c", "dpkg-deb --ctrl-tarfile \"$0\" | tar -tvf -", deb});
    ASSERT_EQ(control.status, 0) << control.describe();
    std::vector<std::string> scripts;
    for (const std::string& line : splitLines(control.out)) {
        std::string name = line.substr(line.rfind(' ') + 1);
        name.pop_back();
        if (name != "./" && name != "./control" && name != "./md5sums") {
            scripts.push_back(name + " " + line.substr(0, line.find(' ')));
        }
    }
    // conffiles: the administrator's /etc/<name>/jvm-options.
    std::vector<std::string> expected = {"./conffiles -rw-r--r--", "./postinst -rwxr-xr-x", "./postrm -rwxr-xr-x",
                                         "./preinst -rwxr-xr-x"};
    if (setting("bundled") != "1")
        expected.push_back("./prerm -rwxr-xr-x");
    std::sort(scripts.begin(), scripts.end());
    EXPECT_EQ(scripts, expected) << control.out;
}

// The six programs of each package as Debian's hardening-check sees them:
// stack protector, fortified functions, RELRO, immediate binding, PIE, stack
// clash protection. Not control-flow protection: Debian 12's C library start
// files carry no IBT/SHSTK note, so no program linked here has one. Nor
// fortified functions in the sanitizer build.
TEST_F(DebianPackage, ProgramsAreHardened)
{
    if (systemProgram("hardening-check").empty())
        GTEST_SKIP() << "hardening-check is not installed (devscripts; scripts/install-deps test installs it)";
    if (systemProgram("dpkg-deb").empty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    for (const Build& build : allBuilds()) {
        SCOPED_TRACE(build.name);
        TempDir dir("hardening");
        std::string deb = makePackage("DEB", dir / "out", build.buildDir + "/CPackConfig.cmake");
        RunResult unpack = runCommand({systemProgram("dpkg-deb"), "-x", deb, dir / "root"});
        ASSERT_EQ(unpack.status, 0) << unpack.describe();
        std::vector<std::string> paths;
        for (const char* p : programs)
            paths.push_back(dir / "root" + setting("prefix") + "/" + p);
        paths.push_back(dir / "root" + setting("prefix") + "/" + setting("name"));
        for (const std::string& path : paths) {
            ASSERT_TRUE(pathExists(path)) << path << " is not in " << deb;
            std::vector<std::string> command = {systemProgram("hardening-check"), "--nocfprotection", path};
            if (!fortified(build))
                command.insert(command.begin() + 1, "--nofortify");
            RunResult check = runCommand(command);
            EXPECT_EQ(check.status, 0) << check.describe();
        }
    }
    if (allBuilds().size() == 1)
        GTEST_SKIP() << "the host package's programs are hardened; the i386 one was not checked: " << missingBuildsReason();
}


// dpkg -i on this machine; the start command on PATH, as root and as another
// user; man finds its page; then dpkg -P: nothing of the package is left,
// the users' own directories stay.
TEST_F(DebianPackage, InstallRunAsTwoUsersAndPurge)
{
    installPackage({"dpkg", "dpkg-query", "setpriv", "man"});
    if (IsSkipped() || HasFatalFailure())
        return;
    expectInstallationDirectory(prefix, true);
    ASSERT_TRUE(pathExists(prefix + "/" + setting("jrehome") + "/bin/java")) << install.describe();
    RunResult files = runCommand({systemProgram("dpkg-query"), "-L", name});
    EXPECT_EQ(files.out.find("\n" + parent + "\n"), std::string::npos) << files.out;
    EXPECT_EQ(writableByOthers(prefix), std::vector<std::string>{});
    // Installed-Size against du on the unpacked files: at least their bytes in
    // KiB, and at most one KiB more for each entry (a file's rounding up, a
    // directory, a link's target name). A link counted as its target's file
    // would go far past that.
    ASSERT_EQ(runCommand({systemProgram("dpkg-deb"), "-x", installed, *packageDir / "unpacked"}).status, 0);
    RunResult du = runCommand({"/bin/sh", "-c",
                               "find \"$0\" -mindepth 1 ! -type d -print0 | du --apparent-size -cb --files0-from=- "
                               "| sed -n 's/\ttotal$//p'; find \"$0\" -mindepth 1 | wc -l",
                               *packageDir / "unpacked"});
    ASSERT_EQ(du.status, 0) << du.describe();
    std::vector<std::string> counts = splitLines(du.out);
    ASSERT_EQ(counts.size(), 2u) << du.describe();
    const unsigned long long bytesInKib = (std::stoull(counts[0]) + 1023) / 1024, entries = std::stoull(counts[1]);
    RunResult size = runCommand({systemProgram("dpkg-query"), "-W", "-f=${Installed-Size}", name});
    ASSERT_EQ(size.status, 0) << size.describe();
    EXPECT_GE(std::stoull(size.out), bytesInKib) << "du: " << du.out;
    EXPECT_LE(std::stoull(size.out), bytesInKib + entries) << "du: " << du.out;

    // The application's class-data archive, dumped by the postinst for every
    // user, where the package put the jars.
    const bool classList = applicationArchiveBuilt();
    const std::string systemArchive = "/var/cache/" + name + "/application.jsa";
    if (classList) {
        struct stat st;
        ASSERT_EQ(lstat(systemArchive.c_str(), &st), 0) << install.describe();
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 022, 0u);
    }

    std::optional<TestUser> user(std::in_place, "deb");
    TempDir rootHome("roothome");
    struct {
        const TestUser* user;
        std::string home;
        std::vector<std::string> args;
    } runs[] = {{nullptr, rootHome.path(), {"a", "b c"}}, {&*user, user->home(), {"x", "%d"}}, {nullptr, rootHome.path(), {}}};
    for (const auto& r : runs) {
        SCOPED_TRACE("user " + (r.user != nullptr ? r.user->name() : std::string("root")));
        StartOptions start;
        start.program = "/usr/bin/" + name;  // as a user types it
        start.args = r.args;
        start.user = r.user;
        start.home = r.home;
        StartRun run{runProgram(startCommand(start)), ""};
        run.log = readFile(r.home + "/.local/state/" + name + "/log/boot.log");
        expectApplicationRan(prefix, run, r.args);
        if (classList) {
            EXPECT_TRUE(contains(run.result.out, " -XX:SharedArchiveFile=" + systemArchive + " "))
                << run.result.describe();
            EXPECT_EQ(entriesOf(r.home + "/.local/state/" + name + "/archive"), std::vector<std::string>{});
        }
    }

    // man finds the start command's page, in English and under a Japanese
    // locale, compiled here when the machine has not generated one.
    TempDir locales("locales");
    const bool japanese = !systemProgram("localedef").empty() &&
                          runCommand({systemProgram("localedef"), "-i", "ja_JP", "-f", "UTF-8", locales / "ja_JP.UTF-8"}).status == 0;
    struct {
        const char* lang;
        const char* heading;
        const char* refers;
    } pages[] = {{"C.UTF-8", "NAME", "boot(1)"}, {"ja_JP.UTF-8", "名前", "boot(1)"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.lang);
        if (std::string(p.lang) != "C.UTF-8" && !japanese) {
            ADD_FAILURE() << "no Japanese locale could be made (localedef, from the package locales)";
            continue;
        }
        RunOptions o;
        o.program = systemProgram("man");
        o.argv = {"man", name};
        o.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", p.lang}, {"MANPAGER", "cat"}, {"MANWIDTH", "80"},
                 {"LOCPATH", locales.path()}};
        RunResult man = runProgram(o);
        EXPECT_EQ(man.status, 0) << man.describe();
        EXPECT_NE(man.out.find(p.heading), std::string::npos) << man.describe();
        EXPECT_NE(man.out.find(p.refers), std::string::npos) << man.describe();
    }

    RunResult remove = runCommand({systemProgram("dpkg"), "-P", name});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    EXPECT_FALSE(debianPackageInstalled(name));
    EXPECT_EQ(entriesOf(prefix), std::vector<std::string>{"(missing)"}) << remove.describe();
    // /opt is the system's (base-files makes it), not the package's: dpkg
    // neither lists it nor tries to remove it, so it says nothing of it.
    EXPECT_EQ(entriesOf(parent), parentBefore) << remove.describe();
    EXPECT_EQ(remove.err, "") << remove.describe();
    EXPECT_EQ(remove.out.find("warning"), std::string::npos) << remove.describe();
    for (std::string path : splitLines(files.out)) {
        path.pop_back();
        struct stat st;
        if (path.rfind(prefix, 0) == 0 || path.find("/" + name) != std::string::npos) {
            EXPECT_NE(lstat(path.c_str(), &st), 0) << path << " is left after dpkg -P";
        }
    }
    EXPECT_TRUE(pathExists(user->stateDir() + "/log/boot.log")) << "a user's own directory went with the package";
    EXPECT_FALSE(pathExists("/var/cache/" + name)) << "the archive the postinst dumped is left after dpkg -P";

    // A removed test user leaves no process and not its JVM's performance data directory.
    const uid_t uid = user->uid();
    const std::string perfData = "/tmp/hsperfdata_" + user->name();
    EXPECT_TRUE(pathExists(perfData)) << "the user's JVM made no " << perfData;
    user.reset();
    EXPECT_FALSE(pathExists(perfData));
    EXPECT_EQ(processesOf(uid), std::vector<std::string>{});
}

// The package's archive is taken only while the postinst's dump stands as it
// made it: each row spoils one of the facts the start command checks, and the
// start goes on without it. Between the rows the postinst dumps it anew, and
// a start takes it again, so that each row's refusal is the row's alone.
TEST_F(DebianPackage, AnArchiveThatCannotBeTrustedIsNotUsed)
{
    if (!applicationArchiveBuilt())
        GTEST_SKIP() << "this build gives the application no archive of its own: its package dumps none";
    installPackage({"dpkg", "setpriv"});
    if (IsSkipped() || HasFatalFailure())
        return;

    const std::string cache = "/var/cache/" + name;
    const std::string archive = cache + "/application.jsa";
    const std::string takesIt = " -XX:SharedArchiveFile=" + archive + " ";
    const std::string notWhole = name + ": the package's class-data archive " + archive +
                                 " is damaged or has no check of root's: it is not used\n";
    TestUser user("sa");
    auto startAs = [&](const std::vector<std::string>& args) {
        StartOptions start;
        start.program = "/usr/bin/" + name;
        start.args = args;
        start.user = &user;
        StartRun run{runProgram(startCommand(start)), ""};
        run.log = readFile(user.stateDir() + "/log/boot.log");
        return run;
    };
    // sh as root, the cache directory as $0, the installation as $1.
    auto asRoot = [&](const std::string& script) {
        return runCommand({"/bin/sh", "-c", script, cache, prefix});
    };
    const std::string jar = "\"$1/" + hostBuild().jarName + "\"";
    struct {
        const char* name;
        std::string spoil;
        bool saysSo;  // launcher.log names the archive as damaged
    } cases[] = {
        {"the archive writable by others", "chmod o+w \"$0/application.jsa\"", false},
        {"the archive not root's", "chown 65534 \"$0/application.jsa\"", false},
        {"its directory writable by others", "chmod 1777 \"$0\"", false},
        {"older than a jar", "touch " + jar, false},
        // Of the archive's size but another file's identity: its bytes are hashed, and not the made ones.
        {"a check that does not match its bytes",
         "set -- $(cat \"$0/application.jsa.check\") && echo \"$(printf '0%.0s' $(seq 64)) $2 $3 0 $5 $6 $7\" > "
         "\"$0/check\" && mv \"$0/check\" \"$0/application.jsa.check\"",
         true},
        {"a byte of the archive changed since its check",
         "b=$(od -An -tu1 -j4096 -N1 \"$0/application.jsa\" | tr -d ' ') && "
         "printf \"\\\\$(printf %o $(( (b + 1) % 256 )))\" | dd of=\"$0/application.jsa\" bs=1 seek=4096 conv=notrunc "
         "status=none",
         true},
        {"a check not root's", "chown 65534 \"$0/application.jsa.check\"", true},
        {"no check", "rm \"$0/application.jsa.check\"", true},
    };
    const std::string postinst = "/var/lib/dpkg/info/" + name + ".postinst";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult dump = runCommand({postinst, "configure"});
        ASSERT_EQ(dump.status, 0) << dump.describe();
        ASSERT_EQ(dump.err, "") << dump.describe();
        StartRun trusted = startAs({"a"});
        expectApplicationRan(prefix, trusted, {"a"});
        ASSERT_TRUE(contains(trusted.result.out, takesIt)) << "the dump as made is not taken: " << trusted.result.describe();

        RunResult spoilt = asRoot(c.spoil);
        ASSERT_EQ(spoilt.status, 0) << spoilt.describe();
        StartRun run = startAs({"b", "c d"});
        expectApplicationRan(prefix, run, {"b", "c d"});
        EXPECT_FALSE(contains(run.result.out, takesIt)) << run.result.describe();
        const std::string launcherLog = readFile(user.stateDir() + "/log/launcher.log");
        EXPECT_EQ(contains(launcherLog, notWhole), c.saysSo) << launcherLog;
    }
}

// lintian, as Debian checks a package: no error and no warning, except what
// the package's own overrides name with their reasons; and, at info level, no
// hardening- tag of any program.
TEST_F(DebianPackage, LintianFindsNothing)
{
    if (systemProgram("lintian").empty())
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps installs it for the tests)";
    // The i386 package too: its VM has lintian findings of its own.
    for (const Build& build : allBuilds()) {
        SCOPED_TRACE(build.name);
        TempDir dir("lintian");
        std::string deb = makePackage("DEB", dir.path(), build.buildDir + "/CPackConfig.cmake");
        RunOptions o;
        o.program = systemProgram("lintian");
        o.argv = {"lintian", "--fail-on", "error,warning", "--display-level", ">=info", deb};
        // TMPDIR: lintian leaves its mldbm-elf-* files there.
        o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C.UTF-8"}, {"HOME", dir.path()},
                 {"TMPDIR", dir.path()}};
        o.timeoutSeconds = 300;
        RunResult lintian = runProgram(o);
        EXPECT_EQ(lintian.status, 0) << lintian.describe();
        std::vector<std::string> findings;
        for (const std::string& line : splitLines(lintian.out))
            if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0 ||
                (line.find(": hardening-") != std::string::npos &&
                 (fortified(build) || line.find(": hardening-no-fortify-functions ") == std::string::npos)))
                findings.push_back(line);
        EXPECT_EQ(findings, std::vector<std::string>{}) << lintian.describe();
        EXPECT_NE(lintian.out.find("I: " + setting("name") + ": "), std::string::npos)
            << "no info line: was the info level shown? " << lintian.describe();
    }
    if (allBuilds().size() == 1)
        GTEST_SKIP() << "the host package has no finding; the i386 one was not checked: " << missingBuildsReason();
}

}  // namespace
}  // namespace vaktest::installation
