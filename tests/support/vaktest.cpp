/*
 * Runs a real program under a deadline and supplies the file, directory and log helpers that tests
 * need around such a run. A run goes from a prepared argument list and environment through fork
 * and exec; the parent then drains both output pipes and only afterwards collects exit statuses.
 * Collection waits on any child of the test process, so two runs must not overlap in different
 * threads, and a child started by other means would be taken too. Trouble in setting up a run
 * throws std::runtime_error, while the program's own failure comes back in RunResult. Installation
 * directories, settings and class-load logs are built from the small file helpers further down.
 */
#include "vaktest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vaktest {

namespace {

// Turns a raw waitpid status into one number as a shell does: an exit with 3 gives 3, a death by
// SIGKILL (9) gives 128 + 9 = 137. The -1 for anything else equals the initial RunResult::status,
// which runProgram reads as "not collected yet".
int decodeStatus(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// rfind with position 0 can match only at the start, so this is a prefix test: "ASAN_OPTIONS"
// passes, "MY_ASAN_OPTIONS" does not.
bool passedThrough(const std::string& name)
{
    // Sanitizer builds must keep their settings in every child.
    for (const char* prefix : {"ASAN_", "UBSAN_", "LSAN_", "MSAN_"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Merges in two steps, the inherited variables first and options.env over them, so the caller's
// value wins over an inherited one. The map leaves one entry per name and sorts them.
std::vector<std::string> buildEnvironment(const RunOptions& options)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // Split at the first '=', so a value may itself contain '='. An entry without one is
        // dropped.
        size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = entry.substr(0, eq);
        if (options.inheritEnvironment || passedThrough(name))
            env[name] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : options.env) {
        // A nullopt removes the name even if it was let through as a sanitizer setting; an empty
        // string keeps it with an empty value.
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

// Quotes for a shell, so that a command in a failure message can be pasted: a quote inside closes
// the string, adds an escaped quote and opens it again, which turns it's into 'it'\''s'.
std::string quoteForMessage(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

std::string RunResult::describe() const
{
    std::ostringstream s;
    s << "command: " << command << "\nstatus: " << status << (timedOut ? " (timed out)" : "")
      << "\ndescendant statuses:";
    for (int d : descendantStatuses)
        s << ' ' << d;
    s << "\n--- stdout ---\n" << out << "--- stderr ---\n" << err << "--- end ---\n";
    return s.str();
}

// Works in three stages: start the child, read until both streams end or time runs out, then reap.
// Reading comes before reaping because a child that fills a pipe blocks until someone reads it,
// and would never exit.
RunResult runProgram(const RunOptions& options)
{
    // Orphans of the program (the booter, after boot's parent ended) come back to us.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    RunResult result;
    std::ostringstream command;
    for (const auto& [name, value] : options.env)
        command << name << "=" << (value ? quoteForMessage(*value) : "(unset)") << ' ';
    if (!options.cwd.empty())
        command << "(in " << options.cwd << ") ";
    for (const auto& a : options.argv)
        command << quoteForMessage(a) << ' ';
    result.command = command.str();

    // The pointer arrays handed to execve point into these strings, so the strings must stay alive
    // and unchanged until the fork. Both arrays are built before it, so the child has nothing to
    // allocate for them, and both end in the null pointer that execve requires.
    std::vector<std::string> envStrings = buildEnvironment(options);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStrings = options.argv;
    std::vector<char*> argv;
    for (auto& a : argvStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps the pipe descriptors out of the new program. The copies that dup2 makes
    // on 1 and 2 do not carry the flag, so these stay open.
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        // A process group of its own, numbered like the child, lets kill(-pid) reach the program
        // together with the descendants that stay in the group, and not the test itself.
        setpgid(0, 0);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The change of directory comes before execve, so a relative program path is looked up
        // from options.cwd. Messages from here on go to the captured standard error.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            dprintf(2, "runProgram: chdir %s: %s\n", options.cwd.c_str(), std::strerror(errno));
            // _exit, not exit: the child holds a copy of the test's stdio buffers and exit
            // handlers, and neither may run twice. 126 and 127 follow the shell's codes for a
            // command that cannot be run or found.
            _exit(126);
        }
        // argv[0] is the path unless a program is given. execve does not search PATH, so a bare
        // name is taken relative to the working directory.
        const char* path = options.program.empty() ? argv[0] : options.program.c_str();
        execve(path, argv.data(), envp.data());
        dprintf(2, "runProgram: exec %s: %s\n", path, std::strerror(errno));
        _exit(127);
    }
    // The parent must give up its write ends, or read would never report the end of the streams.
    close(outPipe[1]);
    close(errPipe[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Counts the streams not yet at their end. A descendant that still holds one keeps the loop
    // going after the program itself has exited.
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            // On a timeout the output read so far stays in the result, and the loop below still
            // collects the killed processes.
            kill(-pid, SIGKILL);
            break;
        }
        // Waits at most a second at a time: with 2500 ms left it polls for 1000, then looks at the
        // deadline again.
        int n = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; i++) {
            // A hang-up is handled by reading as well, since data may still be in the pipe; the
            // end shows as a read of 0 bytes.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream drops out while the other
                // goes on. It also marks the descriptor as closed for the cleanup after the loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);

    // Collect the program and everything it left behind.
    for (;;) {
        int raw = 0;
        // -1 takes any child, including orphans handed to this process as subreaper. WNOHANG keeps
        // the loop free to check the deadline.
        pid_t done = waitpid(-1, &raw, WNOHANG);
        if (done > 0) {
            if (done == pid)
                result.status = decodeStatus(raw);
            else
                result.descendantStatuses.push_back(decodeStatus(raw));
            continue;
        }
        // ECHILD means no children remain, neither the program nor an adopted descendant; this is
        // the normal way out.
        if (done < 0 && errno == ECHILD)
            break;
        // A status other than -1 shows that the program itself was collected. What still runs
        // becomes a descendant status of a later run.
        if (options.leaveDescendants && result.status != -1)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            kill(-pid, SIGKILL);
            // Moving the deadline spaces repeated kills five seconds apart instead of sending one
            // every 2 ms.
            deadline += std::chrono::seconds(5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return result;
}

// Leaves the working directory and the 120 s limit at their defaults. argv[0] must be a path, as
// runProgram does no PATH search.
RunResult runCommand(const std::vector<std::string>& argv)
{
    RunOptions options;
    options.argv = argv;
    options.inheritEnvironment = true;
    return runProgram(options);
}

// An unset or empty TMPDIR falls back to /tmp. With the tag "cwd" the pattern is /tmp/cwd.XXXXXX.
TempDir::TempDir(const std::string& tag)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + tag + ".XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer,
    // from which path_ is then read.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = buf.data();
}

namespace {
// Descriptor-relative, so that trees deeper than the system's path limit go too.
void removeEntries(int dirFd)
{
    // Takes over dirFd: after success closedir closes it, after failure the function does so
    // itself. Callers must not close it again.
    DIR* d = fdopendir(dirFd);
    if (d == nullptr) {
        close(dirFd);
        return;
    }
    // Names are gathered before anything is deleted, so that removals cannot disturb the directory
    // reading.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    for (const auto& n : names) {
        struct stat st;
        // Links are not followed: a link to a directory is unlinked as an entry and its target
        // stays untouched.
        if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            fchmodat(dirfd(d), n.c_str(), 0700, 0);  // tests make unreadable directories
            int child = openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            // The recursion empties the child and closes its descriptor, after which the directory
            // can be removed. One descriptor stays open per level of depth.
            if (child >= 0)
                removeEntries(child);
            unlinkat(dirfd(d), n.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(d), n.c_str(), 0);
        }
    }
    closedir(d);
}

// Does its best and reports nothing, as it runs from a destructor. The root needs its permissions
// back before it can be opened and emptied.
void removeTree(const std::string& path)
{
    chmod(path.c_str(), 0700);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0)
        removeEntries(fd);
    // One of the two calls applies: rmdir for a directory, unlink for anything else.
    rmdir(path.c_str());
    unlink(path.c_str());
}
}  // namespace

// VAKTEST_KEEP set to any value, even an empty one, leaves the tree for inspection.
TempDir::~TempDir()
{
    if (std::getenv("VAKTEST_KEEP") == nullptr)
        removeTree(path_);
}

void PrintTo(const Build& build, std::ostream* os)
{
    *os << build.name << " build (" << build.stageDir << ")";
}

// A function-local static, so the reference stays valid until the process ends.
const Build& hostBuild()
{
    static const Build build{"host", VAKTEST_STAGE_DIR, VAKTEST_JRE_HOME, VAKTEST_OS_ARCH, VAKTEST_JAR_NAME,
                             VAKTEST_BINARY_DIR};
    return build;
}

std::vector<Build> allBuilds()
{
    std::vector<Build> builds{hostBuild()};
#ifdef VAKTEST_I386_BUILD_DIR
    std::string dir = VAKTEST_I386_BUILD_DIR;
    // Both a program and the java binary must be there; a half-made i386 tree is left out, and
    // missingBuildsReason() tells which part is absent.
    if (pathExists(dir + "/stage/vak50") && pathExists(dir + "/jre-home/bin/java"))
        builds.push_back(Build{"i386", dir + "/stage", dir + "/jre-home", "i386", VAKTEST_JAR_NAME, dir});
#endif
    return builds;
}

// Each check of allBuilds() in turn, so that the reason names the one that failed.
std::string missingBuildsReason()
{
#ifdef VAKTEST_I386_BUILD_DIR
    std::string dir = VAKTEST_I386_BUILD_DIR;
    if (!pathExists(dir))
        return "there is no i386 build tree at " + dir;
    if (!pathExists(dir + "/stage/vak50"))
        return "the i386 build tree " + dir + " has no programs (build it first)";
    if (!pathExists(dir + "/jre-home/bin/java"))
        return "the i386 build tree " + dir + " has no JRE home (build it first)";
    // Empty means that nothing is missing and allBuilds() lists the i386 build as well.
    return "";
#else
    return "this test build was configured without an i386 build tree (VAK_I386_BUILD_DIR is empty; the host "
           "preset sets it)";
#endif
}

std::string buildName(const ::testing::TestParamInfo<Build>& info)
{
    return info.param.name;
}

std::map<std::string, std::string> Build::hiddenNames() const
{
    return readSettingsFile(buildDir + "/generated/hidden_names.txt");
}

std::map<std::string, std::string> readSettingsFile(const std::string& path)
{
    std::map<std::string, std::string> settings;
    for (std::string line : splitLines(readFile(path))) {
        // Drops the newline that splitLines keeps, so the file must end its last line with one
        // too.
        line.pop_back();
        // Only the first blank separates: "key a b" gives "key" the value "a b". A repeated key
        // keeps its last value.
        size_t blank = line.find(' ');
        settings[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return settings;
}

RunResult configure(const std::string& buildDir, const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {VAKTEST_CMAKE, "-S", VAKTEST_SOURCE_DIR, "-B", buildDir, "-G", "Ninja",
                                     "-DBUILD_TESTING=OFF", "-DVAK_LAUNCH_KEY=abcdefghij"};
    // The caller's options come after the fixed ones, so a repeated -D takes the caller's value.
    argv.insert(argv.end(), options.begin(), options.end());
    return runCommand(argv);
}

// Leading and trailing white space also shrinks to one blank rather than vanishing, so "\n  a\n b"
// becomes " a b".
std::string oneLine(const std::string& text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Copies regular files only, and subdirectories of the stage are skipped. Links are followed by
// stat, so a link to a file arrives as a plain file with the target's mode.
void makeInstallDir(const Build& build, const std::string& dir)
{
    makeDirs(dir + "/log");
    makeDirs(dir + "/tmp");
    for (const auto& name : listDir(build.stageDir)) {
        std::string from = build.stageDir + "/" + name;
        struct stat st;
        if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        writeFile(dir + "/" + name, readFile(from), static_cast<int>(st.st_mode & 07777));
        // Times kept, as cmake --install keeps them: a class-data archive checks the jar's.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        // Must follow writeFile, which would set a new modification time.
        utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0);
    }
}

// The order is the search order of the loader. For "/j" with jdk14 the value is
// /j/lib/i386/client:/j/lib/i386:/j/lib/i386/native_threads; otherwise motif21 and xawt follow.
std::string jreLibraryPath(const std::string& h, bool jdk14)
{
    std::string value = h + "/lib/i386/client:" + h + "/lib/i386:" + h + "/lib/i386/native_threads";
    if (!jdk14)
        value += ":" + h + "/lib/i386/motif21:" + h + "/lib/i386/xawt";
    return value;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit of s here, but str() still returns "", so it reads as empty
    // content and not as an error.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content, int mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    // Set explicitly because the umask cuts the mode at creation, and an existing file would keep
    // its old one. The inner block has closed the stream by now.
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

// lstat looks at the entry itself, so a dangling link counts as existing.
bool pathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string realPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which has to be freed here.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return "";
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::string canonical(const std::string& path)
{
    std::string resolved = realPath(path);
    if (resolved.empty())
        throw std::runtime_error("realpath " + path + ": " + std::strerror(errno));
    return resolved;
}

void makeDirs(const std::string& path)
{
    // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then, with no slash
    // left, the whole path. Parts that exist already are accepted.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + part + ": " + std::strerror(errno));
        if (slash == std::string::npos)
            break;
    }
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    // A made-up name rather than an empty list; callers that walk the result have to check for it
    // or test the path first.
    if (d == nullptr)
        return {"(missing)"};
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Joining the lines gives the text back: "a\nb" splits into "a\n" and "b", and an empty text gives
// no lines.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void waitForArchiveMakings(const std::string& archives, int seconds)
{
    // Without this check listDir would return "(missing)" as if it were a place.
    if (!pathExists(archives))
        return;
    for (const std::string& place : listDir(archives)) {
        int fd = open((archives + "/" + place + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        bool free = false;
        // A shared lock is refused while another process holds an exclusive one, so getting it
        // shows the making has ended. It tries every tenth of a second, 1200 times for the default
        // 120 s; closing the descriptor releases the lock again.
        for (int tenths = 0; tenths < seconds * 10 && !(free = flock(fd, LOCK_SH | LOCK_NB) == 0); ++tenths)
            usleep(100000);
        close(fd);
        if (!free)
            ADD_FAILURE() << "a making of a class-data archive still runs in " << archives << "/" << place
                          << " after " << seconds << " s";
    }
}

std::vector<std::string> archivesIn(const std::string& archives)
{
    std::vector<std::string> found;
    if (!pathExists(archives))
        return found;
    for (const std::string& place : listDir(archives)) {
        struct stat st;
        if (lstat((archives + "/" + place).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // More than four characters, so a file named just ".jsa" does not count. The result is
        // sorted by place, then by name, as listDir sorts both.
        for (const std::string& name : listDir(archives + "/" + place))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jsa") == 0)
                found.push_back(archives + "/" + place + "/" + name);
    }
    return found;
}

// Takes the text after the tag up to " source: " as the class and the rest as its source:
// "[info][class,load] A source: jrt:/java.base" gives "A" and "jrt:/java.base". Lines lacking
// either mark are skipped.
std::vector<ClassLoad> classLoadsIn(const std::string& text)
{
    const std::string tag = "[class,load] ", from = " source: ";
    std::vector<ClassLoad> loads;
    for (std::string line : splitLines(text)) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        size_t at = line.find(tag);
        if (at == std::string::npos)
            continue;
        size_t name = at + tag.size(), source = line.find(from, name);
        if (source == std::string::npos)
            continue;
        loads.push_back({line.substr(name, source - name), line.substr(source + from.size())});
    }
    return loads;
}

std::map<std::string, std::vector<ClassLoad>> classLoadLogs(const std::string& logDir)
{
    std::map<std::string, std::vector<ClassLoad>> logs;
    // A log directory that cannot be listed gives an empty map, not an error.
    for (const std::string& name : listDir(logDir))
        if (name != "(missing)")
            logs[name] = classLoadsIn(readFile(logDir + "/" + name));
    return logs;
}

// The first match wins when several loads carry the same class name.
std::string loadedFrom(const std::vector<ClassLoad>& loads, const std::string& className)
{
    for (const ClassLoad& load : loads)
        if (load.className == className)
            return load.source;
    return "(not loaded)";
}

}  // namespace vaktest
