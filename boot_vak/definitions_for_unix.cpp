/*
 * Puts the booter's file and memory calls on stdio and the C heap, so blocks obtained here are
 * released with free. With VAK_ALLOC_SWITCH, each allocator first asks refuse, which counts the
 * call and can force a null result. Without it, REFUSE is plain false.
 */
#include "definitions_for_unix.h"

#include <cstdlib>
#include <cstring>

#ifdef VAK_ALLOC_SWITCH
// Test builds only: VAK_FAIL_ALLOC="LocalAlloc:2,HeapAlloc:1" refuses the
// second LocalAlloc and the first HeapAlloc of the run, so that every
// memory-shortage path of the booter can be driven on a real JVM.
namespace {
int calls[3];

bool refuse(const char* function)
{
    static const char* const names[3] = {"LocalAlloc", "LocalReAlloc", "HeapAlloc"};
    int which = 0;
    // The search has no bound, so function must be one of the three names.
    while (std::strcmp(names[which], function) != 0)
        ++which;
    int call = ++calls[which];
    const char* refusals = std::getenv("VAK_FAIL_ALLOC");
    size_t nameLen = std::strlen(function);
    for (const char* p = refusals; p != nullptr && *p != '\0';) {
        // atoi stops at the comma: with "LocalAlloc:2,HeapAlloc:1" the second LocalAlloc reads 2
        // and is refused, the first and third pass.
        if (std::strncmp(p, function, nameLen) == 0 && p[nameLen] == ':'
            && std::atoi(p + nameLen + 1) == call)
            return true;
        p = std::strchr(p, ',');
        if (p != nullptr)
            ++p;
    }
    return false;
}
} // namespace

void AllocSwitchReset()
{
    calls[0] = calls[1] = calls[2] = 0;
}
#define REFUSE(function) refuse(function)
#else
#define REFUSE(function) false
#endif

FILE* _tfopen(LPCTSTR filename, LPCTSTR mode)
{
    return std::fopen(filename, mode);
}

int _ftprintf(FILE* fp, LPCTSTR format)
{
    // fputs promises only a non-negative value on success, so the length is counted separately.
    return std::fputs(format, fp) < 0 ? -1 : static_cast<int>(std::strlen(format));
}

void* LocalAlloc(int mode, size_t size)
{
    if (REFUSE("LocalAlloc"))
        return nullptr;
    return (mode & LMEM_ZEROINIT) != 0 ? std::calloc(size, 1) : std::malloc(size);
}

void* LocalReAlloc(void* block, size_t size)
{
    // A refusal leaves the old block untouched, as a failed realloc does; the caller still owns
    // it.
    if (REFUSE("LocalReAlloc"))
        return nullptr;
    return std::realloc(block, size);
}

void* HeapAlloc(int /*dummy*/, int mode, size_t size)
{
    if (REFUSE("HeapAlloc"))
        return nullptr;
    return (mode & HEAP_ZERO_MEMORY) != 0 ? std::calloc(size, 1) : std::malloc(size);
}
