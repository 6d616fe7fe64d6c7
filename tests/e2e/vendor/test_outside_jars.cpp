// What an installed application reads of jars: none from outside its
// installation. Debian's jars name others by absolute path in their manifests;
// the installed application is run with the machine's Java files hidden and
// with a machine's jar that would shadow the installation's, and the JVM's
// class+load log shows where every class came from. Also the fixed arguments
// a vendor gives the main class, in a run and in the training.
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

const std::vector<std::string> kHidden = {"/usr/share/java", "/usr/share/maven-repo", "/usr/lib/jvm"};

// The run in a mount namespace of its own, an empty read-only tmpfs over each
// of the machine's Java directories.
RunOptions withJavaFilesHidden(RunOptions o)
{
    std::string mounts;
    for (const std::string& dir : kHidden)
        mounts += "mount -t tmpfs -o ro none " + dir + " || exit 99; ";
    std::vector<std::string> argv = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                     mounts + "exec \"$@\"", "sh", o.program.empty() ? o.argv[0] : o.program};
    argv.insert(argv.end(), o.argv.begin() + 1, o.argv.end());
    o.argv = argv;
    o.program.clear();
    return o;
}

// Every class+load source of the JVM logs in `logDir` that names a file:
// the count of those under `inside` (one of the prefixes), and those outside.
struct Sources {
    size_t inside = 0;
    size_t shared = 0;
    std::vector<std::string> outside;
};
Sources classSources(const std::string& logDir, const std::vector<std::string>& inside)
{
    Sources s;
    for (const auto& [name, loads] : classLoadLogs(logDir)) {
        for (const ClassLoad& load : loads) {
            const std::string& source = load.source;
            if (source.rfind("shared objects file", 0) == 0) {
                ++s.shared;
                continue;
            }
            if (source.find('/') == std::string::npos)
                continue;  // a class made at run time (lambda forms, proxies)
            bool ours = source.rfind("jrt:/", 0) == 0;
            for (const std::string& prefix : inside)
                ours = ours || source.rfind("file:" + prefix, 0) == 0 || source.rfind("jar:file:" + prefix, 0) == 0;
            if (ours)
                ++s.inside;
            else
                s.outside.push_back(name + ": " + source);
        }
    }
    return s;
}

struct Started {
    RunResult run;
    Sources sources;
};

// The start command of the installation `dir` run by root from a work
// directory, its JVMs logging their classes; hidden: the machine's Java files.
Started start(const std::string& dir, const std::string& command, const std::vector<std::string>& args, bool hidden)
{
    TempDir tmp("outside-jars-run");
    chmod(tmp.path().c_str(), 0755);
    makeDirs(tmp / "home");
    chmod((tmp / "home").c_str(), 0700);
    makeDirs(tmp / "work");
    makeDirs(tmp / "jvm-logs");
    RunOptions o;
    o.argv = {dir + "/" + command};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = tmp / "work";
    o.env["PATH"] = "/usr/bin:/bin";
    o.env["HOME"] = tmp / "home";
    o.env["LC_ALL"] = "C.UTF-8";  // the fixed arguments' Japanese, as a user's terminal shows it
    o.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + tmp / "jvm-logs/%p.log";
    Started s;
    s.run = runProgram(hidden ? withJavaFilesHidden(o) : o);
    s.sources = classSources(tmp / "jvm-logs", {dir + "/", tmp / "home/"});
    return s;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string all;
    for (const std::string& item : items)
        all += item + "\n";
    return all;
}

const std::string kPickedUp = "Picked up JAVA_TOOL_OPTIONS: ";

// ---- Debian's applications, with the machine's Java files hidden ----
struct HiddenCase {
    std::string name;  // the tree: the same settings as the real-application test's, which it shares
    std::vector<std::string> jars;
    std::string mainClass;
    std::string trainingArgs;
    std::vector<std::string> args;
    std::string out;
};

std::vector<HiddenCase> hiddenCases()
{
    std::vector<std::string> clojure = {"/usr/share/java/clojure.jar"};
    for (const std::string& jar : jarsNamedBy(clojure[0]))
        clojure.push_back(jar);
    return {
        {"rhino", {"/usr/share/java/rhino.jar"}, "org.mozilla.javascript.tools.shell.Main",
         "-e;print('squares ' + [1, 2, 3].map(function (x) { return x * x }).join(','))",
         {"-e", "print(6 * 7)"}, "42\n"},
        // Clojure checks each macro it expands with the libraries its jar's
        // manifest names: the `when` loads their classes.
        {"clojure", clojure, "clojure.main", "-e;(println (reduce + (map inc (range 100))))",
         {"-e", "(when (pos? 6) (println (* 6 7)))"}, "42\n"},
        // jaxb-api is an explicit module whose requirement (java.activation) is not given.
        {"rhino-jaxb", {"/usr/share/java/rhino.jar", "/usr/share/java/jaxb-api.jar"},
         "org.mozilla.javascript.tools.shell.Main", "-e;print(new javax.xml.bind.JAXBException('trained').getMessage())",
         {"-e", "print(new javax.xml.bind.JAXBException('jaxb ' + 6 * 7).getMessage())"}, "jaxb 42\n"},
    };
}

class HiddenJavaFiles : public testing::TestWithParam<std::tuple<Build, HiddenCase>> {};

TEST_P(HiddenJavaFiles, InstalledApplicationReadsNoJarOfTheMachine)
{
    const auto& [build, c] = GetParam();
    for (const std::string& jar : c.jars)
        if (!pathExists(jar))
            GTEST_SKIP() << jar << " is missing: scripts/install-deps test installs it";
    if (getuid() != 0 || vaktest::installation::systemProgram("unshare").empty())
        GTEST_SKIP() << "hiding the machine's Java files takes root and unshare (a mount namespace)";
    std::string libraries;
    for (const std::string& jar : c.jars)
        libraries += (libraries.empty() ? "" : ";") + jar;
    std::string tree = sharedVendorTree(build, c.name,
                                        {"-DVAK_PACKAGE_NAME=" + c.name + "-app", "-DVAK_APPLICATION_LIBRARIES=" + libraries,
                                         "-DVAK_APPLICATION_MAIN_CLASS=" + c.mainClass,
                                         "-DVAK_RUNTIME_TRAINING_ARGS=" + c.trainingArgs});
    if (HasFatalFailure())
        return;
    TempDir root("outside-jars");
    chmod(root.path().c_str(), 0755);
    std::string moved = installAndMove(build, tree, root.path());
    if (!bundled(build))
        GTEST_SKIP() << "the build under test has no bundled runtime: its JRE home is the machine's /usr/lib/jvm";

    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        Started s = start(moved, c.name + "-app", c.args, hidden);
        EXPECT_EQ(s.run.status, 0) << s.run.describe();
        EXPECT_EQ(s.run.out, c.out) << s.run.describe();
        EXPECT_EQ(s.sources.outside, std::vector<std::string>{}) << joined(s.sources.outside);
        // Something was loaded and logged: from the archive, the runtime or the installation's jars.
        EXPECT_GT(s.sources.shared + s.sources.inside, 100u) << s.run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, HiddenJavaFiles, testing::Combine(testing::ValuesIn(allBuilds()),
                                                                   testing::ValuesIn(hiddenCases())),
                         [](const testing::TestParamInfo<std::tuple<Build, HiddenCase>>& info) {
                             std::string name = std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// ---- A jar that names one outside, and a machine's jar that would shadow ----
// which.Main prints which copy of which.Shadowed it got and whether
// which.OnlyOutside (a class of the machine's copy alone) can be loaded.
class OutsideJars : public testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        // A directory of each test's own: ctest runs them side by side.
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : test)
            if (ch == '/')
                ch = '-';
        jars_ = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees/outside-jars-" + test;
        outside_ = jars_ + "/machine";
    }
    // The jars, made once a build: main.jar names <outside>/shadowed.jar and
    // <outside>/gone.jar (absent) in its manifest; shadowed.jar is the copy
    // the installation ships, then replaced by the machine's other version.
    void makeJars()
    {
        if (pathExists(jars_ + "/main.jar"))
            return;
        makeDirs(jars_ + "/src/which");
        makeDirs(jars_ + "/other/which");
        makeDirs(outside_);
        writeFile(jars_ + "/src/which/Shadowed.java",
                  "package which; public class Shadowed { public static String copy() { return \"installation\"; } }\n");
        writeFile(jars_ + "/other/which/Shadowed.java",
                  "package which; public class Shadowed { public static String copy() { return \"machine\"; } }\n");
        writeFile(jars_ + "/other/which/OnlyOutside.java", "package which; public class OnlyOutside { }\n");
        writeFile(jars_ + "/src/which/Main.java",
                  "package which; public class Main { public static void main(String[] a) {\n"
                  "  String only; try { Class.forName(\"which.OnlyOutside\"); only = \"found\"; }\n"
                  "  catch (ClassNotFoundException e) { only = \"not found\"; }\n"
                  "  System.out.println(\"copy: \" + Shadowed.copy() + \", only-outside: \" + only); } }\n");
        writeFile(jars_ + "/manifest.txt", "Class-Path: " + outside_ + "/shadowed.jar " + outside_ + "/gone.jar\n");
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {VAKTEST_JAVAC, "--release", "8", "-d", jars_ + "/classes", jars_ + "/src/which/Shadowed.java",
                  jars_ + "/src/which/Main.java"},
                 {VAKTEST_JAVAC, "--release", "8", "-d", jars_ + "/other-classes", jars_ + "/other/which/Shadowed.java",
                  jars_ + "/other/which/OnlyOutside.java"},
                 {VAKTEST_JAR_TOOL, "--create", "--file", outside_ + "/shadowed.jar", "-C", jars_ + "/classes",
                  "which/Shadowed.class"},
                 {VAKTEST_JAR_TOOL, "--create", "--file", jars_ + "/main.jar", "--manifest", jars_ + "/manifest.txt", "-C",
                  jars_ + "/classes", "which/Main.class"},
             }) {
            RunResult r = runCommand(step);
            ASSERT_EQ(r.status, 0) << r.describe();
        }
    }
    std::string jars_, outside_;
};

TEST_P(OutsideJars, AJarNamedOutsideMustBeTheApplicationsOwn)
{
    makeJars();
    if (HasFatalFailure())
        return;
    TempDir tmp("outside-jars-refused");
    RunResult r = configureVendorTree(GetParam(), tmp / "tree",
                                      {"-DVAK_APPLICATION_LIBRARIES=" + jars_ + "/main.jar",
                                       "-DVAK_APPLICATION_MAIN_CLASS=which.Main"});
    expectRefused(r, tmp / "tree",
                  "VAK_APPLICATION_LIBRARIES: the manifests' Class-Path of the application's jars name jars of this "
                  "machine that the installation does not hold.*" + jars_ + "/main.jar names " + outside_ +
                      "/shadowed.jar.*\"-DVAK_APPLICATION_LIBRARIES=" + jars_ + "/main.jar;" + outside_ +
                      "/shadowed.jar\"");
    // The absent one is no reason to refuse: the JVM skips it here too.
    EXPECT_EQ(r.out.find("gone.jar names"), std::string::npos) << r.describe();
}

TEST_P(OutsideJars, MachinesJarNeverShadowsTheInstallations)
{
    const Build& build = GetParam();
    if (!bundled(build))
        GTEST_SKIP() << "the build under test has no bundled runtime";
    makeJars();
    if (HasFatalFailure())
        return;
    // Built while the machine's copy is the one the installation takes.
    unlink((outside_ + "/shadowed.jar").c_str());
    RunResult copy = runCommand({VAKTEST_JAR_TOOL, "--create", "--file", outside_ + "/shadowed.jar", "-C",
                                 jars_ + "/classes", "which/Shadowed.class"});
    ASSERT_EQ(copy.status, 0) << copy.describe();
    std::string tree = sharedVendorTree(build, "outside-jars",
                                        {"-DVAK_PACKAGE_NAME=outside-jars",
                                         "-DVAK_APPLICATION_LIBRARIES=" + jars_ + "/main.jar;" + outside_ + "/shadowed.jar",
                                         "-DVAK_APPLICATION_MAIN_CLASS=which.Main"});
    if (HasFatalFailure())
        return;
    TempDir root("outside-jars");
    chmod(root.path().c_str(), 0755);
    std::string moved = installAndMove(build, tree, root.path());
    // The user's machine has another version of it, with a class more.
    unlink((outside_ + "/shadowed.jar").c_str());
    RunResult other = runCommand({VAKTEST_JAR_TOOL, "--create", "--file", outside_ + "/shadowed.jar", "-C",
                                  jars_ + "/other-classes", "."});
    ASSERT_EQ(other.status, 0) << other.describe();

    Started s = start(moved, "outside-jars", {}, false);
    EXPECT_EQ(s.run.status, 0) << s.run.describe();
    EXPECT_EQ(s.run.out, "copy: installation, only-outside: not found\n") << s.run.describe();
    EXPECT_EQ(s.sources.outside, std::vector<std::string>{}) << joined(s.sources.outside);
    // Under plain java on the installation's own jars, lib/shadowed.jar on the
    // class path, the entry that main.jar's manifest names outside wins: the
    // case is real. The fence before them keeps it out.
    const std::string lib = moved + "/lib/";
    RunResult plain = runCommand({plainJava(build), "-cp", lib + "main.jar:" + lib + "shadowed.jar", "which.Main"});
    EXPECT_EQ(plain.out, "copy: machine, only-outside: found\n") << plain.describe();
    RunResult fenced = runCommand({plainJava(build), "-cp", lib + "class-path-fence.jar:" + lib + "main.jar:" + lib +
                                   "shadowed.jar", "which.Main"});
    EXPECT_EQ(fenced.out, "copy: installation, only-outside: not found\n")
        << fenced.describe();

    // A runtime that no longer reads the fence's index (Java 18 and later):
    // there the fence does nothing, and the generated boot class refuses it.
    const std::string later = "/usr/lib/jvm/temurin-25-jdk-amd64";
    if (build.name != "host" || !pathExists(later + "/bin/java"))
        return;
    RunResult unfenced = runCommand({later + "/bin/java", "-cp", lib + "class-path-fence.jar:" + lib + "main.jar:" +
                                     lib + "shadowed.jar", "which.Main"});
    EXPECT_EQ(unfenced.out, "copy: machine, only-outside: found\n") << unfenced.describe();
    TempDir home("outside-jars-later");
    RunResult jreHome = runCommand({moved + "/tools/make-jre-home", later, home / "jre-home"});
    ASSERT_EQ(jreHome.status, 0) << jreHome.describe();
    RunOptions o;
    o.argv = {moved + "/outside-jars"};
    o.cwd = home.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home.path()}, {"VAK_JRE_HOME", home / "jre-home"}};
    RunResult refused = runProgram(o);
    EXPECT_EQ(refused.out, "") << refused.describe();
    EXPECT_EQ(refused.err, "outside-jars: refused: the Java runtime " + later + " is of release 25, which would read "
                           "jars from outside the installation that the application's jars name (" + outside_ +
                           "/shadowed.jar, " + outside_ + "/gone.jar); run it on release 17 or older\n")
        << refused.describe();
    EXPECT_EQ(refused.status, 2) << refused.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, OutsideJars, testing::ValuesIn(allBuilds()),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

// ---- Fixed arguments ----
class FixedArguments : public testing::TestWithParam<Build> {};

TEST_P(FixedArguments, ComeBeforeTheUsersInARunAndInTheTraining)
{
    const Build& build = GetParam();
    std::string tree = sharedVendorTree(
        build, "fixed-arguments",
        {"-DVAK_PACKAGE_NAME=greeter-args", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
         "-DVAK_APPLICATION_ARGUMENTS=--write=fixed.txt;say \"hi\" \\ back;日本語",
         "-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout;greeter-again=greeter.Main",
         "-DVAK_COMMAND_greeter-shout_ARGUMENTS=--calm;first",
         "-DVAK_COMMAND_greeter-again_ARGUMENTS=--write=fixed.txt;say \"hi\" \\ back;日本語"});
    if (HasFatalFailure())
        return;
    if (bundled(build)) {
        // The training ran with them: the file they name is in its directory.
        EXPECT_EQ(readFile(tree + "/bundle-steps/training/fixed.txt"), "written by greeter\n");
    }
    TempDir root("fixed-arguments");
    chmod(root.path().c_str(), 0755);
    std::string moved = installAndMove(build, tree, root.path());
    const std::string greeter = "greeter: argument --write=fixed.txt\n"
                                "greeter: argument say \"hi\" \\ back\n"
                                "greeter: argument 日本語\n"
                                "greeter: argument user's\n";
    struct Case {
        std::string command, out;
    };
    for (const Case& c : std::vector<Case>{
             {"greeter-args", greeter},
             {"greeter-again", greeter},
             {"greeter-shout", "shout: --CALM\nshout: FIRST\nshout: USER'S\n"}}) {
        SCOPED_TRACE(c.command);
        Started s = start(moved, c.command, {"user's"}, false);
        EXPECT_EQ(s.run.status, 0) << s.run.describe();
        std::string out = s.run.out;
        // Only the argument lines: the rest is the greeter's as ever.
        std::string lines;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            if (line.rfind("greeter: argument", 0) == 0 || (line.rfind("shout: ", 0) == 0 &&
                                                            line.rfind("shout: sun.java", 0) != 0))
                lines += line;
            at = end == std::string::npos ? out.size() : end + 1;
        }
        EXPECT_EQ(lines, c.out) << s.run.describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FixedArguments, testing::ValuesIn(allBuilds()),
                         [](const testing::TestParamInfo<Build>& info) { return info.param.name; });

}  // namespace
