// The scaler row kernels in AVX2 code.
#include "display/pixels/scale_kernels.h"

#if defined(__i386__) || defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
#include "display/pixels/pixel_vec256.h"
#include "display/pixels/scale_kernels_simd.h"
#include "display/pixels/resample_kernels_simd.h"
#pragma GCC pop_options

// Outside the vector target, so that building the table runs on any processor.
const ScaleRowKernels* ScaleKernelsAvx2() {
    static const ScaleRowKernels kernels = {NearestRowV<Vec256>, SmoothColumnsV<Vec256>, SmoothRowsV<Vec256, false>,
                                            SmoothRowsV<Vec256, true>, CubicRowsV<Vec256>, LanczosRowsV<Vec256>};
    return &kernels;
}
#else
const ScaleRowKernels* ScaleKernelsAvx2() { return nullptr; }
#endif
