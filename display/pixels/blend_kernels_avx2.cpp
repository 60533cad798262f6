// The blend forms in AVX2 code.
#include <cstring>
#include <utility>

#include "display/pixels/blend_forms.h"
#include "display/pixels/pixel_ops_scalar.h"

#if defined(__i386__) || defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")
#include "display/pixels/pixel_vec256.h"
#include "display/pixels/pixel_ops_simd.h"
#include "display/pixels/blend_modes_simd.h"
#include "display/pixels/blend_kernels_simd.h"
#pragma GCC pop_options
#include "display/pixels/blend_forms_simd_table.h"

// Returns the AVX2 kernels for all 19 modes; the table itself is built outside the AVX2 target,
// but the kernels it points to run AVX2 instructions.
const BlendFormKernels* BlendFormsAvx2() {
    // A function-local static: built on the first call and the same address on every later call.
    static const BlendFormKernels forms = MakeVectorForms<Vec256>(std::make_index_sequence<kBlendModeCount>());
    return &forms;
}
#else
// Off x86 there is no AVX2 code, so callers get null.
const BlendFormKernels* BlendFormsAvx2() { return nullptr; }
#endif
