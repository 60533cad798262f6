/*
 * Resizes, turns, trims and re-margins layer pictures. Each public operation resolves the source
 * image and the target node, returns 0 with nothing done when the source is unreadable, and takes
 * the presentation lock. It then gets an output buffer: the target's own buffer when the target is
 * a separate picture of a fitting size, else a new one. It draws into that buffer, installs it
 * with ReplacePicture, and on most paths marks the parents changed again. The reduction filters
 * share the global ScaleRowIndexTable and ScaleColumnIndexTable, which StartReduction or
 * ResampleTaps fill just before the kernel reads them.
 */
#include "layers/image/image_geometry.h"

#include <cmath>
#include <cstdlib>

#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/resample_kernels.h"
#include "display/pixels/scale_kernels.h"
#include "display/pixels/scale_tables.h"
#include "display/present/frame_scalers.h"
#include "display/present/present.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/user_settings_values.h"
#include "layers/compose/composition.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"

namespace {

// ResampleLayer takes coordinates and sizes in hundredths of a pixel. Scaled divides by this value
// and truncates toward zero, so 12345 becomes 123 and -150 becomes -1.
constexpr int32_t kHundredths = 100;
// This is one in 16.16 fixed point. FixedPosition scales an entry index by it before dividing, and
// the rotation uses it as the scale of sin, cos and source positions.
constexpr int64_t kUnit = 65536;  // positions before their 24.8 form
constexpr double kPi = 3.1415926535;
// ResizeCanvas shows this text in a message box when the new width or height would be below 1.
constexpr const char* kCanvasSizeInvalidText = "リサイズ後のサイズが不正です。";

// A null node gives a null image, so TargetOf and the operations only need to test the image.
LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }
const char* NameOf(const NamedNode* node) { return node->name ? node->name : ""; }

// The product is taken in 64 bits before the cast and the multiply by four bytes per pixel.
size_t PixelBytes(int64_t width, int64_t height) { return static_cast<size_t>(width * height) * 4; }

// A new picture buffer for the layer, or NULL after the allocator's report naming it; cleared
// when asked.
uint32_t* NewPicture(const NamedNode* layer, int64_t width, int64_t height, bool clear) {
    uint32_t* pixels = AllocPictureBuffer(nullptr, width, height, NameOf(layer), kErrFileOutOfMemory);
    // Filters whose kMethods row says they write every pixel skip this clear.
    if (pixels && clear) PixelOpTable.zeroBytes(pixels, PixelBytes(width, height));
    return pixels;
}

// The old buffer is freed only when it is a different one, because the same-size, shrink and
// in-place paths pass the image's own buffer back. It is called after drawing, so a source that is
// also the target has been read before its buffer goes.
void ReplacePicture(LayerImage* image, uint32_t* pixels, int32_t width, int32_t height) {
    if (image->pixels != pixels) std::free(image->pixels);
    image->pixels = pixels;
    image->width = width;
    image->height = height;
}

// The target of an operation and whether it is another picture than the source's: one picture
// is never drawn into while it is read.
struct Target {
    NamedNode* node;
    LayerImage* image;
    bool separate;
};
// With useTarget set but a null target, the source is used. separate also requires the target to
// hold pixels already, since only then can its buffer be reused.
Target TargetOf(NamedNode* source, NamedNode* target, uint8_t useTarget) {
    NamedNode* node = useTarget && target ? target : source;
    LayerImage* image = ImageOf(node);
    return {node, image, image && image != ImageOf(source) && image->pixels};
}

// Without pixels or a positive size, the source makes every operation return 0 with nothing
// changed.
bool Readable(const LayerImage* image) { return image && image->pixels && image->width > 0 && image->height > 0; }

// ---- Resampling ----

// Destination entries [first, end) whose sample lies in [0, limit): entries before a sample below
// 0 are left out, and so is everything from the first sample at or beyond the limit.
struct Span {
    int32_t first, end;
    bool Empty() const { return first >= end; }
};
template <class Sample>
Span Clip(int32_t count, int64_t limit, Sample sample) {
    // Example: samples -3, -1, 0, 2, 5 with limit 4 give first 2 (past the last negative) and end
    // 4 (at the 5), so entries 2 and 3 are drawn.
    Span s{0, count};
    for (int32_t j = 0; j < count; ++j) {
        const int64_t v = sample(j);
        if (v < 0) s.first = j + 1;
        if (v >= limit) {
            s.end = j;
            break;
        }
    }
    // A sample at or past the limit that comes before the last negative one leaves end below
    // first; the span is then made empty at first.
    if (s.end < s.first) s.end = s.first;
    return s;
}

// Zero everything but the drawn rows' drawn columns.
void ZeroOutside(uint32_t* dst, int32_t width, int32_t height, Span rows, Span cols) {
    // With nothing drawn, the whole destination is cleared.
    if (rows.Empty() || cols.Empty()) {
        PixelOpTable.zeroBytes(dst, PixelBytes(width, height));
        return;
    }
    // The rows above the drawn band and the rows from rows.end down are cleared first, then the
    // side margins of each drawn row.
    PixelOpTable.zeroBytes(dst, PixelBytes(width, rows.first));
    PixelOpTable.zeroBytes(dst + int64_t{rows.end} * width, PixelBytes(width, height - rows.end));
    for (int32_t j = rows.first; j < rows.end; ++j) {
        uint32_t* row = dst + int64_t{j} * width;
        PixelOpTable.zeroBytes(row, PixelBytes(cols.first, 1));
        PixelOpTable.zeroBytes(row + cols.end, PixelBytes(width - cols.end, 1));
    }
}

// The index tables hold kScaleTableSize entries. Zero or negative counts are refused as well.
bool FitsTables(int64_t entries) { return entries >= 1 && entries <= kScaleTableSize; }

// The 24.8 position of entry k of n over a span: (((k * 65536) / n) * span) >> 8.
int64_t FixedPosition(int64_t k, int64_t n, int64_t span) { return ((k * kUnit) / n * span) >> 8; }

// Fills `table` with the 24.8 positions from the picture's corner of entries 0..n-1 over the span
// from `origin`, and gives the entries whose sample (entry `step` * i) lies in [0, limit).
Span FixedPositions(uint32_t* table, int32_t count, int32_t step, int64_t origin, int64_t span, int32_t limit) {
    // Entry k of n sits k/n of the way along the span. For count 4, step 1, span 8 and origin 3,
    // entry 1 is ((65536 / 4) * 8) >> 8 = 512 plus 768, which is 5.0 in 24.8.
    const int64_t n = int64_t{count} * step;
    auto at = [&](int64_t k) { return FixedPosition(k, n, span) + origin * 256; };
    // Clipping tests the whole-pixel part of the first of each entry's step positions.
    const Span s = Clip(count, limit, [&](int32_t i) { return at(int64_t{i} * step) >> 8; });
    // Only the drawn entries are read, and all of theirs lie in the picture.
    for (int64_t k = int64_t{s.first} * step; k < int64_t{s.end} * step; ++k)
        table[k] = static_cast<uint32_t>(at(k) < 0 ? 0 : at(k));
    return s;
}

// Whole source positions floor(k * span / n) + origin for k = 0..n-1, n = count * step, cut to
// the picture's last one (an area reaching past the picture would read beyond it).
Span WholePositions(uint32_t* table, int32_t count, int32_t step, int64_t origin, int64_t span, int32_t limit) {
    // Example: count 2, step 2, origin 0 and span 5 give positions 0, 1, 2 and 3 (5 * 3 / 4 = 3),
    // and entries 0 and 1 sample columns 0 and 2.
    const int64_t n = int64_t{count} * step;
    auto at = [&](int64_t k) { return origin + k * span / n; };
    const Span s = Clip(count, limit, [&](int32_t i) { return at(int64_t{i} * step); });
    for (int64_t k = int64_t{s.first} * step; k < int64_t{s.end} * step; ++k)
        table[k] = static_cast<uint32_t>(at(k) < limit ? at(k) : limit - 1);
    return s;
}

using Positions = Span (*)(uint32_t* table, int32_t count, int32_t step, int64_t origin, int64_t span, int32_t limit);

// The start of the reduction filters: `step` positions per destination column and row, the
// undrawn part zeroed. False, with nothing written, when asked to enlarge or when the positions
// do not fit the tables.
bool StartReduction(Positions positions, int32_t step, uint32_t* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight, Span* rows, Span* cols) {
    // step times each destination side must fit the tables, so a zero-sized destination also fails
    // here.
    if (!FitsTables(int64_t{step} * dstWidth) || !FitsTables(int64_t{step} * dstHeight)) return false;
    const int64_t spanX = int64_t{x1} - x0 + 1, spanY = int64_t{y1} - y0 + 1;
    if (spanX < dstWidth || spanY < dstHeight) return false;
    *rows = positions(ScaleRowIndexTable, dstHeight, step, y0, spanY, srcHeight);
    *cols = positions(ScaleColumnIndexTable, dstWidth, step, x0, spanX, srcWidth);
    // Everything outside the drawn rows and columns is zeroed here, so the filters write only
    // inside that band.
    ZeroOutside(dst, dstWidth, dstHeight, *rows, *cols);
    return true;
}

// The template argument is a member of ScaleRowKernels, and ScaleKernelTable.*kKernel selects the
// cubic or the Lanczos row kernel at compile time.
template <void (*ScaleRowKernels::*kKernel)(const ResampleRows&)>
void ResampleTaps(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    // It returns before writing anything when either destination side is zero or larger than the
    // tables.
    if (!FitsTables(dstWidth) || !FitsTables(dstHeight)) return;
    BuildResampleWeights();
    // These tap filters use one 24.8 position per destination row and column, and the fraction is
    // kept for the kernel's weights.
    const Span rows = FixedPositions(ScaleRowIndexTable, dstHeight, 1, y0, int64_t{y1} - y0 + 1, srcHeight);
    const Span cols = FixedPositions(ScaleColumnIndexTable, dstWidth, 1, x0, int64_t{x1} - x0 + 1, srcWidth);
    ZeroOutside(dst, dstWidth, dstHeight, rows, cols);
    if (rows.Empty() || cols.Empty()) return;
    (ScaleKernelTable.*kKernel)({dst, dstWidth, src, srcWidth, srcHeight, ScaleRowIndexTable, ScaleColumnIndexTable,
                                 rows.first, rows.end, cols.first, cols.end});
}

// c = 0 is the lowest byte.
uint32_t Byte(uint32_t pixel, int c) { return (pixel >> (8 * c)) & 255; }

// A pixel's four bytes in the four 16-bit lanes of a 64-bit word, and back.
constexpr uint64_t kLaneBytes = 0x00FF00FF00FF00FFull;
// Example: 0xAABBCCDD spreads to 0x00AA00BB00CC00DD, each byte in the low half of its own 16-bit
// lane.
uint64_t Spread(uint32_t pixel) {
    uint64_t v = pixel;
    v = (v | v << 16) & 0x0000FFFF0000FFFFull;
    return (v | v << 8) & kLaneBytes;
}
// This is the inverse of Spread: 0x00AA00BB00CC00DD folds to 0x0000AABB0000CCDD, then to
// 0xAABBCCDD in the low 32 bits that the cast keeps.
uint32_t Gather(uint64_t lanes) {
    const uint64_t v = (lanes | lanes >> 8) & 0x0000FFFF0000FFFFull;
    return static_cast<uint32_t>(v | v >> 16);
}

// p + (((q - p) * f) >> 8) with an arithmetic shift is (p * (256 - f) + q * f) >> 8, which never
// leaves its lane.
uint64_t Mix(uint64_t p, uint64_t q, uint32_t f) { return ((p * (256 - f) + q * f) >> 8) & kLaneBytes; }

// One bilinear sample at a 24.8 position, per lane; the pixel right of and those below it are
// read as the picture's run of pixels continues (the spare row lies below the last).
uint64_t BilinearSample(const uint32_t* src, int32_t srcWidth, uint32_t x, uint32_t y) {
    // The integer parts of the 24.8 coordinates pick the top-left pixel, and the low eight bits
    // weight its right and lower neighbours. For example, x = 0x1C0 reads columns 1 and 2 with fx
    // = 192.
    const uint32_t* p = src + int64_t{static_cast<int32_t>(y >> 8)} * srcWidth + (x >> 8);
    const uint32_t fx = x & 255, fy = y & 255;
    return Mix(Mix(Spread(p[0]), Spread(p[1]), fx), Mix(Spread(p[srcWidth]), Spread(p[srcWidth + 1]), fx), fy);
}

// Builds a pixel address from whole coordinates taken from the tables.
const uint32_t* At(const uint32_t* src, int32_t srcWidth, uint32_t x, uint32_t y) {
    return src + int64_t{y} * srcWidth + x;
}

// The byte average (a + b + 1) >> 1 of each of the four bytes.
uint32_t Average(uint32_t a, uint32_t b) { return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

int32_t Scaled(int32_t hundredths) { return hundredths / kHundredths; }

void NearestFilter(uint32_t* dst, const uint32_t* src, const LayerImage& s, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, int32_t width, int32_t height) {
    ScaleImageNearest(dst, src, Scaled(x0), Scaled(y0), Scaled(x1), Scaled(y1), s.width, s.height, Scaled(width),
                      Scaled(height));
}

void SmoothFilter(uint32_t* dst, const uint32_t* src, const LayerImage& s, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1, int32_t width, int32_t height) {
    // The threaded version is used only when the CPU reports SSE and the user setting allows
    // extended pixel operations.
    const auto smooth = CpuFeatureFlags.sse && g_AllowExtPixelOpsSse ? ScaleImageSmoothThreaded : ScaleImageSmooth;
    // This row passes the coordinates and size in hundredths, undivided; the other rows divide
    // them first.
    smooth(dst, src, x0, y0, x1, y1, s.width, s.height, width, height);
}

void BoxFilter(uint32_t* dst, const uint32_t* src, const LayerImage& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
               int32_t width, int32_t height) {
    RunDownscaleJobs(dst, src, Scaled(x0), Scaled(y0), Scaled(x1), Scaled(y1), s.width, s.height, Scaled(width),
                     Scaled(height));
}

// Adapts any ResampleFilter to a kMethods row, turning hundredths into whole pixels.
template <ResampleFilter kFilter>
void PixelFilter(uint32_t* dst, const uint32_t* src, const LayerImage& s, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, int32_t width, int32_t height) {
    kFilter(dst, src, Scaled(x0), Scaled(y0), Scaled(x1), Scaled(y1), s.width, s.height, Scaled(width),
            Scaled(height));
}

// One row per method; `fills`: the filter writes every destination pixel, so a new buffer
// needs no clearing first.
struct MethodRow {
    uint8_t method;
    void (*run)(uint32_t* dst, const uint32_t* src, const LayerImage& s, int32_t x0, int32_t y0, int32_t x1,
                int32_t y1, int32_t width, int32_t height);
    // When this is false, ResampleLayer hands the filter a cleared new buffer.
    bool fills;
};
// An unknown method also gets a cleared buffer, since FindMethod then gives null and nothing draws
// into it.
constexpr MethodRow kMethods[] = {
    {kResampleNearest, NearestFilter, true},
    {kResampleSmooth, SmoothFilter, true},
    {kResampleCubic, PixelFilter<ResampleVariantB>, true},
    {kResampleBilinear, PixelFilter<ResampleBilinear>, false},
    {kResamplePoint4x2, PixelFilter<ResampleVariantA>, false},
    {kResamplePoint2x2, PixelFilter<ResampleIntegerSse>, false},
    {kResampleBox, BoxFilter, false},
    {kResampleLanczos2, PixelFilter<ResampleLanczos2>, true},
};

// A linear search. It returns null for any method not listed, which ResampleLayer treats as
// drawing nothing.
const MethodRow* FindMethod(uint8_t method) {
    for (const MethodRow& row : kMethods)
        if (row.method == method) return &row;
    return nullptr;
}

// ---- Rotation ----

struct Corner {
    int64_t x, y;
};

// Holds one angle's values, shared by CornerSpan and DrawTurned. hw and hh are the centre, the
// integer halves of w and h.
struct Turn {
    int32_t w, h, hw, hh;
    int32_t s, c;  // 65536 sin and cos, truncated
    double sn, cs;
    Corner k[4];  // the turned corners (0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)
};

// Degrees become radians, and sin and cos are kept both as doubles and as 16.16 integers truncated
// toward zero; at 45 degrees, s = c = 46340.
Turn MakeTurn(int32_t w, int32_t h, int32_t a) {
    Turn t{};
    t.w = w;
    t.h = h;
    t.hw = w / 2;
    t.hh = h / 2;
    const double theta = a * kPi / 180;
    t.sn = std::sin(theta);
    t.cs = std::cos(theta);
    t.s = static_cast<int32_t>(kUnit * t.sn);
    t.c = static_cast<int32_t>(kUnit * t.cs);
    const int32_t xs[4] = {0, w - 1, 0, w - 1}, ys[4] = {0, 0, h - 1, h - 1};
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - t.hw, dy = ys[i] - t.hh;
        // Each corner is turned about (hw, hh) in floating point and truncated toward zero.
        t.k[i] = {static_cast<int64_t>(t.hw + dx * t.cs - dy * t.sn),
                  static_cast<int64_t>(t.hh + dx * t.sn + dy * t.cs)};
    }
    return t;
}

// Where the corner's edges cross row y, by the edge's slope either way.
int64_t EdgeF(const Turn& t, const Corner& k, int32_t y) { return k.x + ((t.h - k.y - y) * -int64_t{t.s}) / t.c; }
// The divisions by c or s never see zero here. Multiples of 90 never reach CornerSpan, and for any
// other whole angle sin and cos are at least sin 1 degree, over 1000 in 16.16.
int64_t EdgeG(const Turn& t, const Corner& k, int32_t y) { return k.x + ((t.h - k.y - y) * int64_t{t.c}) / t.s; }

// The columns [start, end) of row y that the turned picture covers, before the method's shift.
void CornerSpan(const Turn& t, int32_t a, int32_t y, int64_t* start, int64_t* end) {
    const Corner* k = t.k;
    auto larger = [](int64_t p, int64_t q) { return p > q ? p : q; };
    auto smaller = [](int64_t p, int64_t q) { return p < q ? p : q; };
    // The angle's quadrant picks which pair of opposite corners bounds the row. start is the
    // larger of two edge crossings and end the smaller of the other two.
    if (a < 90) {
        *start = larger(EdgeF(t, k[0], y), EdgeG(t, k[3], y));
        *end = smaller(EdgeG(t, k[0], y), EdgeF(t, k[3], y));
    } else if (a < 180) {
        *start = larger(EdgeF(t, k[1], y), EdgeG(t, k[2], y));
        *end = smaller(EdgeG(t, k[1], y), EdgeF(t, k[2], y));
    } else if (a < 270) {
        *start = larger(EdgeG(t, k[0], y), EdgeF(t, k[3], y));
        *end = smaller(EdgeF(t, k[0], y), EdgeG(t, k[3], y));
    } else {
        *start = larger(EdgeG(t, k[1], y), EdgeF(t, k[2], y));
        *end = smaller(EdgeF(t, k[1], y), EdgeG(t, k[2], y));
    }
}

// Writes the row-by-row span that the turned picture covers, reading back from source positions;
// the caller has already handled 0 and 180.
void DrawTurned(uint32_t* dst, const uint32_t* src, int32_t w, int32_t h, int32_t a, uint8_t method) {
    const Turn t = MakeTurn(w, h, a);
    // At 90 and 270 the span comes straight from the centre without edge slopes, and the margins
    // are always cleared.
    const bool rightAngle = a == 90 || a == 270;
    const bool towardZero = method == kRotateSpanOnly && !rightAngle;
    const bool clearing = method == kRotateClearing || rightAngle;
    for (int32_t y = 0; y < h; ++y) {
        int64_t start, end;
        if (rightAngle) {
            // Example: a 100 x 40 picture covers columns 30 to 70 in every row.
            start = w / 2 - h / 2;
            end = w / 2 + h / 2;
        } else {
            CornerSpan(t, a, y, &start, &end);
            // The clearing method starts two columns in and ends one column later; span-only
            // starts one column in.
            start += method == kRotateClearing ? 2 : 1;
            end += method == kRotateClearing ? 1 : 0;
        }
        if (start < 0) start = 0;
        if (end >= w) end = w - 1;
        uint32_t* row = dst + int64_t{y} * w;
        if (clearing) {
            // left is start capped at w, and right is at least start. A row whose span is empty is
            // therefore cleared whole.
            const int64_t left = start < w ? start : w, right = start > end ? start : end;
            PixelOpTable.zeroBytes(row, PixelBytes(left, 1));
            if (right < w) PixelOpTable.zeroBytes(row + right, PixelBytes(w - right, 1));
        }
        for (int64_t x = start; x < end; ++x) {
            // Turns the destination pixel back about the centre to get its source position in
            // 16.16.
            const int64_t u = (int64_t{t.hw} << 16) + int64_t{t.c} * (x - t.hw) - int64_t{t.s} * (y - t.hh);
            const int64_t v = (int64_t{t.hh} << 16) + int64_t{t.s} * (x - t.hw) + int64_t{t.c} * (y - t.hh);
            // Span-only at other angles truncates toward zero instead of flooring. For u = -1 (one
            // 65536th left of column 0), u / 65536 is 0 and column 0 is read, while u >> 16 is -1
            // and the pixel is skipped.
            const int64_t col = towardZero ? u / kUnit : u >> 16, srcRow = towardZero ? v / kUnit : v >> 16;
            // A position outside the source leaves the pixel as it was: zeroed by the margins or a
            // new buffer, or otherwise the target's earlier content.
            if (col >= 0 && col < w && srcRow >= 0 && srcRow < h) row[x] = src[srcRow * w + col];
        }
    }
}

void DrawRotation(uint32_t* dst, const uint32_t* src, int32_t w, int32_t h, int32_t angle, uint8_t method) {
    // Any method other than the two draws nothing.
    if (method != kRotateClearing && method != kRotateSpanOnly) return;
    // C++ % keeps the sign, so -90 stays -90 and is refused below, while 450 becomes 90.
    const int32_t a = angle % 360;
    if (a < 0) return;
    if (a == 0) {
        for (int32_t y = 0; y < h; ++y)
            PixelOpTable.copyBytes(dst + int64_t{y} * w, src + int64_t{y} * w, PixelBytes(w, 1));
    } else if (a == 180) {
        // A half turn reverses the pixel order; with w = 3 and h = 2, pixel 0 takes source pixel
        // 5.
        const int64_t last = int64_t{w} * h - 1;
        for (int64_t i = 0; i <= last; ++i) dst[i] = src[last - i];
    } else {
        DrawTurned(dst, src, w, h, a, method);
    }
}

void CopyIntoCanvas64(uint32_t* dst, const uint32_t* src, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth) {
    // The rectangle is first clipped to the picture, and nothing is copied when it misses the
    // picture.
    const int64_t left = x0 > 0 ? x0 : 0, top = y0 > 0 ? y0 : 0;
    const int64_t right = x1 < srcWidth - 1 ? x1 : srcWidth - 1, bottom = y1 < srcHeight - 1 ? y1 : srcHeight - 1;
    if (right < left || bottom < top) return;
    // Each clipped row lands at row y - y0 and column left - x0 of dst, so the clipped-off parts
    // keep their places.
    for (int64_t y = top; y <= bottom; ++y)
        PixelOpTable.copyBytes(dst + (y - y0) * dstWidth + (left - x0), src + y * srcWidth + left,
                               PixelBytes(right - left + 1, 1));
}

}  // namespace

// ---- Filters ----

void ResampleVariantB(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    ResampleTaps<&ScaleRowKernels::cubicRows>(dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
}

void ResampleLanczos2(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    ResampleTaps<&ScaleRowKernels::lanczosRows>(dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
}

// The last two computed rows and the last column are left to the caller, as the sampling of
// their second points would reach the next row or column.
void ResampleBilinear(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    // Takes two 24.8 positions per destination column and row, each sampled bilinearly, so every
    // output is the mean of four bilinear samples.
    Span rows, cols;
    if (!StartReduction(FixedPositions, 2, dst, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight, &rows, &cols))
        return;
    const uint32_t* xs = ScaleColumnIndexTable;
    const uint32_t* ys = ScaleRowIndexTable;
    for (int32_t j = rows.first; j < rows.end - 2; ++j) {
        uint32_t* out = dst + int64_t{j} * dstWidth;
        for (int32_t i = cols.first; i < cols.end - 1; ++i) {
            // Each lane holds at most 4 x 255 = 1020 in 16 bits, so the sum never carries into the
            // next channel.
            uint64_t sum = 0;
            for (int k = 0; k < 4; ++k) sum += BilinearSample(src, srcWidth, xs[2 * i + (k & 1)], ys[2 * j + (k >> 1)]);
            // Shifting by 2 moves each lane's two low bits into the lane below, and the mask drops
            // them.
            out[i] = Gather((sum >> 2) & kLaneBytes);
        }
    }
}

void ResampleVariantA(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    // Four table entries per destination column and row: wider destinations are refused.
    Span rows, cols;
    if (!StartReduction(WholePositions, 4, dst, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight, &rows, &cols))
        return;
    const uint32_t* xs = ScaleColumnIndexTable;
    const uint32_t* ys = ScaleRowIndexTable;
    for (int32_t j = rows.first; j < rows.end; ++j) {
        uint32_t* out = dst + int64_t{j} * dstWidth;
        // The last drawn row reads only its first row of positions, two samples in all, and
        // averages them by 2 instead of 8.
        const bool last = j == rows.end - 1;
        const int rowsRead = last ? 1 : 4;
        for (int32_t i = cols.first; i < cols.end; ++i) {
            uint32_t sums[4] = {};
            for (int r = 0; r < rowsRead; ++r)
                for (int k : {0, 2}) {
                    const uint32_t p = *At(src, srcWidth, xs[4 * i + k], ys[4 * j + r]);
                    // Eight samples of at most 255 sum to at most 2040 per channel.
                    for (int c = 0; c < 4; ++c) sums[c] += Byte(p, c);
                }
            uint32_t pixel = 0;
            // A shift of 3 averages the eight samples and a shift of 1 the last row's two; for
            // example, samples 10 and 20 give 15.
            for (int c = 0; c < 4; ++c) pixel |= (sums[c] >> (last ? 1 : 3)) << (8 * c);
            out[i] = pixel;
        }
    }
}

void ResampleIntegerSse(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    Span rows, cols;
    if (!StartReduction(WholePositions, 2, dst, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight, &rows, &cols))
        return;
    // This is the same CPU and user-setting test that SmoothFilter uses.
    const bool averages = CpuFeatureFlags.sse && g_AllowExtPixelOpsSse;
    const uint32_t* xs = ScaleColumnIndexTable;
    const uint32_t* ys = ScaleRowIndexTable;
    for (int32_t j = rows.first; j < rows.end; ++j) {
        uint32_t* out = dst + int64_t{j} * dstWidth;
        // The last drawn row averages only its two horizontal samples, (a + b) >> 1, rounding
        // down.
        const bool last = j == rows.end - 1;
        for (int32_t i = cols.first; i < cols.end; ++i) {
            const uint32_t p00 = *At(src, srcWidth, xs[2 * i], ys[2 * j]);
            const uint32_t p01 = *At(src, srcWidth, xs[2 * i + 1], ys[2 * j]);
            if (last) {
                uint32_t pixel = 0;
                for (int c = 0; c < 4; ++c) pixel |= ((Byte(p00, c) + Byte(p01, c)) >> 1) << (8 * c);
                out[i] = pixel;
                continue;
            }
            const uint32_t p10 = *At(src, srcWidth, xs[2 * i], ys[2 * j + 1]);
            const uint32_t p11 = *At(src, srcWidth, xs[2 * i + 1], ys[2 * j + 1]);
            if (averages) {
                // When SSE is allowed, three chained Average calls replace the sum-and-shift
                // below.
                out[i] = Average(Average(Average(p00, p01), p10), p11);
                continue;
            }
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c)
                pixel |= ((Byte(p00, c) + Byte(p01, c) + Byte(p10, c) + Byte(p11, c)) >> 2) << (8 * c);
            out[i] = pixel;
        }
    }
}

// ---- Layer operations ----

int32_t ResampleLayer(NamedNode* source, NamedNode* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t width, int32_t height, uint8_t useTarget, uint8_t method) {
    LayerImage* s = ImageOf(source);
    const Target t = TargetOf(source, target, useTarget);
    if (!Readable(s) || !t.image) return 0;
    PresentationLock lock;
    PropagateDirtyToParents(t.node);
    // Converts to a whole-pixel size; for example, 25050 hundredths gives 250.
    const int32_t w = Scaled(width), h = Scaled(height);
    // The filter tables are never asked for a side outside 1..kMaxPictureSide when the target's
    // buffer is reused.
    const bool sized = w >= 1 && h >= 1 && w <= kMaxPictureSide && h <= kMaxPictureSide;
    LayerImage* image = t.image;
    // Drawing straight into the target needs a separate target already at exactly the new size.
    const bool sameSize = useTarget && t.separate && sized && image->width == w && image->height == h;
    // A separate target flagged keepBufferOnShrink keeps its larger buffer when both sides shrink.
    // The new picture then uses rows of w pixels at the buffer's start.
    const bool shrink = useTarget && t.separate && sized && image->keepBufferOnShrink == 1 && w < image->width &&
                        h < image->height;
    const MethodRow* row = FindMethod(method);
    // Otherwise a new buffer is made, cleared unless the filter writes every pixel.
    uint32_t* pixels = sameSize || shrink ? image->pixels : NewPicture(t.node, w, h, !row || !row->fills);
    // The allocator has already reported, and the target keeps its old picture.
    if (!pixels) return -1;
    // An unknown method leaves the cleared buffer as the result.
    if (row) row->run(pixels, s->pixels, *s, x0, y0, x1, y1, width, height);
    // At the same size the pixels were written in place, so there is no swap, no second marking,
    // and hasAlpha stays as it was.
    if (sameSize) return 0;
    // A kept shrink buffer also leaves hasAlpha as it was.
    if (!shrink) image->hasAlpha = s->hasAlpha;
    ReplacePicture(image, pixels, w, h);
    PropagateDirtyToParents(t.node);
    return 0;
}

int32_t RotateLayerImage(NamedNode* source, NamedNode* target, int32_t angle, uint8_t useTarget, uint8_t method) {
    LayerImage* s = ImageOf(source);
    const Target t = TargetOf(source, target, useTarget);
    if (!Readable(s) || !t.image) return 0;
    PresentationLock lock;
    // The result keeps the source's size, and the turn is clipped to it.
    const int32_t w = s->width, h = s->height;
    LayerImage* image = t.image;
    // The area it covered before is changed too when the target's shape changes.
    PropagateDirtyToParents(t.node);
    // Reuse needs a separate target with as many pixels as the source; for example, a 40 x 100
    // target for a 100 x 40 source.
    const bool inPlace = useTarget && t.separate && int64_t{image->width} * image->height == int64_t{w} * h;
    // A new buffer always starts zeroed.
    uint32_t* pixels = inPlace ? image->pixels : NewPicture(t.node, w, h, true);
    // A narrower shape of as many pixels needs more than the buffer holds (its spare row is
    // wider): grown, it keeps the pixels the turn leaves.
    if (inPlace && int64_t{image->width} * (image->height + 1) < int64_t{w} * (h + 1)) {
        pixels = AllocPictureBuffer(image->pixels, w, h, NameOf(t.node), kErrFileOutOfMemory);
        if (pixels) image->pixels = pixels;
    }
    if (!pixels) return -1;
    DrawRotation(pixels, s->pixels, w, h, angle, method);
    // Only multiples of 180 degrees cover the whole picture. Other angles leave uncovered corners,
    // so hasAlpha is set.
    const uint8_t hasAlpha = angle % 180 == 0 ? s->hasAlpha : 1;
    ReplacePicture(image, pixels, w, h);
    image->hasAlpha = hasAlpha;
    PropagateDirtyToParents(t.node);
    return 0;
}

int32_t TrimLayer(NamedNode* source, NamedNode* target, uint8_t useTarget, uint8_t sideMask) {
    LayerImage* s = ImageOf(source);
    const Target t = TargetOf(source, target, useTarget);
    if (!Readable(s) || !t.image) return 0;
    PresentationLock lock;
    PropagateDirtyToParents(t.node);
    const int32_t w = s->width, h = s->height;
    // -1 marks that no opaque pixel has been found yet.
    int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = s->pixels + int64_t{y} * w;
        for (int32_t x = 0; x < w; ++x) {
            // A pixel counts as opaque when its alpha, the top byte, is not zero.
            if ((row[x] >> 24) == 0) continue;
            if (minX < 0 || x < minX) minX = x;
            if (x > maxX) maxX = x;
            // Rows are scanned top down, so minY is set once and the last opaque row wins maxY.
            if (minY < 0) minY = y;
            maxY = y;
        }
    }
    // Nothing opaque and a side to trim: one transparent pixel.
    const bool empty = minX < 0 && (sideMask & (kTrimTop | kTrimBottom | kTrimLeft | kTrimRight)) != 0;
    // Sides not asked for keep their full extent. For example, in a 5 x 4 picture opaque only at
    // (1, 1) and (3, 2), the mask kTrimLeft keeps columns 1 to 4 and rows 0 to 3, a 4 x 4 result.
    if (!(sideMask & kTrimTop)) minY = 0;
    if (!(sideMask & kTrimBottom)) maxY = h - 1;
    if (!(sideMask & kTrimLeft)) minX = 0;
    if (!(sideMask & kTrimRight)) maxX = w - 1;
    const int32_t w2 = empty ? 1 : maxX - minX + 1, h2 = empty ? 1 : maxY - minY + 1;
    LayerImage* image = t.image;
    // The target's buffer is reused only when it is separate and already exactly w2 x h2.
    const bool inPlace = useTarget && t.separate && image->width == w2 && image->height == h2;
    // The buffer is not cleared, because every pixel is written below.
    uint32_t* pixels = inPlace ? image->pixels : NewPicture(t.node, w2, h2, false);
    if (!pixels) return -1;
    if (empty) pixels[0] = kTransparentColour;
    else CopyRectRows(pixels, s->pixels, minX, minY, maxX, maxY, w);
    // hasAlpha is set before the in-place return, so both paths update it.
    image->hasAlpha = empty ? 1 : s->hasAlpha;
    // In place the size is already right, so there is no swap or second marking.
    if (inPlace) return 0;
    ReplacePicture(image, pixels, w2, h2);
    PropagateDirtyToParents(t.node);
    return 0;
}

int32_t ResizeCanvas(NamedNode* source, NamedNode* target, uint8_t useTarget, int32_t left, int32_t right,
                     int32_t top, int32_t bottom) {
    LayerImage* s = ImageOf(source);
    const Target t = TargetOf(source, target, useTarget);
    if (!Readable(s) || !t.image) return 0;
    PresentationLock lock;
    PropagateDirtyToParents(t.node);
    const int32_t w = s->width, h = s->height;
    // Margins are added in 64 bits; for example, a 100 x 40 picture with left 10 and right -20
    // becomes 90 wide.
    const int64_t w2 = int64_t{left} + w + right, h2 = int64_t{top} + h + bottom;
    if (w2 < 1 || h2 < 1) {
        ShowMessageBoxF("", "%s", kCanvasSizeInvalidText);
        return -1;
    }
    // A new buffer is made every time, even for a separate target.
    uint32_t* pixels = NewPicture(t.node, w2, h2, false);
    if (!pixels) return -1;
    // The buffer is filled with kTransparentColour before the source is copied over it.
    PixelOpTable.fillDwords(pixels, PixelBytes(w2, h2), kTransparentColour);
    // hasAlpha follows the source only when no margin grows; any added margin sets it.
    const uint8_t hasAlpha = left < 1 && right < 1 && top < 1 && bottom < 1 ? s->hasAlpha : 1;
    // Source pixel (x, y) lands at (x + left, y + top). With left 10 and right -20, columns 0 to
    // 79 go to 10 to 89.
    CopyIntoCanvas64(pixels, s->pixels, -int64_t{left}, -int64_t{top}, int64_t{w} - 1 + right,
                     int64_t{h} - 1 + bottom, w, h, static_cast<int32_t>(w2));
    LayerImage* image = t.image;
    ReplacePicture(image, pixels, static_cast<int32_t>(w2), static_cast<int32_t>(h2));
    image->hasAlpha = hasAlpha;
    PropagateDirtyToParents(t.node);
    return 0;
}

// Widens the coordinates to 64 bits before the clipped copy.
void CopyIntoCanvas(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t srcWidth, int32_t srcHeight, int32_t dstWidth) {
    CopyIntoCanvas64(dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth);
}

void CopyRectRows(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t srcWidth) {
    // w is both the width of the copied rows and the row length of dst.
    const int64_t w = int64_t{right} - left + 1;
    for (int64_t y = top; y <= bottom; ++y)
        PixelOpTable.copyBytes(dst + (y - top) * w, src + y * srcWidth + left, PixelBytes(w, 1));
}
