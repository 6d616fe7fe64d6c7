// The start command's internal interface: its files, by concern, share the
// statuses, the messages and the directories that pass from one step to the
// next. main.cpp holds the plan of the steps.
#pragma once

#include <csignal>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "vak_handover.h"
#include "vak_io.h"

#if !defined(VAK_START_PACKAGE_NAME) || !defined(VAK_START_COMMAND_NAME)
#error "VAK_START_PACKAGE_NAME, VAK_START_COMMAND_NAME, VAK_START_JDK_VERSION, VAK_START_DEMO and VAK_START_JRE_HOME come from the build"
#endif

namespace start_command {

// ---- Statuses: none of boot's and the booters' 0 to 7, nor 126, 127, 128+N ----

enum StartStatus {
    STATUS_OPTION_REFUSED = 65,       // a JVM option of the users' refused, or a malformed line
    STATUS_OPTIONS_FILE_REFUSED = 66, // a JVM options file refused, or one that cannot be read
    STATUS_NO_BOOTER = 70,       // boot ended with 0 but left no booter
    STATUS_NO_INSTALLATION = 69, // the installation directory or its boot cannot be used
    STATUS_SYSTEM = 71,          // a system call failed
    STATUS_CANNOT_MAKE = 73,     // the per-user directory cannot be made
    STATUS_CANNOT_PREPARE = 74,  // its links, log/, tmp/ or the log rotation failed
    STATUS_ALL_IN_USE = 75,      // every run directory is in use by other starts
    STATUS_UNSAFE = 77,          // refused: a link, another user's, writable by others
    STATUS_NO_HOME = 78,         // neither HOME nor XDG_STATE_HOME, or neither is absolute
    STATUS_LIMIT = 72,           // a limit of the system's too low for the start: open files, arguments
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
    MSG_RUNS_BESIDE,
    MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN,
    MSG_ALL_IN_USE,
    MSG_EMPTY_LOG,
    MSG_CALLER_DIRECTORY_GONE,
    MSG_CALLER_DIRECTORY_CLOSED,
    MSG_PRIVATE_DIRECTORY,
    MSG_CANNOT_REMOVE_PRIVATE,
    MSG_WAITING_FOR_UPGRADE,
    MSG_INSTALLATION_GONE,
    MSG_ARCHIVE_MADE,
    MSG_ARCHIVE_NOT_MADE,
    MSG_JAVA_PICKED_UP,
    MSG_JAVA_UNMATCHED_QUOTE,
    MSG_JAVA_NOT_ALLOWED_IN_ENVIRONMENT,
    MSG_JAVA_NO_MAIN_CLASS_IN_ENVIRONMENT,
    MSG_JAVA_JVM_NOT_CREATED,
    MSG_OPTION_PLACE,
    MSG_OPTION_NOT_AN_OPTION,
    MSG_OPTION_LAUNCHERS_OWN,
    MSG_OPTION_JAVA_LAUNCHERS_OWN,
    MSG_OPTION_MALFORMED,
    MSG_REASON_ZERO_BYTE,
    MSG_OPTIONS_FILE_UNREADABLE,
    MSG_OPTIONS_FILE_LINK,
    MSG_OPTIONS_FILE_NOT_REGULAR,
    MSG_OPTIONS_FILE_NOT_ROOTS,
    MSG_OPTIONS_FILE_NOT_YOURS,
    MSG_OPTIONS_FILE_TOO_LARGE,
    MSG_ARCHIVE_LEFT_OUT,
    MSG_CALLER_DIRECTORY_REMOVED,
    MSG_CALLER_DIRECTORY_TOO_LONG,
    MSG_COLON_IN_TMPDIR,
    MSG_COLON_IN_JRE_HOME,
    MSG_TOO_FEW_DESCRIPTORS,
    MSG_ARGUMENTS_TOO_LARGE,
    MSG_OPTION_READS_A_FILE,
    MSG_OPTION_BOOT_CLASS_PATH,
    MSG_ARCHIVE_MAKING,
    MSG_ARCHIVE_BEING_MADE,
    MSG_ARCHIVE_FAILED_LATELY,
    MSG_ARCHIVE_DAMAGED,
    MSG_SYSTEM_ARCHIVE_NOT_WHOLE,
    MSG_ARCHIVE_DROPPED,
    MSG_ARCHIVE_PATH_NOT_PLAIN,
    MSG_ARCHIVE_DIRECTORY_UNUSABLE,
    MSG_ARCHIVE_SWEPT,
    MSG_ARCHIVE_MAKING_TIMED_OUT,

    MSG_COUNT
};

// The package names the per-user directory; the command, as any program's
// name, begins each of its messages.
extern const char* const packageName;
extern const char* const commandName;
extern bool inJapanese;

// One message of the table, in the user's language. The last named parameter
// is an int: va_start on an enum, which is promoted, is undefined.
void report(int id, ...);
// The same, into a log of the run's.
void reportTo(int fd, int id, ...);
// While held, reports are kept instead of shown; released, they are shown on
// standard error or written to `fd` (not -1), and forgotten.
void holdReports();
void releaseReports(int fd);
// Held reports forgotten unshown.
void dropReports();
// Set in a process whose signals are blocked and taken by sigwaitinfo: while
// a report (or writeLettingThrough) blocks on a full pipe, `signals` are let
// through, so that one that ends the process (a TERM, its death signal) is
// not held up behind a reader that never comes. Null: none.
void letThroughWhileReporting(const sigset_t* signals);
bool writeLettingThrough(int fd, const char* bytes, size_t n);
// A message's format, in the user's language, for a text built from it.
const char* messageText(int id);
bool localeIsJapanese();

// Texts built here are short-lived and few; a failed allocation ends the run.
char* join(const char* a, const char* b, const char* c = "");

// ---- Directories (directory_walk.cpp) ----

// The fd of a directory that passed the checks, and its path for messages.
struct OpenedDirectory {
    int fd = -1;
    char* path = nullptr;
    int status = 0;  // when fd is -1
};

// ${XDG_STATE_HOME:-$HOME/.local/state}/NAME, reached by the checked walk.
OpenedDirectory openUserDirectory();
// An absolute path that exists, reached by the checked walk: every directory
// on the way the user's or root's, none that others could change.
OpenedDirectory openExistingDirectory(const char* path);
// A directory of the user's own in `parent`, made 0700 when missing; never a link.
OpenedDirectory openOwnDirectory(const OpenedDirectory& parent, const char* name);
// The path of an opened directory with every link resolved, as the kernel
// knows it; its walked path when it cannot tell. Allocated.
char* realPathOf(const OpenedDirectory& d);
// The status of a directory below the per-user one that failed: one that
// cannot be made there is one the run cannot prepare.
int statusBelowUserDirectory(const OpenedDirectory& d);

// ---- The run's directory (run_directory.cpp) ----

// The run's directory, its lock held until this process and the keeper end.
struct RunDirectory {
    OpenedDirectory dir;
    int lock = -1;
    // Set when an earlier start holds the per-user directory: the notice for
    // the run's own log.
    const char* busy = nullptr;
    pid_t busyHolder = 0;
    // Set when the per-user directory was free but mirrors this other installation.
    const char* busyMirror = nullptr;
};

RunDirectory takeRunDirectory(OpenedDirectory userDirectory, const char* installation);
void noteBusyDirectory(const RunDirectory& run, int log);

// Names in the per-user directory and in each run's directory.
extern const char* const lockFile;
extern const char* const runsDirectory;

// ---- The installation and its mirror (installation_mirror.cpp) ----

char* findInstallationDirectory();

// ---- A package upgrade under way (upgrade_wait.cpp) ----

// Returns 0 at once when no upgrade of this installation is under way;
// otherwise waits for its end and runs the installation's command of this
// name in place of this process, or returns a status when it cannot.
int waitForUpgrade(const char* installation, char** argv);
int mirrorInstallation(int runDir, const char* runPath, const char* installation);
char* mirroredElsewhere(int runDir, const char* installation);
int openOwnSubdirectory(const OpenedDirectory& runDirectory, const char* name, int* fd);
int keepPreviousLog(int logDir, const char* runPath, const char* name);
// The previous generations that keepPreviousLog set aside, removed while boot
// runs, off the start's way.
void dropSetAsideLogs(int logDir);

// ---- The private directory of a user without one (private_directory.cpp) ----

// A directory made for this run alone, 0700, below $TMPDIR or /tmp.
OpenedDirectory makePrivateDirectory();
// Its removal after the run, through descriptors only, once nothing of the
// run holds its lock any longer.
// `lock` (-1: none taken yet) is the run's lock, taken over.
void removePrivateDirectory(const OpenedDirectory& d, int lock);

// ---- The application's class path and archive (application_archive.cpp) ----
// The jars, relative to the installation, as the build lists them.
extern const char* const applicationClassPathEntries[];
// Each jar of the application by its path in the installation, ':' apart.
char* applicationClassPath(const char* installation);
// The same jars by their names below `directory`.
char* classPathBelow(const char* directory);
// Whether the JVM's class-data sharing takes a jar by this path: one that a
// file: URL writes as it is, without the class path's ':'.
bool isPlainPath(const char* path);
// archive/ of the per-user directory; none (fd -1, status 0) without an archive.
OpenedDirectory openArchiveDirectory(const OpenedDirectory& userDirectory);
// The archive a start hands to the JVM.
struct ApplicationArchive {
    char* path = nullptr;  // null: the application starts without one
    int placeDir = -1;     // the user's own archive's directory; -1: the package's, or none
    char name[40] = {};
    bool onTrial = false;  // no start has used it to its end yet
};
// The package's archive, or the user's own where it lies whole; otherwise
// the user's own is made for later starts, without waiting. What happened
// is written to `log` in one line.
ApplicationArchive applicationArchive(const OpenedDirectory& archiveDir, const char* installation, int log);
// After the run: an archive on trial whose JVM crashed is dropped.
void archiveRunEnded(ApplicationArchive& archive, int status, int log);
// A directory of the start's own, removed through descriptors, never following a link.
void removeTreeAt(int parent, const char* name);
// `name` in `parent` opened for reading its entries, never through a link; null when it cannot be.
DIR* openListing(int parent, const char* name);
// ---- The making of the user's own archive (archive_maker.cpp) ----
struct ArchiveRuntime {
    char* classList;
    char* java;
    char* modules;
    char* libjvm;
};
struct ArchivePlace {
    int dir = -1;          // archive/<place>/, the user's own
    char* path = nullptr;  // its real path, as the JVM is given it
    char name[40] = {};    // <inputs>.jsa
    char checkName[48] = {};
};
// Starts the making in a process of its own and returns at once; `lock`
// (archive/<place>/.lock, taken) is held by the making until it ends.
bool startArchiveMaking(const ArchivePlace& place, int lock, const char* installation, const ArchiveRuntime& runtime);
// ---- The check beside an archive (archive_check.cpp) ----
struct ArchiveCheck {
    char sha256[65] = {};
    long long size = 0;
    unsigned long long device = 0, inode = 0;
    long long mtime = 0, ctime = 0;
    long mtimeNs = 0, ctimeNs = 0;
    bool tried = false;
};
enum ArchiveState { ARCHIVE_WHOLE, ARCHIVE_DAMAGED, ARCHIVE_UNCHECKED };
// Whole: the identity is the recorded one, or its bytes hash as made (the
// new identity then recorded, when `mayRecord`). Unchecked: no archive or no check.
ArchiveState checkArchive(int dir, const char* name, const char* checkName, bool mayRecord, ArchiveCheck* check);
bool readArchiveCheck(int dir, const char* name, ArchiveCheck* check);
bool writeArchiveCheck(int dir, const char* name, const ArchiveCheck& check);
// The check of the archive open on `archive`, as it is now.
bool recordArchiveCheck(int dir, const char* checkName, int archive, bool tried);
bool hashFile(int fd, char hex[65]);
using vak_io::writeAll;
// ---- What the booter is handed (handover.cpp) ----

// The directory the application works in, and its path for user.dir.
struct CallerDirectory {
    int fd = -1;  // O_PATH
    char* path = nullptr;
};

// Standard input, output and error open, on /dev/null where they were closed.
void openStandardStreams();
CallerDirectory openCallerDirectory();
// The JVM options for the booter, in an unlinked file: the build's, with
// $APPDIR for the installation and $HOME for the user's home, the archive (null: none), the class path
// (null: the booter's own), sun.java.command, and user.dir last.
int writeJvmOptions(int argc, char** argv, const char* installation, const char* callerPath, const char* archive,
                    const char* classPath);
// log/launcher.log, opened afresh, the previous one kept as launcher.log.1.
int openLauncherLog(int logDir, const char* runPath, int* fd);
char** handoverEnvironment();
// Whether boot's lines go to standard error as they come (VAK_SHOW_BOOT).
bool showBootLines();
// launcher.log, copied to standard error.
void showLauncherLog(int fd);
// The start command's notes of the run, after boot's lines in launcher.log.
void appendNotes(int log, int notes);

// ---- The users' JVM options (jvm_options.cpp) ----

// The administrator's file, the user's file and JDK_JAVA_OPTIONS, read and
// checked; 0, or the status of a refusal, which is reported.
int readUsersJvmOptions(const char* installation);
bool usersJvmOptionsGiven();
// A RAM percentage among the vendor's or the users' options: the booter's
// own -Xmx1g must then be left out for it to take effect.
bool heapShareGiven();
// An option that the application's class-data archive cannot take.
bool archiveLeftOut();
void noteArchiveLeftOut(int log);
// Each option ended by a zero byte, after the build's.
bool writeUsersJvmOptions(int fd);
// After a start with the users' options whose JVM was not created: the
// lines plain java adds to the JVM's own.
void explainUncreatedJvm(int status, int logDir);

// ---- The users' JVM options as text (jvm_options_parser.cpp) ----

// The options taken so far, in order, and what the later steps need of them.
struct UsersJvmOptions {
    char** options = nullptr;
    size_t count = 0;
    const char* archiveRefusedBy = nullptr;  // the first option the archive cannot take
    const char* archiveRefusedIn = nullptr;  // and its place
};

// The name of the options file in each of its directories.
extern const char* const jvmOptionsFile;
// The text of DIRECTORY/jvm-options from `fd`, already opened and checked
// (`st` its status), its options added to `taken`, $APPDIR the installation.
// 0, or the status of a refusal, which is reported.
int takeOptionsFile(UsersJvmOptions& taken, int fd, const struct stat& st, const char* directory,
                    const char* installation);
// JDK_JAVA_OPTIONS's value, the same way.
int takeOptionsFromEnvironment(UsersJvmOptions& taken, const char* value);
// ${XDG_CONFIG_HOME:-$HOME/.config}/NAME, allocated; null without a home.
char* userOptionsDirectory();
// -XX:MaxRAMPercentage and its kin.
bool isHeapShare(const char* option);

// ---- /proc (proc.cpp) ----

pid_t lockHolder(const struct stat& st);
bool executableOf(pid_t pid, struct stat* st);
bool nameOfEnded(pid_t pid, char* name, size_t size);
int listChildren(pid_t of, pid_t* children, int max);
unsigned long long startTimeOf(pid_t pid);
// Stopped by a signal (state T), as /proc tells it.
bool isStopped(pid_t pid);

// ---- boot, the keeper and signals (boot_command.cpp, supervision.cpp) ----

struct BootCommand {
    char** argv;
    char* jreHome;    // null: boot looks on PATH
    bool ownRuntime;  // jreHome is the installation's own (VAK_JRE_HOME names no other)
    char** envp;    // the environment with the handover
    int callerDir;  // handed over to the booter (vak_handover.h)
    const char* callerPath;
    int options;      // the JVM options, handed over too
    int launcherLog;  // boot's stdout and stderr, unless shown
    bool showBoot;    // boot's lines on standard error as they come
};

BootCommand makeBootCommand(int argc, char** argv, const char* installation);
// The open files this start needs at once, at the least (ulimit -n).
const int descriptorsNeeded = 24;
// 0 when the limit on open files leaves room for the run (the soft limit
// raised as needed), else the status of its refusal, which is reported.
int checkDescriptorLimit();
// Forks the keeper, which spawns boot and waits for the booter, and waits
// for it in turn: the application's status.
int superviseBoot(const BootCommand& command, const RunDirectory& runDirectory, int logDir, const char* installation);
// The JRE home's ':' refused; 0 when there is none.
int checkBootCommand(const BootCommand& command);
bool tooLargeForBootsExec(const BootCommand& command);

// ---- The booter among boot's children (booter_search.cpp) ----

// The programs a booter can be: boot itself (its child between the fork and
// the exec) and the installation's booters.
struct BooterPrograms {
    static const int count = 5;
    static constexpr const char* names[count] = {"/" VAK_BOOT_PROGRAM, "/" VAK_BOOTER_JDK5, "/" VAK_BOOTER_JDK14,
                                                 "/" VAK_BOOTER_JDK5_DEMO, "/" VAK_BOOTER_JDK14_DEMO};
    struct stat program[count];
    bool present[count];
};

BooterPrograms findBooterPrograms(const char* installation);
pid_t findBooter(const BooterPrograms& programs, bool bootEndedWell);
void endLeftovers(pid_t booter);
void endAndCollectLeftovers();

// ---- The keeper (keeper.cpp) ----

// What the keeper is given: boot's command line, where to run it, and the
// signals it takes in.
struct KeeperPlan {
    const BootCommand* command;
    int runDir;
    const char* runPath;
    int logDir;
    const char* installation;
    pid_t startCommand;
    sigset_t handled;
    sigset_t callerMask;  // for boot
    sigset_t letThrough;  // while a message waits on standard error: the handled ones that end the keeper
    int lock;            // the run directory's, for boot and the booter to hold
    int watch;           // the reading end of the pipe that the booter watches
};

int statusOf(int waitStatus);
int keep(const KeeperPlan& plan);
void showLauncherLogInterruptibly(const KeeperPlan& plan);

// ---- What a run's end means (run_end.cpp) ----

void explainUnloadedLibraries(int status, const KeeperPlan& plan);
void explainLostCallerDirectory(int status, const BootCommand& command);
void reportEmptyLog(int logDir, const char* runPath);
int explainBooterNotRun(const KeeperPlan& plan);

// ---- Signals (supervision.cpp) ----

void stopAsByTstp();
int nextSignal(const sigset_t& handled, bool* fromTerminal);

}  // namespace start_command
