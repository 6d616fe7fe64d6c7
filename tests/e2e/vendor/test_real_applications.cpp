// Real Java applications from Debian's packages, shipped as a vendor would:
// configured with the application settings, built, installed, moved, and
// started through the start command by a real user in a directory of theirs.
// What they print, their status and the files they write must be what plain
// java gives on the same jars in the same directory, in a pipe too.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "installation_support.h"
#include "vendor_support.h"

namespace {

using namespace vaktest;
using namespace vaktest::vendor;

// A run in the user's directory: the files put there first, the arguments,
// and the file the run writes there (by a relative name) with its content.
struct UserRun {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    int status;
    std::string writes, written;
};

struct Application {
    std::string name;
    std::vector<std::string> jars;  // the application's, in class path order
    std::string mainClass;
    std::vector<std::string> trainingArgs;
    std::vector<UserRun> runs;  // unlike the training's
    // What the application sees of itself, as arguments: the code sources
    // of a class the training loaded (archived) and of one it did not, the
    // class path, the library path, the environment, a child's environment,
    // and a stack trace through the JDK's frames.
    std::vector<std::string> identity;
    std::string archivedClass, unarchivedClass;
};

// Clojure's jar and the libraries its manifest names, as Debian installs them.
std::vector<std::string> clojureJars()
{
    std::vector<std::string> jars = {"/usr/share/java/clojure.jar"};
    for (const std::string& jar : jarsNamedBy(jars[0]))
        jars.push_back(jar);
    return jars;
}

const std::vector<Application>& applications()
{
    static const std::vector<Application> all = {
        {"rhino", {"/usr/share/java/rhino.jar"}, "org.mozilla.javascript.tools.shell.Main",
         {"-e", "print('squares ' + [1, 2, 3].map(function (x) { return x * x }).join(','))"},
         {{"an expression", {}, {"-e", "var o = {a: 6, b: 7}; print(JSON.stringify(o), o.a * o.b); print(java.lang.Math.max(3, 4))"}, 0, "", ""},
          {"a script by its relative name, writing a file by its",
           {{"hello.js", "print('hello ' + arguments.join(' '));\n"
                         "var w = new java.io.FileWriter('out.txt'); w.write('written by rhino\\n'); w.close();\n"
                         "java.lang.System.exit(3);\n"}},
           {"hello.js", "a", "b c"}, 3, "out.txt", "written by rhino\n"},
          {"an error", {}, {"-e", "no.such.thing()"}, 3, "", ""}},
         {"-e", "function where(n) { var s = java.lang.Class.forName(n).getProtectionDomain().getCodeSource(); print(n + ' ' + (s == null ? 'null' : s.getLocation())) }\n"
         "where('org.mozilla.javascript.Context'); where('org.mozilla.javascript.tools.jsc.Main');\n"
         "var S = java.lang.System;\n"
         "print('java.class.path ' + S.getProperty('java.class.path')); print('java.library.path ' + S.getProperty('java.library.path'));\n"
         "var names = new java.util.TreeSet(S.getenv().keySet()); var i = names.iterator(); while (i.hasNext()) { var k = i.next(); print('env ' + k + '=' + S.getenv(k)) }\n"
         "var p = new java.lang.ProcessBuilder('/usr/bin/env').redirectErrorStream(true).start(); var r = new java.io.BufferedReader(new java.io.InputStreamReader(p.getInputStream())); var lines = []; var l; while ((l = r.readLine()) != null) lines.push(String(l)); p.waitFor(); lines.sort(); print('child ' + lines.join('|'));\n"
         "try { new java.util.ArrayList().get(3) } catch (e) { e.javaException.printStackTrace(S.out) }"},
         "org.mozilla.javascript.Context", "org.mozilla.javascript.tools.jsc.Main"},
        {"clojure",
         clojureJars(),
         "clojure.main",
         {"-e", "(println (reduce + (map inc (range 100))))"},
         {{"an expression", {}, {"-e", "(println (* 6 7) (str \"a\" \"b\") (into [] (filter odd? (range 10))))"}, 0, "", ""},
          {"a script by its relative name, writing a file by its",
           {{"hello.clj", "(println \"hello\" *command-line-args*)\n(spit \"out.txt\" \"written by clojure\\n\")\n"
                          "(binding [*out* *err*] (println \"to standard error\"))\n(System/exit 5)\n"}},
           {"hello.clj", "a", "b c"}, 5, "out.txt", "written by clojure\n"}},
         {"-e", "(defn where [n] (let [s (.getCodeSource (.getProtectionDomain (Class/forName n)))] (println n (if s (str (.getLocation s)) \"null\"))))\n"
         "(where \"clojure.lang.RT\") (where \"clojure.lang.XMLHandler\")\n"
         "(println \"java.class.path\" (System/getProperty \"java.class.path\")) (println \"java.library.path\" (System/getProperty \"java.library.path\"))\n"
         "(doseq [[k v] (sort (into {} (System/getenv)))] (println (str \"env \" k \"=\" v)))\n"
         "(let [p (.start (.redirectErrorStream (ProcessBuilder. [\"/usr/bin/env\"]) true))] (println \"child\" (clojure.string/join \"|\" (sort (line-seq (clojure.java.io/reader (.getInputStream p)))))) (.waitFor p))\n"
         "(try (.get (java.util.ArrayList.) 3) (catch IndexOutOfBoundsException e (.printStackTrace e System/out) (.flush System/out)))"},
         "clojure.lang.RT", "clojure.lang.XMLHandler"},
    };
    return all;
}

struct Case {
    Build build;
    Application app;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Build& b : allBuilds())
        for (const Application& a : applications())
            all.push_back({b, a});
    return all;
}

class RealApplication : public testing::TestWithParam<Case> {};

TEST_P(RealApplication, RunsThroughTheStartCommandAsUnderPlainJava)
{
    const Build& build = GetParam().build;
    const Application& app = GetParam().app;
    for (const std::string& jar : app.jars)
        if (!pathExists(jar))
            GTEST_SKIP() << jar << " is missing: scripts/install-deps test installs " << app.name;
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;

    TempDir root("vendor-" + app.name);
    chmod(root.path().c_str(), 0755);
    std::string libraries, trainingArgs;
    for (const std::string& jar : app.jars)
        libraries += (libraries.empty() ? "" : ";") + jar;
    for (const std::string& arg : app.trainingArgs)
        trainingArgs += (trainingArgs.empty() ? "" : ";") + arg;
    std::string tree = sharedVendorTree(build, app.name,
                   {"-DVAK_PACKAGE_NAME=" + app.name + "-app", "-DVAK_APPLICATION_LIBRARIES=" + libraries,
                    "-DVAK_APPLICATION_MAIN_CLASS=" + app.mainClass, "-DVAK_RUNTIME_TRAINING_ARGS=" + trainingArgs});
    if (HasFatalFailure())
        return;
    std::string moved = installAndMove(build, tree, root.path());

    // The jars are installed byte for byte, under their own names.
    for (const std::string& jar : app.jars) {
        std::string name = jar.substr(jar.rfind('/') + 1);
        EXPECT_EQ(readFile(moved + "/lib/" + name), readFile(jar)) << name;
    }

    vaktest::installation::TestUser user("app");
    std::string dir = user.home() + "/work";
    makeDirs(dir);
    ASSERT_EQ(chown(dir.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);
    std::string classPath;
    for (const std::string& jar : app.jars)
        classPath += (classPath.empty() ? "" : ":") + jar;
    for (const UserRun& r : app.runs) {
        for (const char* shell : {"", "\"$0\" \"$@\" | cat"}) {
            SCOPED_TRACE(r.name + (*shell != '\0' ? ", piped" : ""));
            auto run = [&](const std::vector<std::string>& command) {
                for (const auto& [name, text] : r.files)
                    writeFile(dir + "/" + name, text);
                vaktest::installation::StartOptions o;
                o.user = &user;
                o.cwd = dir;
                o.program = command[0];
                o.args.assign(command.begin() + 1, command.end());
                if (*shell != '\0') {
                    o.program = "/bin/sh";
                    o.args = {"-c", shell};
                    o.args.insert(o.args.end(), command.begin(), command.end());
                }
                RunResult result = runProgram(vaktest::installation::startCommand(o));
                std::string written = r.writes.empty() ? "" : readFile(dir + "/" + r.writes);
                if (!r.writes.empty())
                    unlink((dir + "/" + r.writes).c_str());
                return std::make_pair(result, written);
            };
            std::vector<std::string> started = {moved + "/" + app.name + "-app"};
            std::vector<std::string> plain = {plainJava(build), "-cp", classPath, app.mainClass};
            started.insert(started.end(), r.args.begin(), r.args.end());
            plain.insert(plain.end(), r.args.begin(), r.args.end());
            auto [expected, expectedWrote] = run(plain);
            auto [got, gotWrote] = run(started);
            ASSERT_EQ(expected.status, *shell != '\0' ? 0 : r.status) << expected.describe();
            EXPECT_EQ(got.status, expected.status) << got.describe();
            EXPECT_EQ(got.out, expected.out) << got.describe();
            EXPECT_EQ(got.err, expected.err) << got.describe();
            EXPECT_EQ(expectedWrote, r.written) << expected.describe();
            EXPECT_EQ(gotWrote, r.written) << got.describe();
        }
    }
    EXPECT_FALSE(pathExists(user.stateDir() + "/out.txt"));
}

// What the application sees of itself through the start command, from a
// user's directory, is what plain java gives it on the installation's jars:
// the code source of an archived class and of one the archive does not hold
// (the jar's real path), java.class.path, java.library.path and the
// environment (with and without the caller's library paths), a child's
// environment, and a stack trace through the JDK's frames, with their files
// and lines.
TEST_P(RealApplication, SeesItselfAsUnderPlainJava)
{
    const Build& build = GetParam().build;
    const Application& app = GetParam().app;
    for (const std::string& jar : app.jars)
        if (!pathExists(jar))
            GTEST_SKIP() << jar << " is missing: scripts/install-deps test installs " << app.name;
    if (std::string why = vaktest::installation::testUsersUnavailable(); !why.empty())
        GTEST_SKIP() << why;

    TempDir root("vendor-" + app.name);
    chmod(root.path().c_str(), 0755);
    std::string libraries, trainingArgs;
    for (const std::string& jar : app.jars)
        libraries += (libraries.empty() ? "" : ";") + jar;
    for (const std::string& arg : app.trainingArgs)
        trainingArgs += (trainingArgs.empty() ? "" : ";") + arg;
    std::string tree = sharedVendorTree(build, app.name,
                   {"-DVAK_PACKAGE_NAME=" + app.name + "-app", "-DVAK_APPLICATION_LIBRARIES=" + libraries,
                    "-DVAK_APPLICATION_MAIN_CLASS=" + app.mainClass, "-DVAK_RUNTIME_TRAINING_ARGS=" + trainingArgs});
    if (HasFatalFailure())
        return;
    std::string moved = installAndMove(build, tree, root.path());
    std::string classPath;
    for (const std::string& jar : app.jars)
        classPath += (classPath.empty() ? "" : ":") + moved + "/lib/" + jar.substr(jar.rfind('/') + 1);

    vaktest::installation::TestUser user("id");
    std::string dir = user.home() + "/work";
    makeDirs(dir);
    ASSERT_EQ(chown(dir.c_str(), user.uid(), static_cast<gid_t>(-1)), 0);
    makeDirs(root.path() + "/jvm-logs");
    chmod((root.path() + "/jvm-logs").c_str(), 0777);
    const std::map<std::string, std::map<std::string, std::optional<std::string>>> environments = {
        {"the caller's library paths", {{"LD_LIBRARY_PATH", "/opt/caller/lib:/usr/local/lib"},
                                        {"NLSPATH", "/usr/share/caller/%N"}}},
        {"none", {{"LD_LIBRARY_PATH", std::nullopt}, {"NLSPATH", std::nullopt}, {"XFILESEARCHPATH", std::nullopt}}},
    };
    for (const auto& [name, env] : environments) {
        SCOPED_TRACE(name);
        auto run = [&](const std::vector<std::string>& command, bool logged) {
            vaktest::installation::StartOptions o;
            o.user = &user;
            o.cwd = dir;
            o.program = command[0];
            o.args.assign(command.begin() + 1, command.end());
            o.args.insert(o.args.end(), app.identity.begin(), app.identity.end());
            o.env = env;
            if (logged)
                o.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + root.path() + "/jvm-logs/%p.log";
            return runProgram(vaktest::installation::startCommand(o));
        };
        RunResult expected = run({plainJava(build), "-cp", classPath, app.mainClass}, false);
        RunResult got = run({moved + "/" + app.name + "-app"}, false);
        ASSERT_EQ(expected.status, 0) << expected.describe();
        EXPECT_EQ(got.status, 0) << got.describe();
        // Its traces too, frame for frame: nothing of the boot class's thread below main.
        EXPECT_EQ(got.out, expected.out) << got.describe();
        EXPECT_EQ(got.err, expected.err) << got.describe();
        EXPECT_TRUE(contains(expected.out, app.archivedClass + " file:" + moved + "/lib/")) << expected.describe();
        EXPECT_TRUE(contains(expected.out, "(ArrayList.java:")) << expected.describe();
    }
    // The classes named above came from where they should: one from the
    // archive, one from its jar.
    RunResult logged = runProgram([&] {
        vaktest::installation::StartOptions o;
        o.user = &user;
        o.cwd = dir;
        o.program = moved + "/" + app.name + "-app";
        o.args = app.identity;
        o.env["JAVA_TOOL_OPTIONS"] = "-Xlog:class+load=info:file=" + root.path() + "/jvm-logs/%p.log";
        return vaktest::installation::startCommand(o);
    }());
    EXPECT_EQ(logged.status, 0) << logged.describe();
    // From any of the run's JVMs, as its class+load log says.
    auto loadedAs = [&](const std::string& cls, const std::string& sourceStart) {
        for (const auto& [name, loads] : classLoadLogs(root.path() + "/jvm-logs"))
            for (const ClassLoad& load : loads)
                if (load.className == cls && load.source.rfind(sourceStart, 0) == 0)
                    return true;
        return false;
    };
    // Without the bundled runtime there is no archive of the application's: both from their jar.
    const std::string archivedFrom = bundled(build) ? "shared objects file" : "file:" + moved + "/lib/";
    EXPECT_TRUE(loadedAs(app.archivedClass, archivedFrom)) << app.archivedClass;
    EXPECT_TRUE(loadedAs(app.unarchivedClass, "file:" + moved + "/lib/")) << app.unarchivedClass;
}

INSTANTIATE_TEST_SUITE_P(Builds, RealApplication, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return info.param.build.name + "_" + info.param.app.name;
                         });

}  // namespace
