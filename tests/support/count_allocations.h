// Counts every heap allocation of the process, so that a benchmark can show that its steady
// state allocates nothing. Include it in exactly one file of a benchmark program: it replaces the
// C library's allocation functions (glibc's own entry points do the work).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

inline std::atomic<uint64_t> g_Allocations{0};

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}
