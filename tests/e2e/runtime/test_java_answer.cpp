// The JRE home's java of an installation with its bundled runtime, installed
// with cmake --install and moved: `java -version` gives the runtime's own
// bytes and status without a JVM, every other call is the runtime's java,
// and a runtime changed after the build, or an environment that changes what
// its java prints, makes the runtime's java answer.
//
// "Without a JVM" is counted under strace: the processes that ran the
// runtime's java with -version and loaded its libjvm.so.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installation_support.h"
#include "runtime_support.h"

namespace {

using namespace vaktest;

// A run, and the JVMs it started, from strace's file per process.
struct TracedRun {
    RunResult run;
    int jvms = 0;         // processes that loaded a libjvm.so
    int versionJvms = 0;  // of them, the runtime's java run with -version alone
};

TracedRun traced(RunOptions o)
{
    TempDir traces("java-answer-trace");
    std::string program = o.program.empty() ? o.argv[0] : o.program;
    std::vector<std::string> argv = {"strace", "-ff", "-qq", "-z", "-e", "trace=execve,openat", "-o",
                                     traces.path() + "/t", program};
    argv.insert(argv.end(), o.argv.begin() + 1, o.argv.end());
    o.argv = argv;
    o.program = vaktest::installation::systemProgram("strace");
    TracedRun t;
    t.run = runProgram(o);
    for (const std::string& name : listDir(traces.path())) {
        std::string trace = readFile(traces.path() + "/" + name);
        if (!contains(trace, "/libjvm.so\", O_RDONLY"))
            continue;
        ++t.jvms;
        if (contains(trace, "/runtime/bin/java\", [") && contains(trace, ", \"-version\"], "))
            ++t.versionJvms;
    }
    return t;
}

// One byte of `path` changed, its size kept.
void changeOneByte(const std::string& path)
{
    std::string text = readFile(path);
    ASSERT_GT(text.size(), 10u);
    text[text.size() / 2] = static_cast<char>(text[text.size() / 2] ^ 0x55);
    writeFile(path, text);
}

class JavaAnswer : public vaktest::runtime::BundledRuntimeTest {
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
    std::string startCommandOf(const std::string& in) const
    {
        return in + "/" + readSettingsFile(build().buildDir + "/packaging/install-settings.txt").at("name");
    }
    std::string answerFile(const std::string& in) const { return jreJava(in) + "-version.answer"; }

    // `java` with `args` in `cwd`, the environment `env` alone; under the
    // prlimit option `limit` when one is given.
    static RunOptions runOptions(const std::string& java, const std::vector<std::string>& args, const std::string& cwd,
                                 const std::map<std::string, std::optional<std::string>>& env = {},
                                 const std::string& limit = "")
    {
        RunOptions o;
        if (!limit.empty())
            o.argv = {"/usr/bin/prlimit", limit, java};
        else
            o.argv = {java};
        o.argv.insert(o.argv.end(), args.begin(), args.end());
        o.cwd = cwd;
        o.env = {{"PATH", "/usr/bin:/bin"}};
        for (const auto& [k, v] : env)
            o.env[k] = v;
        return o;
    }
    static RunResult run(const std::string& java, const std::vector<std::string>& args, const std::string& cwd,
                         const std::map<std::string, std::optional<std::string>>& env = {},
                         const std::string& limit = "")
    {
        return runProgram(runOptions(java, args, cwd, env, limit));
    }

    // The start command of the installation `in`, as a user with the home `home`, traced.
    TracedRun startTraced(const std::string& in, const std::string& home, const vaktest::installation::TestUser* user = nullptr)
    {
        vaktest::installation::StartOptions start;
        start.program = startCommandOf(in);
        start.args = {"a"};
        start.user = user;
        start.home = home;
        start.cwd = home;
        start.env = {{"TZ", "UTC"}};
        return traced(vaktest::installation::startCommand(start));
    }

    // Under strace, which waits for the booter itself.
    static void expectStarted(const RunResult& run)
    {
        EXPECT_EQ(run.status, 0) << run.describe();
        EXPECT_TRUE(contains(run.out, "sample application: boot method returns\n")) << run.describe();
    }

    // The JVM's reports of a failed start name its pid and addresses.
    static std::string withoutNumbers(const std::string& text)
    {
        static const std::regex number("0x[0-9a-f]+|[0-9]+");
        return std::regex_replace(text, number, "#");
    }

    static void expectSame(const RunResult& got, const RunResult& expected)
    {
        EXPECT_EQ(got.status, expected.status) << got.describe() << "\nexpected:\n" << expected.describe();
        EXPECT_EQ(got.out, expected.out) << got.describe() << "\nexpected:\n" << expected.describe();
        EXPECT_EQ(got.err, expected.err) << got.describe() << "\nexpected:\n" << expected.describe();
    }

    // Under a limit that stops the runtime's JVM, or may, the runtime's java
    // answers, and its status and bytes are what the caller gets.
    static void expectLimitsGetTheRuntimesJava(const std::string& jreJava, const std::string& runtimeJava,
                                               const std::string& cwd,
                                               const std::vector<std::pair<std::string, std::string>>& limits)
    {
        for (const auto& [name, limit] : limits) {
            SCOPED_TRACE(name);
            RunResult expected = runProgram(runOptions(runtimeJava, {"-version"}, cwd, {}, limit));
            TracedRun got = traced(runOptions(jreJava, {"-version"}, cwd, {}, limit));
            EXPECT_EQ(got.run.status, expected.status) << got.run.describe() << "\nexpected:\n" << expected.describe();
            EXPECT_EQ(withoutNumbers(got.run.out), withoutNumbers(expected.out)) << got.run.describe();
            EXPECT_EQ(withoutNumbers(got.run.err), withoutNumbers(expected.err)) << got.run.describe();
            EXPECT_EQ(got.versionJvms, 1) << got.run.describe();
        }
    }

    std::unique_ptr<TempDir> tmp;
    std::string dir;  // the installation, moved after cmake --install
};

// The sanitizers' shadow memory does not fit under an address-space limit.
#ifdef VAKTEST_SANITIZER_BUILD
constexpr bool memoryLimitUsable = false;
#else
constexpr bool memoryLimitUsable = true;
#endif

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
        TracedRun got = traced(runOptions(jreJava(dir), {"-version"}, cwd));
        expectSame(got.run, expected);
        EXPECT_EQ(got.jvms, 0) << got.run.describe();
    }
}

// The programs of every start's chain, boot's probe the first, load the C
// library alone: libstdc++ and what it brings cost each start about half a
// millisecond of dynamic loading.
TEST_P(JavaAnswer, TheChainsSmallProgramsLoadTheCLibraryAlone)
{
#ifdef VAKTEST_SANITIZER_BUILD
    GTEST_SKIP() << "the sanitizers' runtimes are libraries of their own; the host build runs this check";
#endif
    struct Case {
        std::string program;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {jreJava(dir), {"-version"}},
        {startCommandOf(dir), {"--no-such-option-is-read"}},
        {dir + "/boot", {}},
    };
    TempDir traces("chain-libraries");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string trace = traces.path() + "/t";
        std::vector<std::string> argv = {"strace", "-qq", "-z", "-e", "trace=openat", "-o", trace, c.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunOptions o = runOptions(vaktest::installation::systemProgram("strace"), {}, dir);
        o.argv = argv;
        o.program = vaktest::installation::systemProgram("strace");
        // The start command, without a home, stops before it runs anything.
        o.env["HOME"] = std::nullopt;
        o.env["XDG_STATE_HOME"] = std::nullopt;
        RunResult r = runProgram(o);
        std::set<std::string> loaded;
        static const std::regex library("openat\\([^\"]*\"[^\"]*/([^/\"]+\\.so[.0-9]*)\", ");
        const std::string text = readFile(trace);
        for (std::sregex_iterator m(text.begin(), text.end(), library), end; m != end; ++m)
            loaded.insert((*m)[1]);
        EXPECT_EQ(loaded, std::set<std::string>{"libc.so.6"}) << text << r.describe();
    }
}

TEST_P(JavaAnswer, AMemoryLimitGetsTheRuntimesJava)
{
    if (!memoryLimitUsable)
        GTEST_SKIP() << "a sanitizer build's program cannot run under an address-space limit";
    RunResult refused = run(dir + "/runtime/bin/java", {"-version"}, tmp->path(), {}, "--as=67108864");
    EXPECT_EQ(refused.status, 1) << "the JVM started in 64 MiB of address space: " << refused.describe();
    // 200000 KiB stops the 64-bit JVM, not the 32-bit one.
    expectLimitsGetTheRuntimesJava(jreJava(dir), dir + "/runtime/bin/java", tmp->path(),
                                   {{"ulimit -v 65536", "--as=67108864"},
                                    {"ulimit -v 200000", "--as=204800000"},
                                    {"ulimit -v 4000000", "--as=4096000000"},
                                    {"ulimit -d 100000", "--data=102400000"}});
}

TEST_P(JavaAnswer, AnotherLimitThatMayStopAJvmGetsTheRuntimesJava)
{
    // Below 32 KiB of stack the JVM crashes, and this program with it; from
    // there to the margin the runtime's java answers. A few open files (4 with
    // the standard streams alone) stop it, but the count depends on what the
    // caller left open: a margin.
    expectLimitsGetTheRuntimesJava(jreJava(dir), dir + "/runtime/bin/java", tmp->path(),
                                   {{"ulimit -s 64", "--stack=65536"},
                                    {"ulimit -n 32", "--nofile=32"},
                                    {"ulimit -t 5", "--cpu=5"}});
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
// answers, and what it prints is what the runtime prints.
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
        bool newTimes = false;  // the answer is recorded again, for the files' new times
    };
    // A file's times changed, or the file replaced by a copy: the same bytes,
    // and the answer stands, taken again for the new times.
    const std::vector<Case> cases = {
        {"nothing changed", [](const std::string&) {}, true},
        {"release touched", [&](const std::string& c) { touchLater(c + "/runtime/release"); }, true, true},
        {"bin/java touched", [&](const std::string& c) { touchLater(c + "/runtime/bin/java"); }, true, true},
        {"lib/modules replaced by a copy", [&](const std::string& c) { replaceByCopy(c + "/runtime/lib/modules"); },
         true, true},
        {"libjvm.so replaced by a copy", [&](const std::string& c) { replaceByCopy(c + "/" + vmDir + "/libjvm.so"); },
         true, true},
        {"release edited", [&](const std::string& c) { writeFile(c + "/runtime/release", readFile(c + "/runtime/release") + "X=1\n"); },
         false},
        {"a byte of lib/modules changed, its size kept", [&](const std::string& c) { changeOneByte(c + "/runtime/lib/modules"); },
         false},
        {"a byte of the archive changed, its size kept", [&](const std::string& c) { changeOneByte(c + "/" + vmDir + "/classes.jsa"); },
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
        std::string recorded = pathExists(answerFile(copy)) ? readFile(answerFile(copy)) : "";
        RunResult expected = run(copy + "/runtime/bin/java", {"-version"}, tmp->path());
        // Twice: the second run finds what the first one took again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            TracedRun got = traced(runOptions(jreJava(copy), {"-version"}, tmp->path(), {{"HOME", tmp->path()}}));
            expectSame(got.run, expected);
            EXPECT_EQ(got.versionJvms, c.answered ? 0 : 1) << got.run.describe();
        }
        if (c.newTimes) {
            EXPECT_NE(readFile(answerFile(copy)), recorded) << "the answer was not taken again for the new times";
        }
        if (!c.answered && pathExists(answerFile(copy))) {
            EXPECT_EQ(readFile(answerFile(copy)), recorded) << "the build's answer was replaced for a changed runtime";
        }
        RunResult rm = runCommand({"/bin/rm", "-rf", copy, tmp->path() + "/.local"});
        ASSERT_EQ(rm.status, 0) << rm.describe();
    }
}

// The answer of the other arch's runtime is not this runtime's.
TEST_P(JavaAnswer, TheOtherArchsAnswerGetsTheRuntimesJava)
{
    std::optional<Build> other;
    for (const Build& b : allBuilds())
        if (b.name != build().name)
            other = b;
    if (!other)
        GTEST_SKIP() << "no other build: " << missingBuildsReason();
    writeFile(answerFile(dir), readFile(other->buildDir + "/bundle/" + runtime.jreHomeName + "/bin/java-version.answer"));
    TracedRun got = traced(runOptions(jreJava(dir), {"-version"}, tmp->path(), {{"HOME", tmp->path()}}));
    expectSame(got.run, run(dir + "/runtime/bin/java", {"-version"}, tmp->path()));
    EXPECT_EQ(got.versionJvms, 1) << got.run.describe();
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
        o.program = start;
        o.cwd = home;
        o.env = {{"PATH", "/usr/bin:/bin"}, {"HOME", home}, {"TZ", "UTC"}};
        // The second start of the user: the first one dumped the user's
        // archive of the application's classes and noted its time.
        RunResult first = runProgram(o);
        EXPECT_EQ(first.status, 0) << first.describe();
        TracedRun r = traced(o);
        EXPECT_EQ(r.run.status, 0) << r.run.describe();
        // The booter's JVM, and the probe's with the runtime's java alone.
        EXPECT_EQ(r.jvms, answering ? 1 : 2) << r.run.describe();
        logs.push_back(readFile(home + "/.local/state/" + settings.at("name") + "/log/launcher.log"));
        EXPECT_NE(logs.back().find("executing ./vak50"), std::string::npos) << logs.back();
    }
    EXPECT_EQ(logs[0], logs[1]);
}

// A copy of the installation that keeps no times (cp -r, an unpacker that
// sets them to now): its starts run no JVM for the probe, the first one
// reading the runtime's bytes once; a runtime whose bytes changed gets the
// runtime's java on every start, and launcher.log says why.
TEST_P(JavaAnswer, ACopyWithoutItsTimesKeepsTheAnswer)
{
    auto copyByCp = [&](const std::string& to) {
        RunResult cp = runCommand({"/bin/cp", "-r", dir, to});
        ASSERT_EQ(cp.status, 0) << cp.describe();
    };
    auto copyByTarTouch = [&](const std::string& to) {
        std::string archive = tmp->path() + "/app.tar.gz";
        RunResult pack = runCommand({"/bin/tar", "-czf", archive, "-C", dir, "."});
        ASSERT_EQ(pack.status, 0) << pack.describe();
        makeDirs(to);
        RunResult unpack = runCommand({"/bin/tar", "--touch", "-xzf", archive, "-C", to});
        ASSERT_EQ(unpack.status, 0) << unpack.describe();
        ASSERT_EQ(unlink(archive.c_str()), 0);
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> copy;
        const char* changed;  // a runtime file whose byte is changed after the copy
    };
    const Case cases[] = {
        {"cp -r", copyByCp, nullptr},
        {"tar --touch", copyByTarTouch, nullptr},
        {"cp -r, lib/modules changed", copyByCp, "lib/modules"},
        {"tar --touch, release changed", copyByTarTouch, "release"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string copy = tmp->path() + "/copy" + std::to_string(++n);
        c.copy(copy);
        if (c.changed != nullptr)
            changeOneByte(copy + "/runtime/" + c.changed);
        std::string home = tmp->path() + "/home" + std::to_string(n);
        makeDirs(home);
        const std::string why = jreJava(copy) + " -version: the runtime's java answers, as its " +
                                (c.changed ? c.changed : "") + " is not the one the answer was recorded for\n";
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            TracedRun r = startTraced(copy, home);
            expectStarted(r.run);
            EXPECT_EQ(r.versionJvms, c.changed ? 1 : 0) << r.run.describe();
            std::string log = readFile(home + "/.local/state/" + startCommandOf(copy).substr(copy.size() + 1) +
                                       "/log/launcher.log");
            if (c.changed)
                EXPECT_TRUE(contains(log, "checking Java version ...\n" + why)) << log;
            else
                EXPECT_FALSE(contains(log, "the runtime's java answers")) << log;
        }
    }
}

// root's copy that keeps no times, which a user cannot write: the user's
// starts run no JVM for the probe, the answer kept in the user's own state
// directory; root's record is left as it is.
TEST_P(JavaAnswer, RootsCopyWithoutItsTimesKeepsTheAnswerPerUser)
{
    std::string unavailable = vaktest::installation::testUsersUnavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // Every user may reach the copy, as /opt.
    ASSERT_EQ(chmod(tmp->path().c_str(), 0755), 0);
    std::string archive = tmp->path() + "/app.tar.gz";
    RunResult pack = runCommand({"/bin/tar", "-czf", archive, "-C", dir, "."});
    ASSERT_EQ(pack.status, 0) << pack.describe();
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a byte of lib/modules changed" : "the same bytes");
        std::string copy = tmp->path() + (changed ? "/changed" : "/same");
        makeDirs(copy);
        ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        RunResult unpack = runCommand({"/bin/tar", "--touch", "-xzf", archive, "-C", copy});
        ASSERT_EQ(unpack.status, 0) << unpack.describe();
        if (changed)
            changeOneByte(copy + "/runtime/lib/modules");
        const std::string recorded = readFile(answerFile(copy));
        vaktest::installation::TestUser user(changed ? "ac" : "as");
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            TracedRun r = startTraced(copy, user.home(), &user);
            expectStarted(r.run);
            EXPECT_EQ(r.versionJvms, changed ? 1 : 0) << r.run.describe();
        }
        EXPECT_EQ(readFile(answerFile(copy)), recorded);
        std::string kept = user.home() + "/.local/state/" + startCommandOf(copy).substr(copy.size() + 1) +
                           "/java-answer";
        std::vector<std::string> names = listDir(kept);
        ASSERT_EQ(names.size(), 1u) << kept;
        struct stat st;
        ASSERT_EQ(lstat((kept + "/" + names[0]).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, user.uid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, JavaAnswer, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
