// 8. and 9.: the booter among boot's children, once boot has ended, and the
// end of whatever else boot left.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

BooterPrograms findBooterPrograms(const char* installation)
{
    BooterPrograms p;
    for (int i = 0; i < BooterPrograms::count; ++i) {
        char* path = join(installation, BooterPrograms::names[i]);
        p.present[i] = stat(path, &p.program[i]) == 0;
        std::free(path);
    }
    return p;
}

// boot's child, reparented to the keeper when boot ended. Whatever else boot
// left (the probe's java, a child of a java wrapper) runs other programs:
// only boot's own fork runs boot and execs a booter. Once boot was killed,
// only a child that runs a booter already is one.
pid_t findBooter(const BooterPrograms& programs, bool bootEndedWell)
{
    pid_t children[256];
    int count = listChildren(getpid(), children, 256);
    for (int i = 0; i < count; ++i) {
        struct stat st;
        char name[32];
        bool running = executableOf(children[i], &st);
        // A booter that has ended already (the loader refused it) keeps only
        // the name it was run by.
        if (!running && !nameOfEnded(children[i], name, sizeof name))
            continue;
        for (int k = bootEndedWell ? 0 : 1; k < BooterPrograms::count; ++k) {
            if (!programs.present[k])
                continue;
            if (running ? st.st_dev == programs.program[k].st_dev && st.st_ino == programs.program[k].st_ino
                        : std::strcmp(name, BooterPrograms::names[k] + 1) == 0)
                return children[i];
        }
    }
    return -1;
}

namespace {

// Ends `pid` and its descendants: each is stopped before its children are
// listed, so that none forks behind the walk.
void endTree(pid_t pid, int depth = 0)
{
    kill(pid, SIGSTOP);
    pid_t children[256];
    int count = depth < 16 ? listChildren(pid, children, 256) : 0;
    for (int i = 0; i < count; ++i)
        endTree(children[i], depth + 1);
    kill(pid, SIGKILL);
}

}  // namespace

// What is left of boot's but the booter (-1: none; when boot was killed during
// its probe, the probe's java): ended, so that nothing outlives the status.
void endLeftovers(pid_t booter)
{
    pid_t children[256];
    int count = listChildren(getpid(), children, 256);
    for (int i = 0; i < count; ++i)
        if (children[i] != booter)
            endTree(children[i]);
}

// The same, and collected, when there is no booter.
void endAndCollectLeftovers()
{
    for (;;) {
        endLeftovers(-1);
        int waitStatus;
        if (waitpid(-1, &waitStatus, 0) < 0 && errno == ECHILD)
            return;
    }
}

}  // namespace start_command
