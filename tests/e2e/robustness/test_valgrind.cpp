// valgrind over boot on every way it ends: statuses 0 to 5 and the child's 1
// (the allocation-switch build of boot for the refusals). No invalid access,
// nothing definitely or indirectly lost, in the parent and in the forked child
// up to its program execution (--trace-children=no: java and the booter are
// not watched).
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "robustness_support.h"

namespace vaktest::robustness {
namespace {

// Lies outside the statuses 0 to 5 that the cases expect, so a valgrind finding cannot pass for
// one of boot's own endings.
const int kValgrindError = 97;

// Tries PATH first, then two usual directories, and returns the first executable match, or an
// empty string, on which the test skips. An unset PATH gives ":/usr/bin:/usr/local/bin", whose
// leading empty entry is passed over.
std::string findValgrind()
{
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path != nullptr ? path : "") + ":/usr/bin:/usr/local/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t colon = dirs.find(':', at);
        std::string dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && access((dir + "/valgrind").c_str(), X_OK) == 0)
            return dir + "/valgrind";
        if (colon == std::string::npos)
            break;
        // Steps past the colon; a trailing one leaves `at` equal to the size, where substr still
        // yields an empty entry instead of throwing.
        at = colon + 1;
    }
    return "";
}

// NoBooters creates only tmp/ in the working directory, NoTmp not even that, and Installed fills
// it with makeInstallDir.
enum class Place { NoBooters, NoTmp, Installed };
// Fake is reachable only through {HOME} in the words, because PATH then names a missing directory;
// FakeOnPath puts its bin on PATH too.
enum class Home { Fake, FakeOnPath, Real };

struct ValgrindCase {
    const char* name;
    bool allocSwitch;
    // Passed on unchanged; empty leaves the variable out of the run's settings. The cases that
    // fill it also set allocSwitch, which selects the boot program that goes with it.
    std::string refuse;  // VAK_FAIL_ALLOC
    std::vector<std::string> words;  // {HOME} is the JRE home
    Place place;
    Home home;
    int status;
    // Compared as a whole list, so {} demands that no descendant status is reported.
    std::vector<int> children;
};

// A refusal's effect depends on the words beside it: "malloc:3" ends with status 1 when "-args a"
// is given but with 2 without it, and "malloc:4" gives 1 with the home from PATH but 3 with
// -jrehome. Changing a case's words can therefore move the refusal to another step.
const std::vector<ValgrindCase> valgrindCases = {
    {"Help", false, "", {"-help"}, Place::NoBooters, Home::Fake, 0, {}},
    {"HelpJapanese", false, "", {"-j", "-help"}, Place::NoBooters, Home::Fake, 0, {}},
    {"NoArguments", false, "", {}, Place::NoBooters, Home::Fake, 1, {}},
    {"UnknownOption", false, "", {"-demo", "-x"}, Place::NoBooters, Home::Fake, 1, {}},
    {"JreHomeMissing", false, "", {"-jversion", "5", "-jrehome", "/nonexistent/jre"}, Place::NoBooters, Home::Fake, 1,
     {}},
    {"RepeatedJreHome", false, "", {"-jrehome", "{HOME}", "-jrehome", "{HOME}", "-jversion", "1.4"},
     Place::NoBooters, Home::Fake, 0, {1}},
    {"NoJavaOnPath", false, "", {"-jversion", "5"}, Place::NoBooters, Home::Fake, 1, {}},
    {"HomeWorkAreaRefused", true, "malloc:1", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoBooters, Home::Fake,
     1, {}},
    {"ArgsVectorRefused", true, "malloc:3", {"-jversion", "5", "-jrehome", "{HOME}", "-args", "a"}, Place::NoBooters,
     Home::Fake, 1, {}},
    {"CandidateRefused", true, "malloc:4", {"-jversion", "5", "-args", "a"}, Place::NoBooters, Home::FakeOnPath, 1,
     {}},
    {"ScandirRefused", true, "scandir:1", {"-jversion", "5"}, Place::NoBooters, Home::FakeOnPath, 1, {}},
    {"NoTmp", false, "", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoTmp, Home::Fake, 2, {}},
    {"ProbeProgramPathRefused", true, "malloc:3", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoBooters,
     Home::Fake, 2, {}},
    {"LibraryPathRefused", true, "malloc:4", {"-jversion", "1.4", "-jrehome", "{HOME}"}, Place::NoBooters, Home::Fake,
     3, {}},
    {"SetLibraryPathRefused", true, "setenv:1", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoBooters,
     Home::Fake, 4, {}},
    {"SetXFileSearchPathRefused", true, "setenv:3", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoBooters,
     Home::Fake, 4, {}},
    {"ForkRefused", true, "fork:1", {"-jversion", "5", "-jrehome", "{HOME}", "-args", "a"}, Place::NoBooters,
     Home::Fake, 5, {}},
    {"TmpFileRemovedBySomeoneElse", true, "remove:1", {"-jversion", "5", "-jrehome", "{HOME}"}, Place::NoBooters,
     Home::Fake, 0, {1}},
    {"ChildCannotExecuteTheBooter", false, "", {"-jversion", "5", "-demo", "-jrehome", "{HOME}", "-args", "a", "b"},
     Place::NoBooters, Home::Fake, 0, {1}},
    {"HomeFromPath", false, "", {"-j", "-jversion", "1.5", "-args", "a"}, Place::NoBooters, Home::FakeOnPath, 0, {1}},
    {"BooterStarted", false, "", {"-jversion", "5", "-jrehome", "{HOME}", "-args", "a"}, Place::Installed, Home::Real,
     0, {0}},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ValgrindCase; without it a failure would print the parameter as raw bytes.
void PrintTo(const ValgrindCase& c, std::ostream* os)
{
    *os << c.name;
}

class BootUnderValgrind : public ::testing::TestWithParam<ValgrindCase> {};

TEST_P(BootUnderValgrind, NoErrorNoLeak)
{
    const ValgrindCase& c = GetParam();
#ifdef HOSTILE_SANITIZER_BUILD
    GTEST_SKIP() << "valgrind cannot watch programs built with AddressSanitizer; the host build runs these cases";
#endif
    std::string valgrind = findValgrind();
    if (valgrind.empty())
        GTEST_SKIP() << "valgrind is not installed (scripts/install-deps installs it)";
    const vaktest::Build& build = vaktest::hostBuild();
    TempDir dir("hostile-valgrind");
    std::string cwd = canonical(dir.path());
    // NoTmp matches neither branch: the missing tmp/ is what that case is about.
    if (c.place == Place::Installed)
        vaktest::makeInstallDir(build, cwd);
    else if (c.place == Place::NoBooters)
        vaktest::makeDirs(cwd + "/tmp");
    std::string home = cwd + "/jdk";
    if (c.home == Home::Real)
        home = build.jreHome;
    else
        vaktest::launcher::makeFakeJreHome(home);
    vaktest::writeFile(cwd + "/version.txt", "java version \"1.5.0_22\"\n");

    vaktest::RunOptions o;
    // Leaks count as errors through --errors-for-leak-kinds, and any error turns the exit status
    // into kValgrindError, so the status comparisons below catch both.
    o.argv = {valgrind, "-q", "--leak-check=full", "--show-leak-kinds=definite,indirect",
              "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=" + std::to_string(kValgrindError),
              "--trace-children=no",
              c.allocSwitch ? vaktest::launcher::allocSwitchBootProgram() : build.stageDir + "/boot"};
    // Only a word that is exactly {HOME} is replaced; the path is not known until the temporary
    // directory exists.
    for (const auto& w : c.words)
        o.argv.push_back(w == "{HOME}" ? home : w);
    o.cwd = cwd;
    // For FakeOnPath the first entry, empty/bin, is not created here, so the search has to get
    // past it to reach the fake home.
    o.env = {{"TZ", "UTC"}, {"FAKE_JAVA_STDERR", cwd + "/version.txt"},
             {"PATH", c.home == Home::FakeOnPath ? cwd + "/empty/bin:" + home + "/bin" : "/nonexistent/bin"}};
    if (!c.refuse.empty())
        o.env["VAK_FAIL_ALLOC"] = c.refuse;
    RunResult r = vaktest::runProgram(o);

    EXPECT_EQ(r.status, c.status) << r.describe();
    // A forked child stays under valgrind until it executes a program, so an error there shows up
    // here as 97 instead of the expected 1.
    EXPECT_EQ(r.descendantStatuses, c.children) << r.describe();
    // -q leaves valgrind silent unless it found something.
    EXPECT_FALSE(contains(r.err, "==")) << r.describe();
    // Shows that boot itself ran: a valgrind that failed to start could also end with status 1,
    // which several cases expect.
    EXPECT_TRUE(contains(r.out, "starting ...\nparsing arguments...\n")) << r.describe();
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Launcher, BootUnderValgrind, ::testing::ValuesIn(valgrindCases),
                         [](const testing::TestParamInfo<ValgrindCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vaktest::robustness
