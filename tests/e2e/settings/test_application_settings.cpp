// The application settings' errors, each stopping the configure with a
// message that names the setting and the value, and generating nothing; and
// training runs that reach their time limit or fail.

#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

// A configure of a table's: refused with a message, or accepted.
struct ConfigureCase {
    std::string name;
    // These come after the -DVAK_BUNDLE_RUNTIME=ON that expectConfigures puts first. CMake takes
    // the last -D of a variable, so a row may turn the bundled runtime off again, as "options
    // without the bundled runtime" does.
    std::vector<std::string> settings;
    std::string message;       // a regular expression over the output, on one line; empty: accepted
    // Read only when `message` is empty; a refused row that sets it, or `notSaid`, has it ignored.
    std::string said = "";     // for one accepted: a line of its output, whole
    std::string notSaid = "";  // and words it must not hold
};

// Each case in a tree of its own below `dir`.
void expectConfigures(const std::string& dir, const std::vector<ConfigureCase>& cases)
{
    // Counted from 1 within one call: the first row gets tree1, the second tree2. A CMake cache
    // keeps the values of earlier configures, so a tree shared by two rows would carry one row's
    // settings into the next.
    int n = 0;
    for (const ConfigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tree = dir + "/tree" + std::to_string(++n);
        // The runtime's settings need the bundled runtime, whatever the build under test has.
        std::vector<std::string> settings = {"-DVAK_BUNDLE_RUNTIME=ON"};
        // Appended, not put in front, so that the row's own value of a variable wins over the
        // default above.
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        RunResult r = configureVendorTree(hostBuild(), tree, settings);
        // An empty pattern marks an accepted row. EXPECT rather than ASSERT lets the rows after a
        // failing one still run.
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe();
            if (!c.said.empty()) {
                // The line breaks on both sides make this a comparison of the whole line: text
                // added before or after `said` on its line fails the row. It also means that the
                // line cannot be the very first of the output.
                EXPECT_TRUE(contains(r.out, "\n" + c.said + "\n")) << r.describe();
            }
            if (!c.notSaid.empty()) {
                // Looked for anywhere in standard output, also inside a longer word or line, so a
                // row can give the few words that notices of one kind share.
                EXPECT_FALSE(contains(r.out, c.notSaid)) << r.describe();
            }
            // Without this an accepted row would go on to expectRefused with an empty pattern.
            continue;
        }
        expectRefused(r, tree, c.message);
    }
}

// Builds the jars, modules and plain files that the rows point at, then runs two tables through
// one expectConfigures call: rows that give all their settings themselves, and rows that are put
// behind the settings of a working application with a main class.
TEST(ApplicationSettings, BadSettingsStopTheConfigureNamingThem)
{
    TempDir tmp("app-settings");
    // A file that exists but is no jar. It separates the "is not a jar" refusal from the "names no
    // file" one, which gone.jar gets, and serves as an ordinary application file in the row with
    // VAK_JAR_NAME.
    writeFile(tmp / "notes.txt", "not a jar\n");
    makeDirs(tmp / "a");
    makeDirs(tmp / "b");
    // A directory that is fine in itself; only its name, the same as that of the installation's
    // runtime entry, makes VAK_APPLICATION_FILES refuse it.
    makeDirs(tmp / "runtime");
    // The same jar under two directories: the paths differ and the file name does not, which is
    // what the row on two libraries of one name needs, as libraries are installed under their file
    // names.
    RunResult copyA = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "a/words.jar"});
    RunResult copyB = runCommand({"/bin/cp", VAKTEST_WORDS_JAR, tmp / "b/words.jar"});
    ASSERT_EQ(copyA.status + copyB.status, 0);
    // The jar macros are string literals, joined to the -D text by the compiler. Elsewhere `tmp /
    // "x"` makes a std::string, and as / binds tighter than +, "-DNAME=" + tmp / "x" needs no
    // parentheses.
    const std::string app = "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR;
    const std::string lib = "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR;
    // Explicit modules for a module path, as a framework's SDK ships them:
    // org.example.ui needs the JDK's java.sql and jdk.xml.dom and
    // org.example.base, which needs jdk.jsobject. mods/ holds both, ui-only/ the first.
    makeDirs(tmp / "src/base");
    makeDirs(tmp / "src/ui");
    makeDirs(tmp / "mods");
    // Holding ui.jar without base.jar lets one row reach "org.example.base not found, required by
    // org.example.ui", where the module asked for is there and one that it requires is not.
    makeDirs(tmp / "ui-only");
    // The two declarations together give the line that the accepted row expects: java.sql and
    // jdk.xml.dom come from org.example.ui, jdk.jsobject only through org.example.base. If the
    // required modules were not followed from one to the next, jdk.jsobject would be absent from
    // it.
    writeFile(tmp / "src/base/module-info.java", "module org.example.base { requires jdk.jsobject; }\n");
    writeFile(tmp / "src/ui/module-info.java",
              "module org.example.ui { requires java.sql; requires transitive jdk.xml.dom; requires org.example.base; }\n");
    // The order matters: org.example.ui requires org.example.base, so base.jar must lie in mods/
    // before javac compiles ui against that module path. ui.jar is copied to ui-only/ last, once
    // it exists.
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {VAKTEST_JAVAC, "-d", tmp / "classes/base", tmp / "src/base/module-info.java"},
             {VAKTEST_JAR_TOOL, "--create", "--file", tmp / "mods/base.jar", "-C", tmp / "classes/base", "."},
             {VAKTEST_JAVAC, "--module-path", tmp / "mods", "-d", tmp / "classes/ui", tmp / "src/ui/module-info.java"},
             {VAKTEST_JAR_TOOL, "--create", "--file", tmp / "mods/ui.jar", "-C", tmp / "classes/ui", "."},
             {"/bin/cp", tmp / "mods/ui.jar", tmp / "ui-only/ui.jar"}}) {
        RunResult made = runCommand(step);
        // Stops the test at the first step that fails, since each later step, and the rows on
        // modules, need what the earlier ones made.
        ASSERT_EQ(made.status, 0) << made.describe();
    }
    // The third field is a regular expression, so a literal $, +, parenthesis or bracket is
    // escaped by hand; the dots of paths and class names are left as they are and match themselves
    // among others. A semicolon separates the elements of a CMake list: tmp / "a/words.jar;" ends
    // the first path and starts the second. Rows often come in pairs that differ in one thing,
    // such as -XX:ArchiveRelocationMode=0 after the option that unlocks it, accepted, and before
    // it, refused. Not const, because the second table is added to it below.
    std::vector<ConfigureCase> cases = {
        {"missing library", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "gone.jar"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "gone.jar" + "' names no file"},
        {"library not a jar", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "notes.txt"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "notes.txt" + "' is not a jar"},
        {"two libraries of one name", {app, "-DVAK_APPLICATION_LIBRARIES=" + tmp / "a/words.jar;" + tmp / "b/words.jar"},
         "VAK_APPLICATION_LIBRARIES: '" + tmp / "a/words.jar" + "' and '" + tmp / "b/words.jar" +
             "' have the same file name words.jar"},
        {"missing application jar", {"-DVAK_APPLICATION_JAR=" + tmp / "gone.jar"},
         "VAK_APPLICATION_JAR: '" + tmp / "gone.jar" + "' names no file"},
        {"missing file", {app, "-DVAK_APPLICATION_FILES=" + tmp / "gone"},
         "VAK_APPLICATION_FILES: '" + tmp / "gone" + "' names no file or directory"},
        {"file named as the runtime", {app, "-DVAK_APPLICATION_FILES=" + tmp / "runtime"},
         "VAK_APPLICATION_FILES: '" + tmp / "runtime" + "' would be installed as runtime, an entry the installation "
                                                         "has already"},
        {"file named as the jar", {app, "-DVAK_JAR_NAME=notes.txt0", "-DVAK_APPLICATION_FILES=" + tmp / "notes.txt"},
         ""},  // a different name: accepted
        {"main class not in the jars", {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Missing"},
         "VAK_APPLICATION_MAIN_CLASS: greeter.Missing is not in the jars"},
        {"main class without main", {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=words.Words"},
         "VAK_APPLICATION_MAIN_CLASS: words.Words has no public static void main\\(String\\[\\]\\)"},
        {"unknown JVM option", {app, "-DVAK_RUNTIME_OPTIONS=-Dok=1;-XX:+NoSuchOptionAtAll"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '-XX:\\+NoSuchOptionAtAll'"},
        {"option that needs the one before it",
         {app, "-DVAK_RUNTIME_OPTIONS=-XX:+UnlockDiagnosticVMOptions;-XX:ArchiveRelocationMode=0"}, ""},
        {"option that needs one after it", {app, "-DVAK_RUNTIME_OPTIONS=-XX:ArchiveRelocationMode=0;-XX:+UnlockDiagnosticVMOptions"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '-XX:ArchiveRelocationMode=0'"},
        // Only the application's JVM reads them, which may print as it would under java.
        {"option that prints", {app, "-DVAK_RUNTIME_OPTIONS=-Xlog:gc"}, ""},
        {"option naming the installation", {app, "-DVAK_RUNTIME_OPTIONS=-Dapp.home=$APPDIR;-Dapp.lib=$APPDIR/lib"}, ""},
        {"option naming the user's home", {app, "-DVAK_RUNTIME_OPTIONS=-Dapp.userdir=$HOME/.config/app"}, ""},
        {"a '$' that is neither $APPDIR nor $HOME", {app, "-DVAK_RUNTIME_OPTIONS=-Dapp.home=$USER"},
         "VAK_RUNTIME_OPTIONS: '-Dapp.home=\\$USER' holds a '\\$' that is neither \\$APPDIR \\(the installation "
         "directory\\) nor \\$HOME"},
        {"modules of the module path, with the JDK's they require",
         {app, "-DVAK_APPLICATION_FILES=" + tmp / "mods",
          "-DVAK_RUNTIME_OPTIONS=--module-path=$APPDIR/mods;--add-modules=org.example.ui"},
         "", "-- Bundled runtime: VAK_RUNTIME_OPTIONS name the modules java.sql, jdk.jsobject, jdk.xml.dom: the "
             "runtime holds them"},
        {"a module the module path lacks",
         {app, "-DVAK_APPLICATION_FILES=" + tmp / "mods",
          "-DVAK_RUNTIME_OPTIONS=--module-path=$APPDIR/mods;--add-modules=org.example.nope"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '--add-modules=org.example.nope': .*Module org.example.nope not "
         "found"},
        {"a module the module path lacks, required by one it has",
         {app, "-DVAK_APPLICATION_FILES=" + tmp / "ui-only",
          "-DVAK_RUNTIME_OPTIONS=--module-path=$APPDIR/ui-only;--add-modules=org.example.ui"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '--add-modules=org.example.ui': .*Module org.example.base not "
         "found, required by org.example.ui"},
        {"the working directory", {app, "-DVAK_RUNTIME_OPTIONS=-Duser.dir=/srv"},
         "VAK_RUNTIME_OPTIONS: '-Duser.dir=/srv' is the build's own"},
        {"option of the archive's", {app, "-DVAK_RUNTIME_OPTIONS=-XX:SharedArchiveFile=x.jsa"},
         "VAK_RUNTIME_OPTIONS: '-XX:SharedArchiveFile=x.jsa' is the build's own"},
        // The start command carries them, whichever runtime the application runs on.
        {"options without the bundled runtime", {app, "-DVAK_BUNDLE_RUNTIME=OFF", "-DVAK_RUNTIME_OPTIONS=-Dok=1"}, ""},
        {"module to add that the JDK lacks", {app, "-DVAK_RUNTIME_OPTIONS=--add-modules=java.sql,java.nosuch"},
         "VAK_RUNTIME_OPTIONS: the JVM does not accept '--add-modules=java.sql,java.nosuch'"},
        {"module to open that the JDK lacks", {app, "-DVAK_RUNTIME_OPTIONS=--add-opens=java.nosuch/a.b=ALL-UNNAMED"},
         "VAK_RUNTIME_OPTIONS: '--add-opens=java.nosuch/a.b=ALL-UNNAMED' names the module java.nosuch, which the "
         "JDK does not have"},
        {"module to export from the JDK", {app, "-DVAK_RUNTIME_OPTIONS=--add-exports=java.sql/java.sql=ALL-UNNAMED"},
         ""},
        {"headless with windows asked of AWT",
         {app, "-DVAK_APPLICATION_HEADLESS=ON", "-DVAK_RUNTIME_OPTIONS=-Djava.awt.headless=false"},
         "VAK_APPLICATION_HEADLESS: VAK_RUNTIME_OPTIONS gives '-Djava.awt.headless=false'"},
        {"commands without a main class", {app, "-DVAK_APPLICATION_COMMANDS=tool=greeter.Main"},
         "VAK_APPLICATION_COMMANDS needs VAK_APPLICATION_MAIN_CLASS"},
        {"fixed arguments without a main class", {app, "-DVAK_APPLICATION_ARGUMENTS=-x"},
         "VAK_APPLICATION_ARGUMENTS needs VAK_APPLICATION_MAIN_CLASS"},
        {"training limit not a number", {app, "-DVAK_RUNTIME_TRAINING_SECONDS=1m"},
         "VAK_RUNTIME_TRAINING_SECONDS must be a whole number of seconds from 1 to 86400 \\(it is '1m'\\)"},
    };
    // With the generated boot class: each row's settings after these.
    const std::vector<std::string> withMain = {app, lib, "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main"};
    // Two rows tell headless and windowed apart by the same notice: without settings it says that
    // the windows are of the class greeter-Main, which is greeter.Main with its dot made a dash;
    // with VAK_APPLICATION_HEADLESS=ON it says headless, and "its windows of the class" must not
    // occur.
    const std::vector<ConfigureCase> withMainCases = {
        {"window class not an identifier", {"-DVAK_APPLICATION_WINDOW_CLASS=My-App"},
         "VAK_APPLICATION_WINDOW_CLASS must be a Java identifier: letters, digits and '_' \\(it is 'My-App'\\)"},
        {"headless with a main class", {"-DVAK_APPLICATION_HEADLESS=ON"},
         "", "-- Application: greeter.Main started by the generated boot class, headless; class path " VAKTEST_GREETER_JAR
             ":" VAKTEST_WORDS_JAR, "its windows of the class"},
        {"the window class by default, as plain java gives", {}, "",
         "-- Application: greeter.Main started by the generated boot class, its windows of the class greeter-Main; "
         "class path " VAKTEST_GREETER_JAR ":" VAKTEST_WORDS_JAR},
        {"headless with a window class", {"-DVAK_APPLICATION_WINDOW_CLASS=GreeterWindow", "-DVAK_APPLICATION_HEADLESS=ON"},
         "VAK_APPLICATION_HEADLESS: a headless application has no windows, and VAK_APPLICATION_WINDOW_CLASS names "
         "their class \\('GreeterWindow'\\)"},
        {"a command of the package's name", {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_COMMANDS=greeter=greeter.Main"},
         "VAK_APPLICATION_COMMANDS: the command greeter would clash"},
        {"a command named as an entry", {"-DVAK_APPLICATION_COMMANDS=runtime=greeter.Main"},
         "VAK_APPLICATION_COMMANDS: the command runtime would clash"},
        {"a command twice", {"-DVAK_APPLICATION_COMMANDS=tool=greeter.Main;tool=greeter.Main"},
         "VAK_APPLICATION_COMMANDS: the command tool would clash"},
        {"a command without its class", {"-DVAK_APPLICATION_COMMANDS=tool=greeter.Missing"},
         "VAK_APPLICATION_COMMANDS: greeter.Missing is not in the jars"},
        {"a command not NAME=CLASS", {"-DVAK_APPLICATION_COMMANDS=Tool"},
         "VAK_APPLICATION_COMMANDS: 'Tool' is not NAME=MAIN.CLASS"},
        {"fixed argument with a line break", {"-DVAK_APPLICATION_ARGUMENTS=a\nb"},
         "VAK_APPLICATION_ARGUMENTS: an argument holds a line break"},
        {"a command of the same main class with other arguments",
         {"-DVAK_APPLICATION_ARGUMENTS=-x", "-DVAK_APPLICATION_COMMANDS=again=greeter.Main",
          "-DVAK_COMMAND_again_ARGUMENTS=-y"},
         "VAK_COMMAND_again_ARGUMENTS: the command again starts greeter.Main"},
        {"arguments of no command", {"-DVAK_COMMAND_nosuch_ARGUMENTS=-x"},
         "VAK_COMMAND_nosuch_ARGUMENTS is set \\('-x'\\), but it is no setting of a command"},
    };
    // Copied, as the table is const and the row is changed. The common settings go in front, so a
    // row's own come last on the command line and win: the row with VAK_APPLICATION_HEADLESS=ON
    // becomes jar, library, main class, then that setting.
    for (ConfigureCase c : withMainCases) {
        c.settings.insert(c.settings.begin(), withMain.begin(), withMain.end());
        cases.push_back(c);
    }
    // One call for both tables. The numbering of the trees starts anew with each call, so a second
    // call with the same directory would configure its first row in the tree1 of the first table,
    // with that tree's cache.
    expectConfigures(tmp.path(), cases);
}

// `text` as a regular expression that matches it alone.
std::string literally(const std::string& text)
{
    // In the replacement, $& is the character matched and the backslash before it stands for
    // itself: "beside.jar" becomes "beside\.jar" and "(a link)" becomes "\(a link\)". Dashes and
    // slashes need no escape outside a bracket expression.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// A jar of no classes whose manifest's Class-Path is `classPath`.
void makeJarNaming(const std::string& jar, const std::string& classPath)
{
    // The manifest ends in a line break because the jar tool may drop a last line that has none.
    // An empty `classPath` gives an entry that names nothing, which ends a chain of jars. The .mf
    // file stays beside the jar.
    writeFile(jar + ".mf", "Class-Path: " + classPath + "\n");
    RunResult made = runCommand({VAKTEST_JAR_TOOL, "--create", "--file", jar, "--manifest", jar + ".mf"});
    // A fatal failure here leaves only this helper, not the test that called it; the caller has to
    // ask HasFatalFailure before it uses the jars.
    ASSERT_EQ(made.status, 0) << made.describe();
}

// A manifest's relative Class-Path entry: the JVM resolves it against the
// jar's own place, lib/ when installed. What it names here and lib/ will not
// hold is asked for as an absolute entry's is, under the name the entry
// gives; what it names nowhere is skipped here as it will be installed.
TEST(ApplicationSettings, RelativeClassPathEntriesAreAskedForLikeAbsoluteOnes)
{
    // Each jar is made for one way in which an entry can end: in another jar beside it, in a
    // directory below, in nothing, in a link to a given library, or in a directory beside the
    // jars. The rows then choose which of them the configure is told about.
    TempDir tmp("relative-class-path");
    const std::string jars = tmp / "jars";
    makeDirs(jars + "/sub");
    makeDirs(tmp / "plugins");
    // A chain of three: names-beside.jar names beside.jar, which names next.jar, which names
    // nothing. A check that read only the manifests of the given libraries would find beside.jar
    // and miss next.jar.
    makeJarNaming(jars + "/names-beside.jar", "beside.jar");
    makeJarNaming(jars + "/beside.jar", "next.jar");
    makeJarNaming(jars + "/next.jar", "");
    makeJarNaming(jars + "/names-deep.jar", "sub/deep.jar");
    makeJarNaming(jars + "/sub/deep.jar", "");
    // Two entries, separated by a space as Class-Path has them: gone.jar does not exist, notes.txt
    // does but is no jar. Both must end up in the notice of skipped entries.
    makeJarNaming(jars + "/names-gone.jar", "gone.jar notes.txt");
    writeFile(jars + "/notes.txt", "not a jar\n");
    makeJarNaming(jars + "/names-alias.jar", "alias.jar");
    makeJarNaming(jars + "/real-1.0.jar", "");
    // The link's target is relative to the link's own directory, so it leads to real-1.0.jar
    // beside it. Giving real-1.0.jar as a library must be enough for the entry alias.jar, although
    // no library has that file name.
    ASSERT_EQ(symlink("real-1.0.jar", (jars + "/alias.jar").c_str()), 0);
    // Installed, the jar lies in lib/, so ../plugins/plugin.jar points at plugins/ beside lib/.
    // That is where VAK_APPLICATION_FILES puts the directory plugins, which makes the same entry
    // accepted in one row and refused in the other.
    makeJarNaming(jars + "/names-plugin.jar", "../plugins/plugin.jar");
    makeJarNaming(tmp / "plugins/plugin.jar", "");
    // makeJarNaming asserts inside itself, which does not end this test; without this check the
    // rows would run on jars that were never made.
    if (HasFatalFailure())
        return;
    const std::string app = "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR;
    // The text that comes before the list of jars in the refusals. It holds parentheses and dots
    // further on in the rows, so each use goes through literally().
    const std::string asked = "VAK_APPLICATION_LIBRARIES: the manifests' Class-Path of the application's jars name "
                              "jars of this machine that the installation does not hold; the installed application "
                              "reads no jar from outside it, so they must be in VAK_APPLICATION_LIBRARIES: ";
    // Part of a `said` line, which is compared as plain text: it must not go through literally(),
    // and its parentheses stand unescaped.
    const std::string nowhere = "-- Application: the manifests' Class-Path name what is no jar beside those jars here "
                                "nor in the installation (the JVM skips them, here as installed): ";
    // The refusals expect the full list to give next time: the libraries given, then the jars
    // found, in the order they were found. For names-beside.jar as a library that is
    // names-beside.jar, beside.jar, next.jar; as the application jar it is not a library itself,
    // so the list is beside.jar and next.jar. "Class-Path name" in the last field is part of the
    // notice in `nowhere`, so an accepted row with it must have no entry skipped either.
    const std::vector<ConfigureCase> cases = {
        {"a jar beside it, and the one that names in turn", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-beside.jar"},
         literally(asked + jars + "/names-beside.jar names beside.jar, which is " + jars + "/beside.jar here " + jars +
                   "/beside.jar names next.jar, which is " + jars + "/next.jar here With them all: "
                   "\"-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-beside.jar;" + jars + "/beside.jar;" + jars +
                   "/next.jar\"")},
        {"those given", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-beside.jar;" + jars + "/beside.jar;" +
                                  jars + "/next.jar"},
         "", "", "Class-Path name"},
        // Installed alone, it would look beside itself; with libraries it lies in lib/ beside them.
        {"the jar installed alone", {"-DVAK_APPLICATION_JAR=" + jars + "/names-beside.jar"},
         literally(asked + jars + "/names-beside.jar names beside.jar, which is " + jars + "/beside.jar here " + jars +
                   "/beside.jar names next.jar, which is " + jars + "/next.jar here With them all: "
                   "\"-DVAK_APPLICATION_LIBRARIES=" + jars + "/beside.jar;" + jars + "/next.jar\"")},
        {"a jar below, which lib/ cannot hold", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-deep.jar"},
         literally("VAK_APPLICATION_LIBRARIES: a jar's manifest Class-Path names what the installed application would "
                   "read from outside its installation: " + jars + "/names-deep.jar names 'sub/deep.jar': relative, " +
                   jars + "/sub/deep.jar here, which the installation would not hold where the entry points, "
                   "lib/sub/deep.jar: lib/ holds the libraries alone, under their file names")},
        {"no jar here either", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-gone.jar"}, "",
         nowhere + jars + "/names-gone.jar names gone.jar, " + jars + "/names-gone.jar names notes.txt"},
        {"a jar of lib/ under another name", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-alias.jar;" + jars +
                                                        "/real-1.0.jar"},
         "", "", "Class-Path name"},
        {"a jar among the files", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-plugin.jar",
                                   "-DVAK_APPLICATION_FILES=" + tmp / "plugins"},
         "", "", "Class-Path name"},
        {"a jar beside lib/, not among the files", {app, "-DVAK_APPLICATION_LIBRARIES=" + jars + "/names-plugin.jar"},
         literally(jars + "/names-plugin.jar names '../plugins/plugin.jar': relative, " + tmp / "plugins/plugin.jar" +
                   " here, which the installation would not hold where the entry points, plugins/plugin.jar")},
    };
    expectConfigures(tmp.path(), cases);
}

// Debian's xercesImpl.jar names xml-apis-ext.jar, xml-resolver.jar and
// jaxp-1.4.jar (a link to xml-apis-1.4.01.jar) beside it. Asked for, they
// land in lib/ under those names, and jaxp-1.4.jar, all split packages, stays.
TEST(ApplicationSettings, DebiansRelativeClassPathIsAskedForAndKept)
{
    const std::string java = "/usr/share/java/";
    // The fixtures are the distribution's own jars, so all four must be there; the first one
    // missing skips the whole test.
    for (const char* jar : {"xercesImpl.jar", "xml-apis-ext.jar", "xml-resolver.jar", "jaxp-1.4.jar"})
        if (!pathExists(java + jar))
            GTEST_SKIP() << java << jar << " is missing: scripts/install-deps test installs it";
    TempDir tmp("relative-class-path-debian");
    // Without VAK_APPLICATION_LIBRARIES, which the two configures below each add in their own
    // version.
    const std::vector<std::string> base = {"-DVAK_BUNDLE_RUNTIME=ON", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                                           "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main"};
    std::vector<std::string> settings = base;
    settings.push_back("-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR ";" + java + "xercesImpl.jar");
    RunResult refused = configureVendorTree(hostBuild(), tmp / "refused", settings);
    // Used twice: as the list that the refusal must propose, and as the setting of the second
    // configure. This proves that what the message tells the user to give is accepted as it
    // stands. The order is the given libraries first, then the entries in the order of the
    // manifest.
    const std::string all = VAKTEST_WORDS_JAR ";" + java + "xercesImpl.jar;" + java + "xml-apis-ext.jar;" + java +
                            "xml-resolver.jar;" + java + "jaxp-1.4.jar";
    // Only the end of the message is compared, from the setting's name on. jaxp-1.4.jar has to be
    // proposed under the name the manifest gives, not under that of the jar it links to, or the
    // installed entry would find nothing in lib/.
    expectRefused(refused, tmp / "refused",
                  literally("so they must be in VAK_APPLICATION_LIBRARIES: " + java + "xercesImpl.jar names "
                            "xml-apis-ext.jar, which is " + java + "xml-apis-ext.jar here " + java + "xercesImpl.jar "
                            "names xml-resolver.jar, which is " + java + "xml-resolver.jar here " + java +
                            "xercesImpl.jar names jaxp-1.4.jar, which is " + java + "jaxp-1.4.jar here With them "
                            "all: \"-DVAK_APPLICATION_LIBRARIES=" + all + "\""));

    // Starts again from `base`, so that the short library list of the refused configure is not on
    // this command line as well.
    settings = base;
    settings.push_back("-DVAK_APPLICATION_LIBRARIES=" + all);
    const std::string tree = tmp / "accepted";
    RunResult accepted = configureVendorTree(hostBuild(), tree, settings);
    // Fatal, because the build step below needs a configured tree.
    ASSERT_EQ(accepted.status, 0) << accepted.describe();
    EXPECT_FALSE(contains(accepted.out, "Class-Path name")) << accepted.describe();
    // The step that finds the runtime's modules: a jar a manifest names is kept.
    RunResult modules = runCommand({VAKTEST_CMAKE, "--build", tree, "--target", "bundle-steps/modules.txt"});
    ASSERT_EQ(modules.status, 0) << modules.describe();
    // Matched against the raw output, as the line breaks in the pattern hold it to one line of the
    // report: "\n  " is the line's start and [^\n]* cannot run into the next line. The number of
    // packages is left open, as it depends on the jar and the JDK installed.
    EXPECT_TRUE(std::regex_search(modules.out, std::regex("\n  jaxp-1\\.4\\.jar: [0-9]+ of java\\.xml[^\n]*; a "
                                                          "manifest names it: it stays\n")))
        << modules.describe();
}

// A further command's own settings, VAK_COMMAND_<NAME>_...: each bad one
// stops the configure naming it; good ones give its window class and its
// desktop entry, byte for byte.
TEST(ApplicationSettings, CommandSettingsNameTheSettingTheyRefuse)
{
    TempDir tmp("command-settings");
    const std::string icon = tmp / "icon.svg";
    // Kept as a string so that the icons which the configure writes to desktop/ can be compared
    // with it byte for byte.
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"/>\n";
    writeFile(icon, svg);
    // A working package whose command greeter-shout has no settings of its own yet. Rows that need
    // other commands give VAK_APPLICATION_COMMANDS again, and theirs wins because it comes later.
    const std::vector<std::string> base = {"-DVAK_PACKAGE_NAME=greeter", "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                                           "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR,
                                           "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
                                           "-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout"};
    // The prefix of each setting of that command: shout + "WINDOW_CLASS=Main" is
    // -DVAK_COMMAND_greeter-shout_WINDOW_CLASS=Main. The command's name goes in as it is, dash
    // included.
    const std::string shout = "-DVAK_COMMAND_greeter-shout_";
    // With `category` and an icon this is the least that gives an entry. The refused rows leave
    // out or spoil one part each, so that each message can only come from that part.
    const std::string entry = shout + "DESKTOP_NAME=Shout";
    const std::string category = shout + "DESKTOP_CATEGORIES=Utility";
    // The file expected from three settings: Name is DESKTOP_NAME, Exec and Icon are the command's
    // name, and the category gets its closing semicolon. StartupWMClass comes from the main class,
    // greeter.Shout giving greeter-Shout, as no row that expects this text sets a window class.
    const std::string shoutEntry =
        "[Desktop Entry]\nType=Application\nName=Shout\nExec=greeter-shout %F\nIcon=greeter-shout\nTerminal=false\n"
        "Categories=Utility;\nStartupWMClass=greeter-Shout\n";
    struct Case {
        std::string name;
        std::vector<std::string> settings;
        std::string message;                 // a regular expression over the output, on one line; empty: accepted
        // Checked in each accepted row; left empty, it demands that the configure made no desktop
        // files.
        std::vector<std::string> desktop{};  // what desktop/ then holds, by name
        // Left empty, neither the entry nor its icon is read.
        std::string shoutEntry = "";         // desktop/greeter-shout.desktop
        // The inside of a Java array initializer, quotes and commas included. An accepted row has
        // to give it, since the check below has no exception for an empty one.
        std::string windowClasses = "";      // the boot class's window classes
    };
    // The window class belongs to the main class, not to the command. So greeter-yell, which
    // starts greeter.Shout like greeter-shout, is refused the class Yell while greeter-shout has
    // greeter-Shout. In the last row three commands have two main classes between them: greeter
    // and greeter-again share greeter.Main, which gives "greeter-Main" and "Main", not three
    // entries. The row that desktop-file-validate refuses differs from the accepted one with its
    // own icon only in a Comment equal to the Name.
    const std::vector<Case> cases = {
        {"a window class that is no identifier", {shout + "WINDOW_CLASS=Shout-Window"},
         "VAK_COMMAND_greeter-shout_WINDOW_CLASS must be a Java identifier: letters, digits and '_' "
         "\\(it is 'Shout-Window'\\)"},
        {"a desktop setting of an unknown command", {"-DVAK_COMMAND_greeter-shot_DESKTOP_NAME=Shot"},
         "VAK_COMMAND_greeter-shot_DESKTOP_NAME is set \\('Shot'\\), but it is no setting of a command of "
         "VAK_APPLICATION_COMMANDS \\('greeter-shout=greeter.Shout'\\)"},
        {"an unknown setting of a command", {shout + "WINDOWCLASS=Shout"},
         "VAK_COMMAND_greeter-shout_WINDOWCLASS is set \\('Shout'\\), but it is no setting of a command"},
        {"a bad category in a command's entry", {entry, shout + "DESKTOP_ICON=" + icon, shout + "DESKTOP_CATEGORIES=Tools"},
         "VAK_COMMAND_greeter-shout_DESKTOP_CATEGORIES names 'Tools', which is not a registered category"},
        {"a comment without a name", {shout + "DESKTOP_COMMENT=Shouts"},
         "VAK_COMMAND_greeter-shout_DESKTOP_COMMENT is set \\('Shouts'\\) but VAK_COMMAND_greeter-shout_DESKTOP_NAME "
         "is empty"},
        {"an entry without an icon, the package having none", {entry, category},
         "VAK_COMMAND_greeter-shout_DESKTOP_NAME is set \\('Shout'\\) but VAK_COMMAND_greeter-shout_DESKTOP_ICON is "
         "empty"},
        {"an icon that is no file", {entry, category, shout + "DESKTOP_ICON=" + tmp / "none.svg"},
         "VAK_COMMAND_greeter-shout_DESKTOP_ICON names no file: '" + tmp / "none.svg" + "'"},
        {"an entry that desktop-file-validate refuses", {entry, category, shout + "DESKTOP_ICON=" + icon,
                                                         shout + "DESKTOP_COMMENT=Shout"},
         "The desktop entry made of VAK_COMMAND_greeter-shout_DESKTOP_NAME \\('Shout'\\).*does not pass "
         "desktop-file-validate"},
        {"a headless package's command with a window class", {"-DVAK_APPLICATION_HEADLESS=ON", shout + "WINDOW_CLASS=Loud"},
         "VAK_APPLICATION_HEADLESS: a headless application has no windows, and VAK_COMMAND_greeter-shout_WINDOW_CLASS "
         "gives the command greeter-shout a window class or a desktop entry \\('Loud'\\)"},
        {"a headless package's command with a desktop entry",
         {"-DVAK_APPLICATION_HEADLESS=ON", entry, category, shout + "DESKTOP_ICON=" + icon},
         "VAK_APPLICATION_HEADLESS: a headless application has no windows, and VAK_COMMAND_greeter-shout_DESKTOP_NAME "
         "gives the command greeter-shout"},
        {"training arguments of two lines", {shout + "TRAINING_ARGS=loud\nquiet"},
         "VAK_COMMAND_greeter-shout_TRAINING_ARGS: an argument holds a line break: 'loud quiet'"},
        {"one main class, two window classes",
         {"-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout;greeter-yell=greeter.Shout",
          "-DVAK_COMMAND_greeter-yell_WINDOW_CLASS=Yell"},
         "VAK_COMMAND_greeter-yell_WINDOW_CLASS: the command greeter-yell starts greeter.Shout, as the command "
         "greeter-shout does, whose windows are of the class greeter-Shout"},
        {"the package's main class, another window class",
         {"-DVAK_APPLICATION_COMMANDS=greeter-again=greeter.Main", "-DVAK_COMMAND_greeter-again_WINDOW_CLASS=Again"},
         "VAK_COMMAND_greeter-again_WINDOW_CLASS: the command greeter-again starts greeter.Main, as the package's "
         "command greeter does"},
        // Accepted.
        {"an entry with its own icon", {entry, category, shout + "DESKTOP_ICON=" + icon}, "",
         {"greeter-shout.desktop", "greeter-shout.svg"}, shoutEntry, "\"greeter-Main\", \"greeter-Shout\""},
        {"an entry with the package's icon",
         {"-DVAK_DESKTOP_NAME=Greeter", "-DVAK_DESKTOP_ICON=" + icon, "-DVAK_DESKTOP_CATEGORIES=Utility", entry, category},
         "", {"greeter-shout.desktop", "greeter-shout.svg", "greeter.desktop", "greeter.svg"}, shoutEntry,
         "\"greeter-Main\", \"greeter-Shout\""},
        {"two commands of one window class",
         {"-DVAK_APPLICATION_COMMANDS=greeter-shout=greeter.Shout;greeter-again=greeter.Main",
          shout + "WINDOW_CLASS=Main"},
         "", {}, "", "\"greeter-Main\", \"Main\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = tmp / ("tree" + std::to_string(++n));
        std::vector<std::string> settings = {"-DVAK_BUNDLE_RUNTIME=ON"};
        settings.insert(settings.end(), base.begin(), base.end());
        // After `base`, for CMake takes the last value: this is how a row replaces the list of
        // commands.
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        RunResult r = configureVendorTree(hostBuild(), dir, settings);
        if (!c.message.empty()) {
            expectRefused(r, dir, c.message);
            // The desktop files must not be written before the settings have been checked, or a
            // refused configure would leave some behind.
            EXPECT_FALSE(pathExists(dir + "/desktop")) << "a refused configure left a desktop entry";
            continue;
        }
        // Fatal, as the checks below read files that only a successful configure has written.
        ASSERT_EQ(r.status, 0) << r.describe();
        // A missing desktop/ counts as an empty one. The comparison depends on the order, and the
        // row with four files lists them by byte value, where '-' comes before '.':
        // greeter-shout.desktop stands ahead of greeter.desktop.
        EXPECT_EQ(pathExists(dir + "/desktop") ? listDir(dir + "/desktop") : std::vector<std::string>{}, c.desktop);
        if (!c.shoutEntry.empty()) {
            EXPECT_EQ(readFile(dir + "/desktop/greeter-shout.desktop"), c.shoutEntry);
            // The same bytes are right for both rows: one gives the icon to the command, the other
            // to the package, from which the command takes it, but it is the same file and is
            // written under the command's name.
            EXPECT_EQ(readFile(dir + "/desktop/greeter-shout.svg"), svg);
        }
        // The boot class runs each main class on the thread class of its windows, one class for each.
        const std::string boot = readFile(dir + "/generated/application/src/org/vakboot/sample/SampleApplicationBoot.java");
        // With both braces in the text the list has to match as a whole, so a class too many, or
        // one twice, fails the row as a missing one does.
        EXPECT_TRUE(contains(boot, "WINDOW_CLASSES = {" + c.windowClasses + "};")) << boot;
    }

    // A command dropped from the list: its settings left empty leave the
    // cache with it; one still set is refused.
    std::string dir = tmp / "dropped";
    std::vector<std::string> settings = {"-DVAK_BUNDLE_RUNTIME=ON"};
    settings.insert(settings.end(), base.begin(), base.end());
    // Puts the command and the rest of `base` into this tree's cache; the two configures below
    // give only what they change and take the remainder from there.
    RunResult first = configureVendorTree(hostBuild(), dir, settings);
    ASSERT_EQ(first.status, 0) << first.describe();
    // The command's settings exist in the tree but are empty. If they were not let go together
    // with the command, this configure would be refused for settings of an unknown command.
    RunResult dropped = configureVendorTree(hostBuild(), dir, {"-DVAK_APPLICATION_COMMANDS="});
    EXPECT_EQ(dropped.status, 0) << dropped.describe();
    // Depends on the configure before it: the list of commands is still empty in the cache, which
    // is why the message ends in (''). Configured in a tree that still had greeter-shout, the same
    // setting would be a valid one.
    RunResult stale = configureVendorTree(hostBuild(), dir, {"-DVAK_COMMAND_greeter-shout_TRAINING_ARGS=--calm"});
    EXPECT_NE(stale.status, 0) << stale.describe();
    // Plain text here, not a pattern, so the parentheses are not escaped. oneLine is needed
    // because CMake wraps the text of an error.
    EXPECT_TRUE(contains(oneLine(stale.out + stale.err), "VAK_COMMAND_greeter-shout_TRAINING_ARGS is set ('--calm'), "
                                                         "but it is no setting of a command of VAK_APPLICATION_COMMANDS ('')"))
        << stale.describe();
}

// One small tree, trained twice: once to its time limit, once into a failure.
TEST(ApplicationSettings, TrainingRunEndsAtItsLimitOrStopsTheBuildWhenItFails)
{
    const Build& build = hostBuild();
    if (!bundled(build))
        GTEST_SKIP() << "the host build has no bundled runtime, which the training run is for";
    TempDir tmp("app-training");
    std::string tree = tmp / "tree";
    // The application sleeps for 600 s, far beyond a limit of a few seconds, so the run can only
    // end by reaching the limit.
    std::vector<std::string> settings = {"-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                                         "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR,
                                         "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
                                         "-DVAK_RUNTIME_TRAINING_ARGS=--sleep=600", "-DVAK_RUNTIME_TRAINING_SECONDS=3"};
    makeVendorTree(build, tree, settings);
    // makeVendorTree reports a fatal failure without ending this test; there is nothing to
    // configure again if it could not make the tree.
    if (HasFatalFailure())
        return;
    // No display: no window was open at the limit.
    settings.push_back("-DVAK_RUNTIME_TRAINING_SECONDS=4");
    // The limit is now on the command line twice, 3 and then 4, and the last counts. The message
    // below must say 4 s, which shows that the changed setting reached the training run.
    RunResult limited = configureVendorTree(build, tree, settings);
    ASSERT_EQ(limited.status, 0) << limited.describe();
    RunResult trained = buildVendorTree(tree);
    // Reaching the limit is no failure: the build goes on and uses what was recorded until then.
    ASSERT_EQ(trained.status, 0) << trained.describe();
    EXPECT_TRUE(contains(trained.out, "-- Bundled runtime: the training run reached its limit of 4 s and was asked to "
                                      "end; the archive takes the classes it loaded until then; this build has no "
                                      "display (or no xwininfo and xprop), so it had no window open\n"))
        << trained.describe();
    // Asked to end with SIGTERM: the application's shutdown hook ran.
    EXPECT_EQ(readFile(tree + "/bundle-steps/training/hook-ran"), "yes\n");
    // The class list is there although the run was cut off. Names in it are in the JVM's internal
    // form, with a slash for the dot, and the line break in front ties the match to the start of a
    // line.
    EXPECT_NE(readFile(tree + "/bundle-steps/training-classes.lst").find("\ngreeter/Main"), std::string::npos);

    // It fails: its output is shown as it printed it, a long line whole; its
    // $HOME is the training's own home.
    settings.push_back("-DVAK_RUNTIME_TRAINING_ARGS=--property=vak.userdir;--fail");
    // The property that the training's --property=vak.userdir prints, so the output shows what
    // $HOME became. The path is this long so that text passed through CMake's wrapping would come
    // out broken and fail the comparison below.
    settings.push_back("-DVAK_RUNTIME_OPTIONS=-Dvak.userdir=$HOME/.config/greeter/a/path/long/enough/to/be/wrapped/by/cmake");
    RunResult c = configureVendorTree(build, tree, settings);
    // The configure accepts it: whether the application succeeds is only known once the build runs
    // the training.
    ASSERT_EQ(c.status, 0) << c.describe();
    RunResult b = buildVendorTree(tree);
    EXPECT_NE(b.status, 0) << b.describe();
    // For the build's own message only, which may be wrapped; the application's output is looked
    // for in b.out itself, where a line broken in two would be seen.
    std::string said = oneLine(b.out + b.err);
    EXPECT_NE(said.find("The training run of the application"), std::string::npos) << b.describe();
    // 3 is the application's own exit status, which the message has to pass on. The parenthesis is
    // left open because the text after the number is not checked.
    EXPECT_NE(said.find("failed (status 3"), std::string::npos) << b.describe();
    // The list in the training arguments is split at its semicolon into two arguments, each with
    // its own "argument" line, and each acts right after it is printed: the property's value
    // follows the first, the failure the second. $HOME has become bundle-steps/training/home in
    // the tree. The line break in front makes the first line match from its start.
    const std::string printed = "\ngreeter: hello from the words library\n"
                                "greeter: vak.greeting=null\n"
                                "greeter: thread main\n"
                                "greeter: argument --property=vak.userdir\n"
                                "greeter: vak.userdir=" + tree +
                                "/bundle-steps/training/home/.config/greeter/a/path/long/enough/to/be/wrapped/by/cmake\n"
                                "greeter: argument --fail\n"
                                "greeter: failing, as asked\n";
    EXPECT_TRUE(contains(b.out, printed)) << b.describe();
    // The file holds the output alone, so it is compared whole; substr(1) takes off the line break
    // that was only there for the search in b.out.
    EXPECT_EQ(readFile(tree + "/bundle-steps/training-output.txt"), printed.substr(1));
}

}  // namespace
