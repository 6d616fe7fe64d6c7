// A GUI application shipped as a vendor would: the tests' own window
// application (tests/fixtures/window-app), with a main of its own, built in a
// tree of its own with a desktop entry, installed, moved and started through
// its start command by a real user under Xvfb. Its window carries the
// configured X class; the Debian package holds a desktop entry that
// validates and matches it, and the icon. The desktop settings' refusals are
// one table of configure runs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "png_image.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;
using vaktest::installation::systemProgram;

const std::string kPackage = "vakwindowtest";
const std::string kWindowClass = "VakWindowTest";
const std::string kMainClass = "vakboot.fixture.WindowApplication";
const std::string kBootClass = "com/example/window/WindowApplicationBoot";  // 40 characters, as the setting wants
const std::string kTitle = "Vak window test";
const std::string kDesktopName = "Vak Window Test";

const std::string kSvgIcon =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- the window application's icon -->\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
    "  <rect width=\"48\" height=\"48\" rx=\"6\" fill=\"#2878c8\"/>\n"
    "</svg>\n";

// ---- Vendor trees ----
// The desktop settings of the window application, with `icon`.
std::vector<std::string> desktopOptions(const std::string& icon)
{
    return {"-DVAK_PACKAGE_NAME=" + kPackage,
            "-DVAK_APPLICATION_WINDOW_CLASS=" + kWindowClass,
            "-DVAK_DESKTOP_NAME=" + kDesktopName,
            "-DVAK_DESKTOP_COMMENT=Opens a window and ends",
            "-DVAK_DESKTOP_KEYWORDS=window;test",
            "-DVAK_DESKTOP_ICON=" + icon,
            "-DVAK_DESKTOP_CATEGORIES=Development;Java",
            "-DVAK_DESKTOP_MIME_TYPES=application/x-vakwindowtest"};
}

const std::string kExpectedEntry =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=" + kDesktopName + "\n"
    "Comment=Opens a window and ends\n"
    "Exec=" + kPackage + " %F\n"
    "Icon=" + kPackage + "\n"
    "Terminal=false\n"
    "Categories=Development;Java;\n"
    "MimeType=application/x-vakwindowtest;\n"
    "Keywords=window;test;\n"
    "StartupWMClass=" + kWindowClass + "\n";

std::string desktopToolsMissing()
{
    for (const char* tool : {"desktop-file-validate", "Xvfb", "xwininfo", "xprop", "dpkg-deb"})
        if (systemProgram(tool).empty())
            return std::string(tool) + " is not installed (scripts/install-deps installs it for the tests)";
    return "";
}

// Each bad desktop setting stops the configure with a message that names the
// setting and its value, and leaves no desktop entry behind; good ones give
// the entry, byte for byte, and the icon under its kind's name.
TEST(DesktopEntrySettings, CheckedAtConfigure)
{
    if (std::string why = desktopToolsMissing(); !why.empty())
        GTEST_SKIP() << why;
    TempDir tmp("desktop-settings");
    const std::string png = tmp / "icon.png";
    writeFile(png, pngImage(48, 48));
    writeFile(tmp / "icon.svg", kSvgIcon);
    writeFile(tmp / "text.png", "not an image\n");
    writeFile(tmp / "odd.png", pngImage(100, 100));
    writeFile(tmp / "flat.png", pngImage(48, 32));
    auto with = [&](std::vector<std::string> extra, const std::string& icon = "") {
        std::vector<std::string> o = desktopOptions(icon.empty() ? png : icon);
        o.insert(o.end(), extra.begin(), extra.end());
        return o;
    };
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::vector<std::string> named;  // in the configure's error; empty: it succeeds
        std::string iconName = "";       // the icon's copy in desktop/, for a success
        std::string entry = kExpectedEntry;
    };
    std::vector<std::string> defaultClass = with({"-DVAK_APPLICATION_JAR=" VAKTEST_WINDOW_APP_JAR,
                                                  "-DVAK_APPLICATION_MAIN_CLASS=" + kMainClass});
    defaultClass.erase(std::remove_if(defaultClass.begin(), defaultClass.end(),
                                      [](const std::string& o) { return o.rfind("-DVAK_APPLICATION_WINDOW_CLASS=", 0) == 0; }),
                       defaultClass.end());
    const std::vector<Case> cases = {
        {"a PNG icon", with({}), {}, kPackage + ".png"},
        {"an SVG icon", with({}, tmp / "icon.svg"), {}, kPackage + ".svg"},
        {"the window class by default: the main class's full name, '-' for '.'", defaultClass, {}, kPackage + ".png",
         std::regex_replace(kExpectedEntry, std::regex("StartupWMClass=.*"),
                            "StartupWMClass=vakboot-fixture-WindowApplication")},
        {"windows of a thread of the application's own: StartupWMClass given",
         with({"-DVAK_DESKTOP_STARTUP_WM_CLASS=org-example-framework-BundleThread"}), {}, kPackage + ".png",
         std::regex_replace(kExpectedEntry, std::regex("StartupWMClass=.*"),
                            "StartupWMClass=org-example-framework-BundleThread")},
        {"a boot class by hand, StartupWMClass given",
         {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_DESKTOP_NAME=" + kDesktopName, "-DVAK_DESKTOP_ICON=" + png,
          "-DVAK_DESKTOP_CATEGORIES=Utility", "-DVAK_DESKTOP_STARTUP_WM_CLASS=Launcher"},
         {}, kPackage + ".png",
         "[Desktop Entry]\nType=Application\nName=" + kDesktopName + "\nExec=" + kPackage + " %F\nIcon=" + kPackage +
             "\nTerminal=false\nCategories=Utility;\nStartupWMClass=Launcher\n"},
        {"a StartupWMClass with a blank", with({"-DVAK_DESKTOP_STARTUP_WM_CLASS=My Frame"}),
         {"VAK_DESKTOP_STARTUP_WM_CLASS must be an X class as AWT writes a Java class name", "'My Frame'"}},
        {"a StartupWMClass without a desktop entry", {"-DVAK_DESKTOP_STARTUP_WM_CLASS=Launcher"},
         {"VAK_DESKTOP_STARTUP_WM_CLASS is set ('Launcher') but VAK_DESKTOP_NAME is empty"}},
        {"a missing icon", with({}, tmp / "none.png"), {"VAK_DESKTOP_ICON names no file: '" + tmp / "none.png" + "'"}},
        {"no icon", with({"-DVAK_DESKTOP_ICON="}), {"VAK_DESKTOP_ICON is empty"}},
        {"an icon that is neither PNG nor SVG", with({}, tmp / "text.png"),
         {"VAK_DESKTOP_ICON is neither a PNG nor an SVG", "'" + tmp / "text.png" + "'"}},
        {"a PNG of a size the icon theme lacks", with({}, tmp / "odd.png"),
         {"VAK_DESKTOP_ICON is a PNG of 100x100", "'" + tmp / "odd.png" + "'"}},
        {"a PNG that is not square", with({}, tmp / "flat.png"), {"VAK_DESKTOP_ICON is a PNG of 48x32"}},
        {"an unregistered category", with({"-DVAK_DESKTOP_CATEGORIES=Development;Tools"}),
         {"VAK_DESKTOP_CATEGORIES names 'Tools'", "'Development;Tools'"}},
        {"no main category", with({"-DVAK_DESKTOP_CATEGORIES=IDE"}),
         {"VAK_DESKTOP_CATEGORIES must hold one of the main categories", "'IDE'"}},
        {"Audio without AudioVideo", with({"-DVAK_DESKTOP_CATEGORIES=Audio"}),
         {"VAK_DESKTOP_CATEGORIES names Audio, which needs AudioVideo"}},
        {"a comment that repeats the name (a warning of desktop-file-validate)",
         with({"-DVAK_DESKTOP_COMMENT=" + kDesktopName}),
         {"does not pass desktop-file-validate", "warning: value \"" + kDesktopName + "\" for key \"Comment\""}},
        {"a MIME type without a subtype", with({"-DVAK_DESKTOP_MIME_TYPES=text"}),
         {"VAK_DESKTOP_MIME_TYPES names 'text'"}},
        {"an unregistered media type", with({"-DVAK_DESKTOP_MIME_TYPES=text/plain;files/vak"}),
         {"VAK_DESKTOP_MIME_TYPES names 'files/vak'", "'text/plain;files/vak'"}},
        {"a name of two lines", with({"-DVAK_DESKTOP_NAME=Vak\nWindow"}),
         {"VAK_DESKTOP_NAME must be one line", "'Vak Window'"}},
        {"a boot class by hand, no window class",
         {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_DESKTOP_NAME=" + kDesktopName, "-DVAK_DESKTOP_ICON=" + png,
          "-DVAK_DESKTOP_CATEGORIES=Utility"},
         {"VAK_DESKTOP_NAME is set ('" + kDesktopName + "')", "VAK_APPLICATION_MAIN_CLASS is empty",
          "set VAK_APPLICATION_WINDOW_CLASS", "StartupWMClass"}},
        {"an icon without a desktop entry", {"-DVAK_DESKTOP_ICON=" + png},
         {"VAK_DESKTOP_ICON is set ('" + png + "') but VAK_DESKTOP_NAME is empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("desktop-settings");
        RunResult r = configure(dir.path(), c.options);
        const std::string entry = dir / ("desktop/" + kPackage + ".desktop");
        if (c.named.empty()) {
            ASSERT_EQ(r.status, 0) << r.describe();
            EXPECT_EQ(pathExists(entry) ? readFile(entry) : "(missing)", c.entry);
            EXPECT_EQ(vaktest::installation::entriesOf(dir / "desktop"), (std::vector<std::string>{kPackage + ".desktop", c.iconName}));
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.describe();
        const std::string err = oneLine(r.err);
        for (const auto& n : c.named)
            EXPECT_TRUE(contains(err, oneLine(n))) << n << "\n" << r.describe();
        EXPECT_FALSE(pathExists(dir / "desktop")) << "a refused configure left a desktop entry";
    }
}

// ---- The window application on each build ----
// An i386 vendor tree needs the i386 build (for its JDK) and that JDK's jmods.
struct Arch {
    std::string name;
};
void PrintTo(const Arch& a, std::ostream* os) { *os << a.name; }

class WindowApplication : public ::testing::TestWithParam<Arch> {
protected:
    void SetUp() override
    {
        if (std::string why = desktopToolsMissing(); !why.empty())
            GTEST_SKIP() << why;
        if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (GetParam().name == "i386") {
            std::vector<Build> builds = allBuilds();
            if (builds.size() < 2)
                GTEST_SKIP() << missingBuildsReason();
            std::string java = canonical(builds[1].jreHome + "/bin/java");
            i386Jdk_ = java.substr(0, java.size() - std::string("/bin/java").size());
            if (!pathExists(i386Jdk_ + "/jmods/java.base.jmod"))
                GTEST_SKIP() << "the i386 JDK " << i386Jdk_
                             << " has no jmods for a bundled runtime (openjdk-17-jdk-headless:i386)";
        }
    }
    std::vector<std::string> archOptions() const
    {
        if (GetParam().name != "i386")
            return {};
        return {"-DCMAKE_TOOLCHAIN_FILE=" VAKTEST_I386_TOOLCHAIN, "-DVAK_JAVA_HOME=" + i386Jdk_};
    }
    std::string i386Jdk_;
};

TEST_P(WindowApplication, ShippedAsAVendorWould)
{
    TempDir tmp("window-app");
    const std::string root = canonical(tmp.path());
    chmod(root.c_str(), 0755);
    const std::string icon = root + "/icon.png";
    writeFile(icon, pngImage(48, 48));
    writeFile(root + "/window-data.txt", "data beside the window application\n");

    // Configured and built as a vendor would.
    const std::string tree = root + "/build";
    std::vector<std::string> options = desktopOptions(icon);
    for (const std::string& o : std::vector<std::string>{
             "-DVAK_BOOT_CLASS=" + kBootClass, "-DVAK_APPLICATION_JAR=" VAKTEST_WINDOW_APP_JAR,
             "-DVAK_APPLICATION_MAIN_CLASS=" + kMainClass, "-DVAK_APPLICATION_FILES=" + root + "/window-data.txt"})
        options.push_back(o);
    for (const std::string& o : archOptions())
        options.push_back(o);
    RunResult c = configure(tree, options);
    ASSERT_EQ(c.status, 0) << c.describe();
    RunOptions build;
    build.argv = {VAKTEST_CMAKE, "--build", tree};
    build.inheritEnvironment = true;
    // Without a display: the build says so and goes on without training.
    build.env = {{"DISPLAY", std::nullopt}};
    build.timeoutSeconds = 500;
    RunResult b = runProgram(build);
    ASSERT_EQ(b.status, 0) << b.describe();
    EXPECT_TRUE(contains(b.out, "no training run: the application has windows, and this build has no display"))
        << b.describe();
    EXPECT_TRUE(readFile(tree + "/bundle-steps/training-classes.lst").empty());

    // jdeps brought java.desktop: AWT's X toolkit, and the X libraries of the arch it needs are there.
    const std::string xawt = tree + "/bundle/runtime/lib/libawt_xawt.so";
    ASSERT_TRUE(pathExists(xawt)) << readFile(tree + "/bundle-steps/modules.txt");
    RunOptions lddRun;
    lddRun.argv = {"/usr/bin/ldd", xawt};
    // Where the booter's process has libjvm.so from.
    lddRun.env = {{"PATH", "/usr/bin:/bin"},
                  {"LD_LIBRARY_PATH", tree + "/bundle/runtime/lib/server:" + tree + "/bundle/runtime/lib/client"}};
    RunResult ldd = runProgram(lddRun);
    EXPECT_EQ(ldd.status, 0) << ldd.describe();
    EXPECT_FALSE(contains(ldd.out, "not found")) << ldd.describe();
    EXPECT_TRUE(contains(ldd.out, "libX11.so.6")) << ldd.describe();

    // Installed, moved, started by a user through its start command.
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", tree, "--prefix", root + "/first/app"});
    ASSERT_EQ(install.status, 0) << install.describe();
    makeDirs(root + "/moved");
    chmod((root + "/first").c_str(), 0755);
    chmod((root + "/moved").c_str(), 0755);
    ASSERT_EQ(rename((root + "/first/app").c_str(), (root + "/moved/app").c_str()), 0);
    vaktest::installation::TestUser user("win");
    const std::string home = user.home();
    // The application reads window-data.txt where the user starts it.
    writeFile(home + "/window-data.txt", "data in the user's directory\n");
    const ShownWindow shown = showWindow(root + "/seen", user.name(), home, root + "/moved/app/" + kPackage, kTitle);
    const std::string& appOut = shown.out;
    const std::string bootLog = home + "/.local/state/" + kPackage + "/log/boot.log";
    ASSERT_EQ(shown.run.status, 0) << shown.describe() << "--- its boot log ---\n"
                                   << (pathExists(bootLog) ? readFile(bootLog) : "(missing)\n");
    EXPECT_TRUE(contains(appOut, "window application: window shown: " + kTitle + "\n")) << appOut;
    EXPECT_TRUE(contains(appOut, "window application: data file: data in the user's directory\n")) << appOut;
    // SIGTERM to the start command reached the application, whose shutdown hook ran.
    EXPECT_EQ(shown.status, "143\n") << appOut;
    EXPECT_TRUE(contains(appOut, "window application: ended\n")) << appOut;
    EXPECT_EQ(shown.xClass, kWindowClass) << shown.describe();
    // AWT writes a class name with its dots as dashes; no window of the X tree names the hidden boot class.
    const std::string& tree_ = shown.tree;
    EXPECT_FALSE(contains(tree_, std::regex_replace(kBootClass, std::regex("/"), "-"))) << tree_;
    EXPECT_FALSE(contains(tree_, std::regex_replace(kBootClass, std::regex("/"), "."))) << tree_;

    // Nothing of the user's is left running.
    RunResult left = runCommand({systemProgram("pgrep"), "-u", user.name(), "-l"});
    EXPECT_EQ(left.out, "") << "left running";

    // The Debian package: the desktop entry validates and matches the windows; the icon is in place.
    const std::string deb = vaktest::installation::makePackage("DEB", root + "/deb", tree + "/CPackConfig.cmake");
    const std::string files = root + "/deb-files";
    RunResult x = runCommand({systemProgram("dpkg-deb"), "-x", deb, files});
    ASSERT_EQ(x.status, 0) << x.describe();
    const std::string entry = files + "/usr/share/applications/" + kPackage + ".desktop";
    RunResult validate = runCommand({systemProgram("desktop-file-validate"), entry});
    EXPECT_EQ(validate.status, 0) << validate.describe();
    EXPECT_EQ(validate.out + validate.err, "") << validate.describe();
    ASSERT_TRUE(pathExists(entry));
    const std::string entryText = readFile(entry);
    EXPECT_EQ(entryText, kExpectedEntry);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(entryText, m, std::regex("\nStartupWMClass=([^\n]*)\n")));
    EXPECT_EQ(m[1].str(), kWindowClass);
    const std::string packagedIcon = files + "/usr/share/icons/hicolor/48x48/apps/" + kPackage + ".png";
    ASSERT_TRUE(pathExists(packagedIcon));
    EXPECT_EQ(readFile(packagedIcon), readFile(icon));
    for (const std::string& f : {entry, packagedIcon}) {
        struct stat st;
        ASSERT_EQ(lstat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << f;
    }
    // Nothing of it in the installation directory itself.
    RunResult stray = runCommand({"/usr/bin/find", root + "/moved/app", "-type", "f", "(", "-name", "*.desktop", "-o",
                                  "-name", kPackage + ".png", ")"});
    EXPECT_EQ(stray.out, "") << stray.describe();

    // lintian, as on the project's own package: no error, no warning. Last,
    // so that a machine without it still runs the checks above.
    if (systemProgram("lintian").empty())
        GTEST_SKIP() << "lintian is not installed (scripts/install-deps installs it for the tests)";
    {
        RunOptions o;
        o.program = systemProgram("lintian");
        o.argv = {"lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb};
        // TMPDIR: lintian leaves its mldbm-elf-* files there.
        o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C.UTF-8"}, {"HOME", root}, {"TMPDIR", root}};
        o.timeoutSeconds = 300;
        RunResult lintian = runProgram(o);
        EXPECT_EQ(lintian.status, 0) << lintian.describe();
        EXPECT_EQ(lintian.out, "") << lintian.describe();
    }
}

// With no window class given, the packaged command's window carries the
// class that plain java gives the same main class (its full name, '-' for
// '.'), through a thread class of that name, which javac cannot name.
TEST_P(WindowApplication, DefaultClassAsPlainJava)
{
    TempDir tmp("window-default");
    const std::string root = canonical(tmp.path());
    chmod(root.c_str(), 0755);
    const std::string tree = root + "/build";
    std::vector<std::string> options = {"-DVAK_PACKAGE_NAME=" + kPackage,
                                        "-DVAK_APPLICATION_JAR=" VAKTEST_WINDOW_APP_JAR,
                                        "-DVAK_APPLICATION_MAIN_CLASS=" + kMainClass};
    for (const std::string& o : archOptions())
        options.push_back(o);
    RunResult c = configure(tree, options);
    ASSERT_EQ(c.status, 0) << c.describe();
    EXPECT_TRUE(contains(c.out, "its windows of the class vakboot-fixture-WindowApplication;")) << c.describe();
    RunOptions build;
    build.argv = {VAKTEST_CMAKE, "--build", tree};
    build.inheritEnvironment = true;
    build.env = {{"DISPLAY", std::nullopt}};
    build.timeoutSeconds = 500;
    RunResult b = runProgram(build);
    ASSERT_EQ(b.status, 0) << b.describe();
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", tree, "--prefix", root + "/app"});
    ASSERT_EQ(install.status, 0) << install.describe();

    // Plain java, on the same JDK, from a copy of the jar the user can read;
    // for i386 the host's when that JDK has no X toolkit (Debian's headless
    // one): the class AWT gives does not depend on the word size.
    std::string java = plainJava(allBuilds()[0]);
    if (GetParam().name == "i386" && pathExists(i386Jdk_ + "/lib/libawt_xawt.so"))
        java = i386Jdk_ + "/bin/java";
    writeFile(root + "/window-app.jar", readFile(VAKTEST_WINDOW_APP_JAR));
    chmod((root + "/window-app.jar").c_str(), 0644);
    writeFile(root + "/plain-java", "#!/bin/sh\nexec '" + java + "' -cp '" + root + "/window-app.jar' " + kMainClass +
                                        " \"$@\"\n");
    chmod((root + "/plain-java").c_str(), 0755);

    vaktest::installation::TestUser user("wdef");
    const ShownWindow plain = showWindow(root + "/seen-plain", user.name(), user.home(), root + "/plain-java", kTitle);
    ASSERT_EQ(plain.run.status, 0) << plain.describe();
    const ShownWindow packaged =
        showWindow(root + "/seen-packaged", user.name(), user.home(), root + "/app/" + kPackage, kTitle);
    ASSERT_EQ(packaged.run.status, 0) << packaged.describe();
    EXPECT_EQ(plain.wmClass, "WM_CLASS(STRING) = \"vakboot-fixture-WindowApplication\", "
                             "\"vakboot-fixture-WindowApplication\"\n")
        << plain.describe();
    EXPECT_EQ(packaged.wmClass, plain.wmClass) << packaged.describe();
    // The application's own output is plain java's.
    EXPECT_EQ(packaged.out, plain.out);
    EXPECT_EQ(packaged.status, plain.status);

    // cpack names the package it installs, not the build's own project.
    RunResult pack = runCommand({VAKTEST_CPACK, "--config", tree + "/CPackConfig.cmake", "-G", "TGZ", "-B", root + "/tgz"});
    ASSERT_EQ(pack.status, 0) << pack.describe();
    EXPECT_TRUE(contains(pack.out, "CPack: - Install project: " + kPackage + " []\n")) << pack.describe();
    EXPECT_FALSE(contains(pack.out, "vakboot []")) << pack.describe();
}

// A window application whose training reaches its time limit with its
// window open (as one stuck at a dialog would) says which windows were
// open, by title and class, on the build's display (Xvfb here).
TEST(WindowTraining, TimeLimitSaysWhichWindowsWereOpen)
{
    if (std::string why = desktopToolsMissing(); !why.empty())
        GTEST_SKIP() << why;
    if (systemProgram("xvfb-run").empty())
        GTEST_SKIP() << "xvfb-run is not installed (xvfb; scripts/install-deps installs it)";
    if (!bundled(allBuilds()[0]))
        GTEST_SKIP() << "the host build has no bundled runtime, which the training run is for";
    TempDir tmp("window-training");
    const std::string tree = tmp / "build";
    RunResult c = configure(tree, {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_APPLICATION_JAR=" VAKTEST_WINDOW_APP_JAR,
                                   "-DVAK_APPLICATION_MAIN_CLASS=" + kMainClass,
                                   "-DVAK_RUNTIME_TRAINING_ARGS=" + kTitle + ";600", "-DVAK_RUNTIME_TRAINING_SECONDS=15"});
    ASSERT_EQ(c.status, 0) << c.describe();
    RunOptions build;
    build.argv = {systemProgram("xvfb-run"), "-a", "-s", "-screen 0 1024x768x24 -nolisten tcp", VAKTEST_CMAKE,
                  "--build", tree, "--target", "bundled_runtime"};
    build.inheritEnvironment = true;
    build.env = {{"DISPLAY", std::nullopt}};
    build.timeoutSeconds = 500;
    RunResult b = runProgram(build);
    ASSERT_EQ(b.status, 0) << b.describe();
    std::smatch m;
    EXPECT_TRUE(std::regex_search(
        b.out, m,
        std::regex("-- Bundled runtime: the training run reached its limit of 15 s and was asked to end; the archive "
                   "takes the classes it loaded until then; its windows open on :[0-9]+ then: \"" + kTitle +
                   "\" \\(class \"vakboot-fixture-WindowApplication\"\\); one waiting for an answer \\(an error dialog\\) "
                   "may have kept it from the work asked\n")))
        << b.describe();
    // What it loaded until then is kept.
    EXPECT_TRUE(contains(readFile(tree + "/bundle-steps/training-classes.lst"), "\nvakboot/fixture/WindowApplication"));
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowApplication, ::testing::Values(Arch{"host"}, Arch{"i386"}),
                         [](const ::testing::TestParamInfo<Arch>& info) { return info.param.name; });

// Installed with dpkg, the entry's MIME type reaches the desktop's cache
// through desktop-file-utils' trigger, without the package's maintainer
// scripts; purged, it leaves the cache again.
TEST(DesktopEntryDebianPackage, TriggersUpdateTheMimeCache)
{
    if (std::string why = desktopToolsMissing(); !why.empty())
        GTEST_SKIP() << why;
    if (geteuid() != 0)
        GTEST_SKIP() << "dpkg -i needs root";
    if (!vaktest::installation::debianPackageInstalled("desktop-file-utils"))
        GTEST_SKIP() << "desktop-file-utils is not installed";
    TempDir tmp("desktop-deb");
    const std::string root = canonical(tmp.path());
    writeFile(root + "/icon.svg", kSvgIcon);
    const std::string tree = root + "/build";
    RunResult c = configure(tree, desktopOptions(root + "/icon.svg"));
    ASSERT_EQ(c.status, 0) << c.describe();
    RunOptions build;
    build.argv = {VAKTEST_CMAKE, "--build", tree};
    build.inheritEnvironment = true;
    // Without a display: the build says so and goes on without training.
    build.env = {{"DISPLAY", std::nullopt}};
    build.timeoutSeconds = 500;
    RunResult b = runProgram(build);
    ASSERT_EQ(b.status, 0) << b.describe();
    EXPECT_TRUE(contains(b.out, "no training run: the application has windows, and this build has no display"))
        << b.describe();
    EXPECT_TRUE(readFile(tree + "/bundle-steps/training-classes.lst").empty());
    const std::string deb = vaktest::installation::makePackage("DEB", root + "/deb", tree + "/CPackConfig.cmake");
    // The maintainer scripts only mark an upgrade for the start command: none updates a cache.
    RunResult control = runCommand({systemProgram("dpkg-deb"), "-e", deb, root + "/control"});
    ASSERT_EQ(control.status, 0) << control.describe();
    for (const char* script : {"preinst", "postinst", "postrm"})
        for (const char* tool : {"update-desktop-database", "gtk-update-icon-cache", "update-mime-database"})
            EXPECT_FALSE(contains(readFile(root + "/control/" + script), tool)) << script << " runs " << tool;

    const std::string cache = "/usr/share/applications/mimeinfo.cache";
    const std::string line = "application/x-vakwindowtest=" + kPackage + ".desktop;";
    vaktest::installation::SystemPackageLock lock;
    vaktest::installation::PurgeOnExit purge{kPackage};
    RunResult install = runCommand({systemProgram("dpkg"), "-i", deb});
    ASSERT_EQ(install.status, 0) << install.describe();
    EXPECT_TRUE(pathExists("/usr/share/icons/hicolor/scalable/apps/" + kPackage + ".svg"));
    EXPECT_TRUE(contains(pathExists(cache) ? readFile(cache) : "", line)) << (pathExists(cache) ? readFile(cache) : "(no cache)");
    RunResult remove = runCommand({systemProgram("dpkg"), "-P", kPackage});
    ASSERT_EQ(remove.status, 0) << remove.describe();
    EXPECT_FALSE(contains(pathExists(cache) ? readFile(cache) : "", line));
    EXPECT_FALSE(pathExists("/usr/share/applications/" + kPackage + ".desktop"));
}

}  // namespace
