// The scaler row kernels in SSE2 code.
#include "display/pixels/scale_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("sse2")
#include "display/pixels/pixel_vec128.h"
#include "display/pixels/scale_kernels_simd.h"
#include "display/pixels/resample_kernels_simd.h"
#pragma GCC pop_options

// Outside the vector target, so that building the table runs on any processor.
const ScaleRowKernels* ScaleKernelsSse2() {
    static const ScaleRowKernels kernels = {NearestRowV<Vec128>, SmoothColumnsV<Vec128>, SmoothRowsV<Vec128, false>,
                                            SmoothRowsV<Vec128, true>, CubicRowsV<Vec128>, LanczosRowsV<Vec128>};
    return &kernels;
}
#else
const ScaleRowKernels* ScaleKernelsSse2() { return nullptr; }
#endif
