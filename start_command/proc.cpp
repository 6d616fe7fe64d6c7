// What /proc tells of locks and processes.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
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

}  // namespace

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

}  // namespace start_command
