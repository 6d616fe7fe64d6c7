// Load: ten launchers started at once in one installation directory each get
// a temporary file of their own and each start their booter; ./tmp is left empty.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "robustness_support.h"

namespace vaktest::robustness {
namespace {

class HostileLoad : public HostileTest {};

TEST_P(HostileLoad, TenLaunchersAtOnce)
{
    const int launchers = 10;
    TempDir dir("hostile-load");
    std::string root = canonical(dir.path());
    std::string install = root + "/install";
    vaktest::makeInstallDir(build(), install);
    // The real runtime's libraries, with a java that notes the file it writes
    // into and answers only once every launcher's probe has noted its own: the
    // probes run at once. One that waited in vain notes so in record.alone.
    std::string home = root + "/jre";
    makeJreHomeAt(build(), home);
    ASSERT_EQ(unlink((home + "/bin/java").c_str()), 0);
    std::string record = root + "/record";
    vaktest::writeFile(home + "/bin/java",
                       "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" >> '" + record
                           + "'\nn=0; while [ $(wc -l < '" + record + "') -lt " + std::to_string(launchers)
                           + " ]; do n=$((n+1)); [ $n -lt 3000 ] || { echo \"$out\" >> '" + record
                           + ".alone'; break; }; sleep 0.01; done\necho 'java version \"1.5.0_22\"' >&2\n",
                       0755);
    std::string script = "i=0; while [ $i -lt " + std::to_string(launchers)
                         + " ]; do \"$0\" -jversion 5 -jrehome \"$1\" -args $i > out.$i 2>&1 & i=$((i+1)); done; wait";
    vaktest::RunOptions o;
    o.argv = {"/bin/sh", "-c", script, build().stageDir + "/boot", home};
    o.cwd = install;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC"}};
    RunResult r = vaktest::runProgram(o);

    EXPECT_EQ(r.status, 0) << r.describe();
    EXPECT_EQ(r.descendantStatuses, std::vector<int>(launchers, 0)) << r.describe();
    std::vector<std::string> names = lines(vaktest::readFile(record));
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(names.size(), static_cast<size_t>(launchers));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(launchers)) << vaktest::readFile(record);
    EXPECT_FALSE(vaktest::pathExists(record + ".alone")) << "probes that ran alone:\n" << vaktest::readFile(record + ".alone");
    for (const auto& name : names)
        EXPECT_TRUE(std::regex_match(name, std::regex(install + "/tmp/\\.ver_tmp_[0-9]{14}[0-8]?"))) << name;
    for (int i = 0; i < launchers; i++) {
        std::string out = vaktest::readFile(install + "/out." + std::to_string(i));
        EXPECT_TRUE(contains(out, "argument[1]: " + std::to_string(i) + "\nmax heap:")) << out;
        EXPECT_TRUE(contains(out, "sample application: boot method returns\n")) << out;
    }
    EXPECT_TRUE(vaktest::listDir(install + "/tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, HostileLoad, ::testing::ValuesIn(vaktest::allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::robustness
