// The layer command (create a layer and set any of its properties) and the layer query.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/window/engine_window.h"
#include "layers/layer_commands.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "engine/base/threads.h"
#include "engine/script/arg_access.h"
#include "engine/script/arithmetic.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/compose/dirty_marks.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"

namespace {



// Option entry 1: naming a missing plain layer without a picture is an error.
constexpr int kOptionMissingLayerIsError = 1;
// Marks a width, height or priority that the command did not give.
constexpr int64_t kNotGiven = -1;
constexpr int64_t kMinPriority = 1;
// Upper bound of the opacity clamp, which runs from 0 to 256 inclusive.
constexpr int64_t kMaxOpacity = 256;
// Upper bound shared by the rule phase, tone level and tile effect clamps.
constexpr int64_t kMaxLevel = 256;
constexpr int64_t kMaxToneColour = 0x1000000;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
// Highest index into g_WindowRecords that a query's window selector may reach.
constexpr int kLastWindow = 3;
constexpr int kSpriteRectCount = 4;
constexpr int kSpriteParamCount = 3;
constexpr char kMaskSizeMismatch[] = "レイヤ画像とマスクレイヤ画像のサイズが異なります。";

// Opaque-bounds choices of the query.
enum BoundsChoice : int64_t { kBoundsTop = 1, kBoundsBottom = 2, kBoundsLeft = 3, kBoundsRight = 4 };

// A null node gives a null image, so callers can pass the result of a failed lookup straight in.
LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }
// The assignment operator the script wrote for argument `id`, which the ApplyAssignOp helpers
// combine with the current value.
uint32_t OpOf(uint32_t id) { return g_ArgAssignOp[ArgPos(id)]; }
// Keeps the low 32 bits as a signed value: 0x100000005 gives 5 and 0xFFFFFFFF gives -1.
int64_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
const char* CurrentLayerDir() { return g_CurrentLayerDir ? g_CurrentLayerDir : ""; }

// At most kLayerTextSize - 1 bytes, never half a double-byte character.
void CopyLayerText(char* buffer, const char* text) {
    // The buffer is taken to be kLayerTextSize bytes, so one byte is left for the terminator.
    size_t n = SjisClampLength(text, std::strlen(text), kLayerTextSize - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
}

// Flags a change only when the value differs, but stores it either way; `changed` is never
// cleared, so it gathers changes across calls.
template <class T>
void SetIfChanged(T* field, T value, bool* changed) {
    if (*field != value) *changed = true;
    *field = value;
}

// Every picture pixel's alpha becomes the mask pixel's blue.
void ApplyMask(LayerImage* image, const LayerImage* mask) {
    // The caller has already checked that the mask has the picture's size, so both buffers hold
    // `count` pixels.
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    // The mask pixel's low byte moves into the top byte: mask 0xFF102030 gives alpha 0x30, while
    // the picture's colour bytes are kept.
    for (size_t i = 0; i < count; ++i) image->pixels[i] = (image->pixels[i] & kColourMask) | (mask->pixels[i] << 24);
    image->hasAlpha = 1;
}

// A group's new width or height: the picture is reallocated cleared and recomposed at once. A
// side of 0 keeps the buffer, which then holds more than the picture; a side outside 0..8192 is
// refused before it is narrowed, so the stored size never exceeds the buffer.
int32_t ResizeGroup(NamedNode* node, LayerImage* image, int64_t width, int64_t height, const char* path) {
    // Marked before the size check, so the old extent is recomposed even when the new size is
    // refused.
    MarkLayerDirty(node);
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        ReportErrorAtLine(kErrImageSizeInvalid, 1, path);
        return -1;
    }
    const bool drawn = width > 0 && height > 0;
    // Made before the lock, so that a failure is reported without holding it.
    uint32_t* pixels = drawn ? AllocPictureBuffer(nullptr, width, height, path, kErrFileOutOfMemory) : nullptr;
    if (drawn && !pixels) return -1;
    // Both sides are at most 8192 here, so width * height * 4 fits easily in size_t.
    if (drawn) std::memset(pixels, 0, static_cast<size_t>(width * height) * 4);
    uint32_t* old = nullptr;
    {
        // A window may be presenting this picture on the main thread, and recomposing runs render batches.
        PresentationLock lock;
        // A side of 0 keeps the old buffer in place and only the stored size changes, so nothing
        // is freed.
        if (drawn) {
            old = image->pixels;
            image->pixels = pixels;
        }
        image->width = static_cast<int32_t>(width);
        image->height = static_cast<int32_t>(height);
        if (drawn) {
            MarkWhollyChanged(image);
            MarkLayerDirty(node);
            // Recomposed while the lock is still held, so a window never presents the cleared
            // buffer between the swap and the redraw.
            ComposeGroupLayer(node, 1);
        }
    }
    // Freed only after the lock is released; when nothing was drawn, `old` is null and free does
    // nothing.
    std::free(old);
    return 0;
}

// The loaded picture on a canvas of w x h: padded with opaque black or cut, top-left kept.
int32_t ApplyCanvas(NamedNode* node, LayerImage* image, int64_t w, int64_t h, const char* path) {
    // Example: a 100x50 picture on an 80x60 canvas copies 80 columns of 50 rows, and rows 50 to 59
    // stay opaque black.
    uint32_t* canvas = AllocPictureBuffer(nullptr, w, h, path, kErrFileOutOfMemory);
    if (!canvas) return -1;
    // Dirty marks are propagated once with the old picture in place and again after the swap.
    PropagateDirtyToParents(node);
    std::fill(canvas, canvas + w * h, kOpaqueBlack);
    if (image->pixels) {
        const int64_t cols = std::min<int64_t>(image->width, w), rows = std::min<int64_t>(image->height, h);
        for (int64_t y = 0; y < rows; ++y)
            std::memcpy(canvas + y * w, image->pixels + y * image->width, static_cast<size_t>(std::max<int64_t>(cols, 0)) * 4);
    }
    std::free(image->pixels);
    image->pixels = canvas;
    image->width = static_cast<int32_t>(w);
    image->height = static_cast<int32_t>(h);
    PropagateDirtyToParents(node);
    return 0;
}

// Steps 5.2 to 5.10 of the command on a layer that has its image.
int32_t ApplyLayerProperties(NamedNode* node, LayerImage* image, bool group, const char* path, int64_t w,
                             int64_t h, bool* changed) {
    // An empty mask path is skipped. So is a path that names no image; either way the picture
    // keeps its own alpha.
    if (HasArg(kArgLayerMask) && ArgString(kArgLayerMask)[0]) {
        char maskPath[kEnginePathSize];
        // A failure here abandons every later property, while the changes made before it stay.
        if (NormalizeEnginePath(maskPath, ArgString(kArgLayerMask), CurrentLayerDir(), 0) < 0) return -1;
        LayerImage* mask = ImageOf(FindNodeByPath(g_LayerRoot, maskPath, 0));
        if (mask) {
            // A size mismatch shows the message box, requests quit and stops the command.
            if (mask->width != image->width || mask->height != image->height) {
                ShowEndingBox(kMaskSizeMismatch, "", kBoxSystemModal);
                g_QuitRequested = 1;
                return -1;
            }
            if (image->pixels && mask->pixels) ApplyMask(image, mask);
        }
    }
    // The rule text is copied without setting `changed`.
    if (HasArg(kArgLayerRule)) CopyLayerText(image->rulePath, ArgString(kArgLayerRule));
    if (HasArg(kArgLayerVisible)) SetIfChanged(&image->visible, static_cast<uint8_t>(ArgInt(kArgLayerVisible)), changed);
    if (HasArg(kArgLayerOpacity)) {
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerOpacity), image->opacity, ArgInt(kArgLayerOpacity), 0, kMaxOpacity);
        SetIfChanged(&image->opacity, static_cast<int16_t>(v), changed);
    }
    // Each coordinate is handled alike; when either one moves, the old place is marked before the
    // new value is stored.
    for (uint32_t id : {kArgLayerX, kArgLayerY}) {
        if (!HasArg(id)) continue;
        int64_t* field = id == kArgLayerX ? &image->x : &image->y;
        // The combined result wraps to the 32-bit range before it is compared and stored.
        const int64_t v = Low32(ApplyAssignOp(OpOf(id), *field, ArgInt(id)));
        if (v == *field) continue;
        // The old place is recomposed too.
        if (group) MarkLayerDirty(node);
        else PropagateDirtyToParents(node);
        *field = v;
        *changed = true;
    }
    // Width and height are resized one at a time. Width first uses the current height, then height
    // uses the new width, so giving both reallocates and recomposes twice.
    if (group) {
        if (HasArg(kArgLayerWidth) && ResizeGroup(node, image, ArgInt(kArgLayerWidth), image->height, path) != 0)
            return -1;
        if (HasArg(kArgLayerHeight) && ResizeGroup(node, image, image->width, ArgInt(kArgLayerHeight), path) != 0)
            return -1;
    } else if (w != kNotGiven || h != kNotGiven) {
        if (!HasArg(kArgLayerFile)) {
            ReportErrorAtLine(kErrLayerSizeWithoutImage, 1, CommandNameTable[kCmdLayer]);
            return -1;
        }
        if (w == kNotGiven || h == kNotGiven) {
            ReportErrorAtLine(kErrLayerSizeIncomplete, 1, CommandNameTable[kCmdLayer]);
            return -1;
        }
        // The picture has already been loaded by CmdLayer at this point, so the canvas pads or
        // cuts the new file.
        if (ApplyCanvas(node, image, w, h, path) != 0) return -1;
    }
    if (HasArg(kArgLayerRulePhase)) {
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerRulePhase), image->rulePhase, ArgInt(kArgLayerRulePhase), 0, kMaxLevel);
        SetIfChanged(&image->rulePhase, static_cast<int16_t>(v), changed);
    }
    if (HasArg(kArgLayerRuleVague))
        SetIfChanged(&image->ruleVague, static_cast<int16_t>(ArgInt(kArgLayerRuleVague)), changed);
    if (HasArg(kArgLayerBlend)) SetIfChanged(&image->blendMode, static_cast<int8_t>(ArgInt(kArgLayerBlend)), changed);
    // The four sprite rectangle arguments have consecutive ids starting at kArgLayerSpriteLeft,
    // and `i` indexes spriteRect in the same order.
    for (int i = 0; i < kSpriteRectCount; ++i) {
        const uint32_t id = kArgLayerSpriteLeft + i;
        if (HasArg(id)) SetIfChanged(&image->spriteRect[i], ApplyAssignOp(OpOf(id), image->spriteRect[i], ArgInt(id)), changed);
    }
    for (int i = 0; i < kSpriteParamCount; ++i) {
        const uint32_t id = kArgLayerSpriteParam1 + i;
        if (!HasArg(id)) continue;
        // The stored float is read back as an integer and combined as one, so any fraction is lost
        // whenever a parameter is written.
        const int64_t old = RealToInt(image->spriteParams[i]);
        SetIfChanged(&image->spriteParams[i], static_cast<float>(ApplyAssignOp(OpOf(id), old, ArgInt(id))), changed);
    }
    if (HasArg(kArgLayerSpriteX))
        SetIfChanged(&image->spriteX, ApplyAssignOp(OpOf(kArgLayerSpriteX), image->spriteX, ArgInt(kArgLayerSpriteX)), changed);
    if (HasArg(kArgLayerSpriteY))
        SetIfChanged(&image->spriteY, ApplyAssignOp(OpOf(kArgLayerSpriteY), image->spriteY, ArgInt(kArgLayerSpriteY)), changed);
    if (HasArg(kArgLayerTone)) {
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerTone), image->toneLevel, ArgInt(kArgLayerTone), 0, kMaxLevel);
        SetIfChanged(&image->toneLevel, static_cast<int32_t>(v), changed);
    }
    if (HasArg(kArgLayerToneColour)) {
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerToneColour), image->toneColour, ArgInt(kArgLayerToneColour), 0,
                                         kMaxToneColour);
        SetIfChanged(&image->toneColour, static_cast<uint32_t>(v), changed);
    }
    if (HasArg(kArgLayerToneFlag)) SetIfChanged(&image->toneFlag, static_cast<uint8_t>(ArgInt(kArgLayerToneFlag)), changed);
    // The aux text always counts as a change, even when it is the same text.
    if (HasArg(kArgLayerAux)) {
        CopyLayerText(image->auxPath, ArgString(kArgLayerAux));
        *changed = true;
    }
    if (HasArg(kArgLayerTileEffect)) {
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerTileEffect), image->tileEffectLevel, ArgInt(kArgLayerTileEffect), 0,
                                         kMaxLevel);
        SetIfChanged(&image->tileEffectLevel, static_cast<int16_t>(v), changed);
    }
    if (HasArg(kArgLayerKeepBuffer)) {
        // Clamped to 0 or 1, so the field acts as a flag.
        int64_t v = ApplyAssignOpClamped(OpOf(kArgLayerKeepBuffer), image->keepBufferOnShrink, ArgInt(kArgLayerKeepBuffer), 0, 1);
        SetIfChanged(&image->keepBufferOnShrink, static_cast<uint8_t>(v), changed);
    }
    if (HasArg(kArgLayerCapture)) {
        // It reads what the windows present and replaces a picture that one may present.
        PresentationLock lock;
        CaptureScreenToLayer(node);
    }
    return 0;
}

// The empty value of the query: 0, 0.0 or "" by the variable's type; nothing outside it.
void StoreEmpty(ArgVariable out) {
    // An index outside the variable's elements stores nothing; a variable FindVariable does not
    // know gets an integer 0.
    const VariableRecord* v = FindVariable(out.number);
    if (v && (out.index < 0 || out.index >= v->elementCount)) return;
    if (v && v->type == 3) SetStringElement(out.number, out.index, "");
    else if (v && v->type == 2) SetFloatElement(out.number, out.index, 0.0);
    else SetIntElement(out.number, out.index, 0);
}

// The pixel of the layer under window `selector`'s point, or NULL outside.
const uint32_t* HitPixel(NamedNode* node, const LayerImage* image, int64_t selector) {
    // Out-of-range selectors are clamped, so 7 reads window 3 and -2 reads window 0.
    const int k = static_cast<int>(std::clamp<int64_t>(selector, 0, kLastWindow));
    const WindowRecord* record = g_WindowRecords[k];
    if (!record || !image->pixels) return nullptr;
    // The window's cursor is the default point; the at-x and at-y arguments replace it one
    // coordinate at a time.
    int64_t px = record->cursorX, py = record->cursorY;
    if (HasArg(kArgLayerinfoAtX)) px = Low32(ArgInt(kArgLayerinfoAtX));
    if (HasArg(kArgLayerinfoAtY)) py = Low32(ArgInt(kArgLayerinfoAtY));
    if (px < 0 || py < 0 || px >= record->width || py >= record->height) return nullptr;
    int64_t left = 0, top = 0;
    // Adds the offsets of the node and of every ancestor that has an image, stopping at the root,
    // which has no parent.
    for (NamedNode* n = node; n && n->parent; n = n->parent) {
        if (const LayerImage* i = ImageOf(n)) {
            left += Low32(i->x);
            top += Low32(i->y);
        }
    }
    // Example: with left 100, top 50 and a width of 20, the point (110, 60) reads pixels + 10 * 20
    // + 10.
    if (px < left || py < top || px >= left + image->width || py >= top + image->height) return nullptr;
    return image->pixels + (py - top) * image->width + (px - left);
}

// Gives -1 for each bound when no pixel has nonzero alpha or there are no pixels, and 0 for a
// choice outside 1 to 4.
int64_t OpaqueBound(const LayerImage* image, int64_t choice) {
    if (choice < kBoundsTop || choice > kBoundsRight) return 0;
    int64_t top = -1, bottom = -1, left = -1, right = -1;
    if (image->pixels) {
        for (int64_t y = 0; y < image->height; ++y) {
            const uint32_t* row = image->pixels + y * image->width;
            for (int64_t x = 0; x < image->width; ++x) {
                if ((row[x] >> 24) == 0) continue;
                // The top is the first row holding a visible pixel and the bottom the last; left
                // and right are the smallest and largest columns over all rows.
                if (top < 0) top = y;
                bottom = y;
                if (left < 0 || x < left) left = x;
                if (x > right) right = x;
            }
        }
    }
    switch (choice) {
    case kBoundsTop: return top;
    case kBoundsBottom: return bottom;
    case kBoundsLeft: return left;
    default: return right;
    }
}

}  // namespace

int32_t CmdLayer() {
    if (DecodeCommandArgs(kCmdLayer) != 0) return -1;
    char path[kEnginePathSize];
    // A negative mode is a failed path, and mode 1 marks a group layer.
    const int32_t mode = NormalizeEnginePath(path, ArgString(kArgLayerPath), CurrentLayerDir(), 0);
    if (mode < 0) return -1;
    const bool group = mode == 1;
    NamedNode* node = FindNodeByPath(g_LayerRoot, path, mode);
    LayerImage* image = ImageOf(node);
    const char* commandName = CommandNameTable[kCmdLayer];

    const int64_t w = HasArg(kArgLayerWidth) ? ArgInt(kArgLayerWidth) : kNotGiven;
    const int64_t h = HasArg(kArgLayerHeight) ? ArgInt(kArgLayerHeight) : kNotGiven;
    bool changed = false;
    int64_t priority = kNotGiven;
    // An existing layer's key is the base for the operator, and a missing one starts from 1. The
    // result never goes below 1 and is stored before any later check can fail.
    if (HasArg(kArgLayerPriority)) {
        priority = ApplyAssignOpMin(OpOf(kArgLayerPriority), node ? node->sortKey : kMinPriority,
                                    ArgInt(kArgLayerPriority), kMinPriority);
        if (node) {
            SetNodePriority(node, priority);
            changed = true;
        }
    }

    // A new group needs width, height and priority together; if any is missing, the command
    // silently does nothing.
    if (!node && group) {
        if (HasArg(kArgLayerFile) || HasArg(kArgLayerShare)) {
            ReportErrorAtLine(kErrGroupWithImage, 1, commandName);
            return -1;
        }
        if (w == kNotGiven || h == kNotGiven || priority == kNotGiven) return 0;
        if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
            ReportErrorAtLine(kErrImageSizeInvalid, 1, path);
            return -1;
        }
        image = CreateGroupLayer(path, static_cast<int32_t>(w), static_cast<int32_t>(h), priority);
        if (!image) return -1;
        // CreateGroupLayer returns the image, so the node is looked up again for the steps below.
        node = FindNodeByPath(g_LayerRoot, path, mode);
    } else if (!node) {
        if (!HasArg(kArgLayerFile) && !HasArg(kArgLayerShare)) {
            // The option decides whether a missing plain layer without a picture is an error or a
            // silent no-op.
            if (!g_OptionBytes[kOptionMissingLayerIsError]) return 0;
            ReportErrorAtLine(kErrLayerMissing, 1, commandName, path);
            return -1;
        }
        if (priority == kNotGiven) {
            ReportErrorAtLine(kErrLayerNoPriority, 1, commandName);
            return -1;
        }
        // The shared layer is found before the node is made, so that no node stays without image.
        LayerImage* shared = nullptr;
        // When both a file and a share are given, the file wins and the share path is ignored.
        if (!HasArg(kArgLayerFile)) {
            const char* sharePath = ArgString(kArgLayerShare);
            // An empty share path fails without a report.
            if (!sharePath[0]) return -1;
            char normalized[kEnginePathSize];
            if (NormalizeEnginePath(normalized, sharePath, CurrentLayerDir(), 0) < 0) return -1;
            shared = ImageOf(FindNodeByPath(g_LayerRoot, normalized, 0));
            if (!shared) {
                ReportErrorAtLine(kErrSharedLayerMissing, 1, commandName, normalized);
                return -1;
            }
        }
        node = CreateLayerNode(g_LayerRoot, path, 0, priority);
        if (!node) return -1;
        image = shared ? AttachLayerImage(node, shared) : GetOrCreateLayerImage(node);
        // The freshly made node is freed, so a failed attach leaves no layer behind.
        if (!image) {
            FreeLayer(node);
            return -1;
        }
    }
    // An existing node without an image is left alone.
    if (!image) return 0;

    if (HasArg(kArgLayerFile)) {
        if (group) {
            ReportErrorAtLine(kErrGroupWithImage, 1, commandName);
            return -1;
        }
        // Marked before loading, so the area of the old picture is recomposed.
        PropagateDirtyToParents(node);
        changed = true;
        if (LoadLayerImage(image, ArgString(kArgLayerFile)) != 0) {
            // A failed load also requests quit.
            g_QuitRequested = 1;
            return -1;
        }
    }
    if (ApplyLayerProperties(node, image, group, path, w, h, &changed) != 0) return -1;
    // Priority, file and property changes are propagated once, here at the end.
    if (changed) PropagateDirtyToParents(node);
    return 0;
}

int32_t CmdGetLayerInfo() {
    if (DecodeCommandArgs(kCmdLayerinfo) != 0) return -1;
    char path[kEnginePathSize];
    const int32_t mode = NormalizeEnginePath(path, ArgString(kArgLayerinfoPath), CurrentLayerDir(), 0);
    if (mode < 0) return -1;
    NamedNode* node = FindNodeByPath(g_LayerRoot, path, mode);
    const LayerImage* image = ImageOf(node);
    const ArgVariable out = ArgRef(kArgLayerinfoOut);
    // A missing layer stores the empty value and still succeeds.
    if (!image) {
        StoreEmpty(out);
        return 0;
    }

    // Only the first given selector in this order is answered; with both width and x given, x is
    // returned.
    const uint32_t order[] = {kArgLayerinfoExists,    kArgLayerinfoVisible,   kArgLayerinfoOpacity,  kArgLayerinfoRulePhase,
                              kArgLayerinfoRule,      kArgLayerinfoRuleVague, kArgLayerinfoX,        kArgLayerinfoY,
                              kArgLayerinfoPriority,  kArgLayerinfoBlend,     kArgLayerinfoWidth,    kArgLayerinfoHeight,
                              kArgLayerinfoHitColour, kArgLayerinfoHitAlpha,  kArgLayerinfoHitPixel, kArgLayerinfoPixel,
                              kArgLayerinfoBounds};
    // With no selector given, 0 is stored.
    uint32_t selector = 0;
    for (uint32_t id : order) {
        if (HasArg(id)) {
            selector = id;
            break;
        }
    }
    int64_t result = 0;
    switch (selector) {
    case kArgLayerinfoExists: result = 1; break;
    case kArgLayerinfoVisible: result = image->visible; break;
    case kArgLayerinfoOpacity: result = image->opacity; break;
    case kArgLayerinfoRulePhase: result = image->rulePhase; break;
    case kArgLayerinfoRule:
        SetStringElement(out.number, out.index, image->rulePath ? image->rulePath : "");
        return 0;
    case kArgLayerinfoRuleVague: result = image->ruleVague; break;
    case kArgLayerinfoX: result = image->x; break;
    case kArgLayerinfoY: result = image->y; break;
    case kArgLayerinfoPriority: result = node->sortKey; break;
    case kArgLayerinfoBlend: result = image->blendMode; break;
    case kArgLayerinfoWidth: result = image->width; break;
    case kArgLayerinfoHeight: result = image->height; break;
    case kArgLayerinfoHitColour:
    case kArgLayerinfoHitAlpha:
    case kArgLayerinfoHitPixel: {
        // For the three hit selectors, the argument's value picks the window.
        const uint32_t* p = HitPixel(node, image, ArgInt(selector));
        if (!p) result = -1;
        else if (selector == kArgLayerinfoHitColour) result = *p & kColourMask;
        else if (selector == kArgLayerinfoHitAlpha) result = *p >> 24;
        else result = static_cast<int32_t>(*p);
        break;
    }
    case kArgLayerinfoPixel: {
        if (!HasArg(kArgLayerinfoAtX) || !HasArg(kArgLayerinfoAtY)) {
            ReportErrorAtLine(kErrLayerInfoNeedsPoint, 1, CommandNameTable[kCmdLayerinfo],
                              ArgumentNameTable[kCmdLayerinfo][kArgLayerinfoPixel]);
            return -1;
        }
        const int64_t x = Low32(ArgInt(kArgLayerinfoAtX)), y = Low32(ArgInt(kArgLayerinfoAtY));
        if (x < 0 || y < 0 || x >= image->width || y >= image->height || !image->pixels) result = -1;
        else result = image->pixels[y * image->width + x] & kColourMask;
        break;
    }
    // The bounds choice is taken from the at-x argument.
    case kArgLayerinfoBounds: result = OpaqueBound(image, ArgInt(kArgLayerinfoAtX)); break;
    default: break;
    }
    SetIntElement(out.number, out.index, result);
    return 0;
}
