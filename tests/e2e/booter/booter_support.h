// Runs a booter of one build in a fresh installation directory, and checks
// its boot log.
#ifndef BOOTER_SUPPORT_H
#define BOOTER_SUPPORT_H

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vaktest.h"

namespace vaktest::booter {

struct BooterRun {
    vaktest::RunResult result;
    time_t started = 0;
    time_t ended = 0;
    long localOffset = 0;  // seconds east of UTC, as TZ was set for the run
};

// Runs `program` (a booter file name in `dir`) with argv[0] "boot", the
// build's JRE libraries on LD_LIBRARY_PATH, a time zone `localOffset` seconds
// east of UTC (Japan's by default), and `extraEnv`.
BooterRun runBooter(const vaktest::Build& build, const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& extraEnv = {},
                    long localOffset = 9 * 3600);

// Runs vak50_demo in `dir` as the start command hands it over: bash opens D
// on 3, O and E on 4 and 5 (`dir`/out and `dir`/err), the options file on 6,
// a FIFO that it both reads and writes on 7 (a keeper that never ends) and
// the options again on 9; the boot log then gets 8, as any other that the
// test's own caller left open is closed.
BooterRun runHandedOver(const vaktest::Build& build, const std::string& dir, const std::string& options,
                        const std::string& handover, const std::vector<std::string>& args = {"a"},
                        const std::map<std::string, std::optional<std::string>>& extraEnv = {});

// The booter's fixed log lines, byte for byte, each in one place for every
// test of the booters.
struct LogLines {
    std::string demo, full;              // the edition
    std::string jdk5, jdk14;             // the build line
    std::string start, ended, finished;  // the boot method called, its return, the last line
    std::string noMemory, optionFailed;
    // What follows the arguments when the boot method returns.
    std::string normalEnd() const { return start + ended + finished; }
};
inline const LogLines kLog = {
    "デモ用の実行です。\n",
    "製品版の実行です。\n",
    "JSDK 5を使用します。\n",
    "JSDK 1.4を使用します。\n",
    "アプリケーションを起動します。\n",
    "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n",
    "終了しました。\n",
    "メモリー不足なので、エラー終了します。\n",
    "オプション設定でエラーがありました。\n",
};

// The log at `path` is the opening line for a time within the run, then
// exactly `rest`.
void expectLog(const std::string& path, const BooterRun& run, const std::string& rest);

// The loader refused the program: status 127, its message, no output, no log.
void expectNeverStarted(const BooterRun& run, const std::string& dir);

// Compiles `source` (a Java class named as the build's boot class) into a
// jar at `jarPath`.
void makeJar(const vaktest::Build& build, const std::string& source, const std::string& jarPath);

// The Java source of a class named as the build's boot class, with `body`.
std::string bootClassSource(const vaktest::Build& build, const std::string& body);

using BooterTest = vaktest::BuildTest;
using vaktest::buildName;

}  // namespace vaktest::booter

#endif
