// The value of LD_LIBRARY_PATH, built from the JRE home and the JDK generation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher_unit_support.h"
#include "vaktest.h"

namespace {

// `home` and `value` hold "@" where the temporary root goes. The order of directories in `value`
// is part of the check: client, the library directory, native_threads, and for 5 or 1.5 also
// motif21 and xawt.
struct LibraryPathCase {
    const char* name;
    const char* version;
    const char* home;
    const char* value;
};

// "@" stands for a real temporary directory, since -jrehome needs a home that exists.
const LibraryPathCase libraryPathCases[] = {
    {"Jdk14", "1.4", "@/opt/j2re1.4.2",
     "@/opt/j2re1.4.2/lib/i386/client:@/opt/j2re1.4.2/lib/i386:@/opt/j2re1.4.2/lib/i386/native_threads"},
    {"Jdk5", "5", "@/opt/jre1.5.0",
     "@/opt/jre1.5.0/lib/i386/client:@/opt/jre1.5.0/lib/i386:@/opt/jre1.5.0/lib/i386/native_threads:"
     "@/opt/jre1.5.0/lib/i386/motif21:@/opt/jre1.5.0/lib/i386/xawt"},
    {"Jdk15WithBlankInHome", "1.5", "@/my jre",
     "@/my jre/lib/i386/client:@/my jre/lib/i386:@/my jre/lib/i386/native_threads:"
     "@/my jre/lib/i386/motif21:@/my jre/lib/i386/xawt"},
};

// Replaces each "@" wherever it stands. The root is appended to a separate result and never
// scanned again, so an "@" in the root itself does no harm.
std::string expand(const std::string& text, const std::string& root)
{
    std::string out;
    for (char c : text)
        out += c == '@' ? root : std::string(1, c);
    return out;
}

// Lets GoogleTest show a failing row by its name; it must share the namespace of LibraryPathCase
// to be found.
void PrintTo(const LibraryPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class LibraryPath : public testing::TestWithParam<LibraryPathCase> {};

// The library directories themselves need not exist, and an earlier value plays no part.
TEST_P(LibraryPath, ValueHoldsTheHomesLibraryDirectories)
{
    const LibraryPathCase& c = GetParam();
    vaktest::TempDir dir("launcher-libpath");
    std::string root = vaktest::launcher::canonical(dir.path());
    // Creates the home and nothing below it, which shows that the library directories are not
    // looked up.
    vaktest::makeDirs(expand(c.home, root));
    // A value set beforehand that no row's result contains: the new value replaces it and is not
    // appended to it.
    vaktest::launcher::ScopedEnvironment env({{"LD_LIBRARY_PATH", std::string("/usr/local/lib")}});
    BootSetting bs;
    auto outcome = vaktest::launcher::parseWords(bs, {"-jversion", c.version, "-jrehome", expand(c.home, root)});
    ASSERT_TRUE(outcome.result) << outcome.out;
    char* value = nullptr;
    std::string out = vaktest::launcher::captureStdout([&] { value = edit_LD_LIBRARY_PATH(bs); });
    ASSERT_NE(value, nullptr) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(std::string(value), expand(c.value, root));
    // The caller owns the string and frees it with std::free.
    std::free(value);
}

INSTANTIATE_TEST_SUITE_P(Launcher, LibraryPath, testing::ValuesIn(libraryPathCases),
                         [](const testing::TestParamInfo<LibraryPathCase>& info) { return std::string(info.param.name); });

// Reaches the version check with a setting whose parse has already failed, since no successful
// parse of a version leaves an invalid one.
TEST(LibraryPath, InvalidVersionGivesNullAndItsMessage)
{
    for (bool japanese : {false, true}) {
        BootSetting bs;
        // The parse fails on the version but keeps the home it resolved.
        ASSERT_FALSE(vaktest::launcher::parseWords(bs, {"-jrehome", "/", "-jversion", "7"}).result);
        // Set after the parse, because parseWords starts by setting the language to English.
        inJapanese = japanese;
        // Starts as a non-null value that is never dereferenced, so a null afterwards proves that
        // the call returned it.
        char* value = reinterpret_cast<char*>(1);
        std::string out = vaktest::launcher::captureStdout([&] { value = edit_LD_LIBRARY_PATH(bs); });
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(out, japanese ? "無効なバージョンです。\n" : "invalid version\n");
    }
    inJapanese = false;
}

}  // namespace
