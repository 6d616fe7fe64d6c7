// Test builds only: VAK_FAIL_ALLOC="name:N,name:M" makes the N-th call of
// `name` fail (and the M-th), so that a test can drive each failure path of
// a program on the real thing. Each program keeps its own names and counts.
#ifndef VAK_FAULT_SWITCH_H
#define VAK_FAULT_SWITCH_H

#include <cstdlib>
#include <cstring>

namespace vak_fault {

// Counts this call of `what`, one of `names` (null-ended), in `calls`, and
// says whether VAK_FAIL_ALLOC refuses it.
inline bool refuses(const char* const* names, int* calls, const char* what)
{
    size_t which = 0;
    while (std::strcmp(names[which], what) != 0)
        ++which;
    int call = ++calls[which];
    const char* refusals = std::getenv("VAK_FAIL_ALLOC");
    size_t nameLen = std::strlen(what);
    for (const char* p = refusals; p != nullptr && *p != '\0';) {
        if (std::strncmp(p, what, nameLen) == 0 && p[nameLen] == ':' && std::atoi(p + nameLen + 1) == call)
            return true;
        p = std::strchr(p, ',');
        if (p != nullptr)
            ++p;
    }
    return false;
}

}  // namespace vak_fault

#endif
