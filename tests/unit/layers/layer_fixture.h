// A layer tree as start-up leaves it (the nameless root at the main window's size and the group
// "W0" as the current layer directory), deleted again after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/named_tree.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "program/engine_tables.h"

namespace layertest {

inline LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }
// A pixel from its bytes.
constexpr uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }
// The layer's picture, row after row.
inline std::vector<uint32_t> Pixels(NamedNode* node) {
    const LayerImage* image = ImageOf(node);
    return {image->pixels, image->pixels + static_cast<size_t>(image->width) * image->height};
}

// A canvas of w x h pixels `fill` with the picture (pw x ph) placed with its corner at (x, y), cut
// to the canvas.
inline std::vector<uint32_t> OnCanvas(const std::vector<uint32_t>& picture, int pw, int ph, int w, int h, int x, int y,
                                      uint32_t fill) {
    std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, fill);
    for (int cy = 0; cy < h; ++cy)
        for (int cx = 0; cx < w; ++cx) {
            const int px = cx - x, py = cy - y;
            if (px >= 0 && px < pw && py >= 0 && py < ph) canvas[static_cast<size_t>(cy) * w + cx] = picture[py * pw + px];
        }
    return canvas;
}

struct LayerTreeScope {
    NamedNode* savedRoot = g_LayerRoot;
    char* savedDir = g_CurrentLayerDir;
    char dir[8] = "W0";

    explicit LayerTreeScope(int32_t width = 640, int32_t height = 480) {
        for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
        g_LayerRoot = CreateNamedNode("", 0, true);
        g_LayerRoot->payload = CreateRootLayerImage(width, height);
        g_CurrentLayerDir = dir;
        CreateGroupLayer("W0", width, height, 1);
    }
    ~LayerTreeScope() {
        DeleteLayerChildren(g_LayerRoot);
        std::free(g_LayerRoot->payload);
        std::free(g_LayerRoot->name);
        std::free(g_LayerRoot);
        g_LayerRoot = savedRoot;
        g_CurrentLayerDir = savedDir;
    }
    LayerTreeScope(const LayerTreeScope&) = delete;
    LayerTreeScope& operator=(const LayerTreeScope&) = delete;

    static NamedNode* W0() { return FindNodeByPath(g_LayerRoot, "W0", 1); }
    // A plain layer (group with a trailing "/") at a root-relative path, or NULL.
    static NamedNode* Find(const std::string& path) {
        bool group = !path.empty() && path.back() == '/';
        std::string p = group ? path.substr(0, path.size() - 1) : path;
        return FindNodeByPath(g_LayerRoot, p.c_str(), group ? 1 : 0);
    }
    // A plain layer with a fresh image of w x h, all pixels `colour`.
    static NamedNode* Plain(const char* path, int64_t priority, int32_t w = 1, int32_t h = 1, uint32_t colour = 0) {
        NamedNode* node = CreateLayerNode(g_LayerRoot, path, 0, priority);
        LayerImage* image = GetOrCreateLayerImage(node);
        image->width = w;
        image->height = h;
        image->pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * 4 * (h + 1) + 4));
        for (int i = 0; i < w * h; ++i) image->pixels[i] = colour;
        return node;
    }
};

// Clears every change mark below the root, as the frame step does after presenting.
inline void ResetMarks() {
    ResetDirtyRects(g_LayerRoot->firstChild);
    LayerImage* root = ImageOf(g_LayerRoot);
    root->dirty = 0;
    root->dirtyCount = 0;
    root->hasDirtyRect = 0;
}

}  // namespace layertest
