// The scaler row kernels in portable C: the model the vector codes match byte for byte, and
// their code for the columns left after the last whole vector.
#include "display/pixels/scale_kernels.h"

namespace {

void NearestRowC(uint32_t* dst, const uint32_t* row, int32_t x0, const uint32_t* cols, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = row[static_cast<int32_t>(static_cast<uint32_t>(x0) + cols[i])];
}

// Words wrap as the vector lanes do; with fx <= 256 nothing wraps.
void SmoothColumnsC(uint16_t* out, const uint32_t* row, const int32_t* sx, const uint64_t* lanes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const auto* p0 = reinterpret_cast<const uint8_t*>(row + sx[i]);
        const int fx = static_cast<int>(lanes[i] & 0xFFFF);
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<uint16_t>(p0[c] * (256 - fx) + p0[c + 4] * fx);
    }
}

template <bool kThreaded>
void SmoothRowsC(uint32_t* dst, const uint16_t* top, const uint16_t* bottom, int32_t fy, int32_t count) {
    auto* d = reinterpret_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < 4 * count; ++i) {
        const int t = top[i], b = bottom[i];
        d[i] = static_cast<uint8_t>(kThreaded ? ((t * (256 - fy)) >> 16) + ((b * fy) >> 16)
                                              : ((t >> 8) * (256 - fy) + (b >> 8) * fy) >> 8);
    }
}

constexpr ScaleRowKernels kKernelsC = {NearestRowC,       SmoothColumnsC, SmoothRowsC<false>,
                                       SmoothRowsC<true>, CubicRowsC,     LanczosRowsC};

}  // namespace

constinit ScaleRowKernels ScaleKernelTable = kKernelsC;

const ScaleRowKernels& ScaleKernelsC() { return kKernelsC; }

const ScaleRowKernels& FindScaleKernels(PixelCode code) {
    const ScaleRowKernels* kernels = code == PixelCode::kAvx2   ? ScaleKernelsAvx2()
                                     : code == PixelCode::kSse2 ? ScaleKernelsSse2()
                                                                : nullptr;
    return kernels ? *kernels : kKernelsC;
}
