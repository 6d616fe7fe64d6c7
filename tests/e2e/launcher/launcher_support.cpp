#include "launcher_support.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <stdexcept>

namespace vaktest::launcher {

std::string bootProgram()
{
    return vaktest::hostBuild().stageDir + "/boot";
}

std::string allocSwitchBootProgram()
{
    return BOOT_ALLOCSWITCH_PROGRAM;
}

void makeFakeJreHome(const std::string& home)
{
    vaktest::makeDirs(home + "/bin");
    vaktest::writeFile(home + "/bin/java", vaktest::readFile(LAUNCHER_FIXTURES_DIR "/fake-java"), 0755);
}

std::string libraryPath(const std::string& home, bool jdk14)
{
    return vaktest::jreLibraryPath(home, jdk14);
}

std::string linesAfterProbe(const std::string& home, bool jdk14, bool demo, bool japanese)
{
    // The two flags join freely: jdk14 with demo gives ./vak14_demo, neither gives ./vak50.
    std::string booter = std::string(jdk14 ? "./vak14" : "./vak50") + (demo ? "_demo" : "");
    if (japanese)
        return "環境変数LD_LIBRARY_PATHを設定します。\n"
               "環境変数LD_LIBRARY_PATHの設定値："
               + libraryPath(home, jdk14)
               + "\n"
                 "実行モードに対応した起動プログラムを実行します。\n"
               + booter
               + "を実行します。\n"
                 "起動プログラムの実行ができませんでした。エラー：No such file or directory\n";
    return "setting LD_LIBRARY_PATH ...\n"
           "environment variable \"LD_LIBRARY_PATH\": "
           + libraryPath(home, jdk14)
           + "\n"
             "executing boot program ...\n"
             "executing "
           + booter
           + " ...\n"
             "failed to execute boot program. error:No such file or directory\n";
}

vaktest::RunResult runBoot(const std::string& program, const std::vector<std::string>& words, const std::string& cwd,
                           std::map<std::string, std::optional<std::string>> env)
{
    vaktest::RunOptions options;
    options.argv.push_back(program);
    options.argv.insert(options.argv.end(), words.begin(), words.end());
    options.cwd = cwd;
    // emplace leaves a TZ given by the caller in place; the UTC default agrees with gmtime_r in
    // probeBaseNames.
    env.emplace("TZ", "UTC");
    options.env = env;
    return vaktest::runProgram(options);
}

std::vector<std::string> probeBaseNames(long from, long to)
{
    std::vector<std::string> names;
    // Both ends count, so from 0 to 2 gives three names.
    for (long t = from; t <= to; t++) {
        time_t when = static_cast<time_t>(t);
        struct tm tm;
        gmtime_r(&when, &tm);
        char name[64];
        // tm_year counts from 1900 and tm_mon from 0, so second 0 gives .ver_tmp_19700101000000.
        std::snprintf(name, sizeof name, ".ver_tmp_%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> bootWords(bool japanese, const std::vector<std::string>& words)
{
    std::vector<std::string> all;
    if (japanese)
        all.push_back("-j");
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

std::string fillIn(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

FakeRuntimeDir::FakeRuntimeDir(const std::string& tag, const std::string& homeName)
    : dir(tag), cwd(canonical(dir.path())), home(cwd + "/" + homeName), record(cwd + "/record")
{
}

std::map<std::string, std::optional<std::string>> FakeRuntimeDir::fakeJavaEnv(const std::string& stderrFile) const
{
    return {{"FAKE_JAVA_RECORD", record}, {"FAKE_JAVA_STDERR", cwd + "/" + stderrFile}};
}

std::string FakeRuntimeDir::probeFile() const
{
    std::smatch m;
    std::string got = vaktest::pathExists(record) ? vaktest::readFile(record) : "";
    if (!std::regex_search(got, m, std::regex("stdout=" + cwd + "/(tmp/\\.ver_tmp_[0-9]{14})\n")))
        return "";
    return "./" + m[1].str();
}

}  // namespace vaktest::launcher
