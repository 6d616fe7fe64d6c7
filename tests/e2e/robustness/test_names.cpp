// Hostile names: JRE homes and working directories whose names hold blanks,
// quotes, "$", backticks, newlines and bytes that are not UTF-8. Only the
// intended java and booter run, and every text is printed as it is.
#include <string>
#include <vector>

#include "robustness_support.h"

namespace vaktest::robustness {
namespace {

struct HostileName {
    const char* label;
    std::string name;
    int homeBooterStatus;  // the booter's status with the JRE home of that name
    int cwdBooterStatus;   // with the working directory of that name
    // What Java makes of the name, escaped as the sample prints it, where that
    // is not escapedAsReceived(name): as an argument (NewStringUTF) and in the
    // environment (the C locale's decoding).
    std::string javaArgument = "";
    std::string javaEnvironment = "";
};

// Each would make a shell run `touch` if a command line were built from it.
// Two are refused past the launcher: the dynamic loader splits LD_LIBRARY_PATH
// at ";" as well as at ":", so it finds no libjvm.so (127); and the JVM, in the
// C locale, cannot turn bytes that are not UTF-8 into the jar's path, so the
// boot class is not found (4).
const std::vector<HostileName> hostileNames = {
    {"blanks", "j re  home ", 0, 0},
    {"quotes", "it's \"quoted\"", 0, 0},
    {"semicolon", "a; touch PWNED", 127, 0},
    {"dollar", "$HOME$(touch PWNED)${IFS}", 0, 0},
    {"backticks", "`touch PWNED`", 0, 0},
    {"newline", "first\nsecond", 0, 0},
    // OpenJDK 17's NewStringUTF takes each byte that is not UTF-8 as its
    // Latin-1 character and, here, loses the last character of the name; the
    // C locale makes each such byte U+FFFD.
    {"not UTF-8", "\xff\xfe\x80name", 0, 4, "\\u00FF\\u00FE\\u0080nam", "\\uFFFD\\uFFFD\\uFFFDname"},
};

// What the booter's end leaves: the loader's complaint and no log, or the log's last lines.
void expectBooterEnd(const RunResult& r, int status, const std::string& install)
{
    EXPECT_EQ(r.descendantStatuses, std::vector<int>{status}) << r.describe();
    if (status == 127) {
        EXPECT_TRUE(contains(r.err, "error while loading shared libraries: libjvm.so")) << r.describe();
        EXPECT_FALSE(vaktest::pathExists(install + "/log/boot.log"));
    } else if (status == 4) {
        ASSERT_TRUE(vaktest::pathExists(install + "/log/boot.log"));
        EXPECT_TRUE(contains(vaktest::readFile(install + "/log/boot.log"), "起動クラスがみつかりません。\n終了しました。\n"));
    }
}

const std::string ldLineEn = "environment variable \"LD_LIBRARY_PATH\": ";

// Nothing named PWNED anywhere under `root`: no shell ever saw a name.
void expectNoShellRan(const std::string& root)
{
    RunResult found = vaktest::runCommand({"find", root, "-name", "PWNED"});
    EXPECT_EQ(found.out, "") << "a shell interpreted a name";
}

class HostileNames : public HostileTest {};

// The JRE home under a hostile name, given with -jrehome and found on PATH.
TEST_P(HostileNames, JreHome)
{
    for (const auto& row : hostileNames) {
        for (bool onPath : {false, true}) {
            SCOPED_TRACE(std::string(row.label) + (onPath ? ", on PATH" : ", with -jrehome"));
            TempDir dir("hostile-names");
            std::string root = canonical(dir.path());
            std::string install = root + "/install";
            std::string home = root + "/" + row.name;
            vaktest::makeInstallDir(build(), install);
            makeJreHomeAt(build(), home);
            std::vector<std::string> words = {"-jversion", "5"};
            Env env;
            if (onPath)
                env["PATH"] = "/nonexistent/bin:" + home + "/bin:/usr/bin:/bin";
            else
                words.insert(words.end(), {"-jrehome", home});
            words.insert(words.end(), {"-args", row.name});
            RunResult r = runBootIn(build(), install, words, env);

            std::string ld = vaktest::launcher::libraryPath(home, false);
            EXPECT_EQ(r.status, 0) << r.describe();
            // The real java ran: no error code, and it names neither 1.4 nor 1.5.
            ASSERT_GE(lines(r.out).size(), 4u) << r.describe();
            EXPECT_EQ(lines(r.out)[3],
                      "java version specified with -jversion may be different from JRE version. but continue...")
                << r.describe();
            EXPECT_TRUE(contains(r.out, ldLineEn + ld + "\n")) << r.describe();
            expectBooterEnd(r, row.homeBooterStatus, install);
            if (row.homeBooterStatus != 0) {
                expectNoShellRan(root);
                continue;
            }
            EXPECT_TRUE(contains(r.out, "sample application: boot method returns\n")) << r.describe();
            // Bytes that are not UTF-8 reach Java through the JVM's own decoding
            // (NewStringUTF, the C locale's for the environment); the log keeps them.
            std::string argument = row.javaArgument.empty() ? escapedAsReceived(row.name) : row.javaArgument;
            std::string environment = escapedAsReceived(ld);
            if (!row.javaEnvironment.empty())
                for (size_t at = 0; (at = environment.find(escapedAsReceived(row.name), at)) != std::string::npos;
                     at += row.javaEnvironment.size())
                    environment.replace(at, escapedAsReceived(row.name).size(), row.javaEnvironment);
            EXPECT_TRUE(contains(r.out, "argument[1]: " + argument + "\n")) << r.describe();
            EXPECT_TRUE(contains(r.out, "env LD_LIBRARY_PATH: " + environment + "\n")) << r.describe();
            ASSERT_TRUE(vaktest::pathExists(install + "/log/boot.log"));
            EXPECT_TRUE(contains(vaktest::readFile(install + "/log/boot.log"), "引数 [1]: " + row.name + "\n"));
            EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
            expectNoShellRan(root);
        }
    }
}

// The installation directory, and so the working directory, under a hostile name.
TEST_P(HostileNames, WorkingDirectory)
{
    for (const auto& row : hostileNames) {
        SCOPED_TRACE(row.label);
        TempDir dir("hostile-names");
        std::string root = canonical(dir.path());
        std::string install = root + "/" + row.name;
        vaktest::makeInstallDir(build(), install);
        RunResult r = runBootIn(build(), install, {"-jversion", "5", "-jrehome", build().jreHome, "-args", "a"});
        EXPECT_EQ(r.status, 0) << r.describe();
        expectBooterEnd(r, row.cwdBooterStatus, install);
        if (row.cwdBooterStatus != 0) {
            expectNoShellRan(root);
            continue;
        }
        EXPECT_TRUE(contains(r.out, "java.class.path: " + escapedAsReceived(install + "/" + build().jarName) + "\n"))
            << r.describe();
        EXPECT_TRUE(contains(r.out, "sample application: boot method returns\n")) << r.describe();
        EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
        expectNoShellRan(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, HostileNames, ::testing::ValuesIn(vaktest::allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::robustness
