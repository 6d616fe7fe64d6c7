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

#include <sys/stat.h>
#include <unistd.h>

#ifndef VAK_ANSWER_VM
#error "VAK_ANSWER_VM names the runtime's VM directory (server, client)"
#endif

namespace java_answer {

namespace {

constexpr const char magic[] = "vak java -version answer 1\n";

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

// A 64-bit VM whose default heap (a quarter of memory) reaches 32 GiB runs
// without compressed oops, cannot map the archive, and no longer says
// "sharing": from 128 GiB of memory on. The line keeps a margin below that.
constexpr unsigned long long compressedHeapMemoryLimit = 120ULL << 30;

// Flags files the JVM looks for in the working directory and warns about.
const char* const workingDirectoryFlagFiles[] = {".hotspotrc", ".hotspot_compiler"};

uint64_t fnv1a(const char* bytes, size_t n)
{
    uint64_t h = 14695981039346656037ULL;
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 1099511628211ULL;
    }
    return h;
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

}  // namespace

const char* const optionVariables[] = {
    "JAVA_TOOL_OPTIONS",     // the JVM: options, and "Picked up ..." on standard error
    "_JAVA_OPTIONS",         // the same
    "JDK_JAVA_OPTIONS",      // the java launcher: options, and "NOTE: Picked up ..."
    "_JAVA_LAUNCHER_DEBUG",  // the launcher prints its state
    "_JAVA_SR_SIGNUM",       // the JVM warns of a value out of range
    nullptr,
};

size_t fingerprint(const char* runtimeDir, char* text, size_t size)
{
    size_t at = 0;
    for (const char* file : fingerprintFiles) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s/%s", runtimeDir, file);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path)
            return 0;
        struct stat st;
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        if (!append(text, size, &at, "file %s %lld %lld\n", file, static_cast<long long>(st.st_size),
                    static_cast<long long>(st.st_mtim.tv_sec)))
            return 0;
    }
    if (sizeof(void*) == 8) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return 0;
        bool compressed = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) <
                          compressedHeapMemoryLimit;
        if (!append(text, size, &at, "heap %s\n", compressed ? "compressed" : "large"))
            return 0;
    }
    return at;
}

bool environmentChangesAnswer()
{
    for (const char* const* name = optionVariables; *name != nullptr; ++name)
        if (std::getenv(*name) != nullptr)
            return true;
    // The JVM names its working directory in user.dir and ends when it cannot.
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return true;
    // Present in any form the JVM's stat sees (a file, a directory, a link to
    // one): it warns. Only a clear "not there" lets the answer stand.
    for (const char* file : workingDirectoryFlagFiles) {
        struct stat st;
        if (stat(file, &st) == 0 || errno != ENOENT)
            return true;
    }
    return false;
}

bool parseAnswer(const char* text, size_t length, const char* current, size_t currentLength, Answer& answer)
{
    const size_t magicLength = sizeof magic - 1;
    if (length < magicLength + currentLength || std::memcmp(text, magic, magicLength) != 0 ||
        std::memcmp(text + magicLength, current, currentLength) != 0)
        return false;
    size_t at = magicLength + currentLength;
    unsigned long long status = 0, outLength = 0, errLength = 0, check = 0;
    if (!takeNumberLine(text, length, &at, "status", 255, &status) ||
        !takeNumberLine(text, length, &at, "stdout", answerFileLimit, &outLength) || length - at < outLength)
        return false;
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
    if (length - at != sizeof word - 1 + 16 + 1 || std::memcmp(text + at, word, sizeof word - 1) != 0 ||
        text[length - 1] != '\n')
        return false;
    for (size_t i = at + sizeof word - 1; i < length - 1; ++i) {
        char c = text[i];
        unsigned d = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                            : 16;
        if (d == 16)
            return false;
        check = check << 4 | d;
    }
    if (check != fnv1a(text, checked))
        return false;
    answer.status = static_cast<int>(status);
    return true;
}

size_t formatAnswer(const char* print, size_t printLength, const Answer& answer, char* text, size_t size)
{
    size_t at = 0;
    if (!append(text, size, &at, "%s%.*s", magic, static_cast<int>(printLength), print) ||
        !append(text, size, &at, "status %d\nstdout %zu\n", answer.status, answer.outLength) ||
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
