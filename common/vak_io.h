// The loops around write and read that a short transfer or a signal needs.
// Header only, for the lean programs too.
#ifndef VAK_IO_H
#define VAK_IO_H

#include <cerrno>
#include <cstddef>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vak_io {

// All `n` bytes, again after a signal; false on an error or a descriptor
// that takes nothing.
inline bool writeAll(int fd, const void* bytes, size_t n)
{
    const char* at = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t written = write(fd, at, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

// Up to `want` bytes from offset `from`, whatever the descriptor's own
// offset (a file another process writes shares it): fewer at the end of the
// file or on an error. The count read.
inline size_t readAllAt(int fd, void* into, size_t want, off_t from = 0)
{
    char* at = static_cast<char*>(into);
    size_t got = 0;
    while (got < want) {
        ssize_t n = pread(fd, at + got, want - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got;
}

// The whole of the regular file open on `fd`, when it holds 1 to `most`
// bytes: its length; 0 otherwise, or when it was cut short while read.
inline size_t readWholeFile(int fd, void* into, size_t most)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || static_cast<size_t>(st.st_size) > most)
        return 0;
    size_t want = static_cast<size_t>(st.st_size);
    return readAllAt(fd, into, want) == want ? want : 0;
}

// The whole of `from`, from its start, written to `to`; false when a write fails.
inline bool copyAll(int from, int to)
{
    char buffer[4096];
    off_t at = 0;
    for (ssize_t n; (n = pread(from, buffer, sizeof buffer, at)) > 0; at += n)
        if (!writeAll(to, buffer, static_cast<size_t>(n)))
            return false;
    return true;
}

}  // namespace vak_io

#endif
