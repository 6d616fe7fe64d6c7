// The JRE home's java of an installation with its bundled runtime, installed
// with cmake --install and moved: `java -version` gives the runtime's own
// bytes and status without a JVM, every other call is the runtime's java,
// and a runtime changed after the build, or an environment that changes what
// its java prints, makes the runtime's java answer.
//
// "Without a JVM" is seen under an address-space limit (prlimit) in which a
// JVM cannot start: the recorded answer still comes, the real java fails.
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime_support.h"

namespace {

using namespace vaktest;

// Too small for any JVM of the runtime, ample for a small program.
const char* const jvmRefusingLimit = "--as=67108864";

class JavaAnswer : public runtimetest::BundledRuntimeTest {
protected:
    void SetUp() override
    {
        BundledRuntimeTest::SetUp();
        if (IsSkipped())
            return;
        tmp = std::make_unique<TempDir>("java-answer");
        std::string installed = canonical(tmp->path()) + "/app";
        RunResult install = runCommand({VAKTEST_CMAKE, "--install", build().buildDir, "--prefix", installed});
        ASSERT_EQ(install.status, 0) << install.describe();
        dir = installed + "-moved";
        ASSERT_EQ(rename(installed.c_str(), dir.c_str()), 0);
    }

    std::string jreJava(const std::string& in) const { return in + "/" + runtime.jreHomeName + "/bin/java"; }
    std::string answerFile(const std::string& in) const { return jreJava(in) + "-version.answer"; }

    // `java` with `args` in `cwd`, the environment `env` alone; under the
    // limit with `limited`.
    static RunResult run(const std::string& java, const std::vector<std::string>& args, const std::string& cwd,
                         const std::map<std::string, std::optional<std::string>>& env = {}, bool limited = false)
    {
        RunOptions o;
        if (limited)
            o.argv = {"/usr/bin/prlimit", jvmRefusingLimit, java};
        else
            o.argv = {java};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = cwd;
        o.env = {{"PATH", "/usr/bin:/bin"}};
        for (const auto& [k, v] : env)
            o.env[k] = v;
        return runProgram(o);
    }

    static void expectSame(const RunResult& got, const RunResult& expected)
    {
        EXPECT_EQ(got.status, expected.status) << got.describe() << "\nexpected:\n" << expected.describe();
        EXPECT_EQ(got.out, expected.out) << got.describe() << "\nexpected:\n" << expected.describe();
        EXPECT_EQ(got.err, expected.err) << got.describe() << "\nexpected:\n" << expected.describe();
    }

    std::unique_ptr<TempDir> tmp;
    std::string dir;  // the installation, moved after cmake --install
};

// From several directories: the runtime's bytes and status, and no JVM.
TEST_P(JavaAnswer, VersionIsTheRuntimesOwnWithoutAJvm)
{
    makeDirs(tmp->path() + "/elsewhere/deeper");
    for (const std::string& cwd : {std::string("/"), dir, dir + "/" + runtime.jreHomeName + "/bin",
                                   tmp->path() + "/elsewhere/deeper"}) {
        SCOPED_TRACE(cwd);
        RunResult expected = run(dir + "/runtime/bin/java", {"-version"}, cwd);
        ASSERT_EQ(expected.status, 0) << expected.describe();
        ASSERT_NE(expected.err.find("version"), std::string::npos) << expected.describe();
        expectSame(run(jreJava(dir), {"-version"}, cwd), expected);

        RunResult limitedReal = run(dir + "/runtime/bin/java", {"-version"}, cwd, {}, true);
        EXPECT_NE(limitedReal.status, 0) << "a JVM started under the limit: " << limitedReal.describe();
        expectSame(run(jreJava(dir), {"-version"}, cwd, {}, true), expected);
    }
}

// Any other call: the runtime's java, with the same arguments and environment.
TEST_P(JavaAnswer, EveryOtherCallIsTheRuntimesJava)
{
    std::string classes = tmp->path() + "/classes";
    makeDirs(classes);
    writeFile(classes + "/Main.java",
              "public class Main {\n"
              "    public static void main(String[] args) {\n"
              "        for (String a : args) System.out.println(\"arg \" + a);\n"
              "        System.out.println(\"java.home \" + System.getProperty(\"java.home\"));\n"
              "        System.out.println(\"user.dir \" + System.getProperty(\"user.dir\"));\n"
              "        System.out.println(\"mark \" + System.getenv(\"VAKTEST_MARK\"));\n"
              "        System.err.println(\"to stderr\");\n"
              "        System.exit(3);\n"
              "    }\n"
              "}\n");
    // Compiled for the oldest release the runtime runs: both arches' JDK 17.
    RunResult javac = runCommand({VAKTEST_JAVAC, "--release", "17", "-d", classes, classes + "/Main.java"});
    ASSERT_EQ(javac.status, 0) << javac.describe();

    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a class with arguments", {"-cp", classes, "Main", "a", "b c"}},
        {"-version, then another option", {"-version", "-XshowSettings:properties"}},
        {"an option, then -version", {"-XshowSettings:vm", "-version"}},
        {"--version", {"--version"}},
        {"-version twice", {"-version", "-version"}},
        {"a missing class", {"-cp", classes, "NoSuchClass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::optional<std::string>> env = {{"VAKTEST_MARK", "from the test"}};
        RunResult expected = run(dir + "/runtime/bin/java", c.args, tmp->path(), env);
        RunResult got = run(jreJava(dir), c.args, tmp->path(), env);
        expectSame(got, expected);
        EXPECT_NE(got.out + got.err, "") << got.describe();
    }
    RunResult main = run(jreJava(dir), cases[0].args, tmp->path(), {{"VAKTEST_MARK", "from the test"}});
    EXPECT_EQ(main.out, "arg a\narg b c\njava.home " + dir + "/runtime\nuser.dir " + tmp->path() +
                            "\nmark from the test\n")
        << main.describe();
}

// What changes the runtime's answer makes the runtime's java give it.
TEST_P(JavaAnswer, AnEnvironmentThatChangesTheAnswerGetsTheRuntimesJava)
{
    std::string cwd = tmp->path() + "/work";
    makeDirs(cwd);
    const RunResult recorded = run(jreJava(dir), {"-version"}, cwd);
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        const char* fileInCwd;
    };
    const Case cases[] = {
        {"JAVA_TOOL_OPTIONS", {{"JAVA_TOOL_OPTIONS", "-Dvaktest=1"}}, nullptr},
        {"_JAVA_OPTIONS", {{"_JAVA_OPTIONS", "-Dvaktest=1"}}, nullptr},
        {"JDK_JAVA_OPTIONS", {{"JDK_JAVA_OPTIONS", "-Dvaktest=1"}}, nullptr},
        {"_JAVA_LAUNCHER_DEBUG", {{"_JAVA_LAUNCHER_DEBUG", "1"}}, nullptr},
        {"_JAVA_SR_SIGNUM out of range", {{"_JAVA_SR_SIGNUM", "1"}}, nullptr},
        {".hotspotrc in the working directory", {}, ".hotspotrc"},
        {".hotspot_compiler in the working directory", {}, ".hotspot_compiler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileInCwd)
            writeFile(cwd + "/" + c.fileInCwd, "");
        RunResult expected = run(dir + "/runtime/bin/java", {"-version"}, cwd, c.env);
        EXPECT_NE(expected.out + expected.err, recorded.out + recorded.err)
            << "the case does not change the runtime's answer";
        RunResult got = run(jreJava(dir), {"-version"}, cwd, c.env);
        if (c.env.count("_JAVA_LAUNCHER_DEBUG")) {
            // The launcher's own state, timings and argv[0] among it: argv[0] is the caller's.
            EXPECT_EQ(got.status, expected.status) << got.describe();
            EXPECT_EQ(got.err, expected.err) << got.describe();
            EXPECT_EQ(got.out.rfind("----_JAVA_LAUNCHER_DEBUG----\n", 0), 0u) << got.describe();
            EXPECT_NE(got.out.find("\nargv[0] = " + jreJava(dir) + "\nargv[1] = -version\n"), std::string::npos)
                << got.describe();
        } else {
            expectSame(got, expected);
        }
        if (c.fileInCwd) {
            ASSERT_EQ(unlink((cwd + "/" + c.fileInCwd).c_str()), 0);
        }
    }
}

// A runtime changed after the build, or an answer damaged: the runtime's java
// answers (it fails under the limit), and what it prints is what the runtime prints.
TEST_P(JavaAnswer, AChangedRuntimeOrADamagedAnswerGetsTheRuntimesJava)
{
    auto touchLater = [](const std::string& path) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    auto replaceByCopy = [](const std::string& path) {
        RunResult cp = runCommand({"/bin/cp", path, path + ".copy"});
        ASSERT_EQ(cp.status, 0) << cp.describe();
        ASSERT_EQ(rename((path + ".copy").c_str(), path.c_str()), 0);
    };
    const std::string vmDir = "runtime/lib/" + runtime.vm;
    struct Case {
        const char* name;
        std::function<void(const std::string& copy)> change;
        bool answered;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](const std::string&) {}, true},
        {"release touched", [&](const std::string& c) { touchLater(c + "/runtime/release"); }, false},
        {"bin/java touched", [&](const std::string& c) { touchLater(c + "/runtime/bin/java"); }, false},
        {"lib/modules replaced by a copy", [&](const std::string& c) { replaceByCopy(c + "/runtime/lib/modules"); },
         false},
        {"libjvm.so replaced by a copy", [&](const std::string& c) { replaceByCopy(c + "/" + vmDir + "/libjvm.so"); },
         false},
        {"release edited", [&](const std::string& c) { writeFile(c + "/runtime/release", readFile(c + "/runtime/release") + "X=1\n"); },
         false},
        {"the runtime's archive removed", [&](const std::string& c) { ASSERT_EQ(unlink((c + "/" + vmDir + "/classes.jsa").c_str()), 0); },
         false},
        {"the answer missing", [&](const std::string& c) { ASSERT_EQ(unlink(answerFile(c).c_str()), 0); }, false},
        {"the answer cut short", [&](const std::string& c) {
             std::string text = readFile(answerFile(c));
             writeFile(answerFile(c), text.substr(0, text.size() - 10));
         }, false},
        {"the answer's text changed", [&](const std::string& c) {
             std::string text = readFile(answerFile(c));
             size_t at = text.find("version");
             ASSERT_NE(at, std::string::npos);
             text[at] = 'V';
             writeFile(answerFile(c), text);
         }, false},
        {"the answer of the other arch's runtime", [&](const std::string& c) {
             for (const Build& other : allBuilds())
                 if (other.name != build().name) {
                     writeFile(answerFile(c), readFile(other.buildDir + "/bundle/" + runtime.jreHomeName +
                                                       "/bin/java-version.answer"));
                     return;
                 }
             GTEST_SKIP() << "no other build: " << missingBuildsReason();
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string copy = tmp->path() + "/copy";
        makeDirs(copy);
        for (const std::string& part : {std::string("runtime"), runtime.jreHomeName.substr(0, runtime.jreHomeName.find('/'))}) {
            RunResult cp = runCommand({"/bin/cp", "-a", dir + "/" + part, copy + "/" + part});
            ASSERT_EQ(cp.status, 0) << cp.describe();
        }
        c.change(copy);
        if (IsSkipped())
            return;
        RunResult limited = run(jreJava(copy), {"-version"}, tmp->path(), {}, true);
        if (c.answered)
            EXPECT_EQ(limited.status, 0) << limited.describe();
        else
            EXPECT_NE(limited.status, 0) << "answered without the runtime's java: " << limited.describe();
        expectSame(run(jreJava(copy), {"-version"}, tmp->path()), run(copy + "/runtime/bin/java", {"-version"}, tmp->path()));
        RunResult rm = runCommand({"/bin/rm", "-rf", copy});
        ASSERT_EQ(rm.status, 0) << rm.describe();
    }
}

// boot, as the start command runs it, prints the same lines with the answer
// as with the runtime's java behind a link, as the JRE home was before.
TEST_P(JavaAnswer, BootsLinesAreTheSameAsWithTheRuntimesJava)
{
    std::map<std::string, std::string> settings =
        readSettingsFile(build().buildDir + "/packaging/install-settings.txt");
    const std::string start = dir + "/" + settings.at("name");
    std::vector<std::string> logs;
    for (bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "answering java" : "a link to the runtime's java");
        if (!answering) {
            ASSERT_EQ(unlink(jreJava(dir).c_str()), 0);
            std::string up = "../";
            for (char ch : runtime.jreHomeName)
                if (ch == '/')
                    up += "../";
            ASSERT_EQ(symlink((up + "../runtime/bin/java").c_str(), jreJava(dir).c_str()), 0);
            ASSERT_EQ(canonical(jreJava(dir)), dir + "/runtime/bin/java");
        }
        std::string home = tmp->path() + (answering ? "/home-answer" : "/home-link");
        makeDirs(home);
        RunOptions o;
        o.argv = {start, "a"};
        o.cwd = home;
        o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"TZ", "UTC"}};
        // The user's first start dumps the archive and notes it, by the
        // user's path and with its time: the second is the one compared.
        RunResult first = runProgram(o);
        EXPECT_EQ(first.status, 0) << first.describe();
        RunResult r = runProgram(o);
        EXPECT_EQ(r.status, 0) << r.describe();
        logs.push_back(readFile(home + "/.local/state/" + settings.at("name") + "/log/launcher.log"));
        EXPECT_NE(logs.back().find("executing ./vak50"), std::string::npos) << logs.back();
    }
    EXPECT_EQ(logs[0], logs[1]);
}

INSTANTIATE_TEST_SUITE_P(Builds, JavaAnswer, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
