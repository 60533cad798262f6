// Attributes of the vector pixel code.
#pragma once

#define VK_INLINE inline __attribute__((always_inline))
// Entries inline all they call: at -O2, the level the executable ships at, GCC would otherwise
// keep the per-vector lambdas out of line and pay a call for every vector.
#if defined(__i386__)
// A thread that the system starts may enter with a 4-byte aligned stack; vector spills need more.
#define VK_SIMD_ENTRY __attribute__((flatten, force_align_arg_pointer))
#else
#define VK_SIMD_ENTRY __attribute__((flatten))
#endif
