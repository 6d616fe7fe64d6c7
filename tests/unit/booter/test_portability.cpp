/*
 * Checks the Unix versions of LocalAlloc, HeapAlloc and _ftprintf: which mode bits zero a block,
 * that text without arguments is written as it stands, and that VAK_FAIL_ALLOC makes a chosen
 * allocation return null. Blocks from both allocators are released with std::free.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <malloc.h>

#include "definitions_for_unix.h"

namespace {

bool allZero(const void* block, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; i++)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(Portability, ZeroFillBits)
{
    // The zero-fill bit is 2 for LocalAlloc and 1 for HeapAlloc.
    struct {
        const char* name;
        bool heap;
        // Modes 1 and 2 tell the two functions apart; 3 holds both bits, so both must zero the
        // block.
        int mode;
        bool zeroed;
    } cases[] = {
        {"LocalAlloc 0", false, 0, false}, {"LocalAlloc 1", false, 1, false}, {"LocalAlloc 2", false, 2, true},
        {"LocalAlloc 3", false, 3, true},  {"HeapAlloc 0", true, 0, false},   {"HeapAlloc 1", true, 1, true},
        {"HeapAlloc 2", true, 2, false},   {"HeapAlloc 3", true, 3, true},
    };
    // Every block that is not zero-filled comes filled with a non-zero byte
    // (the C library's perturbation; a sanitizer build fills them anyway).
    mallopt(M_PERTURB, 0x55);
    const size_t size = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* block = c.heap ? HeapAlloc(12345, c.mode, size) : LocalAlloc(c.mode, size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(allZero(block, size), c.zeroed);
        std::free(block);
    }
    // The fill setting belongs to the whole process, so it is switched off for the tests that
    // follow.
    mallopt(M_PERTURB, 0);
}

TEST(Portability, FixedTextIsNotAFormat)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    // Read as a format, "% f" would be a conversion with no argument to take. Written as text, the
    // line is 11 characters with its newline.
    EXPECT_EQ(_ftprintf(f, "100% fixed\n"), 11);
    std::fclose(f);
    EXPECT_EQ(std::string(data, size), "100% fixed\n");
    std::free(data);
}

TEST(Portability, AllocSwitchRefusesTheChosenCall)
{
    // Calls are counted from 1 for each function apart: LocalAlloc's first call is refused
    // although three HeapAlloc calls came before it.
    setenv("VAK_FAIL_ALLOC", "HeapAlloc:2,LocalAlloc:1", 1);
    AllocSwitchReset();
    void* first = HeapAlloc(0, 1, 8);
    void* second = HeapAlloc(0, 1, 8);
    void* third = HeapAlloc(0, 1, 8);
    void* local = LocalAlloc(3, 8);
    void* local2 = LocalAlloc(3, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(local, nullptr);
    EXPECT_NE(local2, nullptr);
    std::free(first);
    std::free(third);
    std::free(local2);
    unsetenv("VAK_FAIL_ALLOC");
}

}  // namespace
