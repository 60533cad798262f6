/*
 * Builds and tears down the layer tree: NamedNode nodes, each carrying a LayerImage payload whose
 * reference count lets several nodes share one picture. CreateLayerNode places a payloadless node
 * under its parent group by priority, and CreateLayerImage or ShareLayerImage then gives it an
 * image. FreeLayer removes one node only after detaching it from the window records, the hit-test
 * globals and the text object, then drops its reference; the image is destroyed when the count
 * reaches zero. Subtrees are deleted children first, and CmdDeleteLayer chooses between one node
 * and its subtree by the path's normalisation mode.
 */
#include "layers/layer_tree.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/present/tile_textures.h"
#include "display/window/engine_window.h"
#include "display/window/window_input.h"
#include "engine/base/named_tree.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "engine/base/threads.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "layers/compose/dirty_marks.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/text/message_text.h"

namespace {


constexpr int16_t kFullOpacity = 256;
constexpr int16_t kNoRuleTransition = 256;
constexpr int32_t kDefaultToneLevel = 128;
constexpr uint32_t kDefaultToneColour = 0x808080;

// The cast is unchecked; a node from CreateLayerNode yields NULL here until an image is attached.
LayerImage* ImageOf(NamedNode* node) { return static_cast<LayerImage*>(node->payload); }

// Frees everything the image owns, so it may run only once its last reference is gone.
void DestroyLayerImage(LayerImage* image) {
    ReleaseTileTextures(image);
    std::free(image->pixels);
    std::free(image->rulePath);
    std::free(image->auxPath);
    FreeGifFrames(image);
    std::free(image);
}

// The last component of a path; the second byte of a double-byte character is never a '/'.
const char* LastComponent(const char* path) {
    // Example: "a/b/c" gives "c"; a path ending in '/' gives the empty string after it.
    const char* name = path;
    for (const char* p = path; *p;) {
        if (*p == '/') {
            name = ++p;
            continue;
        }
        p += SjisCharLength(p);
    }
    return name;
}

}  // namespace

LayerImage* CreateRootLayerImage(int32_t width, int32_t height) {
    // calloc leaves refCount 0 and both paths NULL; with a count of 0, FreeLayer never destroys
    // this image.
    auto* image = static_cast<LayerImage*>(std::calloc(1, sizeof(LayerImage)));
    if (!image) {
        ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    return image;
}

int32_t CreateLayerImage(NamedNode* node) {
    if (!node) return 1;
    auto* image = static_cast<LayerImage*>(std::calloc(1, sizeof(LayerImage)));
    char* rulePath = static_cast<char*>(std::calloc(1, kLayerTextSize));
    char* auxPath = static_cast<char*>(std::calloc(1, kLayerTextSize));
    // All three are allocated before any is used, so a failure leaves the node's payload
    // untouched.
    if (!image || !rulePath || !auxPath) {
        std::free(image);
        std::free(rulePath);
        std::free(auxPath);
        ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
        return 1;
    }
    image->visible = 1;
    image->opacity = kFullOpacity;
    image->width = 1;
    image->height = 1;
    image->rulePhase = kNoRuleTransition;
    image->toneLevel = kDefaultToneLevel;
    image->toneColour = kDefaultToneColour;
    image->hasAlpha = 0;
    image->rulePath = rulePath;
    image->auxPath = auxPath;
    image->refCount = 1;
    node->payload = image;
    return 0;
}

LayerImage* GetOrCreateLayerImage(NamedNode* node) {
    // Always makes a new image through CreateLayerImage and overwrites whatever payload the node
    // had.
    if (!node || CreateLayerImage(node) != 0) return nullptr;
    return ImageOf(node);
}

int32_t ShareLayerImage(NamedNode* node, LayerImage* image) {
    if (node && image) {
        node->payload = image;
        image->refCount++;
    }
    return 0;
}

LayerImage* AttachLayerImage(NamedNode* node, LayerImage* image) {
    if (!node) return nullptr;
    ShareLayerImage(node, image);
    return image;
}

// ResolveGroupPath finds the parent group, and only the last component becomes the node's name.
NamedNode* CreateLayerNode(NamedNode* root, const char* path, uint8_t group, int64_t priority) {
    if (!path) {
        ReportErrorAtLineNoArgs(kErrNoPathBuffer, 1);
        return nullptr;
    }
    NamedNode* parent = ResolveGroupPath(path, root);
    if (!parent) return nullptr;
    const char* name = LastComponent(path);
    NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group != 0);
    if (!node) return nullptr;
    InsertChildSorted(parent, node, priority);
    return node;
}

LayerImage* CreateGroupLayer(const char* path, int32_t width, int32_t height, int64_t priority) {
    if (!path) {
        ReportErrorAtLineNoArgs(kErrNoPathBuffer, 1);
        return nullptr;
    }
    NamedNode* node = CreateLayerNode(g_LayerRoot, path, 1, priority);
    LayerImage* image = GetOrCreateLayerImage(node);
    // The picture is requested only when the image exists; either failure ends up at the FreeLayer
    // below.
    uint32_t* pixels = image ? AllocPictureBuffer(nullptr, width, height, path, kErrFileOutOfMemory) : nullptr;
    if (!pixels) {
        // No group stays in the tree without its picture.
        if (node) FreeLayer(node);
        return nullptr;
    }
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The image is marked wholly changed and the node dirty, so the composer redraws the cleared
    // group.
    MarkWhollyChanged(image);
    MarkLayerDirty(node);
    return image;
}

int32_t SwapLayerPriorities(NamedNode* a, NamedNode* b) {
    if (!a || !b) return 0;
    // Both keys are read before either node changes, since setting a's priority first would lose
    // its old key.
    const int64_t keyA = a->sortKey, keyB = b->sortKey;
    SetNodePriority(a, keyB);
    SetNodePriority(b, keyA);
    return 1;
}

int32_t SwapLayers(NamedNode* a, NamedNode* b, int32_t mode) {
    if (!a || !b) return 0;
    // Dirt is propagated before the swap, so both old places are redrawn.
    PropagateDirtyToParents(a);
    PropagateDirtyToParents(b);
    SwapLayerPriorities(a, b);
    // Name, length and hash move together so that lookups by name stay consistent with the swapped
    // nodes.
    std::swap(a->name, b->name);
    std::swap(a->nameLength, b->nameLength);
    std::swap(a->nameHash, b->nameHash);
    LayerImage* ia = ImageOf(a);
    LayerImage* ib = ImageOf(b);
    // Every path returns 0; without both images or with another mode, only priorities and names
    // are exchanged.
    if (!ia || !ib || (mode != 1 && mode != 2)) return 0;
    std::swap(ia->x, ib->x);
    std::swap(ia->y, ib->y);
    if (mode == 2) {
        std::swap(ia->visible, ib->visible);
        std::swap(ia->opacity, ib->opacity);
        std::swap(ia->rulePhase, ib->rulePhase);
        std::swap(ia->ruleVague, ib->ruleVague);
        std::swap(ia->blendMode, ib->blendMode);
    }
    return 0;
}

// The order matters: every global that can reach the node or its image is cleared before the node
// is unlinked and freed.
void FreeLayer(NamedNode* node) {
    if (!node) return;
    LayerImage* image = ImageOf(node);
    if (image && image->isWindowRoot) {
        // Out of the windows' reach before it goes: the main thread may be repainting it.
        PresentationLock lock;
        image->isWindowRoot = 0;
        for (WindowRecord* record : g_WindowRecords)
            if (record && record->rootLayer == node) record->rootLayer = nullptr;
    }
    // The window procedure's drag-mask test reads the layer and its picture on every click.
    if (node == g_HitTestLayer || (image && image == g_HitTestImage && image->refCount <= 1)) {
        // When other nodes still share the image, it stays the hit-test image unless this node was
        // the hit-test layer.
        g_HitTestLayer = nullptr;
        g_HitTestImage = nullptr;
    }
    if (image && image->isTextTarget) {
        image->isTextTarget = 0;
        if (g_TextObject) g_TextObject->targetLayer = nullptr;
    }
    UnlinkNode(node);
    // The guard keeps a zero count, as the root image has, from wrapping; the node's name and the
    // node are freed either way.
    if (image && image->refCount > 0 && --image->refCount == 0) DestroyLayerImage(image);
    std::free(node->name);
    std::free(node);
}

void DeleteLayerChildren(NamedNode* node) {
    for (NamedNode* child = node->firstChild; child;) {
        // The sibling is taken before FreeLayer frees the child; groups are emptied first because
        // FreeLayer does not recurse.
        NamedNode* next = child->nextSibling;
        if (child->isGroup) DeleteLayerChildren(child);
        FreeLayer(child);
        child = next;
    }
}

void DeleteLayerTree(NamedNode* node) {
    if (!node) return;
    DeleteLayerChildren(node);
    FreeLayer(node);
}

int32_t CmdDeleteLayer() {
    // -1 ends the thread's turn after the decoding error.
    if (DecodeCommandArgs(kCmdDeletelayer) != 0) return -1;
    char path[kEnginePathSize];
    const int32_t mode =
        NormalizeEnginePath(path, ArgString(kArgDeletelayerPath), g_CurrentLayerDir ? g_CurrentLayerDir : "", 0);
    if (mode < 0) return -1;
    if (!g_LayerRoot) return 0;
    NamedNode* node = FindNodeByPath(g_LayerRoot, path, mode);
    // An unknown path or a node without an image is ignored, not reported.
    if (!node || !node->payload) return 0;
    // Parents are marked before the free, while the node still links to them.
    PropagateDirtyToParents(node);
    // Mode 1 from the normaliser removes the whole subtree; any other mode removes only this node.
    if (mode == 1) DeleteLayerTree(node);
    else FreeLayer(node);
    return 0;
}
