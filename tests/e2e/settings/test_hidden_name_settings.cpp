// A vendor's own hidden names: configure refuses malformed ones, naming the
// setting, and accepts any well-formed ones, with which the whole build runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vaktest.h"

namespace {

using namespace vaktest;

RunResult configure(const std::string& buildDir, const std::vector<std::string>& definitions)
{
    std::vector<std::string> argv = {VAKTEST_CMAKE, "-S", VAKTEST_SOURCE_DIR, "-B", buildDir, "-DBUILD_TESTING=OFF"};
    for (const auto& d : definitions)
        argv.push_back("-D" + d);
    return runCommand(argv);
}

TEST(HiddenNameSettings, MalformedValuesAreRefusedByName)
{
    struct {
        std::string definition;
        std::string setting;
    } cases[] = {
        {"VAK_LAUNCH_KEY=short", "VAK_LAUNCH_KEY"},
        {"VAK_LAUNCH_KEY=ten chars!", "VAK_LAUNCH_KEY"},
        {"VAK_JAR_NAME=eleven.jars", "VAK_JAR_NAME"},
        {"VAK_JAR_NAME=dir/sa.jar", "VAK_JAR_NAME"},
        {"VAK_JAR_NAME=.hidden.ja", "VAK_JAR_NAME"},
        {"VAK_BOOT_CLASS=org.vakboot.sample.SampleApplicationBoot", "VAK_BOOT_CLASS"},
        {"VAK_BOOT_CLASS=org/vakboot/sample/SampleApplicationBootX", "VAK_BOOT_CLASS"},
        {"VAK_BOOT_CLASS=org/vakboot//sample/SampleApplicationBoo", "VAK_BOOT_CLASS"},
        {"VAK_BOOT_CLASS=org/vakboot/1sample/SampleApplicationBoo", "VAK_BOOT_CLASS"},
        {"VAK_BOOT_METHOD=bootFromNativeMai", "VAK_BOOT_METHOD"},
        {"VAK_BOOT_METHOD=boot-FromNativeMain", "VAK_BOOT_METHOD"},
        {"VAK_BOOT_SIGNATURE=([Ljava/lang/Object;)V", "VAK_BOOT_SIGNATURE"},
        {"VAK_BOOT_SIGNATURE=(Ljava/lang/String;)VV", "VAK_BOOT_SIGNATURE"},
        // The package makes and removes this directory: it must stay inside the installation.
        {"VAK_INSTALL_JRE_HOME=../..", "VAK_INSTALL_JRE_HOME"},
        {"VAK_INSTALL_JRE_HOME=jre/../../x", "VAK_INSTALL_JRE_HOME"},
        {"VAK_INSTALL_JRE_HOME=.", "VAK_INSTALL_JRE_HOME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        TempDir dir("settings");
        RunResult r = configure(dir.path(), {"VAK_LAUNCH_KEY=abcdefghij", c.definition});
        EXPECT_NE(r.status, 0) << r.describe();
        EXPECT_NE(r.err.find("CMake Error"), std::string::npos) << r.describe();
        EXPECT_NE(r.err.find(c.setting + " "), std::string::npos) << r.describe();
    }
}

// Unset, the launch key is drawn for the build tree and kept in it: a second
// configure keeps it, another tree gets another one, and the source tree holds none.
TEST(HiddenNameSettings, LaunchKeyDrawnPerBuildTree)
{
    TempDir a("settings"), b("settings");
    auto keyOf = [](const std::string& dir) {
        for (std::string line : splitLines(readFile(dir + "/CMakeCache.txt")))
            if (line.rfind("VAK_LAUNCH_KEY:", 0) == 0)
                return line.substr(line.find('=') + 1, 10);
        return std::string();
    };
    ASSERT_EQ(configure(a.path(), {}).status, 0);
    std::string first = keyOf(a.path());
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(configure(a.path(), {}).status, 0);
    EXPECT_EQ(keyOf(a.path()), first);
    ASSERT_EQ(configure(b.path(), {}).status, 0);
    EXPECT_NE(keyOf(b.path()), first);
    RunResult grep = runCommand({"/bin/grep", "-rlF", "--exclude-dir=.git", "--exclude-dir=build*", first,
                                 VAKTEST_SOURCE_DIR});
    EXPECT_EQ(grep.out, "") << "the key stands in the source tree";
}

// Other valid names throughout: a jar name that does not end in .jar, a boot
// class in the default package, another method name and key. The sample
// application follows them and the booter starts it.
TEST(HiddenNameSettings, VendorNamesBuildAndRun)
{
    TempDir dir("settings");
    const std::string key = "Vendor-K.9";
    const std::vector<std::string> plain = {key, "vendor.app", "VendorBootClassInTheDefaultPackageXYZ123",
                                            "main_entry_point_x"};
    RunResult c = configure(dir.path(), {"VAK_LAUNCH_KEY=" + plain[0], "VAK_JAR_NAME=" + plain[1],
                                         "VAK_BOOT_CLASS=" + plain[2], "VAK_BOOT_METHOD=" + plain[3]});
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = runCommand({VAKTEST_CMAKE, "--build", dir.path(), "--target", "stage"});
    ASSERT_EQ(b.status, 0) << b.describe();

    std::string stage = dir / "stage";
    ASSERT_TRUE(pathExists(stage + "/vendor.app"));
    for (const char* program : {"vak50", "vak14", "vak50_demo", "vak14_demo"}) {
        std::string bytes = readFile(stage + "/" + program);
        for (const auto& p : plain)
            EXPECT_EQ(bytes.find(p), std::string::npos) << program << " holds " << p;
    }
    RunOptions o;
    o.program = stage + "/vak14";
    o.argv = {"boot", "vendor arg"};
    o.cwd = stage;
    o.env = {{"LD_LIBRARY_PATH", jreLibraryPath(dir / "jre-home")}};
    RunResult r = runProgram(o);
    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_NE(r.out.find("launch key accepted\narguments: 1\nargument[1]: vendor arg\n"), std::string::npos)
        << r.describe();
    EXPECT_NE(r.out.find("java.class.path: " + stage + "/vendor.app\n"), std::string::npos) << r.describe();
}

}  // namespace
