// The check kept beside a class-data archive: the SHA-256 of its bytes when
// it was made, and the file's identity when they were last seen whole.
//
// The JVM maps an archive without checking its contents, and a damaged one
// can crash it on every start. An archive is therefore taken only while its
// identity (device, inode, size, mtime and ctime, which every write and
// rename changes) is the recorded one; otherwise its bytes are hashed again
// first, and only an archive whose bytes are the made ones is taken. The
// file is one line, which the package's postinst writes with sha256sum and stat:
//   <sha256> <size> <dev> <ino> <mtime s.ns> <ctime s.ns> <tried>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "start_command.h"

namespace start_command {

namespace {

// SHA-256 taken over pieces of any length. Between calls of add, block holds the last used bytes,
// fewer than 64, that don't yet make a whole block, and state covers everything before them.
// finish pads through add and so changes both, which makes an object good for one digest only.
struct Sha256 {
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char block[64];
    size_t used = 0;
    uint64_t length = 0;

    static uint32_t rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void compress(const unsigned char* p)
    {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // The words are read big-endian, byte by byte, so the digest doesn't depend on the
        // machine's byte order or on the alignment of p.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
                   uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The rounds worked on copies because their result is added to the state from before the
        // block, not put in its place.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }

    // First fills up a begun block, then compresses whole blocks straight from the caller's bytes,
    // then keeps the rest. With used at 60 and n at 70, 4 bytes complete the block, 64 are
    // compressed in place and 2 stay, so used becomes 2.
    void add(const unsigned char* p, size_t n)
    {
        length += n;
        if (used > 0) {
            size_t take = n < 64 - used ? n : 64 - used;
            std::memcpy(block + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used < 64)
                return;
            compress(block);
            used = 0;
        }
        for (; n >= 64; p += 64, n -= 64)
            compress(p);
        std::memcpy(block, p, n);
        used = n;
    }

    void finish(char hex[65])
    {
        // Taken before the padding, since add counts the padding bytes into length as well.
        uint64_t bits = length * 8;
        unsigned char pad = 0x80;
        add(&pad, 1);
        pad = 0;
        // Zeros run up to byte 56, which leaves 8 for the bit count. A 3-byte message has used at
        // 4 after the 0x80 and gets 52 zeros; a 60-byte one has 61, so 3 zeros complete that block
        // and 56 more go into another.
        while (used != 56)
            add(&pad, 1);
        unsigned char tail[8];
        for (int i = 0; i < 8; ++i)
            tail[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        // These 8 bytes bring used to 64, so add compresses the last block and state is final
        // before it is printed.
        add(tail, 8);
        // Each word writes 8 digits and a terminator that the next word overwrites; the last
        // terminator lands in hex[64].
        for (int i = 0; i < 8; ++i)
            std::snprintf(hex + 8 * i, 9, "%08" PRIx32, state[i]);
    }
};

// ctime is compared too because a program can set mtime back after a rewrite, but that call itself
// moves ctime.
bool sameIdentity(const ArchiveCheck& c, const struct stat& st)
{
    return c.size == static_cast<long long>(st.st_size) && c.device == static_cast<unsigned long long>(st.st_dev) &&
           c.inode == static_cast<unsigned long long>(st.st_ino) && c.mtime == st.st_mtim.tv_sec &&
           c.mtimeNs == st.st_mtim.tv_nsec && c.ctime == st.st_ctim.tv_sec && c.ctimeNs == st.st_ctim.tv_nsec;
}

void takeIdentity(ArchiveCheck& c, const struct stat& st)
{
    c.size = static_cast<long long>(st.st_size);
    c.device = static_cast<unsigned long long>(st.st_dev);
    c.inode = static_cast<unsigned long long>(st.st_ino);
    c.mtime = st.st_mtim.tv_sec;
    c.mtimeNs = st.st_mtim.tv_nsec;
    c.ctime = st.st_ctim.tv_sec;
    c.ctimeNs = st.st_ctim.tv_nsec;
}

}  // namespace

// Hashes from the file's start to its end, wherever the descriptor's own offset stands, and leaves
// that offset alone. On false hex is not written. The buffer is static and shared by all calls, so
// two threads must not hash at once.
bool hashFile(int fd, char hex[65])
{
    Sha256 sha;
    static unsigned char buffer[1 << 16];
    for (;;) {
        // sha.length is the count of bytes hashed so far and so the next offset; after EINTR it is
        // unchanged and the same piece is read again.
        ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(sha.length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        sha.add(buffer, static_cast<size_t>(n));
    }
    sha.finish(hex);
    return true;
}

// Fills *check only when the whole line parses; on false the caller's struct is as it was.
bool readArchiveCheck(int dir, const char* name, ArchiveCheck* check)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO of this name; the S_ISREG test then turns
    // it away.
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    char text[256];
    ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, text, sizeof text - 1) : -1;
    close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    ArchiveCheck c;
    int tried = 0, end = 0;
    // %n is not counted in the 9 and leaves in end where parsing stopped. Exactly one newline must
    // follow there, so a line cut short or with anything after it is refused.
    if (std::sscanf(text, "%64[0-9a-f] %lld %llu %llu %lld.%9ld %lld.%9ld %d%n", c.sha256, &c.size, &c.device,
                    &c.inode, &c.mtime, &c.mtimeNs, &c.ctime, &c.ctimeNs, &tried, &end) != 9 ||
        std::strlen(c.sha256) != 64 || text[end] != '\n' || text[end + 1] != '\0')
        return false;
    c.tried = tried != 0;
    *check = c;
    return true;
}

// Writes a temporary file in the same directory and renames it over the old check, so a reader
// finds either the old line or the new one, never a part.
bool writeArchiveCheck(int dir, const char* name, const ArchiveCheck& c)
{
    char temporary[128], text[256];
    std::snprintf(temporary, sizeof temporary, ".%s.new", name);
    int n = std::snprintf(text, sizeof text, "%s %lld %llu %llu %lld.%09ld %lld.%09ld %d\n", c.sha256, c.size,
                          c.device, c.inode, c.mtime, c.mtimeNs, c.ctime, c.ctimeNs, c.tried ? 1 : 0);
    // A leftover of a writer that died would make O_EXCL fail.
    unlinkat(dir, temporary, 0);
    int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Synced before the rename, so that a power cut can't leave the final name on a file whose
    // bytes never reached the disk.
    bool written = writeAll(fd, text, static_cast<size_t>(n)) && fsync(fd) == 0;
    close(fd);
    if (!written || renameat(dir, temporary, dir, name) != 0) {
        unlinkat(dir, temporary, 0);
        return false;
    }
    return true;
}

// Unchecked means the check can't be read or the archive can't be opened; damaged means the
// archive was opened but isn't shown to be the made one. On whole, *check holds the file's present
// identity, even when mayRecord is false and nothing is written.
ArchiveState checkArchive(int dir, const char* name, const char* checkName, bool mayRecord, ArchiveCheck* check)
{
    if (!readArchiveCheck(dir, checkName, check))
        return ARCHIVE_UNCHECKED;
    int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ARCHIVE_UNCHECKED;
    struct stat st;
    ArchiveState state = ARCHIVE_DAMAGED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (sameIdentity(*check, st)) {
            state = ARCHIVE_WHOLE;
        } else if (check->size == static_cast<long long>(st.st_size)) {
            // Touched, copied back or rewritten: whole only if its bytes are the made ones.
            char hex[65];
            if (hashFile(fd, hex) && std::strcmp(hex, check->sha256) == 0) {
                state = ARCHIVE_WHOLE;
                takeIdentity(*check, st);
                // The line keeps its tried value. A failed write is ignored: the next check just
                // hashes again.
                if (mayRecord)
                    writeArchiveCheck(dir, checkName, *check);
            }
        }
    }
    close(fd);
    return state;
}

bool recordArchiveCheck(int dir, const char* checkName, int archive, bool tried)
{
    ArchiveCheck c;
    struct stat st;
    // The identity is taken before the hashing, so a write that comes during it leaves a recorded
    // identity that no longer fits, and the next check compares the bytes.
    if (fstat(archive, &st) != 0 || !hashFile(archive, c.sha256))
        return false;
    takeIdentity(c, st);
    c.tried = tried;
    return writeArchiveCheck(dir, checkName, c);
}

}  // namespace start_command
