// The image command: one operation on a layer's picture, chosen by the first operation flag given
// in the order of its table.
#include <algorithm>
#include <cstdint>

#include "display/present/present.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/image/image_geometry.h"
#include "layers/image/layer_blits.h"
#include "layers/image/pixel_filters.h"
#include "layers/layer_commands.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "layers/text/fonts.h"

namespace {

constexpr int64_t kNewLayerPriority = 1;
constexpr int32_t kHundredths = 100;
constexpr int kExtraLayers = 2;

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }
const char* CurrentLayerDir() { return g_CurrentLayerDir ? g_CurrentLayerDir : ""; }
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
const char* CommandName() { return CommandNameTable[kCmdLayerop]; }
const char* ArgName(uint32_t id) { return ArgumentNameTable[kCmdLayerop][id]; }

// What the operations work on, as the command set it up.
struct OpContext {
    const char* path;  // the first layer's, normalised
    NamedNode* first;
    NamedNode* second;  // NULL unless an extra layer was named
    NamedNode* third;
    uint8_t extraLayers;  // 0, 1 or 2
    int32_t left, top, right, bottom;
    int32_t left100, top100, right100, bottom100, width100, height100;
    int32_t width, height;
    int32_t value;
};

// How an operation takes the area arguments 6 to 9.
enum class AreaUse : uint8_t { kClamped, kAsGiven, kRefused };

struct ImageOpRow;
// 0, or nonzero when the operation failed (the command then returns -1).
using OpRun = int32_t (*)(const ImageOpRow& row, const OpContext& c);

struct ImageOpRow {
    uint32_t flag;         // the operation's argument
    OpRun run;
    int32_t code;          // the filter, the method's tens, the swap mode
    int32_t variant;       // the fill's variant
    bool goesOn;           // the command goes on with the flags after it
    AreaUse area;
    ErrorCode areaError;   // with AreaUse::kRefused
    ErrorCode needsSecond; // 0: a second layer is optional
    bool ranged;           // the value must lie in lo..hi, as an unsigned number
    uint32_t lo, hi;
};

uint8_t FlagByte(uint32_t flag) { return static_cast<uint8_t>(ArgInt(flag)); }

// The new size of a resampling, checked against 1..8192 under the name of argument 0x0a or 0x0b.
bool NewSizeInRange(int32_t width, int32_t height) {
    for (auto [id, size] : {std::pair{kArgLayeropWidth, width}, std::pair{kArgLayeropHeight, height}}) {
        if (size >= 1 && size <= kMaxPictureSide) continue;
        ReportErrorAtLine(kErrArgOutOfRange, 1, CommandName(), ArgName(id), static_cast<long long>(size), 1, kMaxPictureSide);
        return false;
    }
    return true;
}

int32_t Resample(const ImageOpRow& row, const OpContext& c, int32_t width, int32_t height) {
    if (!NewSizeInRange(width, height)) return -1;
    // Only the nearest filter has no choices of its own.
    const uint8_t method = static_cast<uint8_t>(row.code + (row.flag == kArgLayeropScale ? 0 : FlagByte(row.flag)));
    return ResampleLayer(c.first, c.second, c.left100, c.top100, c.right100, c.bottom100, c.width100, c.height100,
                         c.extraLayers, method);
}
int32_t RunResample(const ImageOpRow& row, const OpContext& c) { return Resample(row, c, c.width, c.height); }
int32_t RunResampleByHundredths(const ImageOpRow& row, const OpContext& c) {
    return Resample(row, c, c.width100 / kHundredths, c.height100 / kHundredths);
}

int32_t RunRotate(const ImageOpRow& row, const OpContext& c) {
    return RotateLayerImage(c.first, c.second, c.value, c.extraLayers, static_cast<uint8_t>(row.code + FlagByte(row.flag)));
}

int32_t RunFilter(const ImageOpRow& row, const OpContext& c) {
    return ApplyPixelFilter(row.code, c.first, c.second, c.left, c.top, c.right, c.bottom, c.value, row.variant);
}

int32_t RunFontSlot(const ImageOpRow& row, const OpContext&) {
    SetFontSlot(Low32(ArgInt(row.flag)));
    return 0;
}

// A line of text from the area's top-left in the current slot's style, the value as its edge.
int32_t RunText(const ImageOpRow&, const OpContext& c) {
    if (!HasArg(kArgLayeropText)) return -1;
    const int s = g_CurrentFontSlot;
    int32_t x = c.left;
    for (const char* p = ArgString(kArgLayeropText); *p;) {
        const size_t length = SjisCharLength(p);
        char character[3] = {p[0], length == 2 ? p[1] : '\0', '\0'};
        x += DrawGlyph(character, g_FontSlotColorTop[s], g_FontSlotColorBottom[s], g_FontSlotWidth[s], g_FontSlotHeight[s],
                       static_cast<int32_t>(g_FontSlotBold[s]), g_FontSlotAntialias[s], c.value, x, c.top,
                       g_FontSlotOption[s], c.first);
        p += length;
    }
    PropagateDirtyToParents(c.first);
    return 0;
}

int32_t RunCopyBlit(const ImageOpRow&, const OpContext& c) { return BlitLayerCopy(c.first, c.second, c.left, c.top); }
int32_t RunBlendBlit(const ImageOpRow&, const OpContext& c) { return BlitLayerBlend(c.first, c.second, c.left, c.top); }
int32_t RunCrossFade(const ImageOpRow&, const OpContext& c) {
    return CrossFadeLayers(c.first, c.second, c.third, c.left, c.top, c.value);
}
int32_t RunDifferenceMask(const ImageOpRow&, const OpContext& c) { return BlitLayerVariantA(c.first, c.second, c.left, c.top); }
int32_t RunEqualityMask(const ImageOpRow&, const OpContext& c) { return BlitLayerVariantB(c.first, c.second, c.left, c.top); }

int32_t RunTrim(const ImageOpRow&, const OpContext& c) {
    return TrimLayer(c.first, c.second, c.extraLayers, static_cast<uint8_t>(c.value));
}
int32_t RunCanvas(const ImageOpRow&, const OpContext& c) {
    return ResizeCanvas(c.first, c.second, c.extraLayers, c.left, c.right, c.top, c.bottom);
}
int32_t RunSwap(const ImageOpRow& row, const OpContext& c) {
    // A name's hash carries its kind: a group's name on a plain layer would have layers made under
    // that one. Refused as for the second layer.
    if (c.first->isGroup) {
        ReportErrorAtLine(kErrExtraLayerIsGroup, 1, CommandName(), c.path);
        return -1;
    }
    SwapLayers(c.first, c.second, row.code);
    return 0;
}
// A sprite that could not be made is no failure of the command.
int32_t RunSprite(const ImageOpRow&, const OpContext& c) {
    PasteSprite(c.first, c.second);
    return 0;
}

constexpr uint32_t kMaxColour = 0xFFFFFF;
constexpr uint32_t kMaxLevel = 256;
constexpr uint32_t kMaxSideMask = 15;

using A = AreaUse;
// The operations in the order they are looked for; the first one given runs.
constexpr ImageOpRow kImageOps[] = {
    {kArgLayeropScale, RunResample, 10, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropScaleSmooth, RunResampleByHundredths, 20, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropScaleCubic, RunResample, 30, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropScaleReduce, RunResample, 40, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropScaleLanczos, RunResample, 50, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropRotate, RunRotate, 10, 0, false, A::kRefused, kErrAreaWithRotate, 0, false, 0, 0},
    {kArgLayeropSaturation, RunFilter, kFilterSaturation, 0, false, A::kClamped, 0, 0, true, 0, kMaxLevel},
    {kArgLayeropBalance, RunFilter, kFilterColourBalance, 0, false, A::kClamped, 0, 0, true, 0, kMaxColour},
    {kArgLayeropSepia, RunFilter, kFilterSepia, 0, false, A::kClamped, 0, 0, true, 0, kMaxColour},
    {kArgLayeropBrightness, RunFilter, kFilterBrightness, 0, false, A::kClamped, 0, 0, true, 0, kMaxLevel},
    {kArgLayeropThreshold, RunFilter, kFilterThreshold, 0, false, A::kClamped, 0, 0, true, 0, kMaxLevel},
    {kArgLayeropFlip, RunFilter, kFilterFlip, 0, false, A::kClamped, 0, 0, true, 0, 1},
    {kArgLayeropMirror, RunFilter, kFilterMirror, 0, false, A::kClamped, 0, 0, true, 0, 1},
    {kArgLayeropMosaic, RunFilter, kFilterMosaic, 0, false, A::kRefused, kErrAreaWithMosaic, 0, true, 0, kMaxLevel},
    {kArgLayeropBlur, RunFilter, kFilterBlur, 0, false, A::kClamped, 0, 0, true, 0, kMaxLevel},
    {kArgLayeropScatter, RunFilter, kFilterScatter, 0, false, A::kRefused, kErrAreaWithScatter, 0, true, 0, kMaxLevel},
    {kArgLayeropNegate, RunFilter, kFilterNegate, 0, false, A::kClamped, 0, 0, true, 0, 1},
    {kArgLayeropFill, RunFilter, kFilterFill, kFillOpaqueColour, false, A::kClamped, 0, 0, false, 0, 0},
    {kArgLayeropFillAlpha, RunFilter, kFilterFill, kFillAlpha, false, A::kClamped, 0, 0, false, 0, 0},
    {kArgLayeropFillArgb, RunFilter, kFilterFill, kFillPixel, false, A::kClamped, 0, 0, false, 0, 0},
    {kArgLayeropFont, RunFontSlot, 0, 0, true, A::kClamped, 0, 0, false, 0, 0},
    {kArgLayeropDrawtext, RunText, 0, 0, true, A::kClamped, 0, 0, false, 0, 0},
    {kArgLayeropPaste, RunCopyBlit, 0, 0, false, A::kAsGiven, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
    {kArgLayeropBlend, RunBlendBlit, 0, 0, false, A::kAsGiven, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
    {kArgLayeropCrossfade, RunCrossFade, 0, 0, false, A::kAsGiven, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
    {kArgLayeropDiffmask, RunDifferenceMask, 0, 0, false, A::kAsGiven, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
    {kArgLayeropSamemask, RunEqualityMask, 0, 0, false, A::kAsGiven, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
    {kArgLayeropTrim, RunTrim, 0, 0, false, A::kClamped, 0, 0, true, 0, kMaxSideMask},
    {kArgLayeropCanvas, RunCanvas, 0, 0, false, A::kAsGiven, 0, 0, false, 0, 0},
    {kArgLayeropCopyLayer, RunFilter, kFilterCopyWithProperties, 0, false, A::kClamped, 0, kErrCopyNeedsSecondLayer, false, 0, 0},
    {kArgLayeropCopy, RunFilter, kFilterCopy, 0, false, A::kClamped, 0, kErrCopyNeedsSecondLayer, false, 0, 0},
    {kArgLayeropSwap, RunSwap, 1, 0, false, A::kRefused, kErrAreaWithSwap, kErrSwapNeedsSecondLayer, false, 0, 0},
    {kArgLayeropSwapAll, RunSwap, 2, 0, false, A::kRefused, kErrAreaWithSwap, kErrSwapNeedsSecondLayer, false, 0, 0},
    {kArgLayeropSprite, RunSprite, 0, 0, false, A::kClamped, 0, kErrDrawNeedsSecondLayer, false, 0, 0},
};

bool AnyAreaArg() {
    return HasArg(kArgLayeropLeft) || HasArg(kArgLayeropTop) || HasArg(kArgLayeropRight) || HasArg(kArgLayeropBottom);
}

// The extra layer named by `path`, made as a plain layer when it is missing and marked changed;
// NULL after a reported failure.
NamedNode* ExtraLayer(const char* path) {
    char normalized[kEnginePathSize];
    const int32_t mode = NormalizeEnginePath(normalized, path, CurrentLayerDir(), 0);
    if (mode < 0) return nullptr;
    if (mode == 1) {
        ReportErrorAtLine(kErrExtraLayerIsGroup, 1, CommandName(), normalized);
        return nullptr;
    }
    NamedNode* node = FindNodeByPath(g_LayerRoot, normalized, 0);
    if (!node) {
        node = CreateLayerNode(g_LayerRoot, normalized, 0, kNewLayerPriority);
        if (!node) return nullptr;
        if (!GetOrCreateLayerImage(node)) {
            FreeLayer(node);
            return nullptr;
        }
    }
    PropagateDirtyToParents(node);
    return node;
}

// The area in pixels and hundredths and the new size, with their defaults; the pixel area clamped
// into the picture unless the operation takes it as given.
void SetUpArea(OpContext* c, const LayerImage* image, bool asGiven) {
    const int32_t w = image->width, h = image->height;
    auto pixel = [&](uint32_t id, int32_t absent, int32_t last) {
        if (!HasArg(id)) return absent;
        const int32_t v = Low32(ArgInt(id));
        return asGiven ? v : std::clamp(v, 0, std::max(last, 0));
    };
    c->left = pixel(kArgLayeropLeft, 0, w - 1);
    c->top = pixel(kArgLayeropTop, 0, h - 1);
    c->right = pixel(kArgLayeropRight, w - 1, w - 1);
    c->bottom = pixel(kArgLayeropBottom, h - 1, h - 1);
    c->width = Low32(ArgInt(kArgLayeropWidth));
    c->height = Low32(ArgInt(kArgLayeropHeight));
    // The hundredths are used only by the resampling, which takes them as they are.
    auto hundredths = [](uint32_t id, int32_t pixels) {
        return HasArg(id) ? Low32(ArgInt(id)) : static_cast<int32_t>(static_cast<uint32_t>(pixels) * kHundredths);
    };
    c->left100 = hundredths(kArgLayeropLeft100, c->left);
    c->top100 = hundredths(kArgLayeropTop100, c->top);
    c->right100 = hundredths(kArgLayeropRight100, c->right);
    c->bottom100 = hundredths(kArgLayeropBottom100, c->bottom);
    c->width100 = hundredths(kArgLayeropWidth100, c->width);
    c->height100 = hundredths(kArgLayeropHeight100, c->height);
}

// Checks a row's conditions; false after the report.
bool RowAllowed(const ImageOpRow& row, const OpContext& c) {
    if (row.area == AreaUse::kRefused && AnyAreaArg()) {
        ReportErrorAtLine(row.areaError, 1, CommandName(), ArgName(row.flag));
        return false;
    }
    if (row.needsSecond && c.extraLayers == 0) {
        ReportErrorAtLine(row.needsSecond, 1, CommandName(), ArgName(row.flag));
        return false;
    }
    const uint32_t v = static_cast<uint32_t>(c.value);
    if (row.ranged && (v < row.lo || v > row.hi)) {
        ReportErrorAtLine(kErrArgOutOfRange, 1, CommandName(), ArgName(row.flag), static_cast<long long>(c.value),
                          static_cast<long long>(row.lo), static_cast<long long>(row.hi));
        return false;
    }
    return true;
}

}  // namespace

int32_t CmdLayerImageOp() {
    if (DecodeCommandArgs(kCmdLayerop) != 0) return -1;
    char path[kEnginePathSize];
    const int32_t mode = NormalizeEnginePath(path, ArgString(kArgLayeropPath), CurrentLayerDir(), 0);
    if (mode < 0) return -1;
    OpContext c{};
    c.path = path;
    c.first = FindNodeByPath(g_LayerRoot, path, mode);
    LayerImage* image = ImageOf(c.first);
    if (!image) return 0;
    if (mode == 1) {
        // The operation works on the group's picture as it looks now.
        PresentationLock lock;
        MarkWhollyChanged(image);
        ComposeGroupLayer(c.first, 1);
    }

    c.extraLayers = HasArg(kArgLayeropThird) ? 2 : HasArg(kArgLayeropSecond) ? 1 : 0;
    const uint32_t extraPaths[kExtraLayers] = {kArgLayeropSecond, kArgLayeropThird};
    NamedNode* extra[kExtraLayers] = {};
    for (int i = 0; i < c.extraLayers; ++i)
        if (!(extra[i] = ExtraLayer(ArgString(extraPaths[i])))) return -1;
    c.second = extra[0];
    c.third = extra[1];

    const ImageOpRow* chosen = std::find_if(std::begin(kImageOps), std::end(kImageOps),
                                            [](const ImageOpRow& r) { return !r.goesOn && HasArg(r.flag); });
    SetUpArea(&c, image, chosen != std::end(kImageOps) && chosen->area == AreaUse::kAsGiven);
    if (const int p = ArgPos(kArgLayeropValue)) c.value = Low32(EvalRawArgToInt(p));

    for (const ImageOpRow& row : kImageOps) {
        if (!HasArg(row.flag)) continue;
        if (!RowAllowed(row, c)) return -1;
        int32_t failed;
        {
            PresentationLock lock;
            failed = row.run(row, c);
        }
        if (failed) return -1;
        if (!row.goesOn) return 0;
    }
    // The font slot that the command chose stays only for an operation that ended it.
    SetFontSlot(0);
    return 0;
}
