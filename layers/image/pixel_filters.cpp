#include "layers/image/pixel_filters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/pixels/pixel_ops.h"
#include "engine/base/allocation.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/random.h"
#include "layers/compose/composition.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"

const uint8_t ScatterPermutationTable[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int32_t kNeutral = 128;  // the value that leaves brightness, saturation and balance as they are
constexpr int kScatterOrders = 24;

// Sepia: the grey S of a pixel in 20-bit fixed point and each channel's offset from it.
constexpr int64_t kSepiaWeightB = 117, kSepiaWeightG = 601, kSepiaWeightR = 306;
constexpr int64_t kSepiaScale = 1024, kSepiaShift = 1048576;
constexpr int64_t kSepiaOffsetB = -46347025, kSepiaOffsetG = -287585, kSepiaOffsetR = 18748416;

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }
const char* NameOf(const NamedNode* node) { return node->name ? node->name : ""; }

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xFF); }
uint32_t Pack(int b, int g, int r, uint32_t alpha) {
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) | (alpha & kAlphaMask);
}
int Clamp255(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

// One filter's work: read the area of the whole picture `src` (W x H), write each pixel (x, y) of
// the area to dst at (x - left, y - top), rows dstStride pixels apart. In-place filters get dst
// over src itself.
struct FilterArea {
    const uint32_t* src;
    int32_t W, H;
    int32_t left, top, right, bottom;
    int32_t value, variant;
    uint8_t hasAlpha;
    uint32_t* dst;
    int32_t dstStride;
    const char* name;  // for a report

    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
    const uint32_t* SrcRow(int32_t y) const { return src + static_cast<size_t>(y) * W; }
    uint32_t* DstRow(int32_t y) const { return dst + static_cast<size_t>(y - top) * dstStride; }
};

// False after a reported failure of the kernel's own memory.
using FilterKernel = bool (*)(const FilterArea&);

// Each of B, G and R through its table; A kept.
void MapChannels(const FilterArea& a, const uint8_t (&table)[3][256]) {
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint32_t* s = a.SrcRow(y) + a.left;
        uint32_t* d = a.DstRow(y);
        for (int32_t i = 0; i < a.Width(); ++i) {
            const uint32_t p = s[i];
            d[i] = Pack(table[0][Channel(p, 0)], table[1][Channel(p, 1)], table[2][Channel(p, 2)], p);
        }
    }
}

bool Brightness(const FilterArea& a) {
    uint8_t table[3][256];
    for (int c = 0; c < 256; ++c) table[0][c] = table[1][c] = table[2][c] = static_cast<uint8_t>(Clamp255(c + a.value - kNeutral));
    MapChannels(a, table);
    return true;
}

bool Negate(const FilterArea& a) {
    uint8_t table[3][256];
    for (int c = 0; c < 256; ++c) table[0][c] = table[1][c] = table[2][c] = static_cast<uint8_t>(255 - c);
    MapChannels(a, table);
    return true;
}

// The value is 0xRRGGBB: a level above 128 pulls its channel toward 255, below toward 0.
bool ColourBalance(const FilterArea& a) {
    uint8_t table[3][256];
    for (int i = 0; i < 3; ++i) {
        const int level = Channel(static_cast<uint32_t>(a.value), i);
        const int up = std::max(level - kNeutral, 0), down = std::max(kNeutral - level, 0);
        for (int c = 0; c < 256; ++c) table[i][c] = static_cast<uint8_t>(c + (((255 - c) * up) >> 7) - ((c * down) >> 7));
    }
    MapChannels(a, table);
    return true;
}

bool Threshold(const FilterArea& a) {
    const int limit = 3 * a.value;
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint32_t* s = a.SrcRow(y) + a.left;
        uint32_t* d = a.DstRow(y);
        for (int32_t i = 0; i < a.Width(); ++i) {
            const uint32_t p = s[i];
            const bool dark = Channel(p, 0) + Channel(p, 1) + Channel(p, 2) < limit;
            d[i] = (p & kAlphaMask) | (dark ? 0u : kColourMask);
        }
    }
    return true;
}

bool Sepia(const FilterArea& a) {
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint32_t* s = a.SrcRow(y) + a.left;
        uint32_t* d = a.DstRow(y);
        for (int32_t i = 0; i < a.Width(); ++i) {
            const uint32_t p = s[i];
            const int64_t grey =
                (kSepiaWeightB * Channel(p, 0) + kSepiaWeightG * Channel(p, 1) + kSepiaWeightR * Channel(p, 2)) * kSepiaScale;
            d[i] = Pack(Clamp255((grey + kSepiaOffsetB) / kSepiaShift), Clamp255((grey + kSepiaOffsetG) / kSepiaShift),
                        Clamp255((grey + kSepiaOffsetR) / kSepiaShift), p);
        }
    }
    return true;
}

// Toward the pixel's grey (B+G+R)/3 below 128, away from it above, as far as every channel stays
// within 0..255.
bool Saturation(const FilterArea& a) {
    uint8_t third[766];
    for (int i = 0; i < 766; ++i) third[i] = static_cast<uint8_t>(i / 3);
    const int v = a.value;
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint32_t* s = a.SrcRow(y) + a.left;
        uint32_t* d = a.DstRow(y);
        for (int32_t i = 0; i < a.Width(); ++i) {
            const uint32_t p = s[i];
            int c[3] = {Channel(p, 0), Channel(p, 1), Channel(p, 2)};
            const int grey = third[c[0] + c[1] + c[2]];
            if (v < kNeutral) {
                const int k = kNeutral - v;
                for (int& ch : c) ch += ((grey - ch) * k) >> 7;
            } else {
                const int k0 = v - kNeutral;
                int k = k0;
                for (int ch : c) {
                    const int delta = ch - grey;
                    const int trial = ch + ((k0 * delta) >> 7);
                    if (trial > 255) k = std::min(k, ((255 - ch) * 128) / delta);
                    if (trial < 0) k = std::min(k, (-128 * ch) / delta);
                }
                for (int& ch : c) ch += ((ch - grey) * k) >> 7;
            }
            d[i] = Pack(c[0], c[1], c[2], p);
        }
    }
    return true;
}

// The mirror image of the whole picture, seen through the area.
bool Mirror(const FilterArea& a) {
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        const uint32_t* s = a.SrcRow(y);
        uint32_t* d = a.DstRow(y);
        for (int32_t x = a.left; x <= a.right; ++x) d[x - a.left] = s[a.W - 1 - x];
    }
    return true;
}

// As the mirror: the whole picture flipped, seen through the area.
bool Flip(const FilterArea& a) {
    const size_t bytes = static_cast<size_t>(a.Width()) * 4;
    for (int32_t y = a.top; y <= a.bottom; ++y) PixelOpTable.copyBytes(a.DstRow(y), a.SrcRow(a.H - 1 - y) + a.left, bytes);
    return true;
}

bool Copy(const FilterArea& a) {
    const size_t bytes = static_cast<size_t>(a.Width()) * 4;
    for (int32_t y = a.top; y <= a.bottom; ++y) PixelOpTable.copyBytes(a.DstRow(y), a.SrcRow(y) + a.left, bytes);
    return true;
}

// Per channel (all four with alpha, else B, G and R), the sums of a sliding window of pixels.
struct ChannelSums {
    int64_t c[4] = {};
    void Add(uint32_t p, int sign) {
        for (int i = 0; i < 4; ++i) c[i] += sign * Channel(p, i);
    }
    uint32_t Average(int64_t count) const {
        return static_cast<uint32_t>(c[0] / count) | static_cast<uint32_t>(c[1] / count) << 8 |
               static_cast<uint32_t>(c[2] / count) << 16 | static_cast<uint32_t>(c[3] / count) << 24;
    }
};

// A separable box blur of radius max(v, 1) that never reaches outside the area: each row, then
// each column of the row result.
bool Blur(const FilterArea& a) {
    const int32_t r = std::max(a.value, 1), w = a.Width(), h = a.Height();
    auto* rows = static_cast<uint32_t*>(AllocateMemory(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
    if (!rows) {
        ReportErrorAtLine(kErrFileOutOfMemory, 1, a.name);
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* s = a.SrcRow(a.top + y) + a.left;
        uint32_t* out = rows + static_cast<size_t>(y) * w;
        ChannelSums sums;
        for (int32_t x = 0; x <= std::min(r, w - 1); ++x) sums.Add(s[x], 1);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t lo = std::max(x - r, 0), hi = std::min(x + r, w - 1);
            out[x] = sums.Average(hi - lo + 1);
            if (x + r + 1 < w) sums.Add(s[x + r + 1], 1);
            if (x - r >= 0) sums.Add(s[x - r], -1);
        }
    }
    std::vector<ChannelSums> columns(static_cast<size_t>(w));
    for (int32_t y = 0; y <= std::min(r, h - 1); ++y)
        for (int32_t x = 0; x < w; ++x) columns[x].Add(rows[static_cast<size_t>(y) * w + x], 1);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t lo = std::max(y - r, 0), hi = std::min(y + r, h - 1);
        const uint32_t* original = a.SrcRow(a.top + y) + a.left;
        uint32_t* d = a.DstRow(a.top + y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = columns[x].Average(hi - lo + 1);
            d[x] = a.hasAlpha ? p : (p & kColourMask) | (original[x] & kAlphaMask);
        }
        if (y + r + 1 < h)
            for (int32_t x = 0; x < w; ++x) columns[x].Add(rows[static_cast<size_t>(y + r + 1) * w + x], 1);
        if (y - r >= 0)
            for (int32_t x = 0; x < w; ++x) columns[x].Add(rows[static_cast<size_t>(y - r) * w + x], -1);
    }
    std::free(rows);
    return true;
}

// The last position of the block that holds p: blocks of b lie between the lines centre + k * b.
int32_t BlockEnd(int32_t p, int32_t centre, int32_t b, int32_t last) {
    const int32_t into = ((p - centre) % b + b) % b;
    return std::min(p + b - into - 1, last);
}

// Blocks of b x b on a grid through the middle of the area, each of its average colour.
bool Mosaic(const FilterArea& a) {
    const int32_t b = std::max(a.value, 1);
    const int32_t cx = (a.right + 1) / 2, cy = (a.bottom + 1) / 2;
    for (int32_t y0 = a.top; y0 <= a.bottom;) {
        const int32_t y1 = BlockEnd(y0, cy, b, a.bottom);
        for (int32_t x0 = a.left; x0 <= a.right;) {
            const int32_t x1 = BlockEnd(x0, cx, b, a.right);
            ChannelSums sums;
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) sums.Add(a.SrcRow(y)[x], 1);
            const uint32_t colour = sums.Average(static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1)) & kColourMask;
            for (int32_t y = y0; y <= y1; ++y) {
                const uint32_t* s = a.SrcRow(y);
                uint32_t* d = a.DstRow(y);
                for (int32_t x = x0; x <= x1; ++x) d[x - a.left] = colour | (s[x] & kAlphaMask);
            }
            x0 = x1 + 1;
        }
        y0 = y1 + 1;
    }
    return true;
}

// The colours of the 2x2 block at (x, y) of the result (area coordinates) in a random order of
// the runtime's generator; the alphas stay in place.
void ShuffleBlock(const FilterArea& a, int32_t x, int32_t y) {
    uint32_t* top = a.DstRow(y) + (x - a.left);
    uint32_t* bottom = top + a.dstStride;
    uint32_t* place[4] = {top, top + 1, bottom, bottom + 1};
    const uint32_t old[4] = {*place[0], *place[1], *place[2], *place[3]};
    const uint8_t* order = ScatterPermutationTable[RuntimeRand() % kScatterOrders];
    for (int i = 0; i < 4; ++i) *place[i] = (old[order[i]] & kColourMask) | (old[i] & kAlphaMask);
}

// v / 2 passes of block shuffles, each forward from the top-left and back from the bottom-right,
// the blocks of pass i shifted by i.
bool Scatter(const FilterArea& a) {
    Copy(a);
    for (int32_t i = 0; i < a.value / 2; ++i) {
        for (int32_t y = a.top + i; y < a.bottom; y += 2)
            for (int32_t x = a.left + i; x < a.right; x += 2) ShuffleBlock(a, x, y);
        const int32_t across = a.right > a.left + i ? (a.right - a.left - i + 1) / 2 : 0;
        for (int32_t y = a.bottom - 1; y >= a.top + i; y -= 2)
            for (int32_t j = 0; j < across; ++j) ShuffleBlock(a, a.right - 1 - i - 2 * j, y);
    }
    return true;
}

bool Fill(const FilterArea& a) {
    const uint32_t v = static_cast<uint32_t>(a.value);
    const size_t bytes = static_cast<size_t>(a.Width()) * 4;
    for (int32_t y = a.top; y <= a.bottom; ++y) {
        uint32_t* d = a.DstRow(y);
        if (a.variant == kFillOpaqueColour) PixelOpTable.fillDwords(d, bytes, kOpaque | (v & kColourMask));
        else if (a.variant == kFillPixel) PixelOpTable.fillDwords(d, bytes, v);
        else if (a.variant == kFillAlpha)
            for (int32_t i = 0; i < a.Width(); ++i) d[i] = (d[i] & kColourMask) | (v << 24);
    }
    return true;
}

struct FilterRow {
    int32_t op;
    bool inPlace;  // changes only the area of a whole picture
    FilterKernel kernel;
};

constexpr FilterRow kFilters[] = {
    {kFilterBrightness, false, Brightness},
    {kFilterBlur, false, Blur},
    {kFilterCopyWithProperties, false, Copy},
    {kFilterCopy, false, Copy},
    {kFilterScatter, false, Scatter},
    {kFilterMirror, false, Mirror},
    {kFilterColourBalance, false, ColourBalance},
    {kFilterThreshold, true, Threshold},
    {kFilterMosaic, false, Mosaic},
    {kFilterFill, true, Fill},
    {kFilterNegate, false, Negate},
    {kFilterSaturation, false, Saturation},
    {kFilterFlip, false, Flip},
    {kFilterSepia, false, Sepia},
};

// The layer's hasAlpha after a fill: the two variants that write alpha make it 0 only for an
// opaque fill of the whole picture.
uint8_t HasAlphaAfterFill(const FilterArea& a, uint8_t before) {
    const uint32_t v = static_cast<uint32_t>(a.value);
    if (a.variant != kFillAlpha && a.variant != kFillPixel) return before;
    const uint32_t alpha = a.variant == kFillAlpha ? (v & 0xFF) : (v >> 24);
    const bool whole = a.Width() == a.W && a.Height() == a.H;
    return alpha == 255 && whole ? 0 : 1;
}

// The second layer takes the first one's display properties, as a copy of the layer.
void CopyLayerProperties(LayerImage* to, const LayerImage* from) {
    to->visible = from->visible;
    to->opacity = from->opacity;
    to->x = from->x;
    to->y = from->y;
    to->rulePhase = from->rulePhase;
    to->ruleVague = from->ruleVague;
    to->blendMode = from->blendMode;
    to->hasAlpha = from->hasAlpha;
    if (to->rulePath && from->rulePath) std::memcpy(to->rulePath, from->rulePath, kLayerTextSize);
    if (to->auxPath && from->auxPath) std::memcpy(to->auxPath, from->auxPath, kLayerTextSize);
    FreeGifFrames(to);
}

}  // namespace

int32_t ApplyPixelFilter(int32_t op, NamedNode* first, NamedNode* second, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t value, int32_t variant) {
    LayerImage* f = ImageOf(first);
    if (!f || !f->pixels) return 0;
    const FilterRow* row = std::find_if(std::begin(kFilters), std::end(kFilters), [&](const FilterRow& r) { return r.op == op; });
    if (row == std::end(kFilters)) return 0;
    const char* name = NameOf(first);
    // An area turned inside out or reaching outside the picture has no pixels to filter.
    if (left < 0 || top < 0 || right >= f->width || bottom >= f->height || right < left || bottom < top) {
        ReportErrorAtLine(kErrImageSizeInvalid, 1, name);
        return -1;
    }
    FilterArea a{f->pixels, f->width, f->height, left, top, right, bottom, value, variant, f->hasAlpha, nullptr, 0, name};
    LayerImage* s = ImageOf(second);
    if (second && !s) return 0;

    if (!s && row->inPlace) {
        a.dst = f->pixels + static_cast<size_t>(top) * a.W + left;
        a.dstStride = a.W;
        row->kernel(a);
        if (op == kFilterFill) f->hasAlpha = HasAlphaAfterFill(a, f->hasAlpha);
        PropagateDirtyToParents(first);
        return 0;
    }

    const int32_t outWidth = row->inPlace ? a.W : a.Width(), outHeight = row->inPlace ? a.H : a.Height();
    uint32_t* out = AllocPictureBuffer(nullptr, outWidth, outHeight, name, kErrFileOutOfMemory);
    if (!out) return -1;
    if (row->inPlace) {
        PixelOpTable.copyBytes(out, f->pixels, static_cast<size_t>(a.W) * static_cast<size_t>(a.H) * 4);
        a.src = out;
        a.dst = out + static_cast<size_t>(top) * a.W + left;
        a.dstStride = a.W;
    } else {
        a.dst = out;
        a.dstStride = outWidth;
    }
    if (!row->kernel(a)) {
        std::free(out);
        return -1;
    }

    if (!s) {
        PropagateDirtyToParents(first);
        std::free(f->pixels);
        f->pixels = out;
        f->width = outWidth;
        f->height = outHeight;
        PropagateDirtyToParents(first);
        return 0;
    }
    // The second layer may share the first one's image: everything is read by now.
    std::free(s->pixels);
    s->pixels = out;
    s->width = outWidth;
    s->height = outHeight;
    PropagateDirtyToParents(second);
    if (op == kFilterCopyWithProperties && s != f) CopyLayerProperties(s, f);
    // The fill's alpha lands in the second picture only; the first keeps its own.
    s->hasAlpha = op == kFilterFill ? HasAlphaAfterFill(a, f->hasAlpha) : f->hasAlpha;
    return 0;
}
