// The start command of an installation: the one command a user runs. It gives
// each user a private working directory laid out as the installation, runs
// boot there in the foreground job, and ends with the application's status.
//
//   1. the installation directory: where this program lies              -> 69
//   2. the per-user directory ${XDG_STATE_HOME:-$HOME/.local/state}/NAME:
//        neither HOME nor XDG_STATE_HOME, or neither is absolute          -> 78
//        it cannot be made (a home that cannot be written), or its path
//        holds a ':', which the class path cannot                       -> 73
//        a planted link, another user's directory, or one others can
//        write on the way                                                -> 77
//   3. the run's directory: the per-user directory, or runs/2, runs/3, ...
//      in it while earlier starts still run there; each has a lock file
//      that only the user can open, taken without waiting and held for
//      the whole run                                                     -> 75 if all are in use
//   4. there, a link to each entry of the installation, and log/, tmp/   -> 74
//   5. log/boot.log becomes log/boot.log.1 (one generation kept)         -> 74
//   6. a keeper process is forked: boot's descendants alone come back to
//      it as their subreaper, so that no child of whoever ran this
//      command is taken for the booter; this process waits for it and
//      passes it the signals sent here                                   -> 71 if it cannot
//   7. the keeper spawns boot in this process group, in that directory:
//      boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...
//        boot cannot be run                                              -> 69
//        a system call fails                                             -> 71
//   8. boot ends: a status other than 0 is the result, unless it left a
//      booter behind; whatever else of boot's is left is ended first
//   9. the booter that boot left behind (reparented to the keeper): its
//      status, or 128+N for signal N, is the result                     (-> 70 if none)
//
// INT, TERM, HUP and QUIT sent to this process alone go on to the booter,
// so that the JVM runs its shutdown hooks; while boot runs they wait for
// the booter, and boot is never interrupted half-way. Those the terminal
// sends reached the whole job already and are not sent twice, except an
// INT or QUIT while boot ran, which boot's probe ignores: the booter gets
// it once it exists. TSTP sent here alone stops the application too.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VAK_START_PACKAGE_NAME
#error "VAK_START_PACKAGE_NAME, VAK_START_JDK_VERSION, VAK_START_DEMO and VAK_START_JRE_HOME come from the build"
#endif

namespace {

// ---- Statuses: none of boot's and the booters' 0 to 7, nor 126, 127, 128+N ----

enum StartStatus {
    STATUS_NO_BOOTER = 70,       // boot ended with 0 but left no booter
    STATUS_NO_INSTALLATION = 69, // the installation directory or its boot cannot be used
    STATUS_SYSTEM = 71,          // a system call failed
    STATUS_CANNOT_MAKE = 73,     // the per-user directory cannot be made
    STATUS_CANNOT_PREPARE = 74,  // its links, log/, tmp/ or the log rotation failed
    STATUS_ALL_IN_USE = 75,      // every run directory is in use by other starts
    STATUS_UNSAFE = 77,          // refused: a link, another user's, writable by others
    STATUS_NO_HOME = 78,         // neither HOME nor XDG_STATE_HOME, or neither is absolute
};

// ---- Messages, on standard error; every text is a format ----

enum MessageId {
    MSG_NO_INSTALLATION,
    MSG_NO_HOME,
    MSG_CANNOT_MAKE,
    MSG_REFUSED_LINK,
    MSG_REFUSED_OWN_LINK,
    MSG_REFUSED_OWNER,
    MSG_REFUSED_WRITABLE,
    MSG_REFUSED_NOT_DIRECTORY,
    MSG_CANNOT_PREPARE,
    MSG_CANNOT_KEEP_LOG,
    MSG_SYSTEM_CALL_FAILED,
    MSG_CANNOT_RUN_BOOT,
    MSG_NO_BOOTER,
    MSG_LIBRARIES_NOT_LOADED,
    MSG_LIBRARIES_NOT_LOADED_FROM_PATH,
    MSG_JRE_HOME_LAYOUT,
    MSG_NOT_ABSOLUTE,
    MSG_COLON_IN_PATH,
    MSG_NOT_PREPARABLE,
    MSG_RUNS_ELSEWHERE,
    MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN,
    MSG_ALL_IN_USE,
    MSG_EMPTY_LOG,

    MSG_COUNT
};

struct Message {
    MessageId id;  // kept beside the texts so that the table order is checked
    const char* english;
    const char* japanese;
};

constexpr Message messages[] = {
    {MSG_NO_INSTALLATION, "%s: cannot find the installation directory (%s): %s\n",
     "%s: インストールディレクトリ(%s)がみつかりません：%s\n"},
    {MSG_NO_HOME, "%s: neither HOME nor XDG_STATE_HOME is set: there is no place for your working directory\n",
     "%s: HOMEもXDG_STATE_HOMEも設定されていないので、作業ディレクトリを置く場所がありません。\n"},
    {MSG_CANNOT_MAKE, "%s: cannot make your working directory %s: %s\n",
     "%s: 作業ディレクトリ%sを作成できません：%s\n"},
    {MSG_REFUSED_LINK, "%s: refusing %s: it is a symbolic link that another user could have made\n",
     "%s: %sは他のユーザーが作成できたシンボリックリンクなので、使用しません。\n"},
    {MSG_REFUSED_OWN_LINK, "%s: refusing %s: it is a symbolic link, not a directory of its own\n",
     "%s: %sはシンボリックリンクで、専用のディレクトリではないので、使用しません。\n"},
    {MSG_REFUSED_OWNER, "%s: refusing %s: it belongs to another user\n",
     "%s: %sは他のユーザーのものなので、使用しません。\n"},
    {MSG_REFUSED_WRITABLE, "%s: refusing %s: other users can write to it\n",
     "%s: %sは他のユーザーが書き込めるので、使用しません。\n"},
    {MSG_REFUSED_NOT_DIRECTORY, "%s: refusing %s: it is not a directory\n",
     "%s: %sはディレクトリではないので、使用しません。\n"},
    {MSG_CANNOT_PREPARE, "%s: cannot prepare %s: %s\n", "%s: %sを準備できません：%s\n"},
    {MSG_CANNOT_KEEP_LOG, "%s: cannot keep the previous log as %s: %s\n",
     "%s: 前回のログを%sとして残せません：%s\n"},
    {MSG_SYSTEM_CALL_FAILED, "%s: %s failed: %s\n", "%s: %sに失敗しました：%s\n"},
    {MSG_CANNOT_RUN_BOOT, "%s: cannot run %s: %s\n", "%s: %sを実行できません：%s\n"},
    {MSG_NO_BOOTER, "%s: boot ended without leaving a booter behind\n",
     "%s: bootは起動プログラムを残さずに終了しました。\n"},
    {MSG_LIBRARIES_NOT_LOADED,
     "%s: the Java runtime's libraries (libjvm.so, libjava.so, libverify.so) could not be loaded from the JRE home %s\n",
     "%s: JREのトップディレクトリ%sからJava実行環境のライブラリ(libjvm.so, libjava.so, libverify.so)を読み込めませんでした。\n"},
    {MSG_LIBRARIES_NOT_LOADED_FROM_PATH,
     "%s: the Java runtime's libraries (libjvm.so, libjava.so, libverify.so) could not be loaded from the JRE home that boot derived from PATH\n",
     "%s: 環境変数PATHから推測したJREのトップディレクトリからJava実行環境のライブラリ(libjvm.so, libjava.so, libverify.so)を読み込めませんでした。\n"},
    {MSG_JRE_HOME_LAYOUT,
     "%s: a JRE home holds bin/java, lib/i386/client/libjvm.so, lib/i386/libjava.so and lib/i386/libverify.so;\n"
     "make one from an installed JDK with\n"
     "    %s/tools/make-jre-home JDK DIR\n"
     "and choose it with VAK_JRE_HOME=DIR\n",
     "%s: JREのトップディレクトリにはbin/java, lib/i386/client/libjvm.so, lib/i386/libjava.so, lib/i386/libverify.soが必要です。\n"
     "インストールされたJDKから次のコマンドで作成し、\n"
     "    %s/tools/make-jre-home JDK DIR\n"
     "VAK_JRE_HOME=DIRで指定してください。\n"},
    {MSG_NOT_ABSOLUTE, "%s: %s is not an absolute path (%s): there is no place for your working directory\n",
     "%s: %s(%s)が絶対パスではないので、作業ディレクトリを置く場所がありません。\n"},
    {MSG_COLON_IN_PATH, "%s: cannot use %s as your working directory: a Java class path cannot hold its ':'\n",
     "%s: %sには':'があり、Javaのクラスパスに入れられないので、作業ディレクトリにできません。\n"},
    {MSG_NOT_PREPARABLE, "%s: cannot prepare %s: it is neither a file, a directory nor a symbolic link\n",
     "%s: %sはファイルでもディレクトリでもシンボリックリンクでもないので、準備できません。\n"},
    {MSG_RUNS_ELSEWHERE, "%s: %s is in use by another start (process %d); this one works in %s\n",
     "%s: %sは別の起動(プロセス%d)が使用中なので、%sで実行します。\n"},
    {MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN, "%s: %s is in use by another start; this one works in %s\n",
     "%s: %sは別の起動が使用中なので、%sで実行します。\n"},
    {MSG_ALL_IN_USE, "%s: %s and %s/2 to %s/%d are all in use by other starts\n",
     "%s: %sと%s/2〜%s/%dはすべて別の起動が使用中です。\n"},
    {MSG_EMPTY_LOG, "%s: the boot log %s is empty: it could not be written (is the disk full?)\n",
     "%s: ブートログ%sが空です。書き込めませんでした(ディスクがいっぱいではありませんか)。\n"},
};

static_assert(sizeof messages / sizeof messages[0] == MSG_COUNT, "one table row per message id");

constexpr bool tableInIdOrder()
{
    for (int i = 0; i < MSG_COUNT; i++)
        if (messages[i].id != i)
            return false;
    return true;
}
static_assert(tableInIdOrder(), "table rows stand in the order of their ids");

const char* const packageName = VAK_START_PACKAGE_NAME;
bool inJapanese = false;

// The last named parameter is an int: va_start on an enum, which is promoted, is undefined.
void report(int id, ...)
{
    const Message& m = messages[id];
    va_list ap;
    va_start(ap, id);
    std::vfprintf(stderr, inJapanese ? m.japanese : m.english, ap);
    va_end(ap);
}

// As the shell's `${LC_ALL:-${LC_MESSAGES:-$LANG}}`: the first one set and not empty.
bool localeIsJapanese()
{
    static const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

// ---- Paths ----

// Texts built here are short-lived and few; a failed allocation ends the run.
char* join(const char* a, const char* b, const char* c = "")
{
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    char* s = static_cast<char*>(std::malloc(la + lb + lc + 1));
    if (s == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "malloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    std::memcpy(s, a, la);
    std::memcpy(s + la, b, lb);
    std::memcpy(s + la + lb, c, lc + 1);
    return s;
}

// 1. The directory this program lies in, with every link resolved: also when
// it is started through a link on PATH.
char* findInstallationDirectory()
{
    char* self = realpath("/proc/self/exe", nullptr);
    if (self == nullptr) {
        report(MSG_NO_INSTALLATION, packageName, "/proc/self/exe", std::strerror(errno));
        return nullptr;
    }
    *std::strrchr(self, '/') = '\0';
    if (*self == '\0')
        std::strcpy(self, "/");
    return self;
}

// ---- 2. The per-user directory ----

bool ownedByUserOrRoot(const struct stat& st)
{
    return st.st_uid == getuid() || st.st_uid == 0;
}

// Whether a directory lets nobody but its owner (and root) change its entries:
// not writable by group or others, or sticky as /tmp, where each entry can be
// replaced only by its own owner.
bool othersCannotReplaceEntries(const struct stat& st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The fd of a directory that passed the checks, and its path for messages.
struct OpenedDirectory {
    int fd = -1;
    char* path = nullptr;
    int status = 0;  // when fd is -1
};

OpenedDirectory walk(OpenedDirectory from, const char* path, int createFrom);

// Links followed in this run: a loop of links ends the walk.
int linksFollowed = 0;

// Opens `name` in the checked directory `parent` (path `parentPath`), making
// it (mode 0700) when missing and `create` allows. A link is followed only
// when `followLinks` allows and its owner is the user or root, one component
// at a time, so that every link and directory it leads through passes the
// same checks; the directory reached must belong to the user (or root,
// unless `mustBeOwn`) and let no other user replace its entries. Reports its
// own failure.
OpenedDirectory openChecked(int parent, const char* parentPath, const char* name, bool create, bool followLinks,
                            bool mustBeOwn)
{
    OpenedDirectory d;
    d.path = std::strcmp(parentPath, "/") == 0 ? join("/", name) : join(parentPath, "/", name);
    struct stat st;
    bool made = false;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !create) {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
            d.status = STATUS_CANNOT_MAKE;
            return d;
        }
        if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
            d.status = STATUS_CANNOT_MAKE;
            return d;
        }
        made = true;
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
            d.status = STATUS_CANNOT_MAKE;
            return d;
        }
    }
    bool isLink = S_ISLNK(st.st_mode);
    if (isLink && (!followLinks || !ownedByUserOrRoot(st))) {
        report(followLinks ? MSG_REFUSED_LINK : MSG_REFUSED_OWN_LINK, packageName, d.path);
        d.status = STATUS_UNSAFE;
        return d;
    }
    if (isLink) {
        char text[PATH_MAX];
        ssize_t n = readlinkat(parent, name, text, sizeof text - 1);
        if (n < 0 || ++linksFollowed > 40) {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(n < 0 ? errno : ELOOP));
            d.status = STATUS_CANNOT_MAKE;
            return d;
        }
        text[n] = '\0';
        OpenedDirectory from;
        from.fd = text[0] == '/' ? open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : fcntl(parent, F_DUPFD_CLOEXEC, 0);
        from.path = join(text[0] == '/' ? "/" : parentPath, "");
        if (from.fd < 0) {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
            d.status = STATUS_CANNOT_MAKE;
            std::free(from.path);
            return d;
        }
        OpenedDirectory reached = walk(from, text, INT_MAX);
        if (reached.fd >= 0) {
            std::free(reached.path);
            reached.path = d.path;
        } else {
            std::free(d.path);
        }
        return reached;
    }
    // O_NOFOLLOW: what was checked above is what gets opened; a link put in
    // its place since then fails here.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP) {
            report(followLinks ? MSG_REFUSED_LINK : MSG_REFUSED_OWN_LINK, packageName, d.path);
            d.status = STATUS_UNSAFE;
        } else if (errno == ENOTDIR) {
            report(MSG_REFUSED_NOT_DIRECTORY, packageName, d.path);
            d.status = STATUS_UNSAFE;
        } else {
            report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
            d.status = STATUS_CANNOT_MAKE;
        }
        return d;
    }
    if (fstat(fd, &st) != 0) {
        report(MSG_CANNOT_MAKE, packageName, d.path, std::strerror(errno));
        d.status = STATUS_CANNOT_MAKE;
    } else if (!S_ISDIR(st.st_mode)) {
        report(MSG_REFUSED_NOT_DIRECTORY, packageName, d.path);
        d.status = STATUS_UNSAFE;
    } else if ((mustBeOwn || made) ? st.st_uid != getuid() : !ownedByUserOrRoot(st)) {
        report(MSG_REFUSED_OWNER, packageName, d.path);
        d.status = STATUS_UNSAFE;
    } else if (!othersCannotReplaceEntries(st) || (mustBeOwn && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        report(MSG_REFUSED_WRITABLE, packageName, d.path);
        d.status = STATUS_UNSAFE;
    } else if (mustBeOwn && (st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
        report(MSG_CANNOT_PREPARE, packageName, d.path, std::strerror(errno));
        d.status = STATUS_CANNOT_PREPARE;
    }
    if (d.status != 0) {
        close(fd);
        return d;
    }
    d.fd = fd;
    return d;
}

// Walks `path` from the checked directory `from` (taken over) one component
// at a time; components from the `createFrom`-th on are made when missing.
// Links on the way are followed only where nobody but the user or root could
// have made them.
OpenedDirectory walk(OpenedDirectory from, const char* path, int createFrom)
{
    OpenedDirectory d = from;
    char* rest = join(path, "");
    int index = 0;
    for (char* save = nullptr, *name = strtok_r(rest, "/", &save); name != nullptr;
         name = strtok_r(nullptr, "/", &save), ++index) {
        OpenedDirectory next = openChecked(d.fd, d.path, name, index >= createFrom, true, false);
        close(d.fd);
        std::free(d.path);
        d = next;
        if (d.fd < 0)
            break;
    }
    std::free(rest);
    return d;
}

// `path` from "/".
OpenedDirectory openBase(const char* path, int createFrom)
{
    OpenedDirectory d;
    d.fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    d.path = join("/", "");
    if (d.fd < 0) {
        report(MSG_CANNOT_MAKE, packageName, "/", std::strerror(errno));
        d.status = STATUS_CANNOT_MAKE;
        return d;
    }
    return walk(d, path, createFrom);
}

int countComponents(const char* path)
{
    int n = 0;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p != '/' && (p == path || p[-1] == '/'))
            ++n;
    return n;
}

// ${XDG_STATE_HOME:-$HOME/.local/state}/NAME, mode 0700, the user's own. A
// relative XDG_STATE_HOME is ignored, as the base directory convention asks.
OpenedDirectory openUserDirectory()
{
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    OpenedDirectory base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = openBase(xdg, 1);
    } else if (home != nullptr && home[0] == '/') {
        // The home itself is not made: only what lies below it.
        char* path = join(home, "/.local/state");
        base = openBase(path, countComponents(home));
        std::free(path);
    } else {
        // One that is set but relative is named, rather than called unset.
        if (home != nullptr && *home != '\0')
            report(MSG_NOT_ABSOLUTE, packageName, "HOME", home);
        else if (xdg != nullptr && *xdg != '\0')
            report(MSG_NOT_ABSOLUTE, packageName, "XDG_STATE_HOME", xdg);
        else
            report(MSG_NO_HOME, packageName);
        base.status = STATUS_NO_HOME;
        return base;
    }
    if (base.fd < 0)
        return base;
    OpenedDirectory d = openChecked(base.fd, base.path, packageName, true, false, true);
    close(base.fd);
    std::free(base.path);
    return d;
}

// ---- 3. The run's directory ----

// In each run's directory: held for the whole run. In the per-user directory:
// the directories of the runs that start while an earlier one runs there.
const char* const lockFile = ".lock";
const char* const runsDirectory = "runs";

// At most this many runs of one user at once: the per-user directory and runs/2 to runs/N.
const int maxRuns = 32;

// The process that holds the flock on the file `st`, as /proc/locks tells
// it, or 0.
pid_t lockHolder(const struct stat& st)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return 0;
    char line[256], device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    pid_t holder = 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->".
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16], where[64];
        int pid;
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*d: %15s %*s %*s %d %63s", kind, &pid, where) == 3 &&
            std::strcmp(kind, "FLOCK") == 0 && std::strcmp(where, device) == 0)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

// The run's directory, its lock held until this process and the keeper end.
struct RunDirectory {
    OpenedDirectory dir;
    int lock = -1;
    pid_t holder = 0;  // when another start holds it
};

// Takes the lock of `d` without waiting: the lock file is made 0600 in a
// directory only the user can enter, so no other user can hold it; another
// start of the user's moves on to the next directory instead of waiting.
// 0 when taken, -1 when another process holds it, or a status.
int lockRunDirectory(RunDirectory& run)
{
    char* shown = join(run.dir.path, "/", lockFile);
    int status = 0;
    int fd = openat(run.dir.fd, lockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st;
    if (fd < 0) {
        report(errno == ELOOP ? MSG_REFUSED_OWN_LINK : MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = errno == ELOOP ? STATUS_UNSAFE : STATUS_CANNOT_PREPARE;
    } else if (fstat(fd, &st) != 0) {
        report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = STATUS_CANNOT_PREPARE;
    } else if (!S_ISREG(st.st_mode)) {
        report(MSG_NOT_PREPARABLE, packageName, shown);
        status = STATUS_CANNOT_PREPARE;
    } else if (st.st_uid != getuid()) {
        report(MSG_REFUSED_OWNER, packageName, shown);
        status = STATUS_UNSAFE;
    } else if ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        status = STATUS_CANNOT_PREPARE;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            run.holder = lockHolder(st);
            status = -1;
        } else {
            report(MSG_SYSTEM_CALL_FAILED, packageName, "flock", std::strerror(errno));
            status = STATUS_SYSTEM;
        }
    }
    std::free(shown);
    if (status != 0) {
        if (fd >= 0)
            close(fd);
        return status;
    }
    run.lock = fd;
    return 0;
}

// The per-user directory when no other start of the user's runs there, else
// the first of runs/2, runs/3, ... that none does: each run keeps its own
// log/boot.log. Takes over `user`.
RunDirectory takeRunDirectory(OpenedDirectory user)
{
    RunDirectory run;
    run.dir = user;
    int status = lockRunDirectory(run);
    if (status >= 0) {
        if (status != 0) {
            close(run.dir.fd);
            run.dir.fd = -1;
            run.dir.status = status;
        }
        return run;
    }
    pid_t holder = run.holder;
    OpenedDirectory runs = openChecked(user.fd, user.path, runsDirectory, true, false, true);
    if (runs.fd < 0) {
        run.dir = runs;
        run.dir.status = runs.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : runs.status;
        return run;
    }
    for (int n = 2; n <= maxRuns; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", n);
        RunDirectory next;
        next.dir = openChecked(runs.fd, runs.path, name, true, false, true);
        if (next.dir.fd < 0) {
            next.dir.status = next.dir.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : next.dir.status;
            close(runs.fd);
            return next;
        }
        status = lockRunDirectory(next);
        if (status == 0) {
            if (holder > 0)
                report(MSG_RUNS_ELSEWHERE, packageName, user.path, static_cast<int>(holder), next.dir.path);
            else
                report(MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN, packageName, user.path, next.dir.path);
            close(runs.fd);
            close(user.fd);
            return next;
        }
        close(next.dir.fd);
        if (status > 0) {
            next.dir.fd = -1;
            next.dir.status = status;
            close(runs.fd);
            return next;
        }
        std::free(next.dir.path);
    }
    report(MSG_ALL_IN_USE, packageName, user.path, runs.path, runs.path, maxRuns);
    close(runs.fd);
    close(user.fd);
    run.dir.fd = -1;
    run.dir.status = STATUS_ALL_IN_USE;
    return run;
}

// ---- 4. The links to the installation's entries ----

// Names of the links this command made, with their targets, as NUL-separated
// pairs: repair replaces or removes only those, never a file of the user's or
// the application's.
const char* const madeLinksFile = ".installation-links";

struct Text {
    char* data = nullptr;
    size_t length = 0;
};

void appendBytes(Text& t, const char* bytes, size_t n)
{
    char* grown = static_cast<char*>(std::realloc(t.data, t.length + n));
    if (grown == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "realloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    t.data = grown;
    std::memcpy(t.data + t.length, bytes, n);
    t.length += n;
}

// A text with its terminating NUL.
void append(Text& t, const char* s)
{
    appendBytes(t, s, std::strlen(s) + 1);
}

Text readMadeLinks(int dir)
{
    Text t;
    // O_NONBLOCK: a FIFO in its place must not hold the run; it is no record.
    int fd = openat(dir, madeLinksFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return t;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return t;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        appendBytes(t, buffer, static_cast<size_t>(n));
    close(fd);
    // Keep whole pairs only: a torn file loses entries, never invents them.
    size_t end = 0, strings = 0;
    for (size_t i = 0; i < t.length; ++i)
        if (t.data[i] == '\0' && ++strings % 2 == 0)
            end = i + 1;
    t.length = end;
    return t;
}

// Walks the (name, target) pairs of `made`: from `*at`, the next pair, or
// false at the end.
bool nextPair(const Text& made, size_t* at, const char** name, const char** target)
{
    if (*at >= made.length)
        return false;
    *name = made.data + *at;
    *target = *name + std::strlen(*name) + 1;
    *at = static_cast<size_t>(*target - made.data) + std::strlen(*target) + 1;
    return true;
}

// The target this command recorded for `name`, or null.
const char* madeTarget(const Text& made, const char* name)
{
    size_t at = 0;
    for (const char *n, *target; nextPair(made, &at, &n, &target);)
        if (std::strcmp(n, name) == 0)
            return target;
    return nullptr;
}

// The text of the link `name` in `dir` when it is one, else null.
char* linkText(int dir, const char* name)
{
    char buffer[PATH_MAX];
    ssize_t n = readlinkat(dir, name, buffer, sizeof buffer - 1);
    if (n < 0)
        return nullptr;
    buffer[n] = '\0';
    return join(buffer, "");
}

bool isMirrored(const char* name)
{
    // log/, tmp/ and runs/ are the user's own; the others are this command's or the user's.
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strcmp(name, "log") != 0 &&
           std::strcmp(name, "tmp") != 0 && std::strcmp(name, runsDirectory) != 0 &&
           std::strcmp(name, madeLinksFile) != 0 && std::strcmp(name, lockFile) != 0 && std::strchr(name, '/') == nullptr;
}

// A FIFO, socket or device: nothing the application can use, and a FIFO
// would hold the JVM that opens it.
bool isSpecial(const struct stat& st)
{
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

// Puts the link in place in one step, so that a run never sees it missing.
bool placeLink(int dir, const char* name, const char* target)
{
    const char* temporary = ".installation-link.new";
    unlinkat(dir, temporary, 0);
    return symlinkat(target, dir, temporary) == 0 && renameat(dir, temporary, dir, name) == 0;
}

bool writeMadeLinks(int dir, const Text& made)
{
    const char* temporary = ".installation-links.new";
    unlinkat(dir, temporary, 0);
    int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = made.length == 0 || write(fd, made.data, made.length) == static_cast<ssize_t>(made.length);
    return close(fd) == 0 && written && renameat(dir, temporary, dir, madeLinksFile) == 0;
}

int mirrorInstallation(int dir, const char* userPath, const char* installation)
{
    DIR* entries = opendir(installation);
    if (entries == nullptr) {
        report(MSG_NO_INSTALLATION, packageName, installation, std::strerror(errno));
        return STATUS_NO_INSTALLATION;
    }
    Text before = readMadeLinks(dir);
    Text after;
    bool changed = false;
    int status = 0;
    while (const dirent* e = readdir(entries)) {
        if (!isMirrored(e->d_name))
            continue;
        char* target = join(installation, "/", e->d_name);
        char* current = linkText(dir, e->d_name);
        const char* recorded = madeTarget(before, e->d_name);
        struct stat st;
        bool found = current == nullptr && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        bool missing = current == nullptr && !found && errno == ENOENT;
        if (found && isSpecial(st)) {
            char* shown = join(userPath, "/", e->d_name);
            report(MSG_NOT_PREPARABLE, packageName, shown);
            std::free(shown);
            status = STATUS_CANNOT_PREPARE;
        } else if (current != nullptr && std::strcmp(current, target) == 0) {
            append(after, e->d_name);
            append(after, target);
            changed = changed || recorded == nullptr || std::strcmp(recorded, target) != 0;
        } else if (missing || (current != nullptr && recorded != nullptr && std::strcmp(current, recorded) == 0)) {
            if (!placeLink(dir, e->d_name, target)) {
                char* shown = join(userPath, "/", e->d_name);
                report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
                std::free(shown);
                status = STATUS_CANNOT_PREPARE;
            } else {
                append(after, e->d_name);
                append(after, target);
            }
            changed = true;
        }
        // Anything else in its place is the user's or the application's: kept.
        std::free(current);
        std::free(target);
    }
    closedir(entries);
    // Links made for entries the installation no longer has.
    size_t at = 0;
    for (const char *name, *target; nextPair(before, &at, &name, &target);) {
        // A name with a '/' or one of the user's own was never this command's
        // to make: it is dropped from the record, and nothing is removed.
        if (!isMirrored(name)) {
            changed = true;
            continue;
        }
        if (madeTarget(after, name) != nullptr)
            continue;
        char* current = linkText(dir, name);
        if (current != nullptr && std::strcmp(current, target) == 0)
            unlinkat(dir, name, 0);
        std::free(current);
        changed = true;
    }
    if (changed && !writeMadeLinks(dir, after)) {
        char* shown = join(userPath, "/", madeLinksFile);
        report(MSG_CANNOT_PREPARE, packageName, shown, std::strerror(errno));
        std::free(shown);
        status = STATUS_CANNOT_PREPARE;
    }
    std::free(before.data);
    std::free(after.data);
    return status;
}

// log/ and tmp/ of the per-user directory: real directories, the user's own.
int openOwnSubdirectory(const OpenedDirectory& user, const char* name, int* fd)
{
    OpenedDirectory d = openChecked(user.fd, user.path, name, true, false, true);
    std::free(d.path);
    *fd = d.fd;
    return d.fd < 0 ? (d.status == STATUS_CANNOT_MAKE ? STATUS_CANNOT_PREPARE : d.status) : 0;
}

// ---- 5. One generation of the log ----

int keepPreviousLog(int logDir, const char* userPath)
{
    if (renameat(logDir, "boot.log", logDir, "boot.log.1") == 0 || errno == ENOENT)
        return 0;
    char* shown = join(userPath, "/log/boot.log.1");
    report(MSG_CANNOT_KEEP_LOG, packageName, shown, std::strerror(errno));
    std::free(shown);
    return STATUS_CANNOT_PREPARE;
}

// ---- 7. boot ----

struct BootCommand {
    char** argv;
    char* jreHome;  // null: boot looks on PATH
};

// boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...; a relative JRE
// home is relative to the installation directory.
BootCommand makeBootCommand(int argc, char** argv, const char* installation)
{
    BootCommand c;
    c.argv = static_cast<char**>(std::calloc(static_cast<size_t>(argc) + 9, sizeof(char*)));
    if (c.argv == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "calloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    const char* chosen = std::getenv("VAK_JRE_HOME");
    if (chosen == nullptr)
        chosen = VAK_START_JRE_HOME;
    c.jreHome = *chosen == '\0' ? nullptr : *chosen == '/' ? join(chosen, "") : join(installation, "/", chosen);
    int n = 0;
    c.argv[n++] = const_cast<char*>("./boot");
    if (inJapanese)
        c.argv[n++] = const_cast<char*>("-j");
    if (VAK_START_DEMO)
        c.argv[n++] = const_cast<char*>("-demo");
    c.argv[n++] = const_cast<char*>("-jversion");
    c.argv[n++] = const_cast<char*>(VAK_START_JDK_VERSION);
    if (c.jreHome != nullptr) {
        c.argv[n++] = const_cast<char*>("-jrehome");
        c.argv[n++] = c.jreHome;
    }
    c.argv[n++] = const_cast<char*>("-args");
    for (int i = 1; i < argc; ++i)
        c.argv[n++] = argv[i];
    return c;
}

// The caller's own directory, for an application that resolves relative file
// arguments; unset when there is none, rather than a stale inherited value.
void setCallerDirectory()
{
    char* here = getcwd(nullptr, 0);
    if (here != nullptr)
        setenv("VAK_CALLER_DIR", here, 1);
    else
        unsetenv("VAK_CALLER_DIR");
    std::free(here);
}

int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

// ---- 8. and 9. The booter ----

// The start time of a process (clock ticks since boot), or ULLONG_MAX.
unsigned long long startTimeOf(pid_t pid)
{
    char path[64], buffer[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ULLONG_MAX;
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return ULLONG_MAX;
    buffer[n] = '\0';
    // Field 22; counted after the name, which may hold blanks and parentheses.
    char* p = std::strrchr(buffer, ')');
    for (int field = 2; p != nullptr && field < 22; ++field)
        p = std::strchr(p + 1, ' ');
    return p == nullptr ? ULLONG_MAX : std::strtoull(p + 1, nullptr, 10);
}

// The parent of a process, or -1.
pid_t parentOf(pid_t pid)
{
    char path[64], buffer[1024];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0)
        return -1;
    buffer[n] = '\0';
    // Field 4, after the name and the state.
    const char* p = std::strrchr(buffer, ')');
    return p == nullptr ? -1 : static_cast<pid_t>(std::atoi(p + 4));
}

// The children of this process, up to `max`: the kernel lists them where
// it was built to; otherwise every process is asked for its parent.
int listChildren(pid_t* children, int max)
{
    int count = 0;
    char path[64], buffer[4096];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        buffer[n > 0 ? n : 0] = '\0';
        for (char* save = nullptr, *word = strtok_r(buffer, " \n", &save); word != nullptr && count < max;
             word = strtok_r(nullptr, " \n", &save))
            children[count++] = static_cast<pid_t>(std::atoi(word));
        return count;
    }
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return 0;
    while (const dirent* e = readdir(processes)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid > 0 && count < max && parentOf(pid) == getpid())
            children[count++] = pid;
    }
    closedir(processes);
    return count;
}

// boot's child, reparented to the keeper when boot ended. The keeper's
// children are boot's descendants alone, and normally the booter is the only
// one; if it has ended already and left children of its own, they were
// reparented here too, and it is the oldest.
pid_t findBooter()
{
    pid_t children[256];
    int count = listChildren(children, 256);
    pid_t booter = count > 0 ? children[0] : -1;
    unsigned long long oldest = count > 1 ? startTimeOf(booter) : 0;
    for (int i = 1; i < count; ++i) {
        unsigned long long started = startTimeOf(children[i]);
        if (started < oldest) {
            oldest = started;
            booter = children[i];
        }
    }
    return booter;
}

// What is left of boot's when boot ended without a booter (the probe's java,
// when boot was killed during it): ended and collected, so that nothing
// outlives the status.
void endLeftovers()
{
    for (;;) {
        pid_t children[256];
        int count = listChildren(children, 256);
        for (int i = 0; i < count; ++i)
            kill(children[i], SIGKILL);
        int waitStatus;
        if (waitpid(-1, &waitStatus, 0) < 0 && errno == ECHILD)
            return;
    }
}

// A booter that ended with 127 and wrote no log was refused by the dynamic
// loader, whose own line names boot: say what it means and how to mend it.
void explainUnloadedLibraries(int status, int logDir, const char* installation, const char* jreHome)
{
    struct stat st;
    if (status != 127 || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    if (jreHome != nullptr)
        report(MSG_LIBRARIES_NOT_LOADED, packageName, jreHome);
    else
        report(MSG_LIBRARIES_NOT_LOADED_FROM_PATH, packageName);
    report(MSG_JRE_HOME_LAYOUT, packageName, installation);
}

// The booter wrote nothing, though it ran to the end: its writes failed
// without a word (a full disk), and the user is told.
void reportEmptyLog(int status, int logDir, const char* runPath)
{
    struct stat st;
    if (status != 0 || fstatat(logDir, "boot.log", &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_size != 0)
        return;
    char* shown = join(runPath, "/log/boot.log");
    report(MSG_EMPTY_LOG, packageName, shown);
    std::free(shown);
}

int bit(int signal)
{
    return 1 << signal;
}

// Stops this process as a TSTP would, which it has taken already: not in
// an orphaned process group, and not when the caller ignores TSTP.
void stopAsByTstp()
{
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
}

// The next of the blocked signals `handled`, and whether the terminal sent
// it (SI_KERNEL: it reached the whole job already); -1 when waiting fails.
int nextSignal(const sigset_t& handled, bool* fromTerminal)
{
    for (;;) {
        siginfo_t info;
        int signal = sigwaitinfo(&handled, &info);
        if (signal >= 0) {
            *fromTerminal = info.si_code == SI_KERNEL;
            return signal;
        }
        if (errno != EINTR) {
            report(MSG_SYSTEM_CALL_FAILED, packageName, "sigwaitinfo", std::strerror(errno));
            return -1;
        }
    }
}

struct Run {
    const BootCommand* command;
    int dir;
    const char* path;
    int logDir;
    const char* installation;
    sigset_t handled;
    sigset_t callerMask;  // for boot
};

// 7. to 9., in the keeper: spawns boot and waits for it and then for the
// booter. Signals for the application (those sent to the start command
// alone, and the terminal's INT and QUIT that boot's probe ignores) wait
// while boot runs, and go to the booter once boot has left it.
int keep(const Run& run)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "prctl", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    char* bootPath = join(run.installation, "/boot");
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &run.callerMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, run.dir);
    pid_t boot;
    int error = posix_spawn(&boot, bootPath, &actions, &attributes, run.command->argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        report(MSG_CANNOT_RUN_BOOT, packageName, bootPath, std::strerror(error));
        return STATUS_NO_INSTALLATION;
    }

    pid_t booter = -1;
    int held = 0;          // sent to the start command alone while boot ran
    int heldTerminal = 0;  // the terminal's INT and QUIT while boot ran
    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(run.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        pid_t target = booter > 0 ? booter : boot;
        if (signal == SIGTSTP) {
            if (!fromTerminal)
                kill(target, SIGTSTP);
            stopAsByTstp();
            continue;
        }
        if (signal == SIGCONT) {
            kill(target, SIGCONT);
            continue;
        }
        if (signal != SIGCHLD) {
            if (booter > 0) {
                if (!fromTerminal)
                    kill(booter, signal);
            } else if (!fromTerminal) {
                held |= bit(signal);
            } else if (signal == SIGINT || signal == SIGQUIT) {
                heldTerminal |= bit(signal);
            }
            continue;
        }
        int waitStatus;
        if (booter < 0) {
            if (waitpid(boot, &waitStatus, WNOHANG) != boot)
                continue;
            int bootStatus = statusOf(waitStatus);
            booter = findBooter();
            if (booter < 0) {
                endLeftovers();
                if (bootStatus != 0)
                    return bootStatus;
                report(MSG_NO_BOOTER, packageName);
                return STATUS_NO_BOOTER;
            }
            // A boot that ended otherwise than with 0 and left a booter was
            // killed after its fork, by a signal that reached the booter too.
            int pending = held | (bootStatus == 0 ? heldTerminal : 0);
            static const int forwarded[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
            for (int s : forwarded)
                if ((pending & bit(s)) != 0)
                    kill(booter, s);
        }
        // Processes the application left behind are reparented here too.
        for (pid_t ended; (ended = waitpid(-1, &waitStatus, WNOHANG)) > 0;) {
            if (ended == booter) {
                int status = statusOf(waitStatus);
                explainUnloadedLibraries(status, run.logDir, run.installation, run.command->jreHome);
                reportEmptyLog(status, run.logDir, run.path);
                return status;
            }
        }
    }
}

// 6.: forks the keeper and waits for it, passing on the signals sent to this
// process alone. Children that this process had before it was this command
// (`sh -c 'job & exec NAME'`) are not its concern.
int runBoot(const BootCommand& command, const RunDirectory& directory, int logDir, const char* installation)
{
    Run run;
    run.command = &command;
    run.dir = directory.dir.fd;
    run.path = directory.dir.path;
    run.logDir = logDir;
    run.installation = installation;
    sigemptyset(&run.handled);
    static const int signals[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
    for (int s : signals)
        sigaddset(&run.handled, s);
    // An ignored SIGCHLD, inherited from the caller, would lose the statuses.
    signal(SIGCHLD, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &run.handled, &run.callerMask) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "sigprocmask", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    pid_t keeper = fork();
    if (keeper < 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "fork", std::strerror(errno));
        return STATUS_SYSTEM;
    }
    if (keeper == 0)
        _exit(keep(run));

    for (;;) {
        bool fromTerminal = false;
        int signal = nextSignal(run.handled, &fromTerminal);
        if (signal < 0)
            return STATUS_SYSTEM;
        if (signal == SIGCHLD) {
            int waitStatus;
            if (waitpid(keeper, &waitStatus, WNOHANG) == keeper)
                return statusOf(waitStatus);
        } else if (signal == SIGTSTP) {
            if (!fromTerminal)
                kill(keeper, SIGTSTP);
            stopAsByTstp();
        } else if (signal == SIGCONT || !fromTerminal) {
            kill(keeper, signal);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    inJapanese = localeIsJapanese();

    char* installation = findInstallationDirectory();
    if (installation == nullptr)
        return STATUS_NO_INSTALLATION;

    OpenedDirectory user = openUserDirectory();
    if (user.fd < 0)
        return user.status;
    RunDirectory run = takeRunDirectory(user);
    if (run.dir.fd < 0)
        return run.dir.status;
    // The booter puts the directory on the class path, whose separator is ':'.
    if (std::strchr(run.dir.path, ':') != nullptr) {
        report(MSG_COLON_IN_PATH, packageName, run.dir.path);
        return STATUS_CANNOT_MAKE;
    }
    int status = mirrorInstallation(run.dir.fd, run.dir.path, installation);
    int logDir = -1, tmpDir = -1;
    if (status == 0)
        status = openOwnSubdirectory(run.dir, "log", &logDir);
    if (status == 0)
        status = openOwnSubdirectory(run.dir, "tmp", &tmpDir);
    if (status == 0)
        status = keepPreviousLog(logDir, run.dir.path);
    if (status != 0)
        return status;
    close(tmpDir);

    BootCommand command = makeBootCommand(argc, argv, installation);
    setCallerDirectory();
    return runBoot(command, run, logDir, installation);
}
