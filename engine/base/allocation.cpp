/*
 * Installs the standard C allocators as the default hooks, which tests may swap out.
 */
#include "engine/base/allocation.h"

#include <cstdlib>

AllocatorHooks g_Allocator = {
    [](size_t size) { return std::malloc(size); },
    [](size_t count, size_t size) { return std::calloc(count, size); },
    [](void* block, size_t size) { return std::realloc(block, size); },
};
