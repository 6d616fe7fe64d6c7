#include "definitions_for_unix.h"

#include <cstdlib>
#include <cstring>

#ifdef VAK_ALLOC_SWITCH
#include "vak_fault_switch.h"

// Test builds only: VAK_FAIL_ALLOC="LocalAlloc:2,HeapAlloc:1" refuses the
// second LocalAlloc and the first HeapAlloc of the run, so that every
// memory-shortage path of the booter can be driven on a real JVM.
namespace {
const char* const names[] = {"LocalAlloc", "LocalReAlloc", "HeapAlloc", nullptr};
int calls[sizeof names / sizeof names[0]];

bool refuse(const char* function)
{
    return vak_fault::refuses(names, calls, function);
}
} // namespace

void AllocSwitchReset()
{
    for (int& count : calls)
        count = 0;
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
