/*
 * Checks that toOrg rebuilds a text from a scrambled string and a table of numbers, where the
 * first number is the length and the others are positions in the string. Hand-written tables pin
 * down toOrg alone, then random texts go through scramble and back. The last test constructs a
 * VakBooter and compares the names it holds with the configured ones.
 */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "booter_unit_support.h"
#include "scrambler.h"

namespace {

// Reads the result up to its terminator, so it suits only plain text without NUL bytes.
std::string rebuild(const ScrambledText& s)
{
    return toOrg(s.text.c_str(), s.numbers.data());
}

TEST(ToOrg, EmptyTableGivesEmptyText)
{
    // A length of 0 with no positions after it must still give a terminated string, not null.
    const int numbers[] = {0};
    _TCHAR* text = toOrg("abc", numbers);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

TEST(ToOrg, RepeatedAndUnusedPositions)
{
    // Length 5, then positions 2, 2, 2, 0, 4 of "xyzQw" give z, z, z, x, w; y and Q are never
    // picked.
    const int numbers[] = {5, 2, 2, 2, 0, 4};
    EXPECT_STREQ(toOrg("xyzQw", numbers), "zzzxw");
}

TEST(ToOrg, CopiesBytesUnchanged)
{
    const int numbers[] = {3, 1, 0, 2};
    EXPECT_STREQ(toOrg("\xe3\xff%", numbers), "\xff\xe3%");
}

// Every plain text comes back whole through the booter's own toOrg, and the
// scrambled text never shows it in one piece.
TEST(Scrambler, RoundTripThroughToOrg)
{
    // The fixed seed lets a failing text be drawn again. The alphabet is drawn byte by byte, so
    // multibyte characters also occur in pieces.
    std::mt19937 rng(20261220);
    const std::string alphabet = "abcAB01_-./;()[LV$%\xe3\x81\x82";
    for (size_t length = 0; length <= 60; length++) {
        for (int round = 0; round < 20; round++) {
            std::string plain;
            for (size_t i = 0; i < length; i++)
                plain += alphabet[rng() % alphabet.size()];
            ScrambledText s = scramble(plain, rng);
            ASSERT_EQ(s.numbers.at(0), static_cast<int>(length));
            ASSERT_EQ(s.numbers.size(), length + 1);
            for (size_t i = 1; i < s.numbers.size(); i++) {
                // Checked before rebuild, because toOrg would read outside the text at a position
                // beyond its end.
                ASSERT_GE(s.numbers[i], 0);
                ASSERT_LT(static_cast<size_t>(s.numbers[i]), s.text.size());
            }
            ASSERT_EQ(rebuild(s), plain);
            // An empty text is found in every string, and a single character has to occur for its
            // position to point at it, so the check starts at two.
            if (plain.size() > 1) {
                ASSERT_EQ(s.text.find(plain), std::string::npos) << plain;
            }
            ASSERT_GT(s.text.size(), plain.size()) << "no decoys";
        }
    }
}

TEST(Scrambler, DifferentEveryGeneration)
{
    std::mt19937 a(1), b(2);
    const std::string plain = "org/vakboot/sample/SampleApplicationBoot";
    ScrambledText first = scramble(plain, a), second = scramble(plain, b);
    EXPECT_NE(first.text, second.text);
    EXPECT_EQ(rebuild(first), plain);
    EXPECT_EQ(rebuild(second), plain);
}

TEST(Scrambler, EmittedSourceHoldsNoPlainText)
{
    std::mt19937 rng(7);
    std::string source = emitHiddenName("bootmethod", scramble("bootFromNativeMain", rng));
    EXPECT_NE(source.find("static LPCTSTR const str_bootmethod = \""), std::string::npos);
    // 18 is the length of "bootFromNativeMain", the first entry of the table.
    EXPECT_NE(source.find("static const int numbers_bootmethod[] = {18, "), std::string::npos);
    EXPECT_EQ(source.find("bootFromNativeMain"), std::string::npos);
}

// The names this build rebuilds are the ones it was configured with.
TEST(HiddenNames, RebuiltAtConstruction)
{
    MemoryLog log;
    VakBooter booter(log.file());
    EXPECT_STREQ(VakBooterTestAccess::key(booter), VAKTEST_LAUNCH_KEY);
    EXPECT_STREQ(VakBooterTestAccess::jarName(booter), VAKTEST_JAR_NAME);
    EXPECT_STREQ(VakBooterTestAccess::bootClass(booter), VAKTEST_BOOT_CLASS);
    EXPECT_STREQ(VakBooterTestAccess::bootMethod(booter), VAKTEST_BOOT_METHOD);
    EXPECT_STREQ(VakBooterTestAccess::signature(booter), VAKTEST_BOOT_SIGNATURE);
    EXPECT_EQ(std::string(VakBooterTestAccess::key(booter)).size(), 10u);
    EXPECT_EQ(std::string(VakBooterTestAccess::bootClass(booter)).size(), 40u);
    EXPECT_EQ(VakBooterTestAccess::version(booter), v1_5);
    EXPECT_EQ(VakBooterTestAccess::javaHomePath(booter), nullptr);
}

}  // namespace
