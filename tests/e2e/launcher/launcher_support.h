// Helpers for driving the real `boot`: where the programs are, fake JRE homes,
// and the expected lines that many cases share.
#ifndef LAUNCHER_SUPPORT_H
#define LAUNCHER_SUPPORT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vaktest.h"

namespace vaktest::launcher {

std::string bootProgram();             // the staged boot
std::string allocSwitchBootProgram();  // the test build that refuses chosen calls

// A JRE home whose bin/java is the fake java script of the fixtures.
void makeFakeJreHome(const std::string& home);

using vaktest::canonical;

// The value boot builds for a home: three directories for 1.4, five for 5.
std::string libraryPath(const std::string& home, bool jdk14);

// What boot prints from the library path on, when the child finds no booter
// (the case of every run in a directory that holds no programs).
std::string linesAfterProbe(const std::string& home, bool jdk14, bool demo, bool japanese);

// Runs `program` with `words` after it in `cwd`, with exactly `env` (plus TZ=UTC).
vaktest::RunResult runBoot(const std::string& program, const std::vector<std::string>& words, const std::string& cwd,
                           std::map<std::string, std::optional<std::string>> env);

// The names the probe may use for a run within [from, to] (UTC seconds).
std::vector<std::string> probeBaseNames(long from, long to);

// boot's words: "-j" first for a Japanese run, then `words`.
std::vector<std::string> bootWords(bool japanese, const std::vector<std::string>& words);

// `text` with every `key` in it replaced by `value`.
std::string fillIn(std::string text, const std::string& key, const std::string& value);

// A fresh directory for runs of boot against the fake java of the fixtures:
// its canonical path, a JRE home in it that is left to the test to make (or
// not), and the file where fake java records how it was started.
struct FakeRuntimeDir {
    explicit FakeRuntimeDir(const std::string& tag, const std::string& homeName = "jre");

    // FAKE_JAVA_RECORD, and FAKE_JAVA_STDERR naming `stderrFile` in the directory.
    std::map<std::string, std::optional<std::string>> fakeJavaEnv(const std::string& stderrFile) const;
    // The probe's temporary file as boot names it (./tmp/.ver_tmp_...), from
    // the record; "" when fake java recorded none.
    std::string probeFile() const;

    vaktest::TempDir dir;
    std::string cwd, home, record;
};

}  // namespace vaktest::launcher

#endif
