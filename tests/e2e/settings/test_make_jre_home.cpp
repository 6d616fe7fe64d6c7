// tools/make-jre-home over the layouts of installed runtimes: the 9+ layout
// with and without a client VM, and the 8 layout with its jre/ directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vaktest.h"

namespace {

using namespace vaktest;

// Runs the script as a child process on fake runtimes made of small placeholder files, then
// follows the links it leaves in the new home. One test needs each link to resolve to the right
// file of the fake runtime, the other needs a failing status, a message and no bin/java.
const std::string kScript = std::string(VAKTEST_SOURCE_DIR) + "/tools/make-jre-home";

TEST(MakeJreHome, LinksTheLayoutOfEachRuntime)
{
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
        SCOPED_TRACE(c.name);
        TempDir dir("jrehome");
        // The links are compared after realPath, so the expected side has to start from a resolved
        // directory too; a temporary directory reached through a symbolic link would otherwise
        // fail every row.
        std::string jdk = realPath(dir.path()) + "/jdk";
        for (const auto& f : c.files) {
            // Cuts the path at its last slash to get the parent: lib/server/libjvm.so needs
            // jdk/lib/server.
            makeDirs((jdk + "/" + f).substr(0, (jdk + "/" + f).rfind('/')));
            writeFile(jdk + "/" + f, "", 0755);
        }
        std::string home = dir / "home";
        RunResult r = runCommand({kScript, jdk, home});
        ASSERT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(realPath(home + "/bin/java"), jdk + "/" + c.java);
        // The home has one fixed layout whatever the runtime's own: for "9+ server only",
        // lib/i386/client/libjvm.so must lead to jdk/lib/server/libjvm.so.
        EXPECT_EQ(realPath(home + "/lib/i386/client/libjvm.so"), jdk + "/" + c.libjvm);
        EXPECT_EQ(realPath(home + "/lib/i386/libjava.so"), jdk + "/" + c.libdir + "/libjava.so");
        EXPECT_EQ(realPath(home + "/lib/i386/libverify.so"), jdk + "/" + c.libdir + "/libverify.so");
        for (const char* empty : {"native_threads", "motif21", "xawt"})
            EXPECT_EQ(listDir(home + "/lib/i386/" + empty), std::vector<std::string>{}) << empty;
    }
}

TEST(MakeJreHome, RefusesARuntimeWithoutItsLibraries)
{
    TempDir dir("jrehome");
    writeFile(dir / "x", "");
    makeDirs(dir / "jdk/bin");
    writeFile(dir / "jdk/bin/java", "", 0755);
    // In turn: no arguments, a runtime directory that does not exist, and one that holds bin/java
    // but no libraries.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {kScript}, {kScript, dir / "missing", dir / "home"}, {kScript, dir / "jdk", dir / "home"}}) {
        RunResult r = runCommand(args);
        EXPECT_NE(r.status, 0) << r.describe();
        EXPECT_NE(r.err, "") << r.describe();
        EXPECT_FALSE(pathExists(dir / "home/bin/java"));
    }
}

}  // namespace
