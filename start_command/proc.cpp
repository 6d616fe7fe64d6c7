// What /proc tells of locks and processes.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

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

namespace {

// /proc/PID/stat into `buffer`: "PID (NAME) STATE PPID ...", the name free
// to hold blanks and parentheses, so that fields count from the last ')'.
bool readStat(pid_t pid, char* buffer, size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, buffer, size - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    return std::strrchr(buffer, ')') != nullptr;
}

// The parent of a process, or -1.
pid_t parentOf(pid_t pid)
{
    char buffer[1024];
    if (!readStat(pid, buffer, sizeof buffer))
        return -1;
    // Field 4, after the name and the state.
    return static_cast<pid_t>(std::atoi(std::strrchr(buffer, ')') + 4));
}

}  // namespace

// The file that process `pid` runs, as stat(2) tells it; false when it has
// ended or cannot be told.
bool executableOf(pid_t pid, struct stat* st)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/exe", static_cast<int>(pid));
    return stat(path, st) == 0;
}

// The command name of a process that has ended and is not yet collected (a
// zombie, whose program /proc no longer tells): the name it was run by. One
// that is ending has let go of its program before it becomes a zombie: that
// takes moments, waited for here (at most some 100 ms, for a live process
// whose program /proc does not show to this user).
bool nameOfEnded(pid_t pid, char* name, size_t size)
{
    for (int round = 0;; ++round) {
        char buffer[1024];
        if (!readStat(pid, buffer, sizeof buffer))
            return false;
        char* open = std::strchr(buffer, '(');
        char* close = std::strrchr(buffer, ')');
        if (open == nullptr || close < open || close[1] != ' ')
            return false;
        if (close[2] == 'Z' || close[2] == 'X') {
            size_t length = static_cast<size_t>(close - open - 1);
            if (length >= size)
                return false;
            std::memcpy(name, open + 1, length);
            name[length] = '\0';
            return true;
        }
        struct stat st;
        if (round == 100 || executableOf(pid, &st))
            return false;
        const struct timespec pause = {0, 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Field 22 of /proc/PID/stat, when the process started (clock ticks since
// boot), which tells it from a later one of the same pid; 0 when it has
// ended, a zombie included.
unsigned long long startTimeOf(pid_t pid)
{
    char buffer[1024];
    if (!readStat(pid, buffer, sizeof buffer))
        return 0;
    const char* at = std::strrchr(buffer, ')') + 1;
    for (int field = 3; field < 22; ++field) {
        if (field == 3 && (at[1] == 'Z' || at[1] == 'X'))
            return 0;
        at = std::strchr(at + 1, ' ');
        if (at == nullptr)
            return 0;
    }
    return std::strtoull(at + 1, nullptr, 10);
}

bool isStopped(pid_t pid)
{
    char buffer[1024];
    return readStat(pid, buffer, sizeof buffer) && std::strrchr(buffer, ')')[2] == 'T';
}

// The children of process `of`, up to `max`: the kernel lists them, thread by
// thread, where it was built to; otherwise every process is asked for its
// parent.
int listChildren(pid_t of, pid_t* children, int max)
{
    int count = 0;
    char path[64], buffer[4096];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(of));
    DIR* tasks = opendir(path);
    bool listed = false;
    while (const dirent* t = tasks == nullptr ? nullptr : readdir(tasks)) {
        if (t->d_name[0] == '.')
            continue;
        std::snprintf(path, sizeof path, "/proc/%d/task/%.20s/children", static_cast<int>(of), t->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        listed = true;
        ssize_t n = read(fd, buffer, sizeof buffer - 1);
        close(fd);
        buffer[n > 0 ? n : 0] = '\0';
        for (char* save = nullptr, *word = strtok_r(buffer, " \n", &save); word != nullptr && count < max;
             word = strtok_r(nullptr, " \n", &save))
            children[count++] = static_cast<pid_t>(std::atoi(word));
    }
    if (tasks != nullptr)
        closedir(tasks);
    if (listed)
        return count;
    DIR* processes = opendir("/proc");
    if (processes == nullptr)
        return 0;
    while (const dirent* e = readdir(processes)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid > 0 && count < max && parentOf(pid) == of)
            children[count++] = pid;
    }
    closedir(processes);
    return count;
}

}  // namespace start_command
