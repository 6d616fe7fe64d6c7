// Handovers a start command never writes, forged by hand: each is refused
// with the booter's usual error for its options, never a crash, never taken
// half-way.
#include "booter_support.h"

#include <unistd.h>

namespace vaktest::booter {
namespace {

using namespace vaktest;

class BooterHandover : public BooterTest {};

const std::string kHead = kLog.demo + kLog.jdk5;

TEST_P(BooterHandover, ForgedHandoversAreRefused)
{
    {
        SCOPED_TRACE("the handover a start command gives, for comparison");
        TempDir dir("handover");
        makeInstallDir(build(), dir.path());
        writeFile(dir / "options", "");
        for (const char* handover : {"3,4,5,6", "3,4,5,6,7"}) {
            SCOPED_TRACE(handover);
            BooterRun run = runHandedOver(build(), dir.path(), dir / "options", handover);
            EXPECT_EQ(run.result.status, 0) << run.result.describe();
            EXPECT_TRUE(contains(readFile(dir / "out"), "launch key accepted")) << readFile(dir / "out");
            unlink((dir / "keeper").c_str());
        }
    }
    struct Case {
        const char* name;
        std::string handover;
        long long optionsSize;  // zero bytes, made sparse
    } cases[] = {
        {"options of 2^32+2 bytes, whose count wraps a jint", "3,4,5,6", (1LL << 32) + 2},
        {"options of 2^29+2 bytes, whose array size wraps a 32-bit size_t", "3,4,5,6", (1LL << 29) + 2},
        {"the boot log as O", "3,8,5,6", 0},
        {"the boot log as E", "3,4,8,6", 0},
        {"the boot log as F", "3,4,5,8", 0},
        {"O and E the same", "3,4,4,6", 0},
        {"O and E the standard ones, swapped", "3,2,1,6", 0},
        {"D as standard input", "0,4,5,6", 0},
        {"D and F the same", "3,4,5,3", 0},
        {"K a regular file", "3,4,5,6,9", 0},
        {"K the same as F", "3,4,5,6,6", 0},
        // A FIFO of the right kind in another's place: the clash alone refuses them.
        {"K the same as O", "3,7,5,6,7", 0},
        {"K the same as E", "3,4,7,6,7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("handover");
        makeInstallDir(build(), dir.path());
        const std::string options = dir / "options";
        writeFile(options, "");
        if (c.optionsSize > 0) {
            ASSERT_EQ(truncate(options.c_str(), c.optionsSize), 0);
        }
        BooterRun run = runHandedOver(build(), dir.path(), options, c.handover);
        EXPECT_EQ(run.result.status, 255) << run.result.describe();
        expectLog(dir / "log/boot.log", run, kHead + kLog.optionFailed + kLog.finished);
        EXPECT_EQ(readFile(dir / "out") + readFile(dir / "err"), "");
    }
}

// The writer of the pipe the booter watches killed while the application
// runs (it waits on a file that is never made): the kernel ends the booter
// with a KILL, before the application ends by itself.
TEST_P(BooterHandover, TheBooterEndsWithTheWriterOfItsWatchPipe)
{
    TempDir dir("handover");
    makeInstallDir(build(), dir.path());
    writeFile(dir / "options", "");
    const std::string script = untilPrinted +
        "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done 2>/dev/null\n"
        "exec 3< \"$1\" 4>> \"$1/out\" 5>> \"$1/err\" 6< \"$2\" || exit 97\n"
        // The writer alone holds the writing end; this shell keeps the reading end on 7 for the booter.
        "exec 7< <(exec sleep 600); writer=$!\n"
        "(exec -a boot \"$1/vak50_demo\" --until=\"$1/never\") & booter=$!\n"
        "exec 3<&- 4>&- 5>&- 6<&- 7<&-\n"
        "until_printed \"$1/out\" 'boot method returns' || exit 99\n"
        "kill -KILL $writer\n"
        "n=0; while kill -0 $booter 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$booter/stat 2>/dev/null)\" != Z ] && [ $n -lt 300 ]; do\n"
        "  n=$((n+1)); sleep 0.1; done\n"
        "[ $n -lt 300 ] || { echo 'the booter still runs'; kill -KILL $booter; }\n"
        "wait $booter; echo \"status $?\"\n";
    RunOptions o;
    o.argv = {"/bin/bash", "-c", script, "bash", dir.path(), dir / "options"};
    o.cwd = dir.path();
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "VAK-9:00:00"}, {"LD_LIBRARY_PATH", jreLibraryPath(build().jreHome)},
             {"VAK_BOOTER_HANDOVER", "3,4,5,6,7"}};
    RunResult r = runProgram(o);
    EXPECT_EQ(r.out, "status 137\n") << r.describe() << readFile(dir / "out") << readFile(dir / "err");
    EXPECT_TRUE(contains(readFile(dir / "out"), "launch key accepted")) << readFile(dir / "out");
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterHandover, ::testing::ValuesIn(allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::booter
