// The sh blocks of the README and the guides, the README's first one left
// out (the tree's own build and test), run as they stand, in the order of
// pagesWithRunBlocks(): in a copy of the sources, with the packages of this
// build beside them, as root. Other blocks (```shell, ```text) are not run.
#include <unistd.h>

#include <gtest/gtest.h>

#include "documents.h"
#include "installation_support.h"

namespace vaktest::installation {
namespace {

using namespace vaktest;

std::string readmeScript()
{
    std::string script = "set -euxo pipefail\n";
    for (const std::string& page : pagesWithRunBlocks()) {
        std::vector<std::string> blocks = shBlocks(std::string(VAKTEST_SOURCE_DIR) + "/" + page);
        for (size_t i = page == "README.md" ? 1 : 0; i < blocks.size(); ++i)
            script += "# " + page + "\n" + blocks[i];
    }
    return script;
}

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(Readme, ShellBlocksWork)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the README's and the guides' commands install a Debian package: they need root";
    for (const char* tool : {"dpkg", "dpkg-query", "tar", "bash", "man"})
        if (systemProgram(tool).empty())
            GTEST_SKIP() << tool << " is not installed";
    if (setting("bundled") != "1")
        GTEST_SKIP() << "the README's commands are those of the default build, with the bundled runtime; "
                        "this build has VAK_BUNDLE_RUNTIME=OFF";
    SystemPackageLock lock;
    const std::string name = setting("name");
    if (debianPackageInstalled(name))
        GTEST_SKIP() << "the package " << name << " is installed already; the test will not replace it";

    std::string script = readmeScript();
    ASSERT_NE(script.find("dpkg -i"), std::string::npos) << script;

    TempDir work("readme");
    RunResult copy = runCommand({"/bin/sh", "-c",
                                 "tar -C \"$0\" --exclude='./build*' --exclude=./.git -cf - . | tar -C \"$1\" -xf -",
                                 VAKTEST_SOURCE_DIR, work.path()});
    ASSERT_EQ(copy.status, 0) << copy.describe();
    // The packages a vendor hands to a user, as the README names them.
    for (const char* generator : {"DEB", "TGZ"}) {
        std::string made = makePackage(generator, work / ("made-" + std::string(generator)));
        ASSERT_EQ(rename(made.c_str(), (work / made.substr(made.rfind('/') + 1)).c_str()), 0) << made;
    }

    PurgeOnExit purge{name};
    PurgeOnExit purgeExample{"rhino-shell"};
    RunOptions o;
    o.program = systemProgram("bash");
    o.argv = {"bash", "-c", script};
    o.cwd = work.path();
    o.inheritEnvironment = true;
    o.env["LANG"] = "C.UTF-8";
    // The start command's per-user directory, kept out of root's own home.
    o.env["HOME"] = work.path();
    o.timeoutSeconds = 540;
    RunResult r = runProgram(o);
    ASSERT_EQ(r.status, 0) << r.describe();
    // The package's run, the archive's two, the vendor's installation.
    EXPECT_EQ(count(r.out, "sample application: launch key accepted\n"), 4u) << r.describe();
    // cat of the package's boot log.
    EXPECT_NE(r.out.find("\n引数 [1]: a\n引数 [2]: b c\nアプリケーションを起動します。\n"), std::string::npos)
        << r.describe();
    // man of the start command, found on the system's manual path.
    std::string heading = name + "(1)";
    for (char& c : heading)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(r.out.find(heading), std::string::npos) << r.describe();
    EXPECT_NE(r.out.find("status 0\n"), std::string::npos) << r.describe();
    // The vendor's example: Rhino's package, its runtime option reaching it.
    EXPECT_NE(r.out.find("\nrhino says 42, hello from the package\n"), std::string::npos) << r.describe();
    // Its script and its compiler's output by relative names, where the commands ran; the shell's output piped.
    EXPECT_NE(r.out.find("\nSQUARES 1,4,9\nsquares.class\n"), std::string::npos) << r.describe();
    EXPECT_FALSE(debianPackageInstalled("rhino-shell")) << "the README's own dpkg -P did not remove it";
    EXPECT_FALSE(debianPackageInstalled(name)) << "the README's own dpkg -P did not remove it";
    EXPECT_FALSE(pathExists(setting("prefix")));
}

}  // namespace
}  // namespace vaktest::installation
