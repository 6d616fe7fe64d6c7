// The arguments of a booter that the start command handed over reach the
// application as plain java gives them: decoded in the locale's encoding,
// bytes that are not of it included. Compared byte for byte with the same
// runtime's java running the same class, in each locale.
#include "booter_support.h"

#include <cstdio>

namespace vaktest::booter {
namespace {

using namespace vaktest;

struct Locale {
    const char* name;     // LANG
    const char* source;   // localedef's input and charmap; null: the C library's own
    const char* charmap;
    // How plain java decodes "\xc3\xa9" in it, as the application prints it:
    // shows that the locale took effect, and not a fall-back to C.
    const char* cAcute;
};

const Locale locales[] = {
    {"C", nullptr, nullptr, "\\uFFFD\\uFFFD"},
    {"C.UTF-8", nullptr, nullptr, "\\u00E9"},
    {"en_US.UTF-8", "en_US", "UTF-8", "\\u00E9"},
    {"en_US.ISO-8859-1", "en_US", "ISO-8859-1", "\\u00C3\\u00A9"},
    {"ja_JP.EUC-JP", "ja_JP", "EUC-JP", "\\u8FBF"},
};

const std::vector<std::string> arguments = {
    "a\x80" "bcd",                 // a byte that begins no sequence
    "\xf8\x88\x80\x80\x80",        // a 5-byte form, which UTF-8 has no more
    "\xf0\x9f",                    // a 4-byte sequence cut short
    "a\xf0\x9f\x98\x80" "b",       // outside the Basic Multilingual Plane
    "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",  // the first and the last such characters
    "\xed\xa0\x80",                // a surrogate, written as UTF-8
    "\xc0\xaf",                    // an overlong '/'
    "\xc3\xa9",
    "日本語",
    "\xa4\xa2",                    // EUC-JP's あ
    "\xff\xfe",
    "",
    "100% plain",
};

std::string hexBytes(const std::string& bytes)
{
    std::string out;
    char hex[4];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x ", c);
        out += hex;
    }
    return out;
}

// The application's lines for its arguments, in order.
std::vector<std::string> argumentLines(const std::string& out)
{
    std::vector<std::string> found;
    for (const std::string& line : splitLines(out))
        if (line.rfind("argument[", 0) == 0)
            found.push_back(line);
    return found;
}

class BooterArguments : public BooterTest {
protected:
    static void SetUpTestSuite()
    {
        locales_ = new TempDir("locales");
        for (const Locale& l : locales) {
            if (l.source == nullptr)
                continue;
            RunResult made = runCommand({"/usr/bin/localedef", "-i", l.source, "-f", l.charmap, *locales_ / l.name});
            if (made.status != 0)
                missing_ += std::string(l.name) + ": " + made.describe();
        }
    }
    static void TearDownTestSuite()
    {
        delete locales_;
        locales_ = nullptr;
    }
    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << "the locales cannot be made here: " << missing_;
    }

    static TempDir* locales_;
    static std::string missing_;
};
TempDir* BooterArguments::locales_ = nullptr;
std::string BooterArguments::missing_;

TEST_P(BooterArguments, AsPlainJavaGivesThem)
{
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.name);
        std::map<std::string, std::optional<std::string>> env = {{"LANG", std::string(l.name)}};
        if (l.source != nullptr)
            env["LOCPATH"] = locales_->path();

        TempDir dir("arguments");
        makeInstallDir(build(), dir.path());
        RunOptions plain;
        plain.argv = {build().jreHome + "/bin/java", "-cp", dir / build().jarName, "vakboot.sampleapp.SampleApplication",
                      build().hiddenNames().at("key")};
        plain.argv.insert(plain.argv.end(), arguments.begin(), arguments.end());
        plain.cwd = dir.path();
        plain.env = env;
        plain.env["PATH"] = "/usr/bin:/bin";
        RunResult java = runProgram(plain);
        ASSERT_EQ(java.status, 0) << java.describe();
        const std::vector<std::string> expected = argumentLines(java.out);
        ASSERT_EQ(expected.size(), arguments.size()) << java.describe();
        ASSERT_EQ(expected[7], "argument[8]: " + std::string(l.cAcute) + "\n") << "the locale did not take effect";

        writeFile(dir / "options", "");
        BooterRun run = runHandedOver(build(), dir.path(), dir / "options", "3,4,5,6,7", arguments, env);
        ASSERT_EQ(run.result.status, 0) << run.result.describe() << readFile(dir / "err");
        const std::vector<std::string> received = argumentLines(readFile(dir / "out"));
        ASSERT_EQ(received.size(), arguments.size()) << readFile(dir / "out");
        for (size_t i = 0; i < arguments.size(); i++)
            EXPECT_EQ(received[i], expected[i]) << "argument " << i + 1 << " as bytes: " << hexBytes(arguments[i]);
        // The log keeps the bytes as they came.
        std::string logged;
        for (size_t i = 0; i < arguments.size(); i++)
            logged += "引数 [" + std::to_string(i + 1) + "]: " + arguments[i] + "\n";
        EXPECT_TRUE(contains(readFile(dir / "log/boot.log"), logged)) << readFile(dir / "log/boot.log");
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, BooterArguments, ::testing::ValuesIn(allBuilds()), buildName);

}  // namespace
}  // namespace vaktest::booter
