// Allocations whose size a script or a data file chooses (variable storage, loaded files) go
// through these hooks, so that tests can make them fail as a full address space would. Memory
// from them is released with std::free.
#pragma once

#include <cstddef>

struct AllocatorHooks {
    void* (*allocate)(size_t size);
    void* (*allocateZeroed)(size_t count, size_t size);
    void* (*reallocate)(void* block, size_t size);
};

// std::malloc, std::calloc and std::realloc unless a test has replaced them.
extern AllocatorHooks g_Allocator;

inline void* AllocateMemory(size_t size) { return g_Allocator.allocate(size); }
inline void* AllocateZeroedMemory(size_t count, size_t size) { return g_Allocator.allocateZeroed(count, size); }
inline void* ReallocateMemory(void* block, size_t size) { return g_Allocator.reallocate(block, size); }
