// The settings of the bundled runtime, configured and built for real: bad
// ones stop the configure, naming what is wrong; a vendor's jar gets the
// modules jdeps finds in it and those VAK_RUNTIME_MODULES adds; and
// `cmake --install` puts the runtime and its JRE home in the installation.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "booter_support.h"
#include "runtime_support.h"

namespace {

using namespace vaktest;

// A JRE as Debian's openjdk-17-jre-headless lays it out: the JDK's
// directories less jmods/ (and the headers, which come from VAK_JNI_HOME).
void makeJreOnly(const std::string& jdk, const std::string& dir)
{
    makeDirs(dir);
    for (const char* part : {"bin", "conf", "legal", "lib", "release"})
        ASSERT_EQ(symlink((jdk + "/" + part).c_str(), (dir + "/" + part).c_str()), 0) << part;
}

// A vendor's jar at `jar` whose boot class is this build's hidden one, its boot method running `body`;
// returns the settings that build it as the application.
std::vector<std::string> makeVendorJar(const Build& host, const std::string& jar, const std::string& body)
{
    const std::string method = host.hiddenNames().at("bootmethod");
    vaktest::booter::makeJar(host,
                             vaktest::booter::bootClassSource(
                                 host, "public static void " + method + "(String[] args) throws Exception {\n" + body + "}"),
                             jar);
    return {"-DVAK_BOOT_CLASS=" + host.hiddenNames().at("bootclass"), "-DVAK_BOOT_METHOD=" + method,
            "-DVAK_APPLICATION_JAR=" + jar};
}

// A configure with bad settings, and what its error must name.
struct ConfigureCase {
    std::string name;
    std::vector<std::string> options;
    int status;                      // 0: the configure succeeds
    std::vector<std::string> named;  // in its error
};

void expectConfigure(const ConfigureCase& c)
{
    SCOPED_TRACE(c.name);
    TempDir dir("runtime-settings");
    RunResult r = configure(dir.path(), c.options);
    EXPECT_EQ(r.status, c.status) << r.describe();
    std::string err = oneLine(r.err);
    for (const auto& n : c.named)
        EXPECT_NE(err.find(n), std::string::npos) << n << "\n" << r.describe();
}

TEST(RuntimeSettings, BadSettingsStopTheConfigureNamingWhatIsWrong)
{
    TempDir tmp("runtime-settings");
    std::string jreAmd64 = tmp / "jre-amd64";
    makeJreOnly(VAKTEST_JAVA_HOME, jreAmd64);
    std::vector<ConfigureCase> cases = {
        {"unknown module", {"-DVAK_RUNTIME_MODULES=java.base;java.nosuch"}, 1,
         {"VAK_RUNTIME_MODULES", "'java.nosuch'"}},
        {"unknown module after a known one", {"-DVAK_RUNTIME_MODULES=java.sql, jdk.no.such"}, 1,
         {"VAK_RUNTIME_MODULES", "'jdk.no.such'"}},
        {"a path for a module", {"-DVAK_RUNTIME_MODULES=../jmods/java.base"}, 1,
         {"VAK_RUNTIME_MODULES", "'../jmods/java.base'"}},
        {"JRE only", {"-DVAK_JAVA_HOME=" + jreAmd64}, 1,
         {"VAK_BUNDLE_RUNTIME", "jmods", "Install openjdk-17-jdk-headless ("}},
        {"JRE only without the bundled runtime", {"-DVAK_JAVA_HOME=" + jreAmd64, "-DVAK_BUNDLE_RUNTIME=OFF"}, 0, {}},
        {"absolute JRE home", {"-DVAK_INSTALL_JRE_HOME=/opt/jre"}, 1, {"VAK_INSTALL_JRE_HOME", "'/opt/jre'"}},
        {"JRE home from PATH", {"-DVAK_INSTALL_JRE_HOME="}, 1, {"VAK_INSTALL_JRE_HOME", "relative"}},
        // Making the JRE home would remove the runtime.
        {"JRE home in the runtime", {"-DVAK_INSTALL_JRE_HOME=runtime/jre"}, 1, {"VAK_INSTALL_JRE_HOME", "runtime/"}},
    };
    for (const auto& c : cases)
        expectConfigure(c);
}

// The same for an i386 build whose Java home is a JRE only: the i386 JDK is
// named for installing.
TEST(RuntimeSettings, AnI386JreOnlyStopsTheConfigure)
{
    if (allBuilds().size() < 2)
        GTEST_SKIP() << missingBuildsReason();
    TempDir tmp("runtime-settings");
    std::string jreI386 = tmp / "jre-i386";
    std::string java = canonical(allBuilds()[1].jreHome + "/bin/java");
    makeJreOnly(java.substr(0, java.size() - std::string("/bin/java").size()), jreI386);
    expectConfigure({"i386 JRE only", {"-DCMAKE_TOOLCHAIN_FILE=" VAKTEST_I386_TOOLCHAIN, "-DVAK_JAVA_HOME=" + jreI386}, 1,
                     {"VAK_BUNDLE_RUNTIME", "Install openjdk-17-jdk-headless:i386 ("}});
}

// A vendor's jar that needs java.sql, seen by jdeps, and java.naming, loaded
// by reflection and so given in VAK_RUNTIME_MODULES: the build prints the
// modules, and the application runs on the runtime made of them.
TEST(RuntimeSettings, VendorJarGetsItsModulesAndTheGivenOnes)
{
    const Build& host = hostBuild();
    TempDir tmp("runtime-vendor");
    std::string jar = tmp / "vendor.jar";
    std::vector<std::string> settings = makeVendorJar(host, jar,
                                                      "  System.out.println(new java.sql.SQLException(\"sql here\"));\n"
                                                      "  System.out.println(Class.forName(\"javax.naming.InitialContext\"));\n");
    settings.push_back("-DVAK_RUNTIME_MODULES=java.naming");
    std::string dir = tmp / "build";
    RunResult c = configure(dir, settings);
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = runCommand({VAKTEST_CMAKE, "--build", dir, "--target", "stage", "bundled_runtime"});
    ASSERT_EQ(b.status, 0) << b.describe();
    EXPECT_NE(oneLine(b.out).find("Bundled runtime: modules java.base,java.naming,java.sql ("), std::string::npos) << b.describe();

    Build vendor = host;
    vendor.name = "vendor";
    vendor.stageDir = dir + "/stage";
    vendor.buildDir = dir;
    std::optional<vaktest::runtime::BundledRuntime> runtime = vaktest::runtime::bundledRuntime(vendor);
    ASSERT_TRUE(runtime);
    EXPECT_EQ(readFile(runtime->modulesFile), "java.base,java.naming,java.sql\n");
    std::string install = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(vendor, *runtime, install);
    writeFile(install + "/" + vendor.jarName, readFile(jar));
    RunResult r = vaktest::runtime::runBootIn(install, runtime->jreHomeName, {});
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{0}) << r.describe();
    EXPECT_NE(r.out.find("java.sql.SQLException: sql here\nclass javax.naming.InitialContext\n"), std::string::npos)
        << r.describe();
}

// The JDK's compiler, which the application reaches through ToolProvider
// alone: jdeps finds java.compiler, not jdk.compiler, so the training meets
// a null compiler. The build's error says which module to add, and shows the
// application's output as it printed it, a stack trace line for line.
TEST(RuntimeSettings, TrainingThatNeedsTheCompilerSaysWhichModuleToAdd)
{
    const Build& host = hostBuild();
    TempDir tmp("runtime-tools");
    std::string jar = tmp / "vendor.jar";
    const std::vector<std::string> settings = makeVendorJar(
        host, jar,
        "  javax.tools.JavaCompiler compiler = javax.tools.ToolProvider.getSystemJavaCompiler();\n"
        "  System.out.println(\"compiler: \" + compiler.getSourceVersions());\n");
    std::string dir = tmp / "build";
    RunResult c = configure(dir, settings);
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = runCommand({VAKTEST_CMAKE, "--build", dir, "--target", "bundled_runtime"});
    EXPECT_NE(b.status, 0) << b.describe();
    EXPECT_TRUE(contains(oneLine(b.out + b.err), "the JDK's compiler, which javax.tools.ToolProvider gives (null without it), "
                                         "is the module jdk.compiler: if the runtime lacks it, name it in "
                                         "VAK_RUNTIME_MODULES"))
        << b.describe();
    // The NPE as the JVM printed it: its message whole on one line, not re-wrapped.
    std::smatch m;
    EXPECT_TRUE(std::regex_search(b.out, m, std::regex("\nException in thread \"main\" java\\.lang\\.NullPointerException: "
                                                         "Cannot invoke \"javax\\.tools\\.JavaCompiler\\.getSourceVersions\\(\\)\" because "
                                                         "\"[^\"\n]*\" is null\n\tat ")))
        << b.describe();

    // Given, it runs.
    RunResult again = configure(dir, {"-DVAK_RUNTIME_MODULES=jdk.compiler"});
    ASSERT_EQ(again.status, 0) << again.describe();
    RunResult fixed = runCommand({VAKTEST_CMAKE, "--build", dir, "--target", "bundled_runtime"});
    EXPECT_EQ(fixed.status, 0) << fixed.describe();
}

// Debian's xml-apis.jar holds 28 packages that java.xml holds too: jdeps'
// warning for each is summed up by jar, with what it means for the application.
TEST(RuntimeSettings, SplitPackagesAreSummedUpWithAdvice)
{
    const std::string xmlApis = "/usr/share/java/xml-apis-1.4.01.jar";
    if (!pathExists(xmlApis))
        GTEST_SKIP() << xmlApis << " is not installed (libxml-commons-external-java; scripts/install-deps installs it)";
    const Build& host = hostBuild();
    TempDir tmp("runtime-split");
    std::string method = host.hiddenNames().at("bootmethod");
    std::string jar = tmp / "vendor.jar";
    vaktest::booter::makeJar(host, vaktest::booter::bootClassSource(host, "public static void " + method + "(String[] args) {}"), jar);
    std::string dir = tmp / "build";
    RunResult c = configure(dir, {"-DVAK_BOOT_CLASS=" + host.hiddenNames().at("bootclass"),
                                  "-DVAK_BOOT_METHOD=" + method, "-DVAK_APPLICATION_JAR=" + jar,
                                  "-DVAK_APPLICATION_LIBRARIES=" + xmlApis, "-DVAK_RUNTIME_TRAINING=OFF"});
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = runCommand({VAKTEST_CMAKE, "--build", dir, "--target", "bundled_runtime"});
    ASSERT_EQ(b.status, 0) << b.describe();
    EXPECT_FALSE(contains(b.out, "Warning: split package")) << b.describe();
    EXPECT_TRUE(contains(b.out, "-- Bundled runtime: jdeps finds 28 packages of the application's jars that modules "
                                "of the JDK hold too (split packages). The JVM loads such a package from the JDK's "
                                "module alone"))
        << b.describe();
    EXPECT_TRUE(contains(b.out, "\n  xml-apis-1.4.01.jar: 28 of java.xml, jdk.xml.dom (javax.xml, javax.xml.datatype, "
                                "javax.xml.namespace, "))
        << b.describe();
}

using InstalledRuntime = vaktest::runtime::BundledRuntimeTest;

// What vak_install_bundled_runtime() installs: runtime/ and the JRE home,
// writable by their owner only, the links relative; moved, it runs.
TEST_P(InstalledRuntime, InstallationHoldsTheRuntimeAndItsJreHome)
{
    TempDir tmp("runtime-install");
    std::string prefix = canonical(tmp.path()) + "/app";
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", build().buildDir, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.describe();
    ASSERT_TRUE(pathExists(prefix + "/runtime")) << "the installation of a build with a bundled runtime has no runtime/";
    std::string home = prefix + "/" + runtime.jreHomeName;
    RunResult writable = runCommand({"/usr/bin/find", prefix + "/runtime", home, "!", "-type", "l", "-perm", "/022"});
    EXPECT_EQ(writable.status, 0) << writable.describe();
    EXPECT_EQ(writable.out, "") << "writable by others";
    RunResult absolute = runCommand({"/usr/bin/find", home, "-type", "l", "-lname", "/*"});
    EXPECT_EQ(absolute.out, "") << "absolute links";
    EXPECT_EQ(readFile(prefix + "/runtime/" + runtime.archive()), readFile(runtime.runtimeDir + "/" + runtime.archive()));

    // The runs' own log/ and tmp/, which the start command gives each user.
    makeDirs(prefix + "/log");
    makeDirs(prefix + "/tmp");
    std::string moved = prefix + "-moved";
    ASSERT_EQ(rename(prefix.c_str(), moved.c_str()), 0);
    RunResult r = vaktest::runtime::runBootIn(moved, runtime.jreHomeName, {});
    vaktest::runtime::expectApplicationRan(r);
    EXPECT_NE(r.out.find("java.home: " + moved + "/runtime\n"), std::string::npos) << r.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, InstalledRuntime, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
