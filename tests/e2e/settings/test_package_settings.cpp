// The package's identity settings: each bad value stops the configure with a
// message that names it; a package made with all of them says so in its
// control fields, its changelog and its manual pages, and lintian finds
// nothing. And the desktop entry's checks by desktop-file-validate: its
// hints are shown and accepted, its warnings refuse the entry.
#include <regex>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "png_image.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;
using vaktest::installation::systemProgram;

// Runs the package build's configure in temporary vendor trees and compares what it says and makes
// with tables of expected results. Two tests walk through rows of settings, one tree to a row, and
// check either a refusal or the files the configure left in the tree. The test between them takes
// a single tree further, through cpack to a .deb, and then reads that package with dpkg-deb, gzip,
// man and lintian. This name goes into both the settings and the expected texts, but the manual
// page below spells it out, so the two must change together.
const std::string kPackage = "vakidtest";

// A page of the vendor's for the command, naming the start command's own.
const std::string kManualPage =
    ".TH VAKIDTEST 1 \"2026-12-21\" \"vakidtest 2.1\" \"User Commands\"\n"
    ".SH NAME\n"
    "vakidtest \\- greet the user in the words of the greeter\n"
    ".SH SYNOPSIS\n"
    ".B vakidtest\n"
    ".RI [ option \\&.\\|.\\|.]\n"
    ".SH DESCRIPTION\n"
    ".B vakidtest\n"
    "prints a greeting and the words it was given.\n"
    ".SH SEE ALSO\n"
    ".BR vakidtest\\-launcher (1)\n";

TEST(PackageSettings, BadIdentitySettingsStopTheConfigureNamingThem)
{
    TempDir tmp("package-settings");
    // The page is good in itself. The row that uses it gives the package another name, so that
    // only the NAME section can be at fault.
    writeFile(tmp / "good.1", kManualPage);
    // In std::regex's default grammar "." stops at a line end, so this takes out the heading and
    // the one line under it. The last line end stays, and alone.1 ends in an empty line, which the
    // check of the installed copy includes by reading the file back.
    writeFile(tmp / "alone.1", std::regex_replace(kManualPage, std::regex("\\.SH SEE ALSO\n.*"), ""));
    // The two bad requests come after a complete page, so its section and NAME line still hold and
    // the refusal has to come from groff's warnings.
    writeFile(tmp / "warns.1", kManualPage + ".BI\n.xx unknown request\n");
    // The match is case-sensitive: it changes the section in the .TH line and leaves the command's
    // name in small letters alone.
    writeFile(tmp / "section8.1", std::regex_replace(kManualPage, std::regex("VAKIDTEST 1"), "VAKIDTEST 8"));
    // As some of Debian's own pages write it, which lexgrog and man take.
    writeFile(tmp / "capital.1", std::regex_replace(kManualPage, std::regex("\nvakidtest \\\\- "), "\nVakidtest \\- "));
    // regex_replace gives its input back unchanged when nothing matches. Without this check a slip
    // in the pattern would leave an ordinary page, and its row would pass without testing a
    // capital.
    ASSERT_NE(readFile(tmp / "capital.1").find("\nVakidtest \\- greet"), std::string::npos);
    // Given in the rows whose outcome depends on the package's name: the summary that starts with
    // it and the manual pages for its command.
    const std::string name = "-DVAK_PACKAGE_NAME=" + kPackage;
    struct Case {
        std::string name;
        // Handed to the configure in this order. The loop below knows the alone.1 row by its last
        // setting, so the manual page must stay last there.
        std::vector<std::string> settings;
        std::string message;  // a regular expression over the output, on one line; empty: accepted
    };
    // Summary and description are accepted only together, so rows about one give a harmless value
    // for the other, or they would be refused for the wrong reason. Lengths sit at or past the
    // limit: a summary of 80 characters is the first that is not under 80, and the verbatim line
    // is a blank and 80 x's, 81 against 78. "\\n" is a backslash and an n, which the setting takes
    // as a line end; "\n" is a real line end, which it refuses. Brackets in a message are escaped
    // because it is a regular expression.
    const std::vector<Case> cases = {
        {"a version with epoch and revision", {"-DVAK_PACKAGE_VERSION=1:2.1~rc1+dfsg-3"}, ""},
        {"a version that starts with a letter", {"-DVAK_PACKAGE_VERSION=v2.1"},
         "VAK_PACKAGE_VERSION must be a Debian version.*\\(it is 'v2.1'\\)"},
        {"a version with a blank", {"-DVAK_PACKAGE_VERSION=2.1 beta"},
         "VAK_PACKAGE_VERSION must be a Debian version.*\\(it is '2.1 beta'\\)"},
        {"a version ending in '-'", {"-DVAK_PACKAGE_VERSION=2.1-"},
         "VAK_PACKAGE_VERSION ends in '-' without a revision after it \\(it is '2.1-'\\)"},
        {"a summary without a description", {"-DVAK_PACKAGE_SUMMARY=greets the user"},
         "VAK_PACKAGE_SUMMARY and VAK_PACKAGE_DESCRIPTION go together: VAK_PACKAGE_DESCRIPTION is empty"},
        {"a summary of 80 characters", {"-DVAK_PACKAGE_SUMMARY=" + std::string(80, 'g'), "-DVAK_PACKAGE_DESCRIPTION=x"},
         "VAK_PACKAGE_SUMMARY must be under 80 characters \\(it has 80:"},
        {"a summary that is a sentence", {"-DVAK_PACKAGE_SUMMARY=Greets the user.", "-DVAK_PACKAGE_DESCRIPTION=x"},
         "VAK_PACKAGE_SUMMARY must not .* end with a period.*\\(it is 'Greets the user.'\\)"},
        {"a summary of two lines", {"-DVAK_PACKAGE_SUMMARY=greets\nthe user", "-DVAK_PACKAGE_DESCRIPTION=x"},
         "VAK_PACKAGE_SUMMARY must be one line"},
        {"a summary that starts with the name", {name, "-DVAK_PACKAGE_SUMMARY=" + kPackage + " greets", "-DVAK_PACKAGE_DESCRIPTION=x"},
         "VAK_PACKAGE_SUMMARY must not start with the package's name"},
        {"a description with a line end", {"-DVAK_PACKAGE_SUMMARY=greets the user", "-DVAK_PACKAGE_DESCRIPTION=a\nb"},
         "VAK_PACKAGE_DESCRIPTION holds a line end, which CMake's cache cannot keep"},
        {"a description of paragraphs", {"-DVAK_PACKAGE_SUMMARY=greets the user", "-DVAK_PACKAGE_DESCRIPTION=a\\n\\nb"}, ""},
        {"a description with a tab", {"-DVAK_PACKAGE_SUMMARY=greets the user", "-DVAK_PACKAGE_DESCRIPTION=a\tb"},
         "VAK_PACKAGE_DESCRIPTION must hold no tabs or control characters"},
        {"a verbatim line too long", {"-DVAK_PACKAGE_SUMMARY=greets the user", "-DVAK_PACKAGE_DESCRIPTION= " + std::string(80, 'x')},
         "VAK_PACKAGE_DESCRIPTION: a line kept as it is .* must have at most 78 characters"},
        {"a homepage of ftp", {"-DVAK_PACKAGE_HOMEPAGE=ftp://example.org/"},
         "VAK_PACKAGE_HOMEPAGE must be an http:// or https:// URL without blanks \\(it is 'ftp://example.org/'\\)"},
        {"a homepage with a blank", {"-DVAK_PACKAGE_HOMEPAGE=https://example.org/a b"},
         "VAK_PACKAGE_HOMEPAGE must be an http:// or https:// URL"},
        {"a section of Debian's in an area", {"-DVAK_PACKAGE_SECTION=contrib/java"}, ""},
        {"a section that is none", {"-DVAK_PACKAGE_SECTION=tools"},
         "VAK_PACKAGE_SECTION must be one of Debian's sections.*\\(it is 'tools'\\)"},
        {"relations as Debian writes them",
         {"-DVAK_PACKAGE_DEPENDS=fonts-dejavu-core (>= 2.37), libfoo1 | libfoo2:any, bar (<< 1:2.0-1~)",
          "-DVAK_PACKAGE_RECOMMENDS=xdg-utils"}, ""},
        {"a dependency without its comma", {"-DVAK_PACKAGE_DEPENDS=fonts-dejavu-core libfoo1"},
         "VAK_PACKAGE_DEPENDS must hold Debian relations.*'fonts-dejavu-core libfoo1' is none"},
        {"a dependency with a bad operator", {"-DVAK_PACKAGE_DEPENDS=libfoo1 (> 1.0)"},
         "VAK_PACKAGE_DEPENDS must hold Debian relations.*'libfoo1 \\(> 1.0\\)' is none"},
        {"a recommendation in capitals", {"-DVAK_PACKAGE_RECOMMENDS=Fonts"},
         "VAK_PACKAGE_RECOMMENDS must hold Debian relations.*'Fonts' is none"},
        {"changes of no item", {"-DVAK_PACKAGE_CHANGES=;"}, "VAK_PACKAGE_CHANGES holds no item"},
        {"a change with a tab", {"-DVAK_PACKAGE_CHANGES=a\tb"}, "VAK_PACKAGE_CHANGES: each item must be one line"},
        {"a manual page that is missing", {name, "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "gone.1"},
         "VAK_APPLICATION_MANUAL_PAGE names no file by an absolute path: '" + tmp / "gone.1" + "'"},
        {"a manual page of section 8", {name, "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "section8.1"},
         "VAK_APPLICATION_MANUAL_PAGE must be a page of section 1"},
        // As upstream wrote it: the installed copy names the launcher's (checked below).
        {"a manual page that does not name the launcher's", {name, "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "alone.1"},
         ""},
        {"a manual page whose NAME line capitalises the command", {name, "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "capital.1"},
         ""},
        {"a manual page of another command", {"-DVAK_PACKAGE_NAME=othername", "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "good.1"},
         "VAK_APPLICATION_MANUAL_PAGE: its NAME section must read 'othername"},
        {"a manual page groff warns of", {name, "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "warns.1"},
         "VAK_APPLICATION_MANUAL_PAGE does not pass man --warnings"},
        {"cpack's version given directly", {"-DCPACK_DEBIAN_PACKAGE_VERSION=2.0"},
         "CPACK_DEBIAN_PACKAGE_VERSION is set \\('2.0'\\); the build sets it from VAK_PACKAGE_VERSION"},
        {"cpack's homepage given directly", {"-DCPACK_DEBIAN_PACKAGE_HOMEPAGE=https://example.org/"},
         "CPACK_DEBIAN_PACKAGE_HOMEPAGE is set .*set VAK_PACKAGE_HOMEPAGE instead"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row, tree1, tree2 and so on, so that no CMake cache carries one
        // row's settings into the next.
        std::string dir = tmp / ("tree" + std::to_string(++n));
        RunResult r = configureVendorTree(hostBuild(), dir, c.settings);
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.describe();
            // The other accepted rows are checked by their status alone; this one also shows what
            // the configure adds to a page without the reference.
            if (c.settings.back() == "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "alone.1") {
                // Installed with the reference in a SEE ALSO of its own, the rest as it was.
                EXPECT_EQ(readFile(dir + "/man/man1/" + kPackage + ".1"),
                          readFile(tmp / "alone.1") + ".SH SEE ALSO\n.BR " + kPackage + "-launcher (1)\n");
            }
            continue;
        }
        expectRefused(r, dir, c.message);
    }
}

// A field of the package's control file.
std::string controlField(const std::string& deb, const std::string& field)
{
    // Asked for a single field, dpkg-deb prints its value without the field's name and ends it
    // with a line end, hence the "\n" in the expected values.
    RunResult r = runCommand({systemProgram("dpkg-deb"), "-f", deb, field});
    // A failure is returned as text that equals no expected value, so the caller's comparison
    // fails and shows the reason.
    return r.status == 0 ? r.out : "(dpkg-deb failed) " + r.describe();
}

TEST(PackageSettings, EveryIdentitySettingInThePackage)
{
    // Asked before anything is compiled or packed. GTEST_SKIP returns from the test itself, so the
    // first tool not found ends it.
    for (const char* tool : {"dpkg-deb", "lintian", "man"})
        if (systemProgram(tool).empty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps test installs it)";
    TempDir tmp("package-identity");
    writeFile(tmp / "page.1", kManualPage);
    // A library of a name long enough that the generated jar's Class-Path
    // wraps onto a second manifest line, which lintian reads cut short.
    const std::string phrases = tmp / "greeter-phrasebook-of-long-greetings.jar";
    makeDirs(tmp / "phrases-src");
    writeFile(tmp / "phrases-src/Phrases.java",
              "package phrases;\n\npublic final class Phrases {\n    private Phrases() {\n    }\n}\n");
    // The class file lands in phrases/phrases/, below the output directory by its package's name.
    RunResult javac = runCommand({VAKTEST_JAVAC, "--release", "8", "-d", tmp / "phrases", tmp / "phrases-src/Phrases.java"});
    ASSERT_EQ(javac.status, 0) << javac.describe();
    // -C enters the output directory first, so the entry is phrases/Phrases.class, the path a
    // class loader looks for.
    RunResult jar = runCommand({VAKTEST_JAR_TOOL, "--create", "--file", phrases, "-C", tmp / "phrases", "."});
    ASSERT_EQ(jar.status, 0) << jar.describe();
    std::string tree = tmp / "tree";
    // The ";" between the two jars makes them a CMake list, and the one in the changes parts two
    // changelog items. The description holds a paragraph to be wrapped, an empty line, and a line
    // starting with blanks that must stay as it is. The version has all three parts: epoch 1,
    // upstream 2.1~rc1 and revision 3.
    makeVendorTree(hostBuild(), tree,
                   {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                    "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR ";" + phrases,
                    "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main",
                    "-DVAK_RUNTIME_TRAINING=OFF", "-DVAK_PACKAGE_VERSION=1:2.1~rc1-3",
                    "-DVAK_PACKAGE_SUMMARY=friendly greeter of the command line",
                    "-DVAK_PACKAGE_DESCRIPTION=The greeter prints a greeting and the words it is given, in the order "
                    "given, one to a line; and ends.\\n\\nIt reads its greeting from the property vak.greeting.\\n"
                    "  greeter --extra",
                    "-DVAK_PACKAGE_HOMEPAGE=https://greeter.example.org/",
                    "-DVAK_PACKAGE_SECTION=utils", "-DVAK_PACKAGE_DEPENDS=fontconfig-config | fontconfig (>= 2.13)",
                    "-DVAK_PACKAGE_RECOMMENDS=xdg-utils",
                    "-DVAK_PACKAGE_CHANGES=A release candidate of the greeter's second version, which reads its "
                    "greeting from a property and prints its words one to a line.;Its own manual page.",
                    "-DVAK_APPLICATION_MANUAL_PAGE=" + tmp / "page.1", "-DVAK_PACKAGE_MAINTAINER=Greeter Maker <maker@greeter.example.org>"});
    // A fatal failure inside a called function ends only that function, so the test has to ask and
    // stop by itself.
    if (HasFatalFailure())
        return;
    RunResult cpack = runCommand({VAKTEST_CPACK, "--config", tree + "/CPackConfig.cmake", "-B", tmp / "out"});
    ASSERT_EQ(cpack.status, 0) << cpack.describe();
    const std::string arch = vaktest::installation::setting("arch");
    // File names leave out the epoch: 1:2.1~rc1-3 becomes vakidtest_2.1~rc1-3_ and the
    // architecture.
    const std::string deb = tmp / ("out/" + kPackage + "_2.1~rc1-3_" + arch + ".deb");
    // Fatal, since the checks from here on read this file.
    ASSERT_TRUE(pathExists(deb)) << cpack.describe();
    EXPECT_TRUE(pathExists(tmp / ("out/" + kPackage + "-2.1~rc1-3-linux-" + arch + ".tar.gz"))) << cpack.describe();

    // Unlike the file name, the control field keeps the epoch.
    EXPECT_EQ(controlField(deb, "Version"), "1:2.1~rc1-3\n");
    EXPECT_EQ(controlField(deb, "Section"), "utils\n");
    EXPECT_EQ(controlField(deb, "Homepage"), "https://greeter.example.org/\n");
    EXPECT_EQ(controlField(deb, "Recommends"), "xdg-utils\n");
    // The first line is the summary. The lines after it get one blank in front, the empty line
    // becomes " .", and the verbatim line goes from two leading blanks to three.
    EXPECT_EQ(controlField(deb, "Description"),
              "friendly greeter of the command line\n"
              " The greeter prints a greeting and the words it is given, in the order given,\n"
              " one to a line; and ends.\n"
              " .\n"
              " It reads its greeting from the property vak.greeting.\n"
              "   greeter --extra\n");
    // Searched in parts, since the field holds more than the setting gave. libc6 is not in the
    // setting, so finding it shows that the given relations are added to the package's other
    // dependencies and do not replace them.
    const std::string depends = controlField(deb, "Depends");
    EXPECT_NE(depends.find("fontconfig-config | fontconfig (>= 2.13)"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libc6 ("), std::string::npos) << depends;

    RunResult unpack = runCommand({systemProgram("dpkg-deb"), "-x", deb, tmp / "root"});
    ASSERT_EQ(unpack.status, 0) << unpack.describe();
    // The argument after the script becomes the shell's $0, so the path needs no quoting of its
    // own.
    RunResult changelog = runCommand({"/bin/sh", "-c", "gzip -dc \"$0\"", tmp / ("root/usr/share/doc/" + kPackage + "/changelog.Debian.gz")});
    // regex_match must cover the whole text, so a further entry or a stray line fails too. The
    // long item wraps with its second line indented under the first. The date is checked by its
    // form alone, as it changes from run to run, but its offset must be +0000.
    EXPECT_TRUE(std::regex_match(changelog.out,
                                 std::regex(kPackage + " \\(1:2\\.1~rc1-3\\) unstable; urgency=medium\n\n"
                                            "  \\* A release candidate of the greeter's second version, which reads its\n"
                                            "    greeting from a property and prints its words one to a line\\.\n"
                                            "  \\* Its own manual page\\.\n\n"
                                            " -- Greeter Maker <maker@greeter\\.example\\.org>  "
                                            "(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                                            "[0-9]{2}:[0-9]{2}:[0-9]{2} \\+0000\n")))
        << changelog.describe();

    // man finds the vendor's page under the command's name, and the start
    // command's own under <name>-launcher, both from the package's files.
    struct {
        std::string page;
        // Words of the page's NAME line, which tell the two pages apart.
        std::string says;
    } pages[] = {{kPackage, "greet the user in the words of the greeter"},
                 {kPackage + "-launcher", "start the Java application"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        RunOptions o;
        o.program = systemProgram("man");
        // -M limits the search to the unpacked package, so a page installed on the system cannot
        // answer.
        o.argv = {"man", "-M", tmp / "root/usr/share/man", p.page};
        // cat as the pager sends the page straight to the output. The fixed width keeps the
        // searched words on one line, and the locale selects the English page although the package
        // has a Japanese one too.
        o.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"MANPAGER", "cat"}, {"MANWIDTH", "80"}};
        RunResult man = runProgram(o);
        EXPECT_EQ(man.status, 0) << man.describe();
        EXPECT_NE(man.out.find(p.says), std::string::npos) << man.describe();
    }
    EXPECT_TRUE(pathExists(tmp / ("root/usr/share/man/ja/man1/" + kPackage + "-launcher.1.gz")));
    // The vendor gave one page, in one language, so none may appear under ja for the command
    // itself.
    EXPECT_FALSE(pathExists(tmp / ("root/usr/share/man/ja/man1/" + kPackage + ".1.gz")));

    RunOptions o;
    o.program = systemProgram("lintian");
    // --fail-on decides the exit status and --display-level what is printed. Both are set to
    // warnings and errors, so lesser tags affect neither check below.
    o.argv = {"lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb};
    // With HOME and TMPDIR in the test's directory, lintian finds no settings of the user's and
    // its working files are removed with the rest.
    o.env = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C.UTF-8"}, {"HOME", tmp.path()}, {"TMPDIR", tmp.path()}};
    o.timeoutSeconds = 300;
    RunResult lintian = runProgram(o);
    EXPECT_EQ(lintian.status, 0) << lintian.describe();
    // Compared with an empty text, so a failure lists the tags themselves.
    EXPECT_EQ(lintian.out, "") << lintian.describe();
}

// desktop-file-validate's hints are shown and the entry is made; a warning
// refuses it. Debian's own editors draw the hint of the first row.
TEST(PackageSettings, DesktopEntryHintsAreShownWarningsRefuse)
{
    if (systemProgram("desktop-file-validate").empty())
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    TempDir tmp("package-desktop");
    writeFile(tmp / "icon.png", pngImage(48, 48));
    // Enough for a desktop entry except its categories, which the rows add.
    const std::vector<std::string> base = {"-DVAK_PACKAGE_NAME=" + kPackage, "-DVAK_APPLICATION_JAR=" VAKTEST_GREETER_JAR,
                                           "-DVAK_APPLICATION_LIBRARIES=" VAKTEST_WORDS_JAR,
                                           "-DVAK_APPLICATION_MAIN_CLASS=greeter.Main", "-DVAK_DESKTOP_NAME=Greeter",
                                           "-DVAK_DESKTOP_ICON=" + tmp / "icon.png"};
    struct Case {
        std::string name;
        std::vector<std::string> settings;
        // Plain text, not a regular expression. An empty one is found in any output, so such a row
        // rests on its status and its entry.
        std::string said;   // in the configure's output
        std::string entry;  // lines of the entry (a regular expression); empty: refused
    };
    // The Exec line shows what the application accepts: %F for files by default, %U for URLs once
    // VAK_DESKTOP_URLS is ON or a MIME type is a scheme handler. The patterns use [\s\S]* to cross
    // lines, which "." would not.
    const std::vector<Case> cases = {
        {"a hint only", {"-DVAK_DESKTOP_CATEGORIES=Development;TextEditor"},
         "-- desktop-file-validate on the desktop entry: hint: value item \"TextEditor\" in key \"Categories\"",
         "Exec=" + kPackage + " %F\n[\\s\\S]*Categories=Development;TextEditor;\n"},
        {"URLs and start-up notification", {"-DVAK_DESKTOP_CATEGORIES=Network", "-DVAK_DESKTOP_URLS=ON",
                                            "-DVAK_DESKTOP_STARTUP_NOTIFY=ON"},
         "", "Exec=" + kPackage + " %U\n[\\s\\S]*StartupNotify=true\n$"},
        {"a scheme handler takes URLs", {"-DVAK_DESKTOP_CATEGORIES=Network", "-DVAK_DESKTOP_MIME_TYPES=x-scheme-handler/greet"},
         "", "Exec=" + kPackage + " %U\n[\\s\\S]*MimeType=x-scheme-handler/greet;\n"},
        {"a warning: the comment is the name", {"-DVAK_DESKTOP_CATEGORIES=Utility", "-DVAK_DESKTOP_COMMENT=Greeter"},
         "does not pass desktop-file-validate: warning: value \"Greeter\" for key \"Comment\" in group \"Desktop Entry\" "
         "looks the same as that of key \"Name\"", ""},
        {"URLs without an entry", {"-DVAK_DESKTOP_NAME=", "-DVAK_DESKTOP_ICON=", "-DVAK_DESKTOP_URLS=ON"},
         "VAK_DESKTOP_URLS is ON but VAK_DESKTOP_NAME is empty", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each row also matters to the refused ones: an entry left by an earlier
        // row would look like one made in spite of the refusal.
        std::string dir = tmp / ("tree" + std::to_string(++n));
        std::vector<std::string> settings = base;
        // The row's settings come after the base, and CMake keeps the last value given for a
        // variable. That is how the last row empties the name and icon set above.
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        RunResult r = configureVendorTree(hostBuild(), dir, settings);
        const std::string entry = dir + "/desktop/" + kPackage + ".desktop";
        // Hints come among the status lines and refusals among the errors, so both streams are
        // searched. Both sides go through oneLine, so that CMake's wrapping of a long message does
        // not hide it.
        EXPECT_NE(oneLine(r.out + r.err).find(oneLine(c.said)), std::string::npos) << r.describe();
        if (c.entry.empty()) {
            EXPECT_NE(r.status, 0) << r.describe();
            EXPECT_FALSE(pathExists(entry));
            continue;
        }
        // Fatal: the checks below need the entry, and a failure here ends the later rows as well.
        ASSERT_EQ(r.status, 0) << r.describe();
        const std::string made = pathExists(entry) ? readFile(entry) : "(missing)";
        EXPECT_TRUE(std::regex_search(made, std::regex(c.entry))) << made;
        // The tool is run again on the file as written. Hints leave its status at 0, so the first
        // row passes here too.
        RunResult validate = runCommand({systemProgram("desktop-file-validate"), entry});
        EXPECT_EQ(validate.status, 0) << validate.describe();
    }
}

}  // namespace
