// Portability layer of the booter: the booter is written against names in the
// manner of the Windows API, and this header maps them onto the C library.
#ifndef DEFINITIONS_FOR_UNIX_H
#define DEFINITIONS_FOR_UNIX_H

#include <cstddef>
#include <cstdio>

typedef char _TCHAR;
typedef const _TCHAR* LPCTSTR;

// Zero-fill bits: LocalAlloc looks at the bit of value 2, HeapAlloc at 1.
enum { LMEM_ZEROINIT = 0x2, HEAP_ZERO_MEMORY = 0x1 };

FILE* _tfopen(LPCTSTR filename, LPCTSTR mode);
// Writes a fixed text: `format` holds no "%" directive and is written as it is.
int _ftprintf(FILE* fp, LPCTSTR format);
void* LocalAlloc(int mode, size_t size);
void* LocalReAlloc(void* block, size_t size);
void* HeapAlloc(int dummy, int mode, size_t size);

#ifdef VAK_ALLOC_SWITCH
// Test builds: start counting the calls that VAK_FAIL_ALLOC refers to anew.
void AllocSwitchReset();
#endif

#endif
