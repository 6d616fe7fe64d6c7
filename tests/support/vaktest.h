// Shared test helpers: run a real program, make installation directories and
// temporary trees, read files. Used by the unit and end-to-end tests.
#ifndef VAKTEST_H
#define VAKTEST_H

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vaktest {

struct RunOptions {
    std::vector<std::string> argv;  // argv[0] is the program path unless `program` is set
    std::string program;            // path to execute, when argv[0] is to be something else
    std::string cwd;                // empty: the test's own
    // Environment: starts from `env` alone (plus sanitizer settings) unless
    // inheritEnvironment is set; a nullopt value unsets the variable.
    std::map<std::string, std::optional<std::string>> env;
    bool inheritEnvironment = false;
    int timeoutSeconds = 120;
    // Return once the program ended, leaving what it started on its own (a
    // making of a class-data archive) to run on; it is collected by a later run.
    bool leaveDescendants = false;
};

struct RunResult {
    int status = -1;                   // exit status of the program, 128+N for signal N
    std::string out;                   // standard output, whole, until every writer closed it
    std::string err;                   // standard error, likewise
    std::vector<int> descendantStatuses;  // exit statuses of processes it left behind (the booter)
    bool timedOut = false;
    std::string command;               // for failure messages
    std::string describe() const;
};

// Runs the program, reads both streams until every process holding them has
// closed them, and waits for the processes the program leaves behind: boot's
// parent ends before the booter it starts.
RunResult runProgram(const RunOptions& options);
// The same, for a plain command in the test's environment.
RunResult runCommand(const std::vector<std::string>& argv);

// The base of a helper that undoes something when it ends (removes a
// directory, a user, a lock): a copy would undo it twice.
class NotCopyable {
public:
    NotCopyable() = default;
    NotCopyable(const NotCopyable&) = delete;
    NotCopyable& operator=(const NotCopyable&) = delete;
};

// A directory under $TMPDIR (or /tmp) removed with everything in it.
class TempDir : NotCopyable {
public:
    explicit TempDir(const std::string& tag = "vaktest");
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One build of the programs: its installation directory (stage) and a JRE home
// in the launcher's layout for the runtime it was linked against.
struct Build {
    std::string name;       // "host", "i386"
    std::string stageDir;
    std::string jreHome;
    std::string osArch;     // os.arch the application reports
    std::string jarName;
    std::string buildDir;
    // The plain hidden names this build was configured with, by tag
    // ("key", "datafile", "bootclass", "bootmethod", "bootmethodsignature").
    std::map<std::string, std::string> hiddenNames() const;
};
// Shown by GoogleTest in test names and failure messages.
void PrintTo(const Build& build, std::ostream* os);
const Build& hostBuild();
// Host always; i386 when the test tree was configured with an i386 build tree.
std::vector<Build> allBuilds();
// Why a build other than the host is missing, for GTEST_SKIP.
std::string missingBuildsReason();

// A test run once for every build: INSTANTIATE_TEST_SUITE_P(Builds, T,
// ::testing::ValuesIn(allBuilds()), buildName).
class BuildTest : public ::testing::TestWithParam<Build> {
protected:
    const Build& build() const { return GetParam(); }
};
std::string buildName(const ::testing::TestParamInfo<Build>& info);

// Copies the build's programs and jar into `dir` and makes log/ and tmp/ there.
void makeInstallDir(const Build& build, const std::string& dir);
// The library directories of a JRE home, as boot sets them: five for JDK 5,
// three for 1.4.
std::string jreLibraryPath(const std::string& jreHome, bool jdk14 = false);

// cmake -S <the sources> -B buildDir -G Ninja, without tests and with a fixed
// launch key, and `options`.
RunResult configure(const std::string& buildDir, const std::vector<std::string>& options);
// CMake wraps the lines of its messages: every run of white space as one blank.
std::string oneLine(const std::string& text);

// A file of "key value" lines, as the build writes its settings for the tests
// (a key alone has the value "").
std::map<std::string, std::string> readSettingsFile(const std::string& path);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content, int mode = 0644);
bool pathExists(const std::string& path);
std::string realPath(const std::string& path);  // every link resolved; empty if it does not exist
std::string canonical(const std::string& path);  // the same, but a missing path throws
void makeDirs(const std::string& path);
// Names, sorted, without . and ..; a directory that cannot be read lists
// as "(missing)" alone, so that a check for an empty one cannot pass on it.
std::vector<std::string> listDir(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);  // each line keeps its "\n"
bool contains(const std::string& text, const std::string& part);
// Waits until no making of a class-data archive holds a lock in `archives`
// (a user's archive/ directory), which a start leaves to run on after it; a
// failure when one still runs after `seconds`.
void waitForArchiveMakings(const std::string& archives, int seconds = 120);
// The user's archives (*.jsa) in `archives`, one directory per installation place.
std::vector<std::string> archivesIn(const std::string& archives);

// Shell lines for a script a test runs: `until_printed FILE TEXT` waits, at
// most 30 s, until FILE holds TEXT (the sample application's "boot method
// returns", a line of the application's event), and fails with 99 past that.
inline const std::string untilPrinted =
    "until_printed() { local n=0; until grep -qF -- \"$2\" \"$1\" 2>/dev/null; do n=$((n+1)); [ $n -lt 3000 ] || return 99; "
    "sleep 0.01; done; }\n";

// A line of a JVM's -Xlog:class+load log: the class, and its source as the
// JVM names it ("shared objects file", "jrt:/java.base", "file:/...").
struct ClassLoad {
    std::string className;
    std::string source;
};
// The class+load lines of `text` (a log, or output that holds the lines).
std::vector<ClassLoad> classLoadsIn(const std::string& text);
// The logs of a run's JVMs, one file each in `logDir` (file=<dir>/%p.log), by file name.
std::map<std::string, std::vector<ClassLoad>> classLoadLogs(const std::string& logDir);
// Where `className` came from in `loads`, or "(not loaded)".
std::string loadedFrom(const std::vector<ClassLoad>& loads, const std::string& className);

}  // namespace vaktest

#endif
