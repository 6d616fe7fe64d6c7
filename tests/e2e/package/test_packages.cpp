// The installation directory as cmake --install, the .tar.gz and the Debian
// package make it, and the start script run from each.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "package_support.h"

namespace package {
namespace {

using namespace vaktest;

// The five programs every installation holds, whatever setting("demo") says. The list serves both
// the mode check and the comparison with the staged files, so a program added here gets both.
const char* const programs[] = {"boot", "vak50", "vak14", "vak50_demo", "vak14_demo"};

// Modes of the installation directory's entries, relative to it.
struct Entry {
    std::string path;
    // Compared with the S_IFMT bits alone, S_IFREG or S_IFDIR.
    mode_t type;
    // Compared with the lower twelve bits, so the sticky bit of 01777 counts too.
    mode_t mode;
};

std::vector<Entry> expectedEntries()
{
    // The modes let several users share one directory. log is 0755 and its boot.log 0666, so
    // another user can rewrite the log but not create a file beside it. tmp is 01777, so each user
    // can create files there but not remove those of others.
    std::vector<Entry> entries = {
        {hostBuild().jarName, S_IFREG, 0644},
        {setting("name"), S_IFREG, 0755},
        {"log", S_IFDIR, 0755},
        {"log/boot.log", S_IFREG, 0666},
        {"tmp", S_IFDIR, 01777},
        {"tools/make-jre-home", S_IFREG, 0755},
        {"share/man/man1/boot.1", S_IFREG, 0644},
        {"share/man/ja/man1/boot.1", S_IFREG, 0644},
    };
    for (const char* p : programs)
        entries.push_back({p, S_IFREG, 0755});
    return entries;
}

void expectInstallationDirectory(const std::string& dir)
{
    // An ASSERT that fails in here ends this function only; the calling test goes on with its next
    // statement.
    for (const Entry& e : expectedEntries()) {
        SCOPED_TRACE(dir + "/" + e.path);
        struct stat st;
        // lstat does not follow links, so a symbolic link in place of a file or directory fails
        // the type check below.
        ASSERT_EQ(lstat((dir + "/" + e.path).c_str(), &st), 0) << "missing";
        EXPECT_EQ(st.st_mode & S_IFMT, e.type);
        // The octal value is added because a failed comparison prints both modes in decimal: 0755
        // shows as 493.
        EXPECT_EQ(st.st_mode & 07777, e.mode) << std::oct << (st.st_mode & 07777);
    }
    EXPECT_EQ(readFile(dir + "/log/boot.log"), "");
    // This also proves that tmp exists, since entriesOf gives "(missing)" as its one entry for a
    // path that is gone, as the purge test expects.
    EXPECT_EQ(entriesOf(dir + "/tmp"), std::vector<std::string>{});
    // The installed programs must equal the staged ones byte for byte: an install step that
    // rewrites a binary fails here.
    for (const char* p : programs)
        EXPECT_EQ(readFile(dir + "/" + p), readFile(hostBuild().stageDir + "/" + p)) << p;
    EXPECT_EQ(readFile(dir + "/share/man/man1/boot.1"), readFile(std::string(VAKTEST_SOURCE_DIR) + "/man/boot.1"));
}

struct StartRun {
    RunResult result;
    // Content of log/boot.log once the run has ended, or empty when there is no such file.
    std::string log;
};

// Runs the start script from another directory, in a plain environment.
StartRun runStartScript(const std::string& dir, const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& env = {},
                        const std::string& user = "")
{
    RunOptions o;
    if (user.empty()) {
        o.program = dir + "/" + setting("name");
        o.argv = {setting("name")};
    } else {
        // setpriv drops the user, the group and the supplementary groups before it starts the
        // script, so none of root's group rights hide a permission problem.
        o.program = systemProgram("setpriv");
        o.argv = {"setpriv", "--reuid=" + user, "--regid=nogroup", "--clear-groups", dir + "/" + setting("name")};
    }
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    // The script gets no help from the working directory: it has to find its installation
    // directory from its own path.
    o.cwd = "/";
    o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    // Applied after the default PATH, so a case that names PATH replaces it.
    for (const auto& [k, v] : env)
        o.env[k] = v;
    StartRun run{runProgram(o), ""};
    if (pathExists(dir + "/log/boot.log"))
        run.log = readFile(dir + "/log/boot.log");
    return run;
}

void expectApplicationRan(const std::string& dir, const StartRun& run, const std::vector<std::string>& args)
{
    EXPECT_EQ(run.result.status, 0) << run.result.describe();
    EXPECT_NE(run.result.out.find("sample application: launch key accepted\n"), std::string::npos)
        << run.result.describe();
    EXPECT_NE(run.result.out.find("java.class.path: " + dir + "/" + hostBuild().jarName + "\n"), std::string::npos)
        << run.result.describe();
    // The application counts arguments from 1, so {"a", "b c"} must give "argument[1]: a" and
    // "argument[2]: b c". The newline in the searched text catches an argument split at its blank
    // or cut short.
    for (size_t i = 0; i < args.size(); ++i)
        EXPECT_NE(run.result.out.find("argument[" + std::to_string(i + 1) + "]: " + args[i] + "\n"), std::string::npos)
            << run.result.describe();
    EXPECT_EQ(logWithoutOpeningLine(run.log), expectedLogRest(args));
}

// cmake --install with another prefix: the directory, and the start script
// with a JRE home given at run time.
TEST(Installation, CmakeInstallMakesTheDirectoryTheProgramsRunIn)
{
    TempDir dir("install");
    std::string prefix = dir / "app";
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", VAKTEST_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.describe();
    expectInstallationDirectory(prefix);

    StartRun run = runStartScript(prefix, {"a", "b c"}, {{"VAK_JRE_HOME", hostBuild().jreHome}});
    expectApplicationRan(prefix, run, {"a", "b c"});
    // With demo set to "1" the line is "executing ./vak50_demo ...", otherwise "executing ./vak50
    // ...".
    EXPECT_NE(run.result.out.find("executing ./vak50" + std::string(setting("demo") == "1" ? "_demo" : "") + " ...\n"),
              std::string::npos)
        << run.result.describe();
    EXPECT_EQ(entriesOf(prefix + "/tmp"), std::vector<std::string>{});
}

// What the start script hands to boot, and that it waits for the application.
TEST(Installation, StartScriptOptions)
{
    TempDir dir("install");
    std::string prefix = dir / "app";
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", VAKTEST_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.describe();
    const std::string jre = hostBuild().jreHome;
    // The script's own tools, in a directory that ends in "bin" and holds no java.
    TempDir tools("tools");
    // As the only entry on PATH, this directory lets the script work while boot finds no java,
    // even on a machine that has one in /usr/bin. A new external tool in the script needs its link
    // here.
    makeDirs(tools / "bin");
    for (const char* tool : {"dirname", "readlink", "cat"})
        ASSERT_EQ(symlink(systemProgram(tool).c_str(), (tools / "bin/" + tool).c_str()), 0) << tool;
    // The first two cases differ in LC_ALL alone, which must win over LANG. The last two set
    // VAK_JRE_HOME to an empty string, which leaves the search to boot; the library path it prints
    // is then built from the resolved JRE home.
    struct {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        int status;
        std::string output;  // a line boot prints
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
        StartRun run = runStartScript(prefix, {}, c.env);
        EXPECT_EQ(run.result.status, c.status) << run.result.describe();
        EXPECT_NE(run.result.out.find(c.output), std::string::npos) << run.result.describe();
    }

    // The script ends after the application's last thread, not with boot.
    RunResult waited = runCommand({"/bin/sh", "-c", "VAK_JRE_HOME=\"$1\" \"$0\" --thread=700; echo script ended",
                                   prefix + "/" + setting("name"), jre});
    // This status is that of the final echo, which runs however the script ends. That the
    // application ran shows in the lines looked for below.
    ASSERT_EQ(waited.status, 0) << waited.describe();
    size_t threadEnded = waited.out.find("sample application: thread ended\n");
    size_t scriptEnded = waited.out.find("script ended\n");
    ASSERT_NE(threadEnded, std::string::npos) << waited.describe();
    ASSERT_NE(scriptEnded, std::string::npos) << waited.describe();
    // Both lines come from one captured output, so their offsets give the order in which they were
    // written.
    EXPECT_LT(threadEnded, scriptEnded) << waited.describe();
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
    // The archive must unpack into a single directory of its own; its name is taken from the
    // listing.
    ASSERT_EQ(top.size(), 1u);
    std::string app = dir / "unpacked/" + top[0];
    expectInstallationDirectory(app);

    // The home goes to the place named by the jrehome setting, inside the unpacked directory. The
    // run below passes no VAK_JRE_HOME, so the script depends on this step.
    RunResult make = runCommand({app + "/tools/make-jre-home", VAKTEST_JAVA_HOME, app + "/" + setting("jrehome")});
    ASSERT_EQ(make.status, 0) << make.describe();
    // An argument that looks like an option and one that looks like a printf format must both
    // arrive unchanged.
    StartRun run = runStartScript(app, {"-x", "%s"});
    expectApplicationRan(app, run, {"-x", "%s"});
}

TEST(DebianPackage, ControlFields)
{
    if (systemProgram("dpkg-deb").empty())
        GTEST_SKIP() << "dpkg-deb is not installed";
    TempDir dir("deb");
    std::string deb = makePackage("DEB", dir.path());
    struct {
        const char* field;
        // Each part need only occur somewhere in the field. "libc6 (" ends in a parenthesis to
        // demand a version condition after the name.
        std::vector<std::string> parts;
    } fields[] = {
        {"Package", {setting("name")}},
        {"Architecture", {setting("arch")}},
        {"Depends", {setting("jredepends"), "libc6 (", "libstdc++6 ("}},
    };
    for (const auto& f : fields) {
        RunResult r = runCommand({systemProgram("dpkg-deb"), "-f", deb, f.field});
        ASSERT_EQ(r.status, 0) << r.describe();
        for (const auto& part : f.parts)
            EXPECT_NE(r.out.find(part), std::string::npos) << f.field << ": " << r.out;
    }
    // Nothing of the JRE's own libraries: the JRE dependency stands for them.
    RunResult depends = runCommand({systemProgram("dpkg-deb"), "-f", deb, "Depends"});
    EXPECT_EQ(depends.out.find("libjvm"), std::string::npos) << depends.out;
}

// dpkg -i on this machine, the start script as root and as another user,
// then dpkg -P: nothing may be left.
TEST(DebianPackage, InstallRunAsTwoUsersAndPurge)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a Debian package needs root";
    for (const char* tool : {"dpkg", "dpkg-query", "setpriv"})
        if (systemProgram(tool).empty())
            GTEST_SKIP() << tool << " is not installed";
    // Locals are destroyed in reverse order, so the lock outlives the purge guard and the
    // package's directory.
    SystemPackageLock lock;
    const std::string name = setting("name");
    const std::string prefix = setting("prefix");
    // Asked before the prefix is looked at: an installed package means a skip, while a prefix that
    // no package owns is a failure.
    if (debianPackageInstalled(name))
        GTEST_SKIP() << "the package " << name << " is installed already; the test will not replace it";
    ASSERT_FALSE(pathExists(prefix)) << prefix << " exists but belongs to no installed package";

    TempDir dir("deb");
    std::string deb = makePackage("DEB", dir.path());
    // A prefix of "/opt/app" gives "/opt". Its entries are noted before the install and must be
    // the same after the purge.
    const std::string parent = prefix.substr(0, prefix.rfind('/'));
    const std::vector<std::string> parentBefore = entriesOf(parent);

    // Declared before dpkg -i, so that it also covers an install that fails halfway and every
    // ASSERT after it.
    PurgeOnExit purge{name};
    RunResult install = runCommand({systemProgram("dpkg"), "-i", deb});
    ASSERT_EQ(install.status, 0) << install.describe();
    expectInstallationDirectory(prefix);
    ASSERT_TRUE(pathExists(prefix + "/" + setting("jrehome") + "/bin/java")) << install.describe();

    // Each user's run replaces the shared log.
    struct {
        // An empty name runs the script as the current user, root. With nobody between two root
        // runs, each user has to overwrite a log the other wrote.
        const char* user;
        std::vector<std::string> args;
    } runs[] = {{"", {"a", "b c"}}, {"nobody", {"x", "%d"}}, {"", {}}};
    for (const auto& r : runs) {
        SCOPED_TRACE(std::string("user ") + (*r.user ? r.user : "root"));
        StartRun run = runStartScript(prefix, r.args, {}, r.user);
        expectApplicationRan(prefix, run, r.args);
        EXPECT_EQ(entriesOf(prefix + "/tmp"), std::vector<std::string>{});
        // ./boot.log is where the booter writes when log/boot.log cannot be opened, so its
        // presence would mean that a user was refused the log.
        EXPECT_FALSE(pathExists(prefix + "/boot.log"));
    }
    // A version probe file a killed boot left behind goes with the package.
    writeFile(prefix + "/tmp/.ver_tmp_20260101000000", "");

    // dpkg by itself deletes only files it knows from the package, so the log's new content and
    // the probe file test what the package does on purge.
    RunResult remove = runCommand({systemProgram("dpkg"), "-P", name});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    EXPECT_FALSE(debianPackageInstalled(name));
    EXPECT_EQ(entriesOf(prefix), std::vector<std::string>{"(missing)"}) << remove.describe();
    EXPECT_EQ(entriesOf(parent), parentBefore) << remove.describe();
}

}  // namespace
}  // namespace package
