#include "Platform/Foundation/MemoryRelease.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryRelease {

bool returnFreedMemory()
{
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

} // namespace MemoryRelease
