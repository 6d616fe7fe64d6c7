/*
 * Starts a booter in an installation directory and checks what it left behind. The two run
 * functions build an environment, run the program and return its result with the clock read just
 * before and after. The log check needs those two times and the run's offset to accept an opening
 * line whose exact second can't be known. The remaining helpers generate Java source for the
 * build's boot class and pack it into a jar.
 */
#include "booter_support.h"

#include <cstdlib>

#include <sys/stat.h>

namespace vaktest::booter {

using namespace vaktest;

BooterRun runBooter(const Build& build, const std::string& dir, const std::string& program,
                    const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& extraEnv, long localOffset)
{
    // POSIX writes the offset west of UTC.
    long west = -localOffset;
    char tz[40];
    // The sign is printed apart from the hours, or an offset under an hour would lose it: 1800
    // east gives west -1800 and "VAK-0:30:00". 32400 gives "VAK-9:00:00".
    snprintf(tz, sizeof tz, "VAK%s%ld:%02ld:%02ld", west < 0 ? "-" : "", std::labs(west) / 3600,
             std::labs(west) / 60 % 60, std::labs(west) % 60);
    RunOptions o;
    o.program = dir + "/" + program;
    o.argv = {"boot"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", tz}, {"LD_LIBRARY_PATH", jreLibraryPath(build.jreHome)}};
    // Applied last, so that a test can replace a default such as LD_LIBRARY_PATH.
    for (const auto& [k, v] : extraEnv)
        o.env[k] = v;
    BooterRun run;
    run.localOffset = localOffset;
    run.started = time(nullptr);
    run.result = runProgram(o);
    run.ended = time(nullptr);
    return run;
}

BooterRun runHandedOver(const Build& build, const std::string& dir, const std::string& options,
                        const std::string& handover, const std::vector<std::string>& args,
                        const std::map<std::string, std::optional<std::string>>& extraEnv)
{
    // The eval is needed because a redirection takes no descriptor number from a variable. Opening
    // the FIFO for both reading and writing keeps bash from blocking until a peer comes. mkfifo
    // fails if the keeper exists, and the && chain then stops before the booter, so a directory
    // serves one run. The final exec leaves the booter in bash's process, with its status as the
    // result.
    const std::string script =
        "for f in /proc/$$/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done 2>/dev/null\n"
        "mkfifo \"$1/keeper\" && exec 3< \"$1\" 4>> \"$1/out\" 5>> \"$1/err\" 6< \"$2\" 7<> \"$1/keeper\" 9< \"$2\" && "
        "d=$1 && shift 2 && exec -a boot \"$d/vak50_demo\" \"$@\"";
    RunOptions o;
    o.argv = {"/bin/bash", "-c", script, "bash", dir, options};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir;
    o.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "VAK-9:00:00"}, {"LD_LIBRARY_PATH", jreLibraryPath(build.jreHome)},
             {"VAK_BOOTER_HANDOVER", handover}};
    for (const auto& [k, v] : extraEnv)
        o.env[k] = v;
    BooterRun run;
    run.localOffset = 9 * 3600;
    run.started = time(nullptr);
    run.result = runProgram(o);
    run.ended = time(nullptr);
    return run;
}

namespace {
std::string openingLine(time_t t, long localOffset)
{
    // Shifting the time and then formatting it as UTC keeps the test process's own TZ out: 0 with
    // 32400 gives 09:00:00 on 1970-01-01.
    t += localOffset;
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[200];
    snprintf(buf, sizeof buf, "起動処理を開始します。開始時刻：%04d年%02d月%02d日%02d時%02d分%02d秒\n", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
}  // namespace

void expectLog(const std::string& path, const BooterRun& run, const std::string& rest)
{
    ASSERT_TRUE(pathExists(path)) << "no log at " << path << "\n" << run.result.describe();
    std::string log = readFile(path);
    size_t firstLine = log.find('\n');
    ASSERT_NE(firstLine, std::string::npos) << log;
    std::string opening = log.substr(0, firstLine + 1);
    bool inRun = false;
    // Each second of the run is tried, both ends included: a run from 100 to 102 allows three
    // lines.
    for (time_t t = run.started; t <= run.ended && !inRun; t++)
        inRun = opening == openingLine(t, run.localOffset);
    EXPECT_TRUE(inRun) << "opening line: " << opening << "expected a time between " << openingLine(run.started, run.localOffset)
                       << " and " << openingLine(run.ended, run.localOffset);
    EXPECT_EQ(log.substr(firstLine + 1), rest) << run.result.describe();
}

void expectNeverStarted(const BooterRun& run, const std::string& dir)
{
    EXPECT_EQ(run.result.status, 127) << run.result.describe();
    EXPECT_NE(run.result.err.find("error while loading shared libraries: libjvm.so"), std::string::npos)
        << run.result.describe();
    EXPECT_EQ(run.result.out, "");
    EXPECT_FALSE(pathExists(dir + "/log/boot.log"));
    EXPECT_FALSE(pathExists(dir + "/boot.log"));
}

std::string bootClassSource(const Build& build, const std::string& body)
{
    std::string cls = build.hiddenNames().at("bootclass");
    size_t slash = cls.rfind('/');
    std::string pkg = slash == std::string::npos ? "" : cls.substr(0, slash);
    // "a/b/C" becomes package a.b and class C; a name without a slash gets no package line.
    for (char& c : pkg)
        if (c == '/')
            c = '.';
    std::string simple = slash == std::string::npos ? cls : cls.substr(slash + 1);
    return (pkg.empty() ? "" : "package " + pkg + ";\n") + "public class " + simple + " {\n" + body + "\n}\n";
}

void makeJar(const Build& build, const std::string& source, const std::string& jarPath)
{
    TempDir work("javac");
    std::string cls = build.hiddenNames().at("bootclass");
    std::string src = work / "src/" + cls + ".java";
    // javac wants a public class in a file of its own name, so the package's directories are made
    // first.
    makeDirs(src.substr(0, src.rfind('/')));
    writeFile(src, source);
    makeDirs(work / "classes");
    RunResult javac = runCommand({VAKTEST_JAVAC, "--release", "8", "-d", work / "classes", src});
    ASSERT_EQ(javac.status, 0) << javac.describe();
    RunResult jar = runCommand({VAKTEST_JAR_TOOL, "cf", jarPath, "-C", work / "classes", "."});
    ASSERT_EQ(jar.status, 0) << jar.describe();
}


}  // namespace vaktest::booter
