// The pixel-row routines in SSE2 code.
#include <cstring>

#include "display/pixels/pixel_ops_paths.h"
#include "display/pixels/pixel_ops_scalar.h"

#if defined(__i386__) || defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("sse2")
#include "display/pixels/pixel_vec128.h"
#include "display/pixels/pixel_ops_simd.h"
#pragma GCC pop_options
#include "display/pixels/pixel_ops_simd_table.h"

// The vector tables are written over the C tables of the same set, so any routine without a vector
// form keeps its C code.
const PixelOps* PixelOpsSse2(PixelSet set) {
    // Each table is built on the first call only, and the same address is returned after that.
    static const PixelOps plain = MakeVectorOps<Vec128, false>();
    static const PixelOps ext = MakeVectorOps<Vec128, true>();
    return set == PixelSet::kExt ? &ext : &plain;
}
#else
// Built for a target other than x86, callers fall back to the other codes.
const PixelOps* PixelOpsSse2(PixelSet) { return nullptr; }
#endif
