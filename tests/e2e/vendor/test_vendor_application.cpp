// A vendor's application of our own (tests/fixtures/vendor-app): its main
// class started by the generated boot class, its library in lib/, a directory
// of data files, runtime options and a training run with arguments, built once
// per build and installed and moved; then what each of them does.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "runtime_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

struct Installed {
    std::unique_ptr<TempDir> root;
    std::string tree, prefix;
};

class VendorApplication : public BuildTest {
protected:
    void SetUp() override
    {
        if (!bundled(build()))
            GTEST_SKIP() << "the " << build().name << " build has no bundled runtime, which runtime options need";
        if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        Installed made;
        // The tree outlives the test, and so must the files it installs.
        std::string data = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/" + build().name + "-greeter-files/data";
        auto writeData = [&data] {
            if (pathExists(data + "/more/tool.sh"))
                return;
            makeDirs(data + "/more");
            writeFile(data + "/greeting.txt", "a data file of the application\n");
            writeFile(data + "/more/tool.sh", "#!/bin/sh\necho tool\n", 0755);
        };
        made.tree = sharedVendorTree(
            build(), "greeter",
            {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
             "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
             "-DVAK_APPLICATION_FILES=" + data, "-DVAK_RUNTIME_OPTIONS=-Dvak.greeting=good morning from $APPDIR;-Dvak.userdir=$HOME/.config/greeter;"
             "-Xss2m;-Xmx768m",
             "-DVAK_RUNTIME_TRAINING_ARGS=--extra;--read=data/greeting.txt"},
            writeData);
        if (HasFatalFailure())
            return;
        made.root = std::make_unique<TempDir>("vendor-greeter");
        chmod(made.root->path().c_str(), 0755);
        made.prefix = installAndMove(build(), made.tree, made.root->path());
        installed = std::make_unique<Installed>(std::move(made));
    }

    RunResult start(const std::string& prefix, const std::vector<std::string>& args)
    {
        vaktest::installation::TestUser user("greet");
        vaktest::installation::StartOptions o;
        o.program = prefix + "/greeter";
        o.args = args;
        o.user = &user;
        return runProgram(vaktest::installation::startCommand(o));
    }

    // A directory of the user's own, to work in.
    static std::string workDirectory(const vaktest::installation::TestUser& user)
    {
        std::string dir = user.home() + "/work";
        makeDirs(dir);
        EXPECT_EQ(chown(dir.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);
        return dir;
    }

    // The same application under the java launcher of the same runtime, with
    // the vendor's options as they stand for this installation and the user
    // of that home.
    std::vector<std::string> plainJava(const std::vector<std::string>& args, const std::string& home) const
    {
        const std::string& prefix = installed->prefix;
        std::vector<std::string> argv = {"-Dvak.greeting=good morning from " + prefix,
                                         "-Dvak.userdir=" + home + "/.config/greeter", "-Xss2m", "-Xmx768m",
                                         "-cp", prefix + "/lib/greeter.jar:" + prefix + "/lib/words.jar",
                                         "greeter.Main"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::unique_ptr<Installed> installed;
};

TEST_P(VendorApplication, MainClassGetsItsArgumentsFilesAndOptions)
{
    const std::string data = installed->prefix + "/data/greeting.txt";
    RunResult run = start(installed->prefix, {"--read=" + data, "two words"});
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out,
              "greeter: hello from the words library\n"
              "greeter: vak.greeting=good morning from " + installed->prefix + "\n"
              "greeter: thread main\n"
              "greeter: argument --read=" + data + "\n"
              "a data file of the application\n"
              "greeter: argument two words\n")
        << run.describe();

    // The directory as it was, modes kept, nothing others could write.
    struct stat st;
    ASSERT_EQ(stat((installed->prefix + "/data/more/tool.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((installed->prefix + "/data/greeting.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(readFile(installed->prefix + "/lib/words.jar"), readFile(VAKTEST_WORDS_JAR));
    EXPECT_EQ(readFile(installed->prefix + "/lib/greeter.jar"), readFile(VAKTEST_GREETER_JAR));
}

// Started in a directory of the user's, the application works there, and
// what it prints, directly, through a pipe or into a file, is what the java
// launcher's run of it prints: nothing of the launcher's, the vendor's heap
// over the booter's, the java launcher's sun.java.command.
TEST_P(VendorApplication, WorksInTheCallersDirectoryAsUnderPlainJava)
{
    vaktest::installation::TestUser user("greetdir");
    std::string dir = workDirectory(user);
    writeFile(dir + "/note.txt", "the user's own note\n");
    const std::vector<std::string> args = {"--read=note.txt", "--write=out.txt", "--property=user.dir",
                                           "--property=sun.java.command", "--property=vak.userdir", "--max-memory",
                                           "two words"};
    struct Way {
        const char* name;
        std::string shell;  // runs "$0" "$@"; empty: directly
    } ways[] = {{"directly", ""}, {"piped", "\"$0\" \"$@\" | cat"}, {"into a file", "\"$0\" \"$@\" >log 2>&1; cat log"}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        auto run = [&](const std::string& program, const std::vector<std::string>& argv) {
            vaktest::installation::StartOptions o;
            o.user = &user;
            o.cwd = dir;
            o.program = program;
            o.args = argv;
            if (!way.shell.empty()) {
                o.program = "/bin/sh";
                o.args = {"-c", way.shell, program};
                o.args.insert(o.args.end(), argv.begin(), argv.end());
            }
            RunResult r = runProgram(vaktest::installation::startCommand(o));
            std::string written = readFile(dir + "/out.txt");
            unlink((dir + "/out.txt").c_str());
            unlink((dir + "/log").c_str());
            return std::make_pair(r, written);
        };
        auto [started, startedWrote] = run(installed->prefix + "/greeter", args);
        auto [plain, plainWrote] = run(installed->prefix + "/runtime/bin/java", plainJava(args, user.home()));
        EXPECT_EQ(plain.status, 0) << plain.describe();
        EXPECT_EQ(started.status, 0) << started.describe();
        EXPECT_EQ(started.out, plain.out) << started.describe() << plain.describe();
        EXPECT_EQ(started.err, plain.err) << started.describe();
        EXPECT_NE(started.out.find("greeter: user.dir=" + dir + "\n"), std::string::npos) << started.describe();
        // $HOME in the vendor's options: this user's home.
        EXPECT_NE(started.out.find("greeter: vak.userdir=" + user.home() + "/.config/greeter\n"), std::string::npos)
            << started.describe();
        EXPECT_NE(started.out.find("the user's own note\n"), std::string::npos) << started.describe();
        EXPECT_EQ(startedWrote, "written by greeter\n");
        EXPECT_EQ(plainWrote, startedWrote);
    }
    EXPECT_FALSE(pathExists(user.stateDir() + "/out.txt"));
}

// An exception out of main prints as under the java launcher: the same
// first line and frames, ending at main; the status is the booter's 7.
TEST_P(VendorApplication, UncaughtExceptionPrintsAsUnderPlainJava)
{
    vaktest::installation::TestUser user("greetexc");
    std::string dir = workDirectory(user);
    vaktest::installation::StartOptions o;
    o.user = &user;
    o.cwd = dir;
    o.program = installed->prefix + "/greeter";
    o.args = {"--read=missing.txt"};
    RunResult started = runProgram(vaktest::installation::startCommand(o));
    o.program = installed->prefix + "/runtime/bin/java";
    o.args = plainJava({"--read=missing.txt"}, user.home());
    RunResult plain = runProgram(vaktest::installation::startCommand(o));
    EXPECT_EQ(plain.status, 1) << plain.describe();
    EXPECT_EQ(started.status, 7) << started.describe();
    EXPECT_EQ(started.out, plain.out) << started.describe();
    EXPECT_EQ(started.err, plain.err) << started.describe() << plain.describe();
    EXPECT_EQ(started.err.rfind("Exception in thread \"main\" java.nio.file.NoSuchFileException: missing.txt\n", 0), 0u)
        << started.describe();
}

// The options are the application's JVM's alone: the runtime's own java, run
// from any directory, has none of them and shares the runtime's archive.
TEST_P(VendorApplication, RuntimesJavaHasNoneOfTheOptionsAndSharesFromAnyDirectory)
{
    RunOptions o;
    o.argv = {installed->prefix + "/runtime/bin/java", "-XshowSettings:properties", "-version"};
    o.cwd = "/";
    RunResult r = runProgram(o);
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.err.find("sharing)"), std::string::npos) << r.describe();
    EXPECT_NE(r.err.find("java.home = " + installed->prefix + "/runtime\n"), std::string::npos) << r.describe();
    EXPECT_EQ(r.err.find("vak.greeting"), std::string::npos) << r.describe();
    EXPECT_EQ(r.err.find("Picked up"), std::string::npos) << r.describe();
}

TEST_P(VendorApplication, TrainingRunTookItsArguments)
{
    std::string list = readFile(installed->tree + "/bundle-steps/training-classes.lst");
    EXPECT_NE(list.find("\ngreeter/Extra"), std::string::npos) << "the training run did not get --extra";
    EXPECT_NE(list.find("\nwords/Words"), std::string::npos);
}

TEST_P(VendorApplication, DeletedLibraryGivesTheApplicationsNoClassDefFoundError)
{
    TempDir copy("vendor-greeter-copy");
    chmod(copy.path().c_str(), 0755);
    RunResult cp = runCommand({"/bin/cp", "-a", installed->prefix, copy / "app"});
    ASSERT_EQ(cp.status, 0) << cp.describe();
    ASSERT_EQ(unlink((copy / "app/lib/words.jar").c_str()), 0);
    RunResult run = start(copy / "app", {});
    EXPECT_EQ(run.status, 7) << run.describe();
    EXPECT_NE(run.err.find("java.lang.NoClassDefFoundError: words/Words"), std::string::npos) << run.describe();
}

// The generated boot class checks the launch key by its digest: with another
// key, the application does not run.
TEST_P(VendorApplication, GeneratedBootClassRefusesAnotherKey)
{
    TempDir dir("vendor-key");
    std::string names = readFile(installed->tree + "/generated/hidden_names.txt");
    size_t at = names.find("key Vendor0Key");
    ASSERT_NE(at, std::string::npos);
    names.replace(at, 14, "key Vendor1Key");
    writeFile(dir / "names.txt", names, 0600);
    RunOptions o;
    o.argv = {installed->tree + "/internal-tools/vak-train", dir / "names.txt", "--", "--fail"};
    o.cwd = installed->prefix;
    o.env = {{"LD_LIBRARY_PATH", jreLibraryPath(installed->prefix + "/jre-home")}};
    RunResult refused = runProgram(o);
    EXPECT_EQ(refused.status, 2) << refused.describe();
    EXPECT_EQ(refused.out, "") << refused.describe();
    EXPECT_EQ(refused.err, "greeter: refused: start it through its launcher (the launch key is missing or wrong)\n")
        << refused.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, VendorApplication, testing::ValuesIn(allBuilds()), buildName);

// A share of memory for the heap in the vendor's options takes effect: the
// booter's own -Xmx1g is left out for it, as an explicit -Xmx would win.
class VendorHeapShare : public BuildTest {};

TEST_P(VendorHeapShare, MaxRamPercentageInTheVendorsOptions)
{
    if (!bundled(build()))
        GTEST_SKIP() << "the " << build().name << " build has no bundled runtime, which runtime options need";
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string tree = sharedVendorTree(
        build(), "greeter-heap",
        {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
         "-DVAK_RUNTIME_OPTIONS=-XX:MaxRAMPercentage=50"});
    if (HasFatalFailure())
        return;
    TempDir root("vendor-heap");
    chmod(root.path().c_str(), 0755);
    std::string prefix = installAndMove(build(), tree, root.path());
    vaktest::installation::TestUser user("heap");
    vaktest::installation::StartOptions o;
    o.program = prefix + "/greeter";
    o.args = {"--max-memory"};
    o.user = &user;
    RunResult r = runProgram(vaktest::installation::startCommand(o));
    ASSERT_EQ(r.status, 0) << r.describe();
    const std::string key = "greeter: max memory ";
    size_t at = r.out.find(key);
    ASSERT_NE(at, std::string::npos) << r.describe();
    const double heap = std::stod(r.out.substr(at + key.size()));
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    const double gib = 1024.0 * 1024 * 1024;
    if (build().name == "i386") {
        // A 32-bit VM caps the heap below half of this machine: past the
        // described 1 GiB all the same.
        EXPECT_GT(heap, 1.05 * gib) << r.describe();
    } else {
        // About half: the JVM reads the memory a little otherwise than sysconf.
        EXPECT_GT(heap / memory, 0.40) << r.describe();
        EXPECT_LT(heap / memory, 0.52) << r.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, VendorHeapShare, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
