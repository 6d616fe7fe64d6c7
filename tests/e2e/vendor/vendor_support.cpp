/*
 * Makes trees of the project the way a vendor would and checks what comes out, with nearly all the
 * work done by external programs whose exit status and output come back as a RunResult. A tree
 * goes through configure, build, install and rename in that order, and the steps share nothing but
 * the directories they are given. Other functions run an installed application under a virtual
 * display, count classes in JVM load logs and read a jar's manifest. Some failures are raised as
 * test assertions, some as exceptions, and some are left in the returned result for the caller to
 * check.
 */
#include "vendor_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "runtime_support.h"

namespace vaktest::vendor {

using namespace vaktest;

// configureVendorTree turns this answer into the cmake setting and installAndMove goes by it to
// decide whether a JRE home must be made, so the two have to agree.
bool bundled(const Build& build)
{
    return vaktest::runtime::bundledRuntime(build).has_value();
}

namespace {

// Starts Xvfb on a display it finds free, the application as the user with
// that display in the user's home, waits for its window, reads the X tree
// and the window's WM_CLASS, then ends the application with SIGTERM. What it
// saw goes into $1.
const char* const kShowWindowScript = R"(set -u
out=$1 user=$2 home=$3 command=$4 title=$5
app=""
exec 3>"$out/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap '[ -z "$app" ] || kill -TERM $app 2>/dev/null; kill $xvfb 2>/dev/null; wait' EXIT
n=0
until [ -s "$out/display" ]; do
    n=$((n+1)); [ $n -lt 200 ] || { echo "Xvfb gave no display" >&2; exit 90; }; sleep 0.1
done
display=:$(head -n 1 "$out/display")
cd "$home"
setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$display" "$command" "$title" 120 >"$out/app.out" 2>&1 &
app=$!
n=0
until grep -q 'window shown' "$out/app.out"; do
    kill -0 $app 2>/dev/null || { wait $app; echo "the application ended with $? before its window" >&2; app=""; exit 91; }
    n=$((n+1)); [ $n -lt 600 ] || { echo "no window in 60 s" >&2; exit 92; }; sleep 0.1
done
DISPLAY=$display xwininfo -root -tree >"$out/tree"
id=$(grep -F "\"$title\": (" "$out/tree" | awk '{print $1; exit}')
DISPLAY=$display xprop -id "$id" WM_CLASS >"$out/wmclass"
kill -TERM $app
wait $app
echo $? >"$out/status"
app=""
)";


}  // namespace

// Asserts nothing itself: a script that stopped early still gives a filled ShownWindow, and the
// caller judges by run.status and the texts.
ShownWindow showWindow(const std::string& dir, const std::string& user, const std::string& home,
                       const std::string& command, const std::string& title)
{
    makeDirs(dir);
    RunOptions o;
    // bash -c takes the first word after the script as $0, so "window" fills that place and dir
    // becomes $1.
    o.argv = {"/bin/bash", "-c", kShowWindowScript, "window", dir, user, home, command, title};
    o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    // Longer than the script's own waits, 200 and 600 polls of 0.1 s (20 s and 60 s), so that its
    // own messages come before this limit.
    o.timeoutSeconds = 180;
    ShownWindow shown;
    shown.run = runProgram(o);
    auto seen = [&](const std::string& name) {
        return pathExists(dir + "/" + name) ? readFile(dir + "/" + name) : std::string("(missing)");
    };
    shown.out = seen("app.out");
    shown.tree = seen("tree");
    shown.status = seen("status");
    shown.xvfbLog = seen("xvfb.log");
    // WM_CLASS(STRING) = "res_name", "res_class"
    std::smatch m;
    // The match results hold iterators into the searched string, so it needs a name and must
    // outlive m.
    const std::string wmClass = seen("wmclass");
    shown.wmClass = wmClass;
    // The pattern spans the whole output: WM_CLASS(STRING) = "demo", "Demo" gives xClass Demo,
    // while "(missing)" or any other reply leaves it empty.
    if (std::regex_search(wmClass, m, std::regex("^WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"\n$")))
        shown.xClass = m[2].str();
    return shown;
}

std::string ShownWindow::describe() const
{
    return run.describe() + "--- the application ---\n" + out + "--- the X tree ---\n" + tree + "--- Xvfb ---\n" +
           xvfbLog;
}

RunResult configureVendorTree(const Build& build, const std::string& dir, const std::vector<std::string>& settings)
{
    std::vector<std::string> argv = {VAKTEST_CMAKE, "-S", VAKTEST_SOURCE_DIR, "-B", dir, "-G", "Ninja",
                                     "-DBUILD_TESTING=OFF", "-DVAK_LAUNCH_KEY=Vendor0Key",
                                     std::string("-DVAK_BUNDLE_RUNTIME=") + (bundled(build) ? "ON" : "OFF")};
    if (build.name == "i386")
        argv.push_back("-DCMAKE_TOOLCHAIN_FILE=" VAKTEST_I386_TOOLCHAIN);
    // The caller's settings go last, since cmake lets a later -D of the same variable replace an
    // earlier one.
    argv.insert(argv.end(), settings.begin(), settings.end());
    RunOptions o;
    o.argv = argv;
    o.inheritEnvironment = true;
    // The build's own training runs a JVM; a display of the test's must not reach it.
    o.env = {{"DISPLAY", std::nullopt}, {"JAVA_TOOL_OPTIONS", std::nullopt}};
    o.timeoutSeconds = 300;
    return runProgram(o);
}

namespace {

// The JDK's own packages: what is not one of them is the application's.
bool isJdkClass(const std::string& name)
{
    // Each prefix ends in a dot, so javafx.scene.Node doesn't match "java." and counts as the
    // application's.
    for (const char* p : {"java.", "javax.", "jdk.", "sun.", "com.sun.", "org.w3c.", "org.xml.", "org.ietf.", "org.jcp."})
        if (name.rfind(p, 0) == 0)
            return true;
    return false;
}

// The most lines of one JVM's class+load log (one that loaded mainClass,
// when given) whose source is `source`, counting the application's classes
// alone when `applicationOnly`.
size_t mostFromSource(const std::string& logDir, const std::string& source, const std::string& mainClass,
                      bool applicationOnly)
{
    // A maximum and not a sum: JVMs with 3 and 40 matching loads give 40. With no log, or none
    // that loaded mainClass, the result is 0.
    size_t most = 0;
    for (const auto& [name, loads] : classLoadLogs(logDir)) {
        if (!mainClass.empty() && loadedFrom(loads, mainClass) == "(not loaded)")
            continue;
        size_t count = 0;
        for (const ClassLoad& load : loads)
            if (load.source == source && (!applicationOnly || !isJdkClass(load.className)))
                count++;
        most = std::max(most, count);
    }
    return most;
}

}  // namespace

size_t classesFromTheArchive(const std::string& logDir)
{
    // The source is compared whole, so HotSpot's "shared objects file (top)", written for classes
    // of a dynamic archive, is not counted.
    return mostFromSource(logDir, "shared objects file", "", true);
}

size_t classesFromTheRuntimesArchive(const std::string& logDir, const std::string& mainClass)
{
    return mostFromSource(logDir, "shared objects file", mainClass, false);
}

void expectRefused(const RunResult& r, const std::string& dir, const std::string& message)
{
    EXPECT_NE(r.status, 0) << r.describe();
    // Both sides are put on one line because cmake wraps long messages. Since message is a regular
    // expression, literal dots and brackets in it need escaping.
    EXPECT_TRUE(std::regex_search(oneLine(r.out + r.err), std::regex(oneLine(message)))) << r.describe();
    // A build.ninja from an earlier configure would fail this too, so dir must not hold a
    // generated tree beforehand.
    EXPECT_FALSE(pathExists(dir + "/build.ninja")) << "the configure generated a build";
}

RunResult buildVendorTree(const std::string& dir)
{
    RunOptions o;
    o.argv = {VAKTEST_CMAKE, "--build", dir};
    o.inheritEnvironment = true;
    o.env = {{"DISPLAY", std::nullopt}, {"JAVA_TOOL_OPTIONS", std::nullopt}};
    o.timeoutSeconds = 600;
    return runProgram(o);
}

// A failed ASSERT returns from this function alone: the build is skipped, but the caller runs on
// unless it checks for the failure.
void makeVendorTree(const Build& build, const std::string& dir, const std::vector<std::string>& settings)
{
    RunResult c = configureVendorTree(build, dir, settings);
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = buildVendorTree(dir);
    ASSERT_EQ(b.status, 0) << b.describe();
}

std::string sharedVendorTree(const Build& build, const std::string& name, const std::vector<std::string>& settings,
                             const std::function<void()>& prepare)
{
    std::string trees = std::string(VAKTEST_BINARY_DIR) + "/vendor-trees";
    makeDirs(trees);
    // The settings are not part of the directory's name, so callers with the same build and name
    // but other settings would reconfigure one another's tree.
    std::string dir = trees + "/" + build.name + "-" + name;
    // The lock file lies beside the tree, which need not exist yet. O_CLOEXEC keeps the programs
    // started below from inheriting the descriptor and, with it, the lock.
    int lock = open((dir + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + dir + ".lock");
    if (prepare)
        prepare();
    makeVendorTree(build, dir, settings);
    close(lock);
    return dir;
}

std::string installAndMove(const Build& build, const std::string& tree, const std::string& root)
{
    std::string installed = root + "/installed", moved = root + "/moved";
    RunResult install = runCommand({VAKTEST_CMAKE, "--install", tree, "--prefix", installed});
    if (install.status != 0)
        throw std::runtime_error("cmake --install failed: " + install.describe());
    // After the rename the install prefix no longer exists, so a path to it baked into the
    // installed files would fail. Both names lie under root, as rename cannot cross file systems.
    if (std::rename(installed.c_str(), moved.c_str()) != 0)
        throw std::runtime_error("cannot move " + installed);
    if (!bundled(build)) {
        // Links are resolved first, so the JDK is found where its java really lies:
        // /opt/jdk/bin/java is then cut to /opt/jdk.
        std::string jdk = realPath(build.jreHome + "/bin/java");
        jdk = jdk.substr(0, jdk.rfind("/bin/java"));
        RunResult make = runCommand({moved + "/tools/make-jre-home", jdk, moved + "/jre-home"});
        if (make.status != 0)
            throw std::runtime_error(make.describe());
    }
    return moved;
}

std::string plainJava(const Build& build)
{
    return build.jreHome + "/bin/java";
}

std::vector<std::string> jarsNamedBy(const std::string& jar)
{
    if (!pathExists(jar))
        return {};
    TempDir dir("manifest");
    RunOptions o;
    o.argv = {VAKTEST_JAR_TOOL, "--extract", "--file", jar, "META-INF/MANIFEST.MF"};
    // The jar tool extracts into its working directory.
    o.cwd = dir.path();
    if (runProgram(o).status != 0 || !pathExists(dir / "META-INF/MANIFEST.MF"))
        return {};
    // Lines of 72 bytes: a line that begins with a space goes on the one before.
    std::string value;
    bool inClassPath = false;
    for (std::string line : splitLines(readFile(dir / "META-INF/MANIFEST.MF"))) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // A continuation loses just its leading space: "Class-Path: /lib/a.jar /li" followed by "
        // b/b.jar" gives "/lib/a.jar /lib/b.jar". inClassPath stays as it is, so further
        // continuations join too.
        if (!line.empty() && line[0] == ' ') {
            if (inClassPath)
                value += line.substr(1);
            continue;
        }
        inClassPath = line.rfind("Class-Path: ", 0) == 0;
        if (inClassPath)
            value = line.substr(12);
    }
    std::vector<std::string> jars;
    // Splits at single spaces, so two in a row give an empty entry, which is dropped along with
    // relative ones: "/a.jar b.jar  /c.jar" yields /a.jar and /c.jar.
    for (size_t at = 0; at < value.size();) {
        size_t end = value.find(' ', at);
        std::string entry = value.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!entry.empty() && entry[0] == '/')
            jars.push_back(entry);
        at = end == std::string::npos ? value.size() : end + 1;
    }
    return jars;
}

}  // namespace vaktest::vendor
