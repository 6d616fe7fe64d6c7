// The start command's messages, on standard error, in one table: every text
// is a format, in English and in Japanese.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>

#include <unistd.h>

#include "start_command.h"
#include "vak_message_table.h"

namespace start_command {

namespace {

using Message = vak_messages::Bilingual<MessageId>;

// The id passed to report() is the subscript of its row, and the arguments go unchanged to
// whichever language is chosen. So the two formats of a row must take the same conversions in the
// same order: MSG_CALLER_DIRECTORY_TOO_LONG takes name, %d and path in both, although the Japanese
// sentence is built differently. Rows without the leading name and the final newline, such as
// MSG_OPTION_PLACE and MSG_REASON_ZERO_BYTE, are pieces of a line, not whole reports.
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
    {MSG_RUNS_BESIDE, "%s: %s mirrors another installation of the package, %s; this one works in %s\n",
     "%s: %sはこのパッケージの別のインストール(%s)を映しているので、%sで実行します。\n"},
    {MSG_RUNS_ELSEWHERE_HOLDER_UNKNOWN, "%s: %s is in use by another start; this one works in %s\n",
     "%s: %sは別の起動が使用中なので、%sで実行します。\n"},
    {MSG_ALL_IN_USE, "%s: %s and %s/2 to %s/%d are all in use by other starts\n",
     "%s: %sと%s/2〜%s/%dはすべて別の起動が使用中です。\n"},
    {MSG_EMPTY_LOG, "%s: the boot log %s is empty: it could not be written (is the disk full?)\n",
     "%s: ブートログ%sが空です。書き込めませんでした(ディスクがいっぱいではありませんか)。\n"},
    {MSG_CALLER_DIRECTORY_GONE, "%s: your current directory cannot be found (%s): the application works in %s\n",
     "%s: 現在のディレクトリがみつかりません(%s)。アプリケーションは%sで実行します。\n"},
    {MSG_CALLER_DIRECTORY_CLOSED, "%s: you cannot enter your current directory %s: the application works in %s\n",
     "%s: 現在のディレクトリ%sに入れないので、アプリケーションは%sで実行します。\n"},
    {MSG_PRIVATE_DIRECTORY, "%s: this run works in %s, made for it alone and removed when it ends\n",
     "%s: この実行は専用に作成した%sで行い、終了時に削除します。\n"},
    {MSG_CANNOT_REMOVE_PRIVATE, "%s: cannot remove %s: %s\n", "%s: %sを削除できません：%s\n"},
    {MSG_WAITING_FOR_UPGRADE, "%s: waiting for the upgrade of %s to end\n",
     "%s: %sのアップグレードが終わるのを待っています。\n"},
    {MSG_INSTALLATION_GONE, "%s: the installation %s is gone: its package was removed while this start waited\n",
     "%s: インストールディレクトリ%sがありません。待っている間にパッケージが削除されました。\n"},
    {MSG_ARCHIVE_MADE, "%s: made the class-data archive %s for this installation in %d ms\n",
     "%s: このインストール用のクラスデータアーカイブ%sを%dミリ秒で作成しました。\n"},
    {MSG_ARCHIVE_NOT_MADE,
     "%s: could not make a class-data archive in %s (below, what java said); starts go on without it\n",
     "%s: %sにクラスデータアーカイブを作成できませんでした(javaの出力は下のとおり)。アーカイブなしで起動します。\n"},
    // The java launcher's own words, which it does not translate.
    {MSG_JAVA_PICKED_UP, "NOTE: Picked up JDK_JAVA_OPTIONS: %s\n", "NOTE: Picked up JDK_JAVA_OPTIONS: %s\n"},
    {MSG_JAVA_UNMATCHED_QUOTE, "Error: Unmatched quote in environment variable %s\n",
     "Error: Unmatched quote in environment variable %s\n"},
    {MSG_JAVA_NOT_ALLOWED_IN_ENVIRONMENT, "Error: Option %s is not allowed in environment variable %s\n",
     "Error: Option %s is not allowed in environment variable %s\n"},
    {MSG_JAVA_NO_MAIN_CLASS_IN_ENVIRONMENT, "Error: Cannot specify main class in environment variable %s\n",
     "Error: Cannot specify main class in environment variable %s\n"},
    {MSG_JAVA_JVM_NOT_CREATED,
     "Error: Could not create the Java Virtual Machine.\nError: A fatal exception has occurred. Program will exit.\n",
     "Error: Could not create the Java Virtual Machine.\nError: A fatal exception has occurred. Program will exit.\n"},
    {MSG_OPTION_PLACE, "%s, line %d", "%sの%d行目"},
    {MSG_OPTION_NOT_AN_OPTION, "%s: %s: refusing %s: not a JVM option (the main class cannot be given there)\n",
     "%s: %s: %sはJVMオプションではない(メインクラスは指定できない)ので、使用しません。\n"},
    {MSG_OPTION_LAUNCHERS_OWN,
     "%s: %s: refusing %s: the class path, the main class, the working directory and the class-data archive are the launcher's own\n",
     "%s: %s: クラスパス、メインクラス、作業ディレクトリ、クラスデータアーカイブはランチャーが設定するので、%sは使用しません。\n"},
    {MSG_OPTION_JAVA_LAUNCHERS_OWN,
     "%s: %s: refusing %s: it is an option of the java launcher, which does not start this application\n",
     "%s: %s: %sはjavaランチャーのオプションで、このアプリケーションの起動には使われないので、使用しません。\n"},
    {MSG_OPTION_MALFORMED, "%s: %s: malformed: %s\n", "%s: %s: 形式が正しくありません：%s\n"},
    {MSG_REASON_ZERO_BYTE, "a zero byte in the line", "行にゼロバイトがあります"},
    {MSG_OPTIONS_FILE_UNREADABLE, "%s: cannot read %s/%s: %s\n", "%s: %s/%sを読めません：%s\n"},
    {MSG_OPTIONS_FILE_LINK, "%s: refusing %s: it is a symbolic link; put the file itself there\n",
     "%s: %sはシンボリックリンクなので、使用しません。ファイルそのものを置いてください。\n"},
    {MSG_OPTIONS_FILE_NOT_REGULAR, "%s: refusing %s: it is not a regular file\n",
     "%s: %sは通常のファイルではないので、使用しません。\n"},
    {MSG_OPTIONS_FILE_NOT_ROOTS, "%s: refusing %s: it does not belong to root\n",
     "%s: %sはrootのものではないので、使用しません。\n"},
    {MSG_OPTIONS_FILE_NOT_YOURS, "%s: refusing %s: it does not belong to you\n",
     "%s: %sはあなたのものではないので、使用しません。\n"},
    {MSG_OPTIONS_FILE_TOO_LARGE, "%s: refusing %s: it is larger than 1 MiB\n",
     "%s: %sは1MiBより大きいので、使用しません。\n"},
    {MSG_ARCHIVE_LEFT_OUT,
     "%s: the application's class-data archive is left out of this start: it cannot be used with %s (%s)\n",
     "%s: %s(%s)とは併用できないので、今回の起動ではアプリケーションのクラスデータアーカイブを使用しません。\n"},
    {MSG_CALLER_DIRECTORY_REMOVED,
     "%s: your current directory %s was removed before the application could start in it\n",
     "%s: アプリケーションが開始する前に、現在のディレクトリ%sが削除されました。\n"},
    {MSG_CALLER_DIRECTORY_TOO_LONG,
     "%s: the path of your current directory is %d bytes long, more than Java can use: the application works in %s\n",
     "%s: 現在のディレクトリのパスは%dバイトで、Javaには長すぎるので、アプリケーションは%sで実行します。\n"},
    {MSG_COLON_IN_TMPDIR,
     "%s: cannot make this run's directory in %s: a Java class path cannot hold the ':' of its real path %s\n",
     "%s: %sの実際のパス%sには':'があり、Javaのクラスパスに入れられないので、実行用のディレクトリを作成できません。\n"},
    {MSG_COLON_IN_JRE_HOME,
     "%s: cannot use the JRE home %s: its path holds a ':', which separates the directories of LD_LIBRARY_PATH\n",
     "%s: JREのトップディレクトリ%sのパスには、LD_LIBRARY_PATHのディレクトリの区切りである':'があるので、使用できません。\n"},
    {MSG_TOO_FEW_DESCRIPTORS,
     "%s: the limit on open files (ulimit -n) is %d: this start needs at least %d\n",
     "%s: 開けるファイル数の上限(ulimit -n)が%dです。この起動には%d以上が必要です。\n"},
    {MSG_ARGUMENTS_TOO_LARGE,
     "%s: the arguments and the environment are too large for the system to start the application with them (Argument list too long)\n",
     "%s: 引数と環境変数が大きすぎて、システムがアプリケーションを起動できません(Argument list too long)。\n"},
    {MSG_OPTION_READS_A_FILE,
     "%s: %s: refusing %s: the JVM would read that file itself, unchecked; give its options here instead\n",
     "%s: %s: そのファイルはJVMが確認なしに読むので、%sは使用しません。その中のオプションをここに書いてください。\n"},
    {MSG_OPTION_BOOT_CLASS_PATH,
     "%s: %s: refusing %s: a class on the boot class path can take the place of those that start the application\n",
     "%s: %s: ブートクラスパスのクラスはアプリケーションを起動するクラスに置き換わりうるので、%sは使用しません。\n"},
    {MSG_ARCHIVE_MAKING,
     "%s: the class-data archive %s is being made for later starts; this one goes on without it\n",
     "%s: 次回以降の起動のためにクラスデータアーカイブ%sを作成しています。今回はアーカイブなしで起動します。\n"},
    {MSG_ARCHIVE_BEING_MADE,
     "%s: another start is making the class-data archive %s; this one goes on without it\n",
     "%s: 別の起動がクラスデータアーカイブ%sを作成中です。今回はアーカイブなしで起動します。\n"},
    {MSG_ARCHIVE_FAILED_LATELY,
     "%s: the class-data archive could not be made at %s (see %s); it is tried again a day later, and this start "
     "goes on without it\n",
     "%s: %sにクラスデータアーカイブを作成できませんでした(%sを参照)。1日後に再び試みます。今回はアーカイブなしで起動します。\n"},
    {MSG_ARCHIVE_DAMAGED,
     "%s: the class-data archive %s is damaged (its bytes are not the ones made): it is not used, and is made again\n",
     "%s: クラスデータアーカイブ%sは壊れている(作成時の内容と異なる)ので使用せず、作成し直します。\n"},
    {MSG_SYSTEM_ARCHIVE_NOT_WHOLE,
     "%s: the package's class-data archive %s is damaged or has no check of root's: it is not used\n",
     "%s: パッケージのクラスデータアーカイブ%sは壊れているか、rootの検査ファイルがないので、使用しません。\n"},
    {MSG_ARCHIVE_DROPPED,
     "%s: the first start with the class-data archive %s ended by signal %d: the archive is dropped and not made "
     "again for a day\n",
     "%s: クラスデータアーカイブ%sを使った最初の起動がシグナル%dで終了したので、アーカイブを削除し、1日間は作成しません。\n"},
    {MSG_ARCHIVE_PATH_NOT_PLAIN,
     "%s: the application starts without a class-data archive: the path %s holds %s, and the JVM shares no class of "
     "a jar whose path a file: URL writes escaped\n",
     "%s: パス%sに%sが含まれ、JVMはfile: URLでエスケープされるパスのjarのクラスを共有しないので、クラスデータアーカイブなしで起動します。\n"},
    {MSG_ARCHIVE_DIRECTORY_UNUSABLE,
     "%s: the application starts without a class-data archive: %s cannot hold one\n",
     "%s: %sにはアーカイブを置けないので、クラスデータアーカイブなしで起動します。\n"},
    {MSG_ARCHIVE_SWEPT, "%s: removed the class-data archive of %s, which is gone\n",
     "%s: 存在しなくなった%sのクラスデータアーカイブを削除しました。\n"},
    {MSG_ARCHIVE_MAKING_TIMED_OUT, "%s: java did not end within %d s, and was ended\n",
     "%s: javaが%d秒以内に終了しなかったので、終了させました。\n"},
};

// The functions below index the table with no search and no range check. Without this assertion, a
// row left out or put in the wrong place would give later ids another message's format, whose
// conversions might not fit the arguments passed.
static_assert(vak_messages::isTableInIdOrder(messages, MSG_COUNT), "one table row per message id, in id order");

}  // namespace

// Both names are macros fixed at compile time, so messages carry the same name however the program
// file is called or linked.
const char* const packageName = VAK_START_PACKAGE_NAME;
const char* const commandName = VAK_START_COMMAND_NAME;
// main sets this from localeIsJapanese() right after opening the standard streams; a report made
// before that comes out in English. It is read at each report, not once.
bool inJapanese = false;

namespace {

// Reports kept while held, and their buffer, made at the first one.
bool holding = false;
// Not null only from the first report of a hold until releaseReports() or dropReports(). While it
// is open, heldText and heldLength belong to the stream and are brought up to date only by a flush
// or a close.
FILE* held = nullptr;
char* heldText = nullptr;
size_t heldLength = 0;

// Signals let through while a report is written (null: none).
const sigset_t* letThrough = nullptr;

// Chooses where report() writes: the memory stream during a hold, standard error otherwise. The
// stream is opened at the first held report, so a hold in which nothing was said leaves held null
// and releasing it writes nothing.
FILE* reportStream()
{
    // Without memory to keep them, reports are shown as they come.
    if (holding && held == nullptr)
        held = open_memstream(&heldText, &heldLength);
    // Tests held, not holding: when open_memstream failed, held is still null and this report goes
    // to standard error, while the next one tries to open the stream again.
    return held != nullptr ? held : stderr;
}

}  // namespace

// Formats one message in the user's language and sends it to the held buffer, to standard error,
// or to standard error with signals let through. The id must be a row of the table, and the
// arguments must match that row's conversions in number, order and type.
void report(int id, ...)
{
    const Message& m = messages[id];
    va_list ap;
    va_start(ap, id);
    // Held reports only go to memory and cannot block, so they need no signals let through.
    // Otherwise the text is built whole first: the signals are unblocked only for the write, not
    // while memory is allocated and the text formatted.
    if (letThrough != nullptr && !holding) {
        char* text = nullptr;
        int n = vasprintf(&text, vak_messages::textOf(m, inJapanese), ap);
        // vasprintf returns -1 on failure, which as a size_t would be an enormous length, so
        // nothing is written then.
        if (n > 0)
            writeLettingThrough(STDERR_FILENO, text, static_cast<size_t>(n));
        std::free(text);
    } else {
        std::vfprintf(reportStream(), vak_messages::textOf(m, inJapanese), ap);
    }
    va_end(ap);
}

// Keeps the pointer, not a copy: the set must live until this is called again with another set or
// with null, which ends the letting through. The signals should be blocked already when a report
// is written, since they are left blocked after it.
void letThroughWhileReporting(const sigset_t* signals)
{
    letThrough = signals;
}

// Writes the bytes with the signals of letThrough unblocked, so that a write waiting on a full
// pipe or a stopped terminal does not hold those signals back. With no such set it is writeAll()
// alone, and the mask is not touched.
bool writeLettingThrough(int fd, const char* bytes, size_t n)
{
    // A signal of the set that is already pending is delivered here, before the first byte is
    // written.
    if (letThrough != nullptr)
        sigprocmask(SIG_UNBLOCK, letThrough, nullptr);
    // The result is kept so that the signals are blocked again whether or not the write succeeded.
    bool written = writeAll(fd, bytes, n);
    if (letThrough != nullptr)
        sigprocmask(SIG_BLOCK, letThrough, nullptr);
    return written;
}

// Writes straight to fd, past both the hold and the signals let through. To keep lines in order,
// held reports have to be released to the same descriptor first, as main.cpp does before it adds
// its own line to launcher.log.
void reportTo(int fd, int id, ...)
{
    const Message& m = messages[id];
    va_list ap;
    va_start(ap, id);
    vdprintf(fd, vak_messages::textOf(m, inJapanese), ap);
    va_end(ap);
}

// A flag, not a count: a second hold inside a first one adds to the same buffer, and the first
// release or drop ends both.
void holdReports()
{
    holding = true;
}

// Ends the hold and writes what was kept to fd, or to standard error when fd is negative. Calling
// it with nothing held is harmless: main's failure path does so even when
// openUserOrPrivateDirectory() has already released.
void releaseReports(int fd)
{
    holding = false;
    if (held == nullptr)
        return;
    // Closing flushes the stream and makes heldText and heldLength final; reading them earlier
    // could miss the last reports. The buffer outlives the stream and is freed here.
    std::fclose(held);
    // Cleared so that the next report does not go to a closed stream and the next hold opens a new
    // one.
    held = nullptr;
    writeAll(fd >= 0 ? fd : STDERR_FILENO, heldText, heldLength);
    std::free(heldText);
    heldText = nullptr;
    heldLength = 0;
}

// Ends the hold as releaseReports() does, but throws the kept text away. For a caller that has
// found the held complaints no longer matter.
void dropReports()
{
    holding = false;
    if (held == nullptr)
        return;
    // The stream has to be closed before its buffer is freed, as it may still write to that buffer
    // when flushed.
    std::fclose(held);
    held = nullptr;
    std::free(heldText);
    heldText = nullptr;
    heldLength = 0;
}

// Returns the format itself, with its conversions unfilled: MSG_OPTION_PLACE still needs a name
// and a line number. The text belongs to the table and must not be freed.
const char* messageText(int id)
{
    return vak_messages::textOf(messages[id], inJapanese);
}

// As the shell's `${LC_ALL:-${LC_MESSAGES:-$LANG}}`: the first one set and not empty.
bool localeIsJapanese()
{
    // The order is the precedence. The first variable with a value decides alone: LC_ALL=C with
    // LANG=ja_JP.UTF-8 gives English, while an empty LC_ALL is passed over and LANG gives
    // Japanese.
    static const char* const names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // Only the first two characters count, so "ja", "ja_JP" and "ja_JP.UTF-8" all match; the
        // comparison is case-sensitive.
        if (value != nullptr && *value != '\0')
            return std::strncmp(value, "ja", 2) == 0;
    }
    return false;
}

// Returns a + b + c in new memory that the caller frees. The result is never null, since the
// process exits when there is no memory, so callers need no check. None of the arguments may be
// null; an empty string adds nothing.
char* join(const char* a, const char* b, const char* c)
{
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    // One byte more for the terminator: join("runs", "/", "2") allocates 4 + 1 + 1 + 1 = 7 bytes,
    // with "/" at offset 4 and "2" at offset 5.
    char* s = static_cast<char*>(std::malloc(la + lb + lc + 1));
    if (s == nullptr) {
        report(MSG_SYSTEM_CALL_FAILED, commandName, "malloc", std::strerror(ENOMEM));
        std::exit(STATUS_SYSTEM);
    }
    std::memcpy(s, a, la);
    std::memcpy(s + la, b, lb);
    // The extra byte copies the terminating zero of c, which ends the whole string.
    std::memcpy(s + la + lb, c, lc + 1);
    return s;
}

}  // namespace start_command
