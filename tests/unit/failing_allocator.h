// Makes the engine's hooked allocations fail: every request above a size, or every one after a
// number of successful ones, as a full address space would. Restores the hooks when it ends.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "engine/base/allocation.h"

class FailingAllocator {
public:
    FailingAllocator(size_t largest, long successes = -1) {
        largest_ = largest;
        remaining_ = successes;
        biggest_ = 0;
        saved_ = g_Allocator;
        g_Allocator = {[](size_t n) { return Take(n) ? std::malloc(n) : nullptr; },
                       [](size_t c, size_t n) { return Take(c * n) ? std::calloc(c, n) : nullptr; },
                       [](void* p, size_t n) { return Take(n) ? std::realloc(p, n) : nullptr; }};
    }
    ~FailingAllocator() { g_Allocator = saved_; }
    FailingAllocator(const FailingAllocator&) = delete;
    FailingAllocator& operator=(const FailingAllocator&) = delete;

    // The largest size asked for, granted or not.
    static size_t Biggest() { return biggest_; }

private:
    static bool Take(size_t n) {
        if (n > biggest_) biggest_ = n;
        if (n > largest_) return false;
        if (remaining_ < 0) return true;
        if (remaining_ == 0) return false;
        --remaining_;
        return true;
    }
    static inline size_t largest_;
    static inline long remaining_;
    static inline size_t biggest_;
    AllocatorHooks saved_{};
};
