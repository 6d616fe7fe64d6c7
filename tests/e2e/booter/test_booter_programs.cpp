// The programs as files: word size, what they need from the loader, and what
// happens when the loader cannot give it.
#include "booter_support.h"

#include <elf.h>

namespace vaktest::booter {
namespace {

using namespace vaktest;

const char* const kPrograms[] = {"boot", "vak50", "vak14", "vak50_demo", "vak14_demo"};

std::string readelf(const std::string& option, const std::string& file)
{
    // The -W option keeps readelf from cutting or wrapping long lines, which the substring
    // searches in the callers rely on. A failed run is recorded without ending the test, and
    // whatever was printed is still returned.
    RunResult r = runCommand({"/usr/bin/readelf", option, "-W", file});
    EXPECT_EQ(r.status, 0) << r.describe();
    return r.out;
}

class BooterPrograms : public BooterTest {};

TEST_P(BooterPrograms, WordSizeLibrariesAndNoSearchPath)
{
    const bool i386 = build().name == "i386";
    for (const char* program : kPrograms) {
        SCOPED_TRACE(program);
        std::string file = build().stageDir + "/" + program;
        std::string bytes = readFile(file);
        // The smaller 32-bit header is enough for both word sizes, since the magic, class and
        // machine fields lie at the same offsets in both. Without this check a truncated file
        // would be indexed past its end.
        ASSERT_GE(bytes.size(), sizeof(Elf32_Ehdr));
        ASSERT_EQ(bytes.compare(0, SELFMAG, ELFMAG), 0);
        EXPECT_EQ(bytes[EI_CLASS], i386 ? ELFCLASS32 : ELFCLASS64);
        // The machine number is stored low byte first at offset 18, so bytes 3E 00 give 62, which
        // is EM_X86_64. The casts keep a byte of 0x80 or more from being sign-extended.
        unsigned machine = static_cast<unsigned char>(bytes[18]) | static_cast<unsigned char>(bytes[19]) << 8;
        EXPECT_EQ(machine, i386 ? EM_386 : EM_X86_64);

        std::string dynamic = readelf("-d", file);
        EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
        EXPECT_EQ(dynamic.find("(RUNPATH)"), std::string::npos) << dynamic;
        bool booter = std::string(program) != "boot";
        // The test is an equality, so it works both ways: the four booters must need each library,
        // and boot must need none of them.
        for (const char* lib : {"[libjvm.so]", "[libjava.so]", "[libverify.so]"})
            EXPECT_EQ(dynamic.find(std::string("Shared library: ") + lib) != std::string::npos, booter) << lib;
        if (booter) {
            std::string symbols = readelf("--dyn-syms", file);
            // The symbol's version is part of what is expected, so a reference to JNI_CreateJavaVM
            // without it fails.
            EXPECT_NE(symbols.find("JNI_CreateJavaVM@SUNWprivate_1.1"), std::string::npos) << symbols;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterPrograms, ::testing::ValuesIn(allBuilds()), buildName);

// A booter started with the JRE of the other word size: the loader passes
// over the libraries it cannot use and the program never starts.
TEST(BooterWordSize, OtherWordSizesJreDoesNotStart)
{
    std::vector<Build> builds = allBuilds();
    if (builds.size() < 2)
        GTEST_SKIP() << "needs the i386 build: " << missingBuildsReason();
    // Both pairings are tried: 1 - i gives the other build, so round 0 runs builds[0] with the JRE
    // of builds[1], and round 1 the reverse.
    for (int i = 0; i < 2; i++) {
        const Build& program = builds[static_cast<size_t>(i)];
        const Build& jre = builds[static_cast<size_t>(1 - i)];
        SCOPED_TRACE(program.name + " booter with the " + jre.name + " JRE");
        TempDir dir("booter");
        makeInstallDir(program, dir.path());
        BooterRun run = runBooter(program, dir.path(), "vak50", {"a"},
                                  {{"LD_LIBRARY_PATH", jreLibraryPath(jre.jreHome)}});
        expectNeverStarted(run, dir.path());
    }
}

}  // namespace
}  // namespace vaktest::booter
