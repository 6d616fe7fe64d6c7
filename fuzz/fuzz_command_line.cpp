// The launcher's command line: parseArgs (with the JRE home found on PATH when
// no -jrehome is given) and the help, on fuzzed words, a fuzzed PATH and a
// fuzzed working directory inside a scratch tree made once per process.
//
// Input: one byte of flags, then fields separated by NUL bytes: the value of
// PATH ("@" stands for the scratch tree's absolute path), the working
// directory relative to the tree, then the words after "boot".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boot_for_unix.h"
#include "root_marks.h"

namespace {

std::string scratchRoot;

void makeDir(const std::string& path)
{
    mkdir(path.c_str(), 0755);
}

void makeJava(const std::string& dir)
{
    std::string path = dir + "/java";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd >= 0)
        close(fd);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void removeScratchTree()
{
    nftw(scratchRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// JRE layouts the search must tell apart: a JDK with jre/, a bare JRE, a
// directory named ...jre, an sbin, a "java" that is a directory, a link.
void makeScratchTree()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vak-fuzz-cmdline.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    scratchRoot = name.data();
    std::atexit(removeScratchTree);
    const std::string& r = scratchRoot;
    for (const char* dir : {"/bin", "/jdk", "/jdk/bin", "/jdk/jre", "/jdk/jre/bin", "/myjre", "/myjre/bin",
                            "/usr", "/usr/local", "/usr/local/sbin", "/dirjava", "/dirjava/bin",
                            "/dirjava/bin/java", "/work", "/work/a", "/work/a/b", "/work/bin", "/empty",
                            "/empty/bin", "/nojava", "/nojava/lib", "/sp ace", "/sp ace/bin"})
        makeDir(r + dir);
    for (const char* dir : {"/bin", "/jdk/bin", "/jdk/jre/bin", "/myjre/bin", "/usr/local/sbin", "/work/bin",
                            "/nojava/lib", "/sp ace/bin"})
        makeJava(r + dir);
    if (symlink((r + "/jdk").c_str(), (r + "/linkjdk").c_str()) != 0 || symlink("/", (r + "/rootbin").c_str()) != 0) {
        std::perror("symlink");
        std::abort();
    }
}

std::vector<std::string> splitFields(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(data[i]);
    }
    return fields;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_command_line: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeScratchTree();
    // The launcher prints everything on standard output; libFuzzer reports on standard error.
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        std::perror("/dev/null");
        std::abort();
    }
    close(devNull);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    uint8_t flags = data[0];
    std::vector<std::string> fields = splitFields(data + 1, size - 1);
    if (fields.size() > 66)
        return 0;

    // Bit 0: PATH unset, the value in "path"; bit 1: neither set.
    // putenv on a string of our own: setenv would keep every value ever set.
    static std::string pathEntry;
    unsetenv("PATH");
    unsetenv("path");
    if ((flags & 2) == 0) {
        pathEntry = ((flags & 1) != 0 ? "path=" : "PATH=") + vaktest::expandRoot(fields[0], scratchRoot);
        putenv(pathEntry.data());
    }

    if (chdir(scratchRoot.c_str()) != 0)
        std::abort();
    const std::string cwd = fields.size() > 1 ? fields[1] : "";
    if (!cwd.empty() && cwd.find("..") == std::string::npos && cwd[0] != '/')
        (void)!chdir(cwd.c_str());

    std::vector<std::string> words(fields.begin() + (fields.size() > 1 ? 2 : 1), fields.end());
    std::vector<char*> argv;
    static char boot[] = "boot";
    argv.push_back(boot);
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    inJapanese = (flags & 4) != 0;
    {
        BootSetting bs;
        bool ok = bs.parseArgs(argc, argv.data());
        if (ok && bs.isHelpRequested()) {
            displayHelp(bs);
        } else if (ok) {
            check(bs.getJavaVersion() == jdk1_4 || bs.getJavaVersion() == jdk1_5, "complete settings, bad version");
            const char* home = bs.getJavaHomePath();
            check(home != nullptr, "complete settings without a JRE home");
            size_t length = std::strlen(home);
            check(length == 0 || (home[0] == '/' && home[length - 1] != '/') || std::strcmp(home, "/") == 0,
                  "JRE home neither absolute nor the root");
        }
        int n = bs.getNumberOfArgs();
        char** args = bs.getArgs();
        if (args != nullptr) {
            check(n > 0 && std::strcmp(args[0], "boot") == 0 && args[n + 1] == nullptr, "-args vector malformed");
            for (int k = 1; k <= n; k++)
                check(args[k] == argv[static_cast<size_t>(argc - n - 1 + k)], "-args vector does not hold the words");
        }
    }
    std::fflush(stdout);
    return 0;
}
