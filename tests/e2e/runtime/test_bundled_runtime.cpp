// The whole chain, boot -> booter -> application, on the build's bundled
// runtime in an installation directory: where it runs from, what the booter
// maps, what the archive holds, a damaged archive, a missing module.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "booter_support.h"
#include "runtime_support.h"

namespace {

using namespace vaktest;
using vaktest::runtime::BundledRuntimeTest;

// Every file the booter's process maps, by path.
std::vector<std::string> mappedFiles(pid_t pid)
{
    std::vector<std::string> files;
    for (const std::string& line : splitLines(readFile("/proc/" + std::to_string(pid) + "/maps"))) {
        size_t slash = line.find(" /");
        if (slash != std::string::npos)
            files.push_back(line.substr(slash + 1, line.size() - slash - 2));
    }
    return files;
}

// The process whose program is `exe`, or 0.
pid_t processRunning(const std::string& exe)
{
    for (const std::string& name : listDir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (realPath("/proc/" + name + "/exe") == exe)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

using BundledChain = BundledRuntimeTest;

// The JRE home given as the start script gives it (relative to the
// installation directory), before and after the directory is renamed.
TEST_P(BundledChain, RunsOnTheBundledRuntimeWhereverTheDirectoryIs)
{
    TempDir tmp("runtime");
    std::string dir = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(build(), runtime, dir);
    for (const std::string& where : {dir, dir + "-moved"}) {
        SCOPED_TRACE(where);
        if (where != dir) {
            ASSERT_EQ(rename(dir.c_str(), where.c_str()), 0);
        }
        RunResult r = vaktest::runtime::runBootIn(where, runtime.jreHomeName, {"a"});
        vaktest::runtime::expectApplicationRan(r);
        EXPECT_NE(r.out.find("argument[1]: a\n"), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("java.home: " + where + "/runtime\n"), std::string::npos) << r.describe();
        EXPECT_NE(r.out.find("os.arch: " + build().osArch + "\n"), std::string::npos) << r.describe();
        EXPECT_NE(readFile(where + "/log/boot.log").find("アプリケーションが終了しました。"), std::string::npos);
    }
    EXPECT_FALSE(pathExists(dir));
}

// Under the library path boot sets, the booter maps libjvm.so and every other
// library of the JVM from the installation's runtime/, none from the system's.
TEST_P(BundledChain, BooterMapsTheJvmOfTheInstallation)
{
    TempDir tmp("runtime");
    std::string dir = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(build(), runtime, dir);

    RunResult r;
    std::atomic<bool> done{false};
    // The application's lingering thread keeps the booter's JVM up while its maps are read.
    std::thread chain([&] {
        r = vaktest::runtime::runBootIn(dir, runtime.jreHomeName, {"--thread=4000"});
        done = true;
    });
    std::vector<std::string> files;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && files.empty() && std::chrono::steady_clock::now() < deadline) {
        pid_t booter = processRunning(dir + "/vak50");
        std::string log = pathExists(dir + "/log/boot.log") ? readFile(dir + "/log/boot.log") : "";
        if (booter != 0 && log.find("アプリケーションを起動します。") != std::string::npos)
            files = mappedFiles(booter);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    chain.join();
    vaktest::runtime::expectApplicationRan(r);
    EXPECT_NE(r.out.find("sample application: thread ended\n"), std::string::npos) << r.describe();
    ASSERT_FALSE(files.empty()) << "the booter was not seen running\n" << r.describe();

    std::vector<std::string> jvmLibraries;
    for (const auto& f : files) {
        EXPECT_EQ(f.find("/usr/lib/jvm/"), std::string::npos) << f;
        if (f.rfind(dir + "/", 0) == 0 && f.size() > 3 && f.compare(f.size() - 3, 3, ".so") == 0)
            jvmLibraries.push_back(f.substr(dir.size() + 1));
    }
    for (const std::string& lib : {"runtime/lib/" + runtime.vm + "/libjvm.so", std::string("runtime/lib/libjava.so"),
                                   std::string("runtime/lib/libverify.so")})
        EXPECT_NE(std::find(jvmLibraries.begin(), jvmLibraries.end(), lib), jvmLibraries.end()) << lib;
}

// The runtime's archive, mapped in a moved directory (-Xshare:on refuses to
// start without it), serves the JDK classes, the trained ones among them.
// boot run by hand gives the booter the described options alone: the
// application's own archive is the start command's to name, and its classes
// come from the jar.
TEST_P(BundledChain, ArchiveHoldsTheJdkClassesNotTheApplication)
{
    TempDir tmp("runtime");
    std::string dir = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(build(), runtime, dir);
    std::string moved = dir + "-moved";
    ASSERT_EQ(rename(dir.c_str(), moved.c_str()), 0);
    RunResult r = vaktest::runtime::runBootIn(moved, runtime.jreHomeName, {},
                                         {{"JAVA_TOOL_OPTIONS", "-Xshare:on -Xlog:class+load=info"}});
    vaktest::runtime::expectApplicationRan(r);
    const std::vector<ClassLoad> loads = classLoadsIn(r.out);
    auto loadedFrom = [&](const std::string& cls) { return vaktest::loadedFrom(loads, cls); };
    EXPECT_EQ(loadedFrom("java.lang.Object"), "shared objects file");
    EXPECT_EQ(loadedFrom("vakboot.sampleapp.SampleApplication"), "file:" + moved + "/" + build().jarName);
    // Not in the runtime's default class list: only the training run puts it in.
    EXPECT_EQ(loadedFrom("java.lang.management.ManagementFactory"),
              runtime.trained ? "shared objects file" : "jrt:/java.management");
}

// The runtime carries no options of its own: its java shares the runtime's
// archive from any working directory, as a JVM the application starts from
// java.home does, and says nothing of an archive it could not use.
TEST_P(BundledChain, ItsJavaSharesFromAnyDirectory)
{
    TempDir tmp("runtime");
    std::string dir = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(build(), runtime, dir);
    makeDirs(tmp / "elsewhere");
    for (const std::string& cwd : {std::string("/"), tmp / "elsewhere", dir}) {
        SCOPED_TRACE(cwd);
        RunOptions o;
        o.argv = {dir + "/runtime/bin/java", "-version"};
        o.cwd = cwd;
        RunResult r = runProgram(o);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.out, "") << r.describe();
        EXPECT_NE(r.err.find(", sharing)\n"), std::string::npos) << r.describe();
        EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.describe();
    }
}

// A deleted or damaged archive costs only speed: the JVM's default sharing
// mode goes on without it. Not every damage: the i386 client VM maps a
// truncated archive past its end and dies of SIGBUS, and both VMs crash on
// damage inside the class data, which they do not check unless told to
// (-XX:+VerifySharedSpaces, at a cost of 4 to 6 percent of every start).
TEST_P(BundledChain, StartsWithTheArchiveDeletedOrDamaged)
{
    // Another runtime's archive: the system's server VM has one on both builds.
    std::string systemVm = canonical(build().jreHome + "/lib/i386/client/libjvm.so");
    systemVm = systemVm.substr(0, systemVm.rfind('/'));
    std::string foreign = systemVm.substr(0, systemVm.rfind('/')) + "/server/classes.jsa";
    struct {
        const char* name;
        bool sharing;
        std::string command;  // run on the archive's path
        bool onClientVm;
    } cases[] = {
        {"intact", true, "true", true},
        {"deleted", false, "rm -f \"$0\"", true},
        {"truncated", false, "truncate -s 4096 \"$0\"", false},
        {"header overwritten", false, "dd if=/dev/zero of=\"$0\" bs=4096 count=1 conv=notrunc status=none", true},
        {"another runtime's", false, "cp \"$1\" \"$0\"", true},
    };
    std::string leftOut;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (runtime.vm == "client" && !c.onClientVm) {
            leftOut += std::string(leftOut.empty() ? "" : ", ") + c.name;
            continue;
        }
        TempDir tmp("runtime");
        std::string dir = canonical(tmp.path()) + "/app";
        vaktest::runtime::makeBundledInstallation(build(), runtime, dir);
        std::string archive = dir + "/runtime/" + runtime.archive();
        ASSERT_TRUE(pathExists(archive));
        ASSERT_EQ(chmod(archive.c_str(), 0644), 0);
        RunResult damage = runCommand({"/bin/sh", "-c", c.command, archive, foreign});
        ASSERT_EQ(damage.status, 0) << damage.describe();

        // In the installation directory, as boot's probe runs it: the runtime finds its archives from there.
        RunOptions probe;
        probe.argv = {dir + "/" + runtime.jreHomeName + "/bin/java", "-version"};
        probe.cwd = dir;
        RunResult version = runProgram(probe);
        EXPECT_EQ(version.status, 0) << version.describe();
        std::string vmName = runtime.vm == "client" ? "Client VM" : "Server VM";
        EXPECT_NE(version.err.find(vmName), std::string::npos) << version.describe();
        EXPECT_EQ(version.err.find("sharing)") != std::string::npos, c.sharing) << version.describe();
        vaktest::runtime::expectApplicationRan(vaktest::runtime::runBootIn(dir, runtime.jreHomeName, {}));
    }
    // Reported after the other cases ran: a failure among them still shows.
    if (!leftOut.empty())
        GTEST_SKIP() << "not run on the client VM, which does not survive it: " << leftOut;
}

// A module the application needs and the runtime lacks: its
// NoClassDefFoundError ends the boot method, as any exception does. The same
// jar runs on the system's runtime.
TEST_P(BundledChain, AMissingModuleEndsInTheApplicationsException)
{
    TempDir tmp("runtime");
    std::string dir = canonical(tmp.path()) + "/app";
    vaktest::runtime::makeBundledInstallation(build(), runtime, dir);
    ASSERT_EQ(readFile(runtime.modulesFile).find("java.sql"), std::string::npos) << "the runtime holds java.sql";
    std::string method = build().hiddenNames().at("bootmethod");
    vaktest::booter::makeJar(build(),
                    vaktest::booter::bootClassSource(build(), "public static void " + method + "(String[] args) {\n"
                                                     "  System.out.println(new java.sql.SQLException(\"sql here\"));\n"
                                                     "}"),
                    dir + "/" + build().jarName);

    RunResult bundled = vaktest::runtime::runBootIn(dir, runtime.jreHomeName, {});
    EXPECT_EQ(bundled.status, 0) << bundled.describe();
    EXPECT_EQ(bundled.descendantStatuses, std::vector<int>{7}) << bundled.describe();
    std::string bootClass = build().hiddenNames().at("bootclass");
    for (char& ch : bootClass)
        if (ch == '/')
            ch = '.';
    EXPECT_NE(bundled.err.find("java.lang.NoClassDefFoundError: java/sql/SQLException\n\tat " + bootClass + "."
                               + method + "("),
              std::string::npos)
        << bundled.describe();
    std::string log = readFile(dir + "/log/boot.log");
    std::string tail = "アプリケーションを起動します。\nアプリケーションで例外が発生しました。\n"
                       "アプリケーションが終了しました。Java実行環境(JVM)を終了します。\n終了しました。\n";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), tail.size())), tail) << log;

    RunResult system = vaktest::runtime::runBootIn(dir, build().jreHome, {});
    EXPECT_EQ(system.descendantStatuses, std::vector<int>{0}) << system.describe();
    EXPECT_NE(system.out.find("java.sql.SQLException: sql here\n"), std::string::npos) << system.describe();
}

INSTANTIATE_TEST_SUITE_P(Builds, BundledChain, testing::ValuesIn(allBuilds()), buildName);

}  // namespace
