// What the application sees when a booter starts it.
#include <chrono>
#include <thread>

#include "booter_support.h"

namespace vaktest::booter {
namespace {

using namespace vaktest;

class BooterApplication : public BooterTest {
protected:
    std::string appLine(const RunResult& r, const std::string& label)
    {
        size_t at = r.out.find("\n" + label + ": ");
        if (at == std::string::npos)
            return "(no " + label + " line)";
        size_t start = at + label.size() + 3;
        return r.out.substr(start, r.out.find('\n', start) - start);
    }
};

TEST_P(BooterApplication, HeapLimitAndArchitecture)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    BooterRun run = runBooter(build(), dir.path(), "vak50", {});
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    EXPECT_EQ(appLine(run.result, "max heap"), "-Xmx1g (MaxHeapSize 1073741824 bytes)");
    // The class path is the other option, and the JVM lists it apart.
    EXPECT_EQ(appLine(run.result, "jvm options"), "-Xmx1g");
    EXPECT_EQ(appLine(run.result, "os.arch"), build().osArch);
    // The JVM follows the JRE home's links back to its own installation.
    std::string java = realPath(build().jreHome + "/bin/java");
    EXPECT_EQ(appLine(run.result, "java.home"), java.substr(0, java.size() - std::string("/bin/java").size()));
}

TEST_P(BooterApplication, ClassPathFromEnvironment)
{
    struct {
        const char* name;
        std::optional<std::string> vakClasspath;
        std::optional<std::string> classpath;
        std::string appended;
    } cases[] = {
        {"VAK_CLASSPATH wins", "/opt/x:/opt/y", "/opt/z", ":/opt/x:/opt/y"},
        {"empty VAK_CLASSPATH hides CLASSPATH", "", "/opt/z", ""},
        {"CLASSPATH when VAK_CLASSPATH is unset", std::nullopt, "/opt/z", ":/opt/z"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BooterRun run = runBooter(build(), dir.path(), "vak50", {},
                                  {{"VAK_CLASSPATH", c.vakClasspath}, {"CLASSPATH", c.classpath}});
        ASSERT_EQ(run.result.status, 0) << run.result.describe();
        EXPECT_EQ(appLine(run.result, "java.class.path"), dir / build().jarName + c.appended);
    }
}

// The application's other threads keep the JVM, and so the booter, alive
// until they end; the log is closed after them. The thread runs until the
// test has seen the boot method return with the booter still running, and
// only then lets it end; a booter that did not wait takes the thread with it.
TEST_P(BooterApplication, NonDaemonThreadOutlivesBootMethod)
{
    TempDir dir("booter");
    makeInstallDir(build(), dir.path());
    const std::string go = dir / "go";
    // The booter's output in a file, to be read while it runs; its pid, to see it run.
    writeFile(dir / "to-file", "#!/bin/bash\necho $$ > \"$PWD/pid\"\nexec -a boot \"$PWD/vak50_demo\" \"$@\" > \"$PWD/out\"\n",
              0755);
    BooterRun run;
    std::thread booter([&] { run = runBooter(build(), dir.path(), "to-file", {"--until=" + go}); });
    const std::string returns = "sample application: boot method returns\n";
    bool returned = false;
    for (int i = 0; i < 6000 && !returned; ++i) {
        returned = pathExists(dir / "out") && readFile(dir / "out").find(returns) != std::string::npos;
        if (!returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read here, not by a program: runCommand waits for every descendant, the booter too.
    std::string state;
    if (pathExists(dir / "pid")) {
        std::string pid = readFile(dir / "pid");
        std::string stat = readFile("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
        state = stat.substr(stat.rfind(')') + 2, 1);
    }
    writeFile(go, "");
    booter.join();
    ASSERT_EQ(run.result.status, 0) << run.result.describe();
    const std::string out = readFile(dir / "out");
    EXPECT_TRUE(returned) << out;
    EXPECT_TRUE(state == "S" || state == "R") << "the booter, when its boot method had returned: " << state;
    size_t ended = out.find("sample application: thread ended\n");
    ASSERT_NE(ended, std::string::npos) << out;
    EXPECT_LT(out.find(returns), ended) << out;
    expectLog(dir / "log/boot.log", run,
              kLog.demo + kLog.jdk5 + "引数 [1]: --until=" + go + "\n" + kLog.normalEnd());
}

// The jar cannot be used without its launcher: the key is checked.
TEST_P(BooterApplication, JarRefusesAWrongKey)
{
    const std::string java = build().jreHome + "/bin/java";
    const std::string jar = build().stageDir + "/" + build().jarName;
    const std::string mainClass = "vakboot.sampleapp.SampleApplication";
    std::string key = build().hiddenNames().at("key");
    std::string wrong = key;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {wrong}, {key + "x"}}) {
        std::vector<std::string> argv = {java, "-cp", jar, mainClass};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = runCommand(argv);
        EXPECT_EQ(r.status, 2) << r.describe();
        EXPECT_NE(r.err.find("refused: start it through its launcher"), std::string::npos) << r.describe();
        EXPECT_EQ(r.out, "");
    }
    RunResult ok = runCommand({java, "-cp", jar, mainClass, key, "z"});
    EXPECT_EQ(ok.status, 0) << ok.describe();
    EXPECT_NE(ok.out.find("launch key accepted\narguments: 1\nargument[1]: z\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterApplication, ::testing::ValuesIn(allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::booter

namespace vaktest::booter {
namespace {

// Without an i386 build the i386 cases above do not exist; say so instead of
// passing silently. With one, its programs and its java are 32-bit x86: an
// i386 build of host programs would pass the cases that only exec java.
TEST(OtherBuilds, I386BuildPresent)
{
    std::string reason = vaktest::missingBuildsReason();
    if (!reason.empty())
        GTEST_SKIP() << "i386 tests skipped: " << reason;
    const vaktest::Build i386 = vaktest::allBuilds().at(1);
    for (const std::string& file : {i386.stageDir + "/boot", i386.stageDir + "/vak50", i386.stageDir + "/vak14",
                                    i386.stageDir + "/vak50_demo", i386.stageDir + "/vak14_demo",
                                    vaktest::realPath(i386.jreHome + "/bin/java")}) {
        std::string head = vaktest::readFile(file).substr(0, 20);
        ASSERT_EQ(head.size(), 20u) << file;
        EXPECT_EQ(head.substr(0, 4), "\x7f" "ELF") << file;
        EXPECT_EQ(head[4], 1) << file << ": not ELFCLASS32";
        EXPECT_EQ(head[18] | head[19] << 8, 3) << file << ": not EM_386";
    }
}

}  // namespace
}  // namespace vaktest::booter
