// The bundled runtime of one build (bundle/ in its tree, described by
// bundled-runtime.txt), installation directories that hold it, and runs of
// the whole chain in them.
#ifndef RUNTIME_SUPPORT_H
#define RUNTIME_SUPPORT_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vaktest.h"

namespace vaktest::runtime {

struct BundledRuntime {
    std::string runtimeDir;   // bundle/runtime in the build tree
    std::string jreHomeName;  // VAK_INSTALL_JRE_HOME, relative to the installation directory
    std::string vm;           // "client" or "server"
    std::string modulesFile;  // the modules jlink was given
    bool trained = false;     // the archive holds the training run's classes
    std::string archive() const { return "lib/" + vm + "/classes.jsa"; }  // relative to runtime/
};

// The build's bundled runtime, or nullopt when it was built without one.
std::optional<BundledRuntime> bundledRuntime(const vaktest::Build& build);

// `dir` as an installation directory: the programs, the jar, log/, tmp/,
// runtime/ and the JRE home, copied with their links as they are.
void makeBundledInstallation(const vaktest::Build& build, const BundledRuntime& runtime, const std::string& dir);

// ./boot -jversion 5 -jrehome <JRE home as given> -args <args>, in `dir`, as the start script runs it.
vaktest::RunResult runBootIn(const std::string& dir, const std::string& jreHome, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& extraEnv = {});

// The booter's run ended with the application's boot method returning.
void expectApplicationRan(const vaktest::RunResult& run);

// A test run once per build that has a bundled runtime; it skips, saying
// why, on a build without one.
class BundledRuntimeTest : public vaktest::BuildTest {
protected:
    void SetUp() override;
    BundledRuntime runtime;
};

}  // namespace vaktest::runtime

#endif
