#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "booter_unit_support.h"
#include "vaktest.h"

namespace {

using vaktest::TempDir;

// Each test may change the working directory and the environment; put both back.
class BooterState : public ::testing::Test {
protected:
    void SetUp() override
    {
        char* cwd = getcwd(nullptr, 0);
        saved_ = cwd;
        std::free(cwd);
        for (const char* name : {"VAK_CLASSPATH", "CLASSPATH", "VAK_FAIL_ALLOC"})
            unsetenv(name);
        AllocSwitchReset();
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(saved_.c_str()), 0);
        for (const char* name : {"VAK_CLASSPATH", "CLASSPATH", "VAK_FAIL_ALLOC"})
            unsetenv(name);
    }
    // Enters a directory whose absolute path has exactly `length` characters,
    // made component by component: the whole path may exceed the system's limit.
    static std::string enterNestedTo(const std::string& base, size_t length)
    {
        std::string path = base;
        if (chdir(base.c_str()) != 0)
            return "";
        while (path.size() < length) {
            size_t room = length - path.size() - 1;  // one for the "/"
            // Never leave a remainder of zero characters for the last component.
            size_t take = room > 200 ? (room - 200 >= 2 ? 200 : 150) : room;
            std::string name(take, 'd');
            if ((mkdir(name.c_str(), 0755) != 0 && errno != EEXIST) || chdir(name.c_str()) != 0)
                return "";
            path += "/" + name;
        }
        return path;
    }

    std::string saved_;
};

struct ClassPathCase {
    const char* name;
    std::optional<std::string> vakClasspath;
    std::optional<std::string> classpath;
    std::string appended;  // what follows the jar file
};

TEST_F(BooterState, ClassPathOptionFromEnvironment)
{
    const ClassPathCase cases[] = {
        {"vak wins", "/opt/x:/opt/y", "/opt/z", ":/opt/x:/opt/y"},
        {"vak empty hides classpath", "", "/opt/z", ""},
        {"classpath when vak unset", std::nullopt, "/opt/z", ":/opt/z"},
        {"neither", std::nullopt, std::nullopt, ""},
        {"classpath empty", std::nullopt, "", ""},
        {"passed unchanged", "rel/dir::/a b%s", std::nullopt, ":rel/dir::/a b%s"},
    };
    TempDir dir("classpath");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.vakClasspath ? setenv("VAK_CLASSPATH", c.vakClasspath->c_str(), 1) : unsetenv("VAK_CLASSPATH");
        c.classpath ? setenv("CLASSPATH", c.classpath->c_str(), 1) : unsetenv("CLASSPATH");
        MemoryLog log;
        VakBooter booter(log.file());
        _TCHAR* option = VakBooterTestAccess::setJarOption(booter);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(std::string(option), "-Djava.class.path=" + dir.path() + "/" VAKTEST_JAR_NAME + c.appended);
    }
}

TEST_F(BooterState, ClassPathInRootDirectory)
{
    ASSERT_EQ(chdir("/"), 0);
    MemoryLog log;
    VakBooter booter(log.file());
    EXPECT_STREQ(VakBooterTestAccess::curDir(booter), "/");
    EXPECT_EQ(std::string(VakBooterTestAccess::setJarOption(booter)), "-Djava.class.path=//" VAKTEST_JAR_NAME);
}

// The buffer grows by 100 bytes and getcwd is given one byte less than the
// block, so 98 characters fit the first block and 99 need a second. Refusing
// the first (or second) growth shows where each length lands.
TEST_F(BooterState, WorkingDirectoryBufferGrowth)
{
    struct {
        size_t length;
        const char* refuse;
        bool fits;
    } cases[] = {
        {98, "LocalReAlloc:1", true},   {99, "LocalReAlloc:1", false},  {198, "LocalReAlloc:2", true},
        {199, "LocalReAlloc:2", false}, {5000, "LocalReAlloc:1", false}, {5000, "", true},
    };
    TempDir base("cwd");
    if (base.path().size() >= 90)
        GTEST_SKIP() << "temporary directory path too long for the 98-character case: " << base.path();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.refuse);
        std::string path = enterNestedTo(base.path(), c.length);
        ASSERT_EQ(path.size(), c.length);
        setenv("VAK_FAIL_ALLOC", c.refuse, 1);
        AllocSwitchReset();
        MemoryLog log;
        VakBooter booter(log.file());
        if (c.fits) {
            ASSERT_NE(VakBooterTestAccess::curDir(booter), nullptr);
            EXPECT_EQ(std::string(VakBooterTestAccess::curDir(booter)), path);
            EXPECT_EQ(log.text(), "JSDK 5を使用します。\n");
        } else {
            EXPECT_EQ(VakBooterTestAccess::curDir(booter), nullptr);
            EXPECT_EQ(log.text(), "JSDK 5を使用します。\nカレントディレクトリパス用のメモリーの割り当てに失敗しました。\n");
        }
    }
}

// A working directory that no longer exists is not a memory shortage: no
// memory line, no path, and the class path cannot be built.
TEST_F(BooterState, RemovedWorkingDirectory)
{
    TempDir base("gone");
    std::string dir = base / "here";
    vaktest::makeDirs(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(rmdir(dir.c_str()), 0);
    MemoryLog log;
    VakBooter booter(log.file());
    EXPECT_EQ(VakBooterTestAccess::curDir(booter), nullptr);
    EXPECT_EQ(VakBooterTestAccess::setJarOption(booter), nullptr);
    EXPECT_EQ(log.text(), "JSDK 5を使用します。\nカレントディレクトリパスが取得されていません。\n");
}

TEST_F(BooterState, NoMemoryForClassPathOption)
{
    TempDir dir("nomem");
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    MemoryLog log;
    VakBooter booter(log.file());
    setenv("VAK_FAIL_ALLOC", "LocalAlloc:1", 1);
    AllocSwitchReset();
    EXPECT_EQ(VakBooterTestAccess::setJarOption(booter), nullptr);
    EXPECT_EQ(log.text(), "JSDK 5を使用します。\nメモリー不足なので、エラー終了します。\n");
}

}  // namespace
