// tools/make-jre-home over the layouts of installed runtimes: the 9+ layout
// with and without a client VM, and the 8 layout with its jre/ directory;
// absolute links, and relative ones that survive a move.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vaktest.h"

namespace {

using namespace vaktest;

// Runs the script on fake runtimes built from empty files in a temporary directory, then checks
// where the links in the resulting home lead. Accepted layouts are each run twice, with absolute
// and with relative links, and the relative run is moved before its links are followed. Refused
// inputs have to give a non-zero status, a message on stderr and no bin/java in the home.
const std::string kScript = std::string(VAKTEST_SOURCE_DIR) + "/tools/make-jre-home";

TEST(MakeJreHome, LinksTheLayoutOfEachRuntime)
{
    // The last three fields are the expected targets, relative to the runtime's top. Where a
    // runtime has both a server and a client VM, the client one is expected.
    struct {
        const char* name;
        std::vector<std::string> files;  // of the fake runtime
        std::string java, libjvm, libdir;
    } cases[] = {
        {"9+ server only", {"bin/java", "lib/server/libjvm.so", "lib/libjava.so", "lib/libverify.so"}, "bin/java",
         "lib/server/libjvm.so", "lib"},
        {"9+ with client VM",
         {"bin/java", "lib/server/libjvm.so", "lib/client/libjvm.so", "lib/libjava.so", "lib/libverify.so"}, "bin/java",
         "lib/client/libjvm.so", "lib"},
        {"8 JDK",
         {"bin/java", "jre/bin/java", "jre/lib/amd64/server/libjvm.so", "jre/lib/amd64/libjava.so",
          "jre/lib/amd64/libverify.so"},
         "bin/java", "jre/lib/amd64/server/libjvm.so", "jre/lib/amd64"},
        {"8 JRE i386", {"jre/bin/java", "jre/lib/i386/client/libjvm.so", "jre/lib/i386/libjava.so",
                        "jre/lib/i386/libverify.so"},
         "jre/bin/java", "jre/lib/i386/client/libjvm.so", "jre/lib/i386"},
    };
    for (const auto& c : cases) {
        for (bool relative : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (relative ? ", --relative" : ""));
            TempDir dir("jrehome");
            // Resolved first because the checks compare against realPath() results: a symlink in
            // the temporary path would otherwise make equal files look different.
            std::string top = realPath(dir.path()) + "/top";
            std::string jdk = top + "/jdk";
            for (const auto& f : c.files) {
                makeDirs((jdk + "/" + f).substr(0, (jdk + "/" + f).rfind('/')));
                writeFile(jdk + "/" + f, "", 0755);
            }
            // Deeper than the runtime, as a JRE home named a/b in an installation may be.
            std::string home = top + "/a/home";
            std::vector<std::string> argv = {kScript, jdk, home};
            if (relative)
                argv.insert(argv.begin() + 1, "--relative");
            RunResult r = runCommand(argv);
            ASSERT_EQ(r.status, 0) << r.describe();
            if (relative) {
                // Moved as a whole, the links still lead into the runtime beside them.
                ASSERT_EQ(rename(top.c_str(), (top + "-moved").c_str()), 0);
                // jdk and home are strings built from the old top, so both are rebuilt, or the
                // checks would look at paths that are gone.
                top += "-moved";
                jdk = top + "/jdk";
                home = top + "/a/home";
            }
            // The link names stay the same for every runtime: even a server VM in lib/server is
            // reached as lib/i386/client/libjvm.so.
            std::map<std::string, std::string> links = {
                {"bin/java", c.java},
                {"lib/i386/client/libjvm.so", c.libjvm},
                {"lib/i386/libjava.so", c.libdir + "/libjava.so"},
                {"lib/i386/libverify.so", c.libdir + "/libverify.so"},
            };
            for (const auto& [link, target] : links) {
                EXPECT_EQ(realPath(home + "/" + link), jdk + "/" + target) << link;
                RunResult l = runCommand({"/bin/readlink", home + "/" + link});
                // rfind('/', 0) matches only at position 0, so a target such as /tmp/x gives
                // false, as an absolute link should, and ../x gives true.
                EXPECT_EQ(l.out.rfind('/', 0) != 0, relative) << link << " -> " << l.out;
            }
            for (const char* empty : {"native_threads", "motif21", "xawt"}) {
                struct stat st;
                // lstat does not follow links, so a symlink to a directory fails here too.
                EXPECT_TRUE(lstat((home + "/lib/i386/" + empty).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    << empty << " is no directory";
                EXPECT_EQ(listDir(home + "/lib/i386/" + empty), std::vector<std::string>{}) << empty;
            }
        }
    }
}

TEST(MakeJreHome, RefusesARuntimeWithoutItsLibraries)
{
    TempDir dir("jrehome");
    writeFile(dir / "x", "");
    makeDirs(dir / "jdk/bin");
    // With bin/java present, what this runtime lacks is its libraries.
    writeFile(dir / "jdk/bin/java", "", 0755);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {kScript},
             {kScript, dir / "missing", dir / "home"},
             {kScript, dir / "jdk", dir / "home"},
             {kScript, "--relative", dir / "jdk", dir / "home"},
             {kScript, "--absolute", dir / "jdk", dir / "home"}}) {
        RunResult r = runCommand(args);
        EXPECT_NE(r.status, 0) << r.describe();
        EXPECT_NE(r.err, "") << r.describe();
        // The cases share one home, so a bin/java left by one run also fails the runs after it.
        EXPECT_FALSE(pathExists(dir / "home/bin/java"));
    }
}

}  // namespace
