// pagecells FOLDER LABEL [LAYER]: runs a compiled game (FOLDER holds its vkbin\) from LABEL in the
// thread "SYSTEM" on the headless devices until its message text waits for a click, and prints the
// text layer's place and the cells its characters were drawn in, in window pixels, as JSON:
//   {"window":[w,h],"layer":[x,y,w,h],"cells":[[x,y,w,h],...]}
// With LAYER (a layer path as the script writes it) the label runs until its thread first waits,
// and the cells are those of the characters that the image command drew into that layer.
// The layout is the engine's own; only the glyphs are fake. Each inks its advance box but the
// first column and row, so that neighbouring cells stay apart in the layer's picture and each
// cell is read back as the box around its ink plus that column and row (exact for cells no
// higher than wide: the blit stretches a higher cell's blank row). A character without ink (a
// space) has no cell.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/data/formats.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/script/vm.h"
#include "layers/layer_image.h"
#include "layers/text/fonts.h"
#include "layers/text/headless/font_device_headless.h"
#include "layers/text/message_text.h"
#include "program/engine_tables.h"
#include "program/startup.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr int kMaxPasses = 1000000;
constexpr int kSupersampling = 4;  // the anti-aliased canvas' pixels per cell pixel
constexpr uint32_t kInkAlpha = 128;

int Fail(const std::string& why) {
    std::fprintf(stderr, "pagecells: %s\n", why.c_str());
    return 1;
}

// The layer that the image command draws into, when that is what is laid out.
const char* g_DrawnLayer = nullptr;

// The advance box of a fixed-pitch face (a two-byte character is as wide as the font is high, a
// one-byte one half as wide), less its first column and row; spaces stay blank as real ones do.
void InsetBoxGlyph(const std::string& character, int32_t fontHeight, uint8_t* bits, int32_t side) {
    if (character == " " || character == "　") return;
    const bool antialiased = g_DrawnLayer ? g_FontSlotAntialias[g_CurrentFontSlot] == 1
                                          : g_TextObject && g_TextObject->antialias == 1;
    const int32_t inset = antialiased ? kSupersampling : 1;
    const int32_t width = character.size() == 2 ? fontHeight : fontHeight / 2;
    for (int32_t y = inset; y < fontHeight; ++y)
        for (int32_t x = inset; x < width; ++x) HeadlessFontDevice::Ink(bits, side, x, y);
}

struct Box {
    int32_t left, top, right, bottom;  // inclusive
};

// The boxes around the 4-connected areas of ink in a picture.
std::vector<Box> InkAreas(const LayerImage& image) {
    const int32_t w = image.width, h = image.height;
    std::vector<uint8_t> seen(static_cast<size_t>(w) * h);
    auto ink = [&](int32_t x, int32_t y) { return (image.pixels[static_cast<size_t>(y) * w + x] >> 24) >= kInkAlpha; };
    std::vector<Box> boxes;
    std::vector<std::pair<int32_t, int32_t>> stack;
    for (int32_t y0 = 0; y0 < h; ++y0) {
        for (int32_t x0 = 0; x0 < w; ++x0) {
            if (seen[static_cast<size_t>(y0) * w + x0] || !ink(x0, y0)) continue;
            Box box{x0, y0, x0, y0};
            stack.assign(1, {x0, y0});
            seen[static_cast<size_t>(y0) * w + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
                for (const auto& [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    uint8_t& s = seen[static_cast<size_t>(ny) * w + nx];
                    if (s || !ink(nx, ny)) continue;
                    s = 1;
                    stack.emplace_back(nx, ny);
                }
            }
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Where the layer's picture stands in its window: its offset and its groups' up to the window's.
void WindowOffset(const NamedNode* node, int64_t* x, int64_t* y) {
    *x = *y = 0;
    for (; node && node->parent; node = node->parent) {
        if (const auto* image = static_cast<const LayerImage*>(node->payload)) {
            if (image->isWindowRoot) break;
            *x += image->x;
            *y += image->y;
        }
    }
}

std::string Errors(const HeadlessHost& host) {
    std::string all;
    for (const std::string& e : host.errorDialogs) all += "\n" + e;
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pagecells <folder holding vkbin/> <label> [<layer>]\n");
        return 2;
    }
    g_DrawnLayer = argc == 4 ? argv[3] : nullptr;
    if (chdir(argv[1]) != 0) return Fail(std::string("no folder ") + argv[1]);
    FakeClockHost host;
    g_Host = &host;
    g_HeadlessFontDevice.glyph = InsetBoxGlyph;

    // Start-up's portable steps, in its order.
    if (InitDataDecodeTables() != 0) return Fail("no decode tables");
    InitEngineTables();
    if (CreateWindowRecords() != 0 || LoadProjectConfig() != 0) return Fail("no project configuration" + Errors(host));
    InitScreenSizes(g_WindowRecords[0]);
    CreateRootObjects();
    if (BootScripts() != 0) return Fail("the scripts did not load" + Errors(host));

    const int32_t label = FindLabel(argv[2], static_cast<uint32_t>(std::strlen(argv[2])));
    if (label < 0) return Fail(std::string("no label ") + argv[2]);
    auto* system = static_cast<ThreadContext*>(FindNodeByPath(g_ThreadRoot, "SYSTEM", 0)->payload);
    const LabelRecord& start = g_LabelTable[label];
    if (BindThreadToScript(system, start.scriptNumber) != 0) return Fail("the label's script did not load");
    system->pc = start.target;
    system->blockDepth = static_cast<int8_t>(start.blockDepth);
    system->loopDepth = static_cast<int8_t>(start.loopDepth);

    TextObject* t = g_TextObject;
    NamedNode* layer = nullptr;
    if (g_DrawnLayer) {
        // One pass runs the label up to its first wait.
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
        char path[kEnginePathSize];
        if (NormalizeEnginePath(path, g_DrawnLayer, g_CurrentLayerDir, 0) < 0) return Fail("a bad layer path");
        layer = FindNodeByPath(g_LayerRoot, path, 0);
        if (g_QuitRequested || !host.errorDialogs.empty()) return Fail("the label did not run" + Errors(host));
    }
    for (int pass = 0; !g_DrawnLayer && !t->waitingForClick; ++pass) {
        if (pass == kMaxPasses || g_QuitRequested || !host.errorDialogs.empty())
            return Fail("the page was not typed to a click wait" + Errors(host));
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
        host.now += kFrameMs;
    }
    if (!g_DrawnLayer) layer = t->targetLayer;
    // A proportional face advances by its glyphs' ink, which only the real glyphs know.
    if (IsSelectedFontProportional() != 0) return Fail(std::string("the face is not fixed-pitch: ") + GetSelectedFontName());
    const LayerImage* image = static_cast<const LayerImage*>(layer ? layer->payload : nullptr);
    if (!image || !image->pixels) return Fail("no text layer");

    int64_t x = 0, y = 0;
    WindowOffset(layer, &x, &y);
    std::printf("{\"window\":[%d,%d],\"layer\":[%lld,%lld,%d,%d],\"cells\":[", g_WindowRecords[0]->width,
                g_WindowRecords[0]->height, static_cast<long long>(x), static_cast<long long>(y), image->width,
                image->height);
    const char* separator = "";
    for (const Box& b : InkAreas(*image)) {
        std::printf("%s[%lld,%lld,%d,%d]", separator, static_cast<long long>(x + b.left - 1),
                    static_cast<long long>(y + b.top - 1), b.right - b.left + 2, b.bottom - b.top + 2);
        separator = ",";
    }
    std::printf("]}\n");
    return 0;
}
