// Builds of the project as a vendor makes them: a tree configured with the
// application's settings, built, installed with cmake --install and moved.
#ifndef VENDOR_SUPPORT_H
#define VENDOR_SUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "vaktest.h"

namespace vaktest::vendor {

// cmake -S <sources> -B dir -G Ninja -DBUILD_TESTING=OFF with the settings;
// for the i386 build with its toolchain, and with the bundled runtime as the
// build under test has it.
vaktest::RunResult configureVendorTree(const vaktest::Build& build, const std::string& dir,
                                       const std::vector<std::string>& settings);
vaktest::RunResult buildVendorTree(const std::string& dir);

// From the logs of a run's JVMs (-Xlog:class+load, a file each): classes that
// a JVM of the run took from a class-data archive: the
// application's own (not the JDK's), the most of any JVM of the run (the
// version probe's takes none); and all that the JVM which loaded `mainClass`
// took from its runtime's own archive.
size_t classesFromTheArchive(const std::string& logDir);
size_t classesFromTheRuntimesArchive(const std::string& logDir, const std::string& mainClass);

// A configure that must have been refused: it failed, its output (on one
// line) matches `message`, a regular expression, and it generated no build.
void expectRefused(const vaktest::RunResult& r, const std::string& dir, const std::string& message);

// Configures and builds; a failure fails the test with the whole output.
void makeVendorTree(const vaktest::Build& build, const std::string& dir, const std::vector<std::string>& settings);

// The same, in a tree of the test build kept for every test that asks for
// `name` with these settings (each ctest test is a process of its own):
// built once, and brought up to date by the later ones. `prepare` runs first,
// under the same lock (for files the tree installs).
std::string sharedVendorTree(const vaktest::Build& build, const std::string& name,
                             const std::vector<std::string>& settings, const std::function<void()>& prepare = {});

// cmake --install of the tree into root/installed, then moved to root/moved,
// where it is returned; without a bundled runtime, with a JRE home made by
// make-jre-home from the build's JDK, as the package would make it.
std::string installAndMove(const vaktest::Build& build, const std::string& tree, const std::string& root);

bool bundled(const vaktest::Build& build);

// A window application's start command run by a user under Xvfb (on a display
// it finds free), with the arguments `title` and 120: the X server's view of
// its window, then the application ended with SIGTERM. Needs Xvfb, xwininfo,
// xprop and setpriv; what it saw stays in `dir`.
struct ShownWindow {
    vaktest::RunResult run;  // the script's; 0 once the window was seen and the application ended
    std::string out;         // the application's output
    std::string tree;        // xwininfo -root -tree
    std::string wmClass;     // xprop's WM_CLASS line of the window, as it printed it
    std::string xClass;      // the class of WM_CLASS ("res_name", "res_class"); empty when none was read
    std::string status;      // the application's status after SIGTERM, and a newline
    std::string xvfbLog;
    std::string describe() const;
};
ShownWindow showWindow(const std::string& dir, const std::string& user, const std::string& home,
                       const std::string& command, const std::string& title);

// The JDK the build under test runs on: java -cp ... for the comparison with plain java.
std::string plainJava(const vaktest::Build& build);

// The jars that a jar's manifest names in its Class-Path (Debian's name the
// libraries they need), absolute as written there; none when it has none or
// does not exist.
std::vector<std::string> jarsNamedBy(const std::string& jar);

}  // namespace vaktest::vendor

#endif
