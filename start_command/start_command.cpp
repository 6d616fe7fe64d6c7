// The start command of an installation: the one command a user runs. It gives
// each user a private working directory laid out as the installation, runs
// boot there in the foreground job, and ends with the application's status.
//
//   1. the installation directory: where this program lies              -> 69
//   2. the per-user directory ${XDG_STATE_HOME:-$HOME/.local/state}/NAME:
//        neither HOME nor XDG_STATE_HOME                                 -> 78
//        it cannot be made (a home that cannot be written)               -> 73
//        a planted link, another user's directory, or one others can
//        write on the way                                                -> 77
//   3. there, a link to each entry of the installation, and log/, tmp/   -> 74
//   4. log/boot.log becomes log/boot.log.1 (one generation kept)         -> 74
//   5. child subreaper; boot spawned in this process group, in that
//      directory: boot [-j] [-demo] -jversion V [-jrehome H] -args ARG...
//        boot cannot be run                                              -> 69
//        a system call fails                                             -> 71
//   6. wait for boot: a status other than 0 is the result
//   7. wait for the booter that boot left behind (it is reparented here):
//      its status, or 128+N for signal N, is the result               (-> 70 if none)
//
// INT, TERM, HUP and QUIT sent to this process alone go on to the booter (to
// boot while it runs), so that the JVM runs its shutdown hooks; those the
// terminal sends reached the whole job already and are not sent twice.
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
    STATUS_UNSAFE = 77,          // refused: a link, another user's, writable by others
    STATUS_NO_HOME = 78,         // neither HOME nor XDG_STATE_HOME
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

// Opens `name` in the checked directory `parent` (path `parentPath`), making
// it (mode 0700) when missing and `create` allows. A link is followed only
// when `followLinks` allows and its owner is the user or root; the directory
// reached must belong to the user (or root, unless `mustBeOwn`) and let no
// other user replace its entries. Reports its own failure.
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
    // O_NOFOLLOW: what was checked above is what gets opened; a link put in
    // its place since then fails here.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW));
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

// Walks `path` from "/" one component at a time; components from the
// `createFrom`-th on are made when missing. Links on the way are followed
// only where nobody but the user or root could have made them.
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

// ---- 3. The links to the installation's entries ----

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
    int fd = openat(dir, madeLinksFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return t;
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
    // log/ and tmp/ are the user's own; the others are this command's or the user's.
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && std::strcmp(name, "log") != 0 &&
           std::strcmp(name, "tmp") != 0 && std::strcmp(name, madeLinksFile) != 0;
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
        bool missing = current == nullptr && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        if (current != nullptr && std::strcmp(current, target) == 0) {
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

// ---- 4. One generation of the log ----

int keepPreviousLog(int logDir, const char* userPath)
{
    if (renameat(logDir, "boot.log", logDir, "boot.log.1") == 0 || errno == ENOENT)
        return 0;
    char* shown = join(userPath, "/log/boot.log.1");
    report(MSG_CANNOT_KEEP_LOG, packageName, shown, std::strerror(errno));
    std::free(shown);
    return STATUS_CANNOT_PREPARE;
}

// ---- 5. boot ----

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

// ---- 7. The booter ----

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

// Keeps the oldest of the candidates seen so far in `booter`.
void considerBooter(pid_t pid, pid_t* booter, unsigned long long* oldest, int* count)
{
    if (++*count == 1) {
        *booter = pid;
        return;
    }
    if (*count == 2)
        *oldest = startTimeOf(*booter);
    unsigned long long started = startTimeOf(pid);
    if (started < *oldest) {
        *oldest = started;
        *booter = pid;
    }
}

// boot's child, reparented to this subreaper when boot ended. Normally it is
// the only child; if it has ended already and left children of its own, they
// were reparented here too, and it is the oldest. The kernel lists a
// process's children where it was built to; otherwise every process is asked
// for its parent.
pid_t findBooter()
{
    pid_t booter = -1;
    unsigned long long oldest = ULLONG_MAX;
    int count = 0;
    char path[64], buffer[4096];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(getpid()));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        buffer[n > 0 ? n : 0] = '\0';
        for (char* save = nullptr, *word = strtok_r(buffer, " \n", &save); word != nullptr;
             word = strtok_r(nullptr, " \n", &save))
            considerBooter(static_cast<pid_t>(std::atoi(word)), &booter, &oldest, &count);
        return booter;
    }
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return -1;
    while (const dirent* e = readdir(processes)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid > 0 && parentOf(pid) == getpid())
            considerBooter(pid, &booter, &oldest, &count);
    }
    closedir(processes);
    return booter;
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

// 5. to 7.: spawns boot and waits for it and then for the booter, passing on
// the signals sent to this process alone.
int runBoot(const BootCommand& command, int userDir, int logDir, const char* installation)
{
    sigset_t handled, previous;
    sigemptyset(&handled);
    static const int signals[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int s : signals)
        sigaddset(&handled, s);
    // An ignored SIGCHLD, inherited from the caller, would lose the statuses.
    signal(SIGCHLD, SIG_DFL);
    if (sigprocmask(SIG_BLOCK, &handled, &previous) != 0 || prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        report(MSG_SYSTEM_CALL_FAILED, packageName, "prctl", std::strerror(errno));
        return STATUS_SYSTEM;
    }

    char* bootPath = join(installation, "/boot");
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &previous);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, userDir);
    pid_t boot;
    int error = posix_spawn(&boot, bootPath, &actions, &attributes, command.argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        report(MSG_CANNOT_RUN_BOOT, packageName, bootPath, std::strerror(error));
        return STATUS_NO_INSTALLATION;
    }

    pid_t booter = -1;
    for (;;) {
        siginfo_t info;
        int signal = sigwaitinfo(&handled, &info);
        if (signal < 0) {
            if (errno == EINTR)
                continue;
            report(MSG_SYSTEM_CALL_FAILED, packageName, "sigwaitinfo", std::strerror(errno));
            return STATUS_SYSTEM;
        }
        if (signal != SIGCHLD) {
            // The terminal's signals (SI_KERNEL) reached the booter with the job.
            if (info.si_code != SI_KERNEL)
                kill(booter > 0 ? booter : boot, signal);
            continue;
        }
        int waitStatus;
        if (booter < 0) {
            if (waitpid(boot, &waitStatus, WNOHANG) != boot)
                continue;
            if (statusOf(waitStatus) != 0)
                return statusOf(waitStatus);
            booter = findBooter();
            if (booter < 0) {
                report(MSG_NO_BOOTER, packageName);
                return STATUS_NO_BOOTER;
            }
        }
        // Processes the application left behind are reparented here too.
        for (pid_t ended; (ended = waitpid(-1, &waitStatus, WNOHANG)) > 0;) {
            if (ended == booter) {
                int status = statusOf(waitStatus);
                explainUnloadedLibraries(status, logDir, installation, command.jreHome);
                return status;
            }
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
    // Two starts of the same user lay out the directory one after the other.
    flock(user.fd, LOCK_EX);
    int status = mirrorInstallation(user.fd, user.path, installation);
    int logDir = -1, tmpDir = -1;
    if (status == 0)
        status = openOwnSubdirectory(user, "log", &logDir);
    if (status == 0)
        status = openOwnSubdirectory(user, "tmp", &tmpDir);
    if (status == 0)
        status = keepPreviousLog(logDir, user.path);
    flock(user.fd, LOCK_UN);
    if (status != 0)
        return status;
    close(tmpDir);

    BootCommand command = makeBootCommand(argc, argv, installation);
    setCallerDirectory();
    return runBoot(command, user.fd, logDir, installation);
}
