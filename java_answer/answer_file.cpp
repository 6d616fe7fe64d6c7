// The answer file's format, the runtime's fingerprint and the conditions of
// the answer, shared by the program that answers and the build's recorder.
#include "answer_file.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VAK_ANSWER_VM
#error "VAK_ANSWER_VM names the runtime's VM directory (server, client)"
#endif

namespace java_answer {

namespace {

constexpr const char magic[] = "vak java -version answer 2\n";

// What -version reads, relative to runtime/: the launcher and its library,
// the VM chosen through jvm.cfg and its class-data archive ("sharing"), the
// modules, and release. cmake --install, cpack and dpkg keep their sizes and
// mtimes (to the second, as tar does), not their inodes.
const char* const fingerprintFiles[] = {
    "bin/java",
    "lib/libjli.so",
    "lib/jvm.cfg",
    "lib/modules",
    "lib/" VAK_ANSWER_VM "/libjvm.so",
    "lib/" VAK_ANSWER_VM "/classes.jsa",
    "release",
};
static_assert(sizeof fingerprintFiles / sizeof fingerprintFiles[0] == fingerprintFileCount, "one count for the files");

// A 64-bit VM whose default heap (a quarter of memory) reaches 32 GiB runs
// without compressed oops, cannot map the archive, and no longer says
// "sharing": from 128 GiB of memory on. The line keeps a margin below that.
constexpr unsigned long long compressedHeapMemoryLimit = 120ULL << 30;

// Flags files the JVM looks for in the working directory and warns about.
const char* const workingDirectoryFlagFiles[] = {".hotspotrc", ".hotspot_compiler"};

// A fast hash of a file's bytes, four lanes of 64 bits over 32-byte stripes
// (the scheme of xxHash64): several GB/s, where FNV-1a's byte at a time would
// cost more than the JVM it saves on lib/modules.
class ContentHash {
public:
    void add(const unsigned char* bytes, size_t n)  // n a multiple of 32 but for the last call
    {
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int lane = 0; lane < 4; ++lane)
                v[lane] = round(v[lane], word(bytes + i + 8 * lane));
        total += n;
        tail = bytes + i;
        tailLength = n - i;
    }
    uint64_t value() const
    {
        uint64_t h = total >= 32 ? rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18) : p5;
        if (total >= 32)
            for (uint64_t lane : v)
                h = (h ^ round(0, lane)) * p1 + p4;
        h += total;
        size_t i = 0;
        for (; i + 8 <= tailLength; i += 8)
            h = rotl(h ^ round(0, word(tail + i)), 27) * p1 + p4;
        for (; i < tailLength; ++i)
            h = rotl(h ^ (tail[i] * p5), 11) * p1;
        h ^= h >> 33;
        h *= p2;
        h ^= h >> 29;
        h *= p3;
        return h ^ (h >> 32);
    }

private:
    static constexpr uint64_t p1 = 0x9E3779B185EBCA87ULL, p2 = 0xC2B2AE3D27D4EB4FULL, p3 = 0x165667B19E3779F9ULL,
                              p4 = 0x85EBCA77C2B2CA63ULL, p5 = 0x27D4EB2F165667C5ULL;
    static uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }
    static uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * p2, 31) * p1; }
    static uint64_t word(const unsigned char* b)
    {
        uint64_t w;
        std::memcpy(&w, b, sizeof w);
        return w;
    }
    uint64_t v[4] = {p1 + p2, p2, 0, 0 - p1};
    uint64_t total = 0;
    const unsigned char* tail = nullptr;
    size_t tailLength = 0;
};

bool hashFile(const char* path, uint64_t* hash)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static unsigned char buffer[1 << 20];
    ContentHash h;
    size_t filled = 0;
    bool done = false, failed = false;
    while (!done) {
        ssize_t n = read(fd, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        filled += static_cast<size_t>(n);
        done = n == 0;
        // Whole stripes go on; the rest waits for more bytes, or ends the hash.
        if (!done && filled < sizeof buffer)
            continue;
        size_t whole = done ? filled : filled / 32 * 32;
        h.add(buffer, whole);
        if (!done) {
            std::memmove(buffer, buffer + whole, filled - whole);
            filled -= whole;
        }
    }
    close(fd);
    if (failed)
        return false;
    *hash = h.value();
    return true;
}

// Appends to text[*at]; false when it does not fit.
bool append(char* text, size_t size, size_t* at, const char* format, ...) __attribute__((format(printf, 4, 5)));
bool append(char* text, size_t size, size_t* at, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text + *at, size - *at, format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= size - *at)
        return false;
    *at += static_cast<size_t>(n);
    return true;
}

// "<word> <decimal>\n" at text[*at], the number at most `max`.
bool takeNumberLine(const char* text, size_t length, size_t* at, const char* word, unsigned long long max,
                    unsigned long long* value)
{
    size_t w = std::strlen(word);
    if (length - *at < w + 1 || std::memcmp(text + *at, word, w) != 0 || text[*at + w] != ' ')
        return false;
    size_t i = *at + w + 1;
    unsigned long long v = 0;
    size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    if (digits == 0 || digits > 20 || i >= length || text[i] != '\n')
        return false;
    *at = i + 1;
    *value = v;
    return true;
}

// "<hex16>" at text[*at].
bool takeHex(const char* text, size_t length, size_t* at, uint64_t* value)
{
    if (length - *at < 16)
        return false;
    uint64_t v = 0;
    for (size_t i = *at; i < *at + 16; ++i) {
        char c = text[i];
        unsigned d = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                            : 16;
        if (d == 16)
            return false;
        v = v << 4 | d;
    }
    *at += 16;
    *value = v;
    return true;
}

}  // namespace

uint64_t fnv1a(const char* bytes, size_t n)
{
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

const char* fingerprintFile(size_t i)
{
    return fingerprintFiles[i];
}

const char* const optionVariables[] = {
    "JAVA_TOOL_OPTIONS",     // the JVM: options, and "Picked up ..." on standard error
    "_JAVA_OPTIONS",         // the same
    "JDK_JAVA_OPTIONS",      // the java launcher: options, and "NOTE: Picked up ..."
    "_JAVA_LAUNCHER_DEBUG",  // the launcher prints its state
    "_JAVA_SR_SIGNUM",       // the JVM warns of a value out of range
    nullptr,
};

bool fingerprint(const char* runtimeDir, Fingerprint& print, const char** missing)
{
    size_t at = 0;
    const size_t size = sizeof print.text;
    print.filesLength = print.length = 0;
    for (const char* file : fingerprintFiles) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s/%s", runtimeDir, file);
        struct stat st;
        if (n < 0 || static_cast<size_t>(n) >= sizeof path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (missing != nullptr)
                *missing = file;
            return false;
        }
        if (!append(print.text, size, &at, "file %s %lld %lld\n", file, static_cast<long long>(st.st_size),
                    static_cast<long long>(st.st_mtim.tv_sec)))
            return false;
    }
    print.filesLength = at;
    if (sizeof(void*) == 8) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return false;
        bool compressed = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) <
                          compressedHeapMemoryLimit;
        if (!append(print.text, size, &at, "heap %s\n", compressed ? "compressed" : "large"))
            return false;
    }
    print.length = at;
    return true;
}

bool contentOf(const char* runtimeDir, uint64_t content[fingerprintFileCount])
{
    for (size_t i = 0; i < fingerprintFileCount; ++i) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s/%s", runtimeDir, fingerprintFiles[i]);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path || !hashFile(path, &content[i]))
            return false;
    }
    return true;
}

const char* environmentChangingAnswer(EnvironmentChange* change)
{
    EnvironmentChange ignored;
    if (change == nullptr)
        change = &ignored;
    *change = CHANGE_VARIABLE;
    for (const char* const* name = optionVariables; *name != nullptr; ++name)
        if (std::getenv(*name) != nullptr)
            return *name;
    // The JVM names its working directory in user.dir and ends when it cannot.
    *change = CHANGE_WORKING_DIRECTORY;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return ".";
    *change = CHANGE_FLAGS_FILE;
    // Present in any form the JVM's stat sees (a file, a directory, a link to
    // one): it warns. Only a clear "not there" lets the answer stand.
    for (const char* file : workingDirectoryFlagFiles) {
        struct stat st;
        if (stat(file, &st) == 0 || errno != ENOENT)
            return file;
    }
    return nullptr;
}

const char* limitStoppingJvm()
{
    // Checked by hand with the runtime's java -version, amd64 and i386: any
    // address-space or data limit may fail its reservations (the heap is a
    // share of memory); a stack below 32 KiB, 4 descriptors, 20 tasks of the
    // user's or a CPU limit of 0 s stopped it. Lower bounds with a margin
    // where the usual setting is finite: the real java then answers.
    struct Limit {
        int resource;
        rlim_t below;  // RLIM_INFINITY: any finite limit
        const char* name;
    };
    static const Limit limits[] = {
        {RLIMIT_AS, RLIM_INFINITY, "an address-space limit (ulimit -v)"},
        {RLIMIT_DATA, RLIM_INFINITY, "a data-size limit (ulimit -d)"},
        {RLIMIT_CPU, RLIM_INFINITY, "a CPU-time limit (ulimit -t)"},
        {RLIMIT_STACK, 1024 * 1024, "a stack limit below 1 MiB (ulimit -s)"},
        {RLIMIT_NOFILE, 64, "a limit of fewer than 64 open files (ulimit -n)"},
        {RLIMIT_NPROC, 1024, "a limit of fewer than 1024 processes (ulimit -u)"},
    };
    for (const Limit& l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) != 0)
            return l.name;
        if (r.rlim_cur == RLIM_INFINITY)
            continue;
        if (l.below == RLIM_INFINITY || r.rlim_cur < l.below) {
            // The kernel does not hold root to a process count.
            if (l.resource == RLIMIT_NPROC && geteuid() == 0)
                continue;
            return l.name;
        }
    }
    return nullptr;
}

bool parseRecord(const char* text, size_t length, Record& record)
{
    const size_t magicLength = sizeof magic - 1;
    if (length < magicLength || std::memcmp(text, magic, magicLength) != 0)
        return false;
    size_t at = magicLength;
    record.fingerprint = text + at;
    // The file lines, then the conditions, up to the content line.
    static const char fileWord[] = "file ", contentWord[] = "content";
    bool inFiles = true;
    record.filesLength = 0;
    while (true) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
        if (end == nullptr)
            return false;
        bool fileLine = static_cast<size_t>(end - (text + at)) >= sizeof fileWord - 1 &&
                        std::memcmp(text + at, fileWord, sizeof fileWord - 1) == 0;
        if (static_cast<size_t>(end - (text + at)) >= sizeof contentWord - 1 &&
            std::memcmp(text + at, contentWord, sizeof contentWord - 1) == 0)
            break;
        if (fileLine && !inFiles)
            return false;
        if (!fileLine && inFiles) {
            inFiles = false;
            record.filesLength = at - magicLength;
        }
        at = static_cast<size_t>(end - text) + 1;
        if (at - magicLength > fingerprintLimit)
            return false;
    }
    if (inFiles)
        record.filesLength = at - magicLength;
    record.length = at - magicLength;
    at += sizeof contentWord - 1;
    for (uint64_t& hash : record.content)
        if (at >= length || text[at++] != ' ' || !takeHex(text, length, &at, &hash))
            return false;
    if (at >= length || text[at++] != '\n')
        return false;

    unsigned long long status = 0, outLength = 0, errLength = 0;
    if (!takeNumberLine(text, length, &at, "status", 255, &status) ||
        !takeNumberLine(text, length, &at, "stdout", answerFileLimit, &outLength) || length - at < outLength)
        return false;
    Answer& answer = record.answer;
    answer.out = text + at;
    answer.outLength = static_cast<size_t>(outLength);
    at += answer.outLength;
    if (!takeNumberLine(text, length, &at, "stderr", answerFileLimit, &errLength) || length - at < errLength)
        return false;
    answer.err = text + at;
    answer.errLength = static_cast<size_t>(errLength);
    at += answer.errLength;
    // The check line, 16 hex digits, ends the file.
    size_t checked = at;
    static const char word[] = "check ";
    uint64_t check = 0;
    if (length - at != sizeof word - 1 + 16 + 1 || std::memcmp(text + at, word, sizeof word - 1) != 0 ||
        text[length - 1] != '\n')
        return false;
    at += sizeof word - 1;
    if (!takeHex(text, length, &at, &check) || check != fnv1a(text, checked))
        return false;
    answer.status = static_cast<int>(status);
    return true;
}

bool sameFingerprint(const Record& record, const Fingerprint& print)
{
    return record.length == print.length && std::memcmp(record.fingerprint, print.text, print.length) == 0;
}

bool sameConditions(const Record& record, const Fingerprint& print)
{
    size_t conditions = record.length - record.filesLength;
    return conditions == print.length - print.filesLength &&
           std::memcmp(record.fingerprint + record.filesLength, print.text + print.filesLength, conditions) == 0;
}

size_t formatAnswer(const Fingerprint& print, const uint64_t content[fingerprintFileCount], const Answer& answer,
                    char* text, size_t size)
{
    size_t at = 0;
    if (!append(text, size, &at, "%s%.*s%s", magic, static_cast<int>(print.length), print.text, "content"))
        return 0;
    for (size_t i = 0; i < fingerprintFileCount; ++i)
        if (!append(text, size, &at, " %016llx", static_cast<unsigned long long>(content[i])))
            return 0;
    if (!append(text, size, &at, "\nstatus %d\nstdout %zu\n", answer.status, answer.outLength) ||
        size - at < answer.outLength)
        return 0;
    std::memcpy(text + at, answer.out, answer.outLength);
    at += answer.outLength;
    if (!append(text, size, &at, "stderr %zu\n", answer.errLength) || size - at < answer.errLength)
        return 0;
    std::memcpy(text + at, answer.err, answer.errLength);
    at += answer.errLength;
    if (!append(text, size, &at, "check %016llx\n", static_cast<unsigned long long>(fnv1a(text, at))))
        return 0;
    return at;
}

}  // namespace java_answer
