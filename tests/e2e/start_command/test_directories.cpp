// The start command's per-user directory and its refusals, the caller's
// working directory, and the homes and paths it cannot use as they are.
// Run as real users, made for the tests, on the suite's installation.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "start_command_fixture.h"

namespace vaktest::start_command {
namespace {

using namespace vaktest;
using namespace vaktest::installation;

// A link in place of the per-user directory or of its log/ or tmp/ is
// refused, and nothing is written through it; a link on the way to it that
// only the user could have made is followed.
TEST_F(StartCommand, RefusesPlantedLinks)
{
    TestUser user("ln"), other("lo");
    const std::string state = user.stateDir();
    TempDir target("planted");
    chmod(target.path().c_str(), 0777);
    struct Case {
        const char* name;
        std::string plant;  // sh as root; $0 the home, $1 the per-user directory, $2 the target, $3 the other user
        int status;
        std::string err;
    } cases[] = {
        {"the per-user directory, the other user's link", "mkdir -p \"$0/.local/state\" && ln -s \"$2\" \"$1\" && chown -h \"$3\" \"$1\"",
         77, "refusing " + state + ": it is a symbolic link, not a directory of its own\n"},
        {"the per-user directory, the user's own link", "mkdir -p \"$0/.local/state\" && ln -s \"$2\" \"$1\" && chown -hR \"$4\" \"$0/.local\"",
         77, "refusing " + state + ": it is a symbolic link, not a directory of its own\n"},
        {"its log/", "mkdir -p \"$1\" && ln -s \"$2\" \"$1/log\" && chown -hR \"$4\" \"$0/.local\"", 77,
         "refusing " + state + "/log: it is a symbolic link, not a directory of its own\n"},
        {"its tmp/", "mkdir -p \"$1\" && ln -s \"$2\" \"$1/tmp\" && chown -hR \"$4\" \"$0/.local\"", 77,
         "refusing " + state + "/tmp: it is a symbolic link, not a directory of its own\n"},
        {"~/.local, the other user's link", "ln -s \"$2\" \"$0/.local\" && chown -h \"$3\" \"$0/.local\"", 77,
         "refusing " + user.home() + "/.local: it is a symbolic link that another user could have made\n"},
        {"~/.local/state, another user's directory", "mkdir -p \"$0/.local/state\" && chown \"$3\" \"$0/.local/state\"", 77,
         "refusing " + user.home() + "/.local/state: it belongs to another user\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0/.local\" \"$2\"/* && " + c.plant, user.home(), state,
                              target.path(), other.name(), user.name()})
                      .status,
                  0);
        RunResult r = start(user, {"secret-argument"});
        EXPECT_EQ(r.status, c.status) << r.describe();
        EXPECT_TRUE(contains(r.err, c.err)) << r.describe();
        EXPECT_EQ(entriesOf(target.path()), std::vector<std::string>{}) << "written through the link";
    }

    // The user's own link on the way that leads through a link another user
    // made, in a sticky directory as /tmp, to a sticky directory of theirs.
    TempDir shared("sharedsticky");
    ASSERT_EQ(runCommand({"/bin/sh", "-c",
                          "chmod 1777 \"$2\" && mkdir -m 1777 \"$2/theirs\" && ln -s \"$2/theirs\" \"$2/x\" && "
                          "chown -h \"$3\" \"$2/x\" && rm -rf \"$0/.local\" && mkdir \"$0/.local\" && "
                          "ln -s \"$2/x\" \"$0/.local/state\" && chown -hR \"$1\" \"$0/.local\"",
                          user.home(), user.name(), shared.path(), other.name()})
                  .status,
              0);
    RunResult through = start(user, {"secret-argument"});
    EXPECT_EQ(through.status, 77) << through.describe();
    EXPECT_TRUE(contains(through.err, "refusing " + shared.path() + "/x: it is a symbolic link that another user could "
                                      "have made\n"))
        << through.describe();
    EXPECT_EQ(entriesOf(shared / "theirs"), std::vector<std::string>{}) << "made through the other user's link";

    // The user's own link on the way, in the user's own home: followed.
    ASSERT_EQ(runCommand({"/bin/sh", "-c",
                          "rm -rf \"$0/.local\" && mkdir \"$0/elsewhere\" && ln -s elsewhere \"$0/.local\" && "
                          "chown -h \"$1\" \"$0/.local\" \"$0/elsewhere\"",
                          user.home(), user.name()})
                  .status,
              0);
    RunResult followed = start(user, {"a"});
    EXPECT_EQ(followed.status, 0) << followed.describe();
    EXPECT_TRUE(pathExists(user.home() + "/elsewhere/state/" + setting("name") + "/log/boot.log"));
}

// After a move of the installation and a change of its entries, the links the
// command made are mended; what the user put there is left alone.
TEST_F(StartCommand, RepairsOnlyItsOwnLinks)
{
    TestUser user("rp");
    const std::string state = user.stateDir();
    TempDir place("moved");
    chmod(place.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1\" && echo v1 > \"$1/extra.txt\"", prefix(), place / "one"), 0);
    const std::string name = setting("name");
    ASSERT_EQ(start(user, {}, {}, place / "one/" + name).status, 0);
    EXPECT_EQ(readFile(state + "/extra.txt"), "v1\n");

    // The user's own things, in the directory and in place of entries.
    ASSERT_EQ(shellAs(user,
                      "cd \"$HOME/.local/state/" + name + "\" && echo mine > notes.txt && rm tools && mkdir tools && "
                      "echo mine > tools/x && rm share && ln -s /usr/share share && "
                      // A record that names a link beside the directory, as a torn or planted one could.
                      "ln -s /x ../victim && printf '../victim\\0/x\\0' >> .installation-links",
                      "", 30)
                  .status,
              0);
    // The installation moves, and loses an entry.
    ASSERT_EQ(run("mv \"$0\" \"$1\" && rm \"$1/extra.txt\"", place / "one", place / "two"), 0);
    RunResult moved = start(user, {"a"}, {}, place / "two/" + name);
    EXPECT_EQ(moved.status, 0) << moved.describe();
    for (const char* entry : {"boot", "vak50", "jre-home"})
        EXPECT_EQ(realPath(state + "/" + entry), realPath(place / "two/" + entry)) << entry;
    EXPECT_EQ(readFile(state + "/notes.txt"), "mine\n");
    EXPECT_EQ(readFile(state + "/tools/x"), "mine\n");
    EXPECT_EQ(realPath(state + "/share"), "/usr/share");
    EXPECT_FALSE(pathExists(state + "/extra.txt"));
    struct stat victim;
    EXPECT_EQ(lstat((user.home() + "/.local/state/victim").c_str(), &victim), 0) << "removed through a name with '/'";
    struct stat st;
    EXPECT_NE(lstat((state + "/extra.txt").c_str(), &st), 0) << "the link to a removed entry stays";
}

// Two installations of the package used in turn: each keeps a run directory
// of its own, the first the per-user directory, the second runs/2, and no
// link is made again at a switch; once the first is gone, the per-user
// directory is the other's.
TEST_F(StartCommand, TwoInstallationsInTurnKeepTheirOwnLinks)
{
    TestUser user("tw");
    const std::string state = user.stateDir();
    TempDir place("two-installations");
    chmod(place.path().c_str(), 0755);
    ASSERT_EQ(run("cp -a \"$0\" \"$1/a\" && cp -a \"$0\" \"$1/b\"", prefix(), place.path()), 0);
    const std::string name = setting("name");
    const std::string a = canonical(place / "a"), b = canonical(place / "b");
    auto linkInode = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ino_t ofA = 0, ofB = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RunResult first = start(user, {"x"}, {}, a + "/" + name);
        EXPECT_EQ(first.status, 0) << first.describe();
        RunResult second = start(user, {"y"}, {}, b + "/" + name);
        EXPECT_EQ(second.status, 0) << second.describe();
        EXPECT_EQ(realPath(state + "/boot"), a + "/boot");
        EXPECT_EQ(realPath(state + "/runs/2/boot"), b + "/boot");
        if (round == 0) {
            ofA = linkInode(state + "/boot");
            ofB = linkInode(state + "/runs/2/boot");
        } else {
            EXPECT_EQ(linkInode(state + "/boot"), ofA) << "the per-user directory's link was made again";
            EXPECT_EQ(linkInode(state + "/runs/2/boot"), ofB) << "runs/2's link was made again";
        }
        const std::string log = readFile(state + "/runs/2/log/launcher.log");
        EXPECT_EQ(log.substr(0, log.find('\n') + 1),
                  name + ": " + state + " mirrors another installation of the package, " + a + "; this one works in " +
                      state + "/runs/2\n")
            << "the first line of the run in runs/2: " << log;
    }
    EXPECT_FALSE(pathExists(state + "/runs/3")) << "a third directory for two installations";
    ASSERT_EQ(run("rm -rf \"$0\"", a), 0);
    RunResult alone = start(user, {"z"}, {}, b + "/" + name);
    EXPECT_EQ(alone.status, 0) << alone.describe();
    EXPECT_EQ(realPath(state + "/boot"), b + "/boot") << "the per-user directory of a gone installation";
}

// The user's directory reaches the application; the arguments pass unchanged,
// in a UTF-8 locale as plain java decodes them there.
TEST_F(StartCommand, CallerDirectoryAndArguments)
{
    TestUser user("cd");
    const std::vector<std::string> args = {"", "b c", "-j", "-args", "日本語"};
    StartOptions o;
    o.program = command();
    o.args = args;
    o.env = {{"LANG", "C.UTF-8"}};
    o.user = &user;
    o.cwd = user.home();
    RunResult r = runProgram(startCommand(o));
    ASSERT_EQ(r.status, 0) << r.describe();
    // Nothing of the launcher's joins the application's environment.
    EXPECT_FALSE(contains(r.out, "env VAK_CALLER_DIR")) << r.describe();
    EXPECT_TRUE(contains(r.out, "arguments: 5\nargument[1]: \nargument[2]: b c\nargument[3]: -j\nargument[4]: -args\n"
                                "argument[5]: \\u65E5\\u672C\\u8A9E\n"))
        << r.describe();
}

// The application made a directory in its private directory, and made it
// read-only (0500, with a file in it): the directory is still removed
// whole at the end, and nothing is said.
TEST_F(StartCommand, AReadOnlyDirectoryInAPrivateDirectory)
{
    TestUser user("ro");
    const std::string script =
        "mkdir -m 700 \"$HOME/tmp\" || exit 97\n"
        "TMPDIR=\"$HOME/tmp\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; n=0\n"
        "until_printed \"$HOME/out\" 'boot method returns' || exit 99\n"
        "d=$(echo \"$HOME\"/tmp/*); mkdir -p \"$d/made/inner\" && : > \"$d/made/inner/file\" && "
        "chmod 500 \"$d/made/inner\" \"$d/made\" || exit 96\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"; echo \"left: $(ls -A \"$HOME/tmp\")\"\n";
    EXPECT_TRUE(shellPrints(user, script, "status 0\nleft: \n"));
    EXPECT_EQ(errOf(user), "");
}

// A TMPDIR whose real path holds a ':', behind a link: the private
// directory is made in /tmp instead, and launcher.log says why.
TEST_F(StartCommand, ATmpdirWithAColonBehindALink)
{
    TestUser user("tc");
    const std::string name = setting("name");
    const std::string script =
        "mkdir -m 700 \"$HOME/a:b\" && ln -s \"$HOME/a:b\" \"$HOME/t\" || exit 97\n"
        "TMPDIR=\"$HOME/t\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; n=0\n"
        "until_printed \"$HOME/out\" 'boot method returns' || exit 99\n"
        "d=$(find /tmp -maxdepth 1 -user \"$(id -u)\" -name \"$(cat /proc/$pid/comm)-*\"); echo \"$d\"\n"
        "head -3 \"$d/log/launcher.log\"; echo \"in a:b: $(ls -A \"$HOME/a:b\")\"\n"
        ": > \"$HOME/done\"; wait $pid; echo \"status $?\"; [ -e \"$d\" ] || echo 'removed'\n";
    RunResult r = shellAs(user, script);
    const std::regex expected("(/tmp/" + name + "-[A-Za-z0-9]+)\n" + name +
                              ": cannot make your working directory /usr/\\.local: Permission denied\n" + name +
                              ": cannot make this run's directory in " + user.home() +
                              "/t: a Java class path cannot hold the ':' of its real path " + user.home() + "/a:b\n" +
                              name + ": this run works in \\1, made for it alone and removed when it ends\n"
                              "in a:b: \nstatus 0\nremoved\n");
    EXPECT_TRUE(std::regex_match(r.out, expected)) << r.describe();
    EXPECT_EQ(errOf(user), "");
}

// The caller's directory removed while boot's probe runs, after the start
// command opened it and before the JVM names it: the booter refuses it
// (255), and the user is told why, not left with a missing boot class. A
// path longer than the JVM can name is said so, and the home taken instead.
TEST_F(StartCommand, ACallersDirectoryThatGoesAwayOrIsTooLong)
{
    TestUser user("dg");
    const std::string name = setting("name");
    const std::string script = untilProbing +
        "mkdir \"$HOME/gone\" && cd \"$HOME/gone\" || exit 97\n"
        "VAK_JRE_HOME=\"$1\" \"$0\" a > \"$HOME/out\" 2> \"$HOME/err\" &\n"
        "pid=$!; until_probing; cd \"$HOME\" && rmdir \"$HOME/gone\" && : > \"$HOME/go\"\n"
        "wait $pid; echo \"status $?\"\n";
    EXPECT_TRUE(shellPrints(user, script, "status 255\n", gatedJreHome()));
    EXPECT_EQ(errOf(user),
              name + ": your current directory " + user.home() + "/gone was removed before the application could start in it\n");

    // 41 levels of 100 bytes: 4,100 and more.
    const std::string deep = "cd \"$HOME\"; for i in $(seq 41); do mkdir " + std::string(99, 'x') + " && cd " +
                             std::string(99, 'x') + " || exit 97; done\n\"$0\" a; echo \"status $?\"\n";
    RunResult longer = shellAs(user, deep);
    EXPECT_TRUE(contains(longer.out, " -Duser.dir=" + user.home() + "\n")) << longer.describe();
    EXPECT_TRUE(contains(longer.out, "status 0\n")) << longer.describe();
    const size_t length = user.home().size() + 41 * 100;
    EXPECT_EQ(longer.err, name + ": the path of your current directory is " + std::to_string(length) +
                              " bytes long, more than Java can use: the application works in " + user.home() + "\n")
        << longer.describe();
}

// The per-user directory's real path holds a ':', behind a link the user made.
TEST_F(StartCommand, AColonBehindALink)
{
    TestUser user("cl");
    const std::string name = setting("name");
    ASSERT_EQ(shellAs(user, "mkdir -p \"$HOME/st:ate\" \"$HOME/.local\" && ln -s \"$HOME/st:ate\" \"$HOME/.local/state\"", "", 30)
                  .status,
              0);
    RunResult r = start(user, {});
    EXPECT_EQ(r.status, 73) << r.describe();
    EXPECT_EQ(r.err, name + ": cannot use " + user.home() + "/st:ate/" + name +
                         " as your working directory: a Java class path cannot hold its ':'\n")
        << r.describe();
}

// A home that its group can write counts as one that others can write, also
// when the group is the user's private one with no other member: members can
// come from other sources than /etc/group, and be added at any time.
TEST_F(StartCommand, AHomeItsPrivateGroupCanWrite)
{
    TestUser user("pg");
    struct stat st;
    ASSERT_EQ(stat(user.home().c_str(), &st), 0);
    const group* g = getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(std::string(g->gr_name), user.name()) << "useradd made no private group";
    ASSERT_EQ(g->gr_mem[0], nullptr) << "the private group has members";
    setpwent();
    for (const passwd* p = getpwent(); p != nullptr; p = getpwent())
        ASSERT_TRUE(p->pw_gid != st.st_gid || p->pw_uid == user.uid()) << p->pw_name << " has the group as its own";
    endpwent();
    ASSERT_EQ(chmod(user.home().c_str(), 0775), 0);
    RunResult r = start(user, {});
    EXPECT_EQ(r.status, 77) << r.describe();
    EXPECT_EQ(r.err, setting("name") + ": refusing " + user.home() + ": other users can write to it\n") << r.describe();
}

// Run from a directory of the user's own, the application reads and writes
// files by relative names there, and its standard output and error carry
// only what it writes: the same bytes in a pipe and in a file.
TEST_F(StartCommand, TheApplicationWorksWhereTheUserStands)
{
    TestUser user("wd");
    // Its starts are compared: all of them with the archive the first one has made.
    ASSERT_EQ(start(user, {"first"}).status, 0);
    const std::string work = user.home() + "/work";
    ASSERT_EQ(shellAs(user, "mkdir \"$HOME/work\" && printf 'the user\\047s file\\n' > \"$HOME/work/in.txt\"", "", 30).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string errStart;  // what standard error begins with
    } cases[] = {
        {"a success", {"a", "--copy=in.txt,out.txt"}, 0, ""},
        {"an uncaught exception", {"--copy=in.txt,out.txt", "--throw"}, 7,
         "Exception in thread \"main\" java.lang.IllegalStateException: sample application: thrown on request\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shellAs(user, "rm -f \"$HOME/work/out.txt\"", "", 30).status, 0);
        StartOptions o;
        o.program = command();
        o.args = c.args;
        o.user = &user;
        o.cwd = work;
        RunResult piped = runProgram(startCommand(o));
        EXPECT_EQ(piped.status, c.status) << piped.describe();
        EXPECT_EQ(readFile(work + "/out.txt"), "the user's file\n");
        EXPECT_EQ(piped.out.rfind("sample application: launch key accepted\n", 0), 0u) << piped.describe();
        EXPECT_TRUE(contains(piped.out, "sample application: copied " + work + "/in.txt to " + work + "/out.txt\n"))
            << piped.describe();
        EXPECT_TRUE(contains(piped.out, " -Duser.dir=" + work + "\n")) << piped.describe();
        EXPECT_FALSE(contains(piped.out, "env VAK_CALLER_DIR")) << piped.describe();
        EXPECT_EQ(piped.err.substr(0, c.errStart.size()), c.errStart) << piped.describe();
        if (c.errStart.empty()) {
            EXPECT_EQ(piped.err, "") << piped.describe();
        }
        EXPECT_FALSE(contains(piped.out + piped.err, "starting ...")) << piped.describe();

        // The same run with its output and error in files.
        std::string script = "cd \"$HOME/work\" && \"$0\"";
        for (const std::string& a : c.args)
            script += " '" + a + "'";
        script += " > \"$HOME/stdout\" 2> \"$HOME/stderr\"; echo \"status $?\"";
        EXPECT_TRUE(shellPrints(user, script, "status " + std::to_string(c.status) + "\n"));
        EXPECT_EQ(readFile(user.home() + "/stdout"), piped.out);
        EXPECT_EQ(readFile(user.home() + "/stderr"), piped.err);
    }
}

// A working directory that is gone, or that the user cannot enter: said
// so on standard error, and the application works in the home instead, or
// in / when the home cannot be entered either.
TEST_F(StartCommand, AWorkingDirectoryThatCannotBeUsed)
{
    TestUser user("gw");
    const std::string name = setting("name");
    ASSERT_EQ(shellAs(user, "printf 'in the home\\n' > \"$HOME/in.txt\"", "", 30).status, 0);
    struct Case {
        const char* name;
        std::string script;  // bash as the user, $0 the start command; its standard error in $HOME/err
        std::string err;
        std::string worksIn;
    } cases[] = {
        {"removed", "mkdir \"$HOME/gone\" && cd \"$HOME/gone\" && rmdir \"$HOME/gone\" && \"$0\" --copy=in.txt,copy.txt 2> \"$HOME/err\"",
         name + ": your current directory cannot be found (No such file or directory): the application works in " +
             user.home() + "\n",
         user.home()},
        {"not enterable", "mkdir \"$HOME/closed\" && cd \"$HOME/closed\" && chmod 0 . && \"$0\" --copy=in.txt,copy.txt 2> \"$HOME/err\"",
         name + ": you cannot enter your current directory " + user.home() + "/closed: the application works in " +
             user.home() + "\n",
         user.home()},
        {"neither the home", "mkdir \"$HOME/closed\" && cd \"$HOME/closed\" && chmod 0 . && HOME=/root \"$0\" a 2> \"$HOME/err\"",
         name + ": you cannot enter your current directory " + user.home() + "/closed: the application works in /\n", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runCommand({"/bin/sh", "-c", "rm -rf \"$0/closed\" \"$0/copy.txt\" \"$0/err\"", user.home()}).status, 0);
        RunResult r = shellAs(user, c.script);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(errOf(user), c.err);
        EXPECT_TRUE(contains(r.out, " -Duser.dir=" + c.worksIn + "\n")) << r.describe();
        if (c.worksIn != "/") {
            EXPECT_EQ(readFile(user.home() + "/copy.txt"), "in the home\n");
        }
    }
}

// A user whose home cannot hold the per-user directory still gets the
// application, run from a directory made for that run in $TMPDIR (or /tmp,
// when $TMPDIR is not safe) and gone after it; nothing of this on the
// application's output.
TEST_F(StartCommand, AHomeWithoutRoomGetsAPrivateDirectory)
{
    TestUser user("pd");
    const std::string own = user.home() + "/tmp", open = user.home() + "/open";
    ASSERT_EQ(shellAs(user, "mkdir -m 700 \"$HOME/tmp\" && mkdir \"$HOME/open\" && chmod 777 \"$HOME/open\" && "
                            ": > \"$HOME/file\"", "", 30).status,
              0);
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string base;  // where the private directory is made
    } cases[] = {
        {"no HOME", {{"HOME", std::nullopt}, {"TMPDIR", own}}, own},
        {"a relative HOME", {{"HOME", "home"}, {"TMPDIR", own}}, own},
        {"a relative XDG_STATE_HOME and no HOME", {{"HOME", std::nullopt}, {"XDG_STATE_HOME", "state"}, {"TMPDIR", own}}, own},
        {"a home that does not exist", {{"HOME", "/nonexistent/home"}, {"TMPDIR", own}}, own},
        {"a home that cannot be written", {{"HOME", "/usr"}, {"TMPDIR", own}}, own},
        {"a home that is a regular file", {{"HOME", user.home() + "/file"}, {"TMPDIR", own}}, own},
        {"a TMPDIR others can write", {{"HOME", "/usr"}, {"TMPDIR", open}}, "/tmp"},
        {"a relative TMPDIR", {{"HOME", "/usr"}, {"TMPDIR", "tmp"}}, "/tmp"},
    };
    // The user's entries named as private directories are, in a base: none before, none after.
    auto privateDirectories = [&](const std::string& base) {
        std::vector<std::string> found;
        for (const std::string& name : entriesOf(base)) {
            struct stat st;
            if (name.rfind(setting("name") + "-", 0) == 0 && lstat((base + "/" + name).c_str(), &st) == 0 &&
                st.st_uid == user.uid())
                found.push_back(name);
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(privateDirectories(c.base), std::vector<std::string>{});
        RunResult r = start(user, {"a"}, c.env);
        EXPECT_EQ(r.status, 0) << r.describe();
        EXPECT_EQ(r.err, "") << r.describe();
        EXPECT_EQ(r.out.rfind("sample application: launch key accepted\n", 0), 0u) << r.describe();
        // Made for the run alone: no archive of the application's is kept for it.
        EXPECT_FALSE(contains(r.out, "-XX:SharedArchiveFile=")) << r.describe();
        EXPECT_EQ(privateDirectories(c.base), std::vector<std::string>{}) << "left after the run";
        EXPECT_EQ(entriesOf(own), std::vector<std::string>{});
        EXPECT_EQ(entriesOf(open), std::vector<std::string>{});
    }

    // While it runs: the user's alone, laid out as the per-user directory,
    // with why it is used in its launcher.log.
    const std::string script =
        "TMPDIR=\"$HOME/tmp\" HOME=/usr \"$0\" --until=\"$HOME/done\" > \"$HOME/out\" 2>&1 &\n"
        "pid=$!; n=0\n"
        "until_printed \"$HOME/out\" 'boot method returns' || exit 99\n"
        "d=$(echo \"$HOME\"/tmp/*); stat -c %a \"$d\"; ls \"$d/log\"; cat \"$d/log/launcher.log\" | head -2\n"
        ": > \"$HOME/done\"; wait $pid\n";
    RunResult during = shellAs(user, script);
    const std::regex expected("700\nboot\\.log\nlauncher\\.log\n" + setting("name") +
                              ": cannot make your working directory /usr/\\.local: Permission denied\n" + setting("name") +
                              ": this run works in " + own + "/" + setting("name") +
                              "-[A-Za-z0-9]+, made for it alone and removed when it ends\n");
    EXPECT_TRUE(std::regex_match(during.out, expected)) << during.describe();
    EXPECT_EQ(entriesOf(own), std::vector<std::string>{});
    RunResult file = shellAs(user, "rm -f \"$HOME/out\" \"$HOME/done\"\n" + std::regex_replace(script, std::regex("HOME=/usr"), "HOME=\"$$HOME/file\""));
    const std::regex fileNote("700\nboot\\.log\nlauncher\\.log\n" + setting("name") + ": cannot make your working directory " +
                              user.home() + "/file/\\.local: Not a directory\n" + setting("name") + ": this run works in " +
                              own + "/" + setting("name") + "-[A-Za-z0-9]+, made for it alone and removed when it ends\n");
    EXPECT_TRUE(std::regex_match(file.out, fileNote)) << file.describe();

    // A refusal stays a refusal.
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "mkdir -p \"$0/.local/state\" && chmod 777 \"$0/.local/state\"", user.home()}).status, 0);
    RunResult refused = start(user, {});
    EXPECT_EQ(refused.status, 77) << refused.describe();
}

}  // namespace
}  // namespace vaktest::start_command
