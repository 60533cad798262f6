// Frame archives from outside: any file loads or is refused with a report, and every frame of a
// loaded archive (and the frames just outside it) shows or fails without reading outside the
// file; a shown picture is whole (the sanitizers see each pixel read).
#include <cstdint>
#include <cstdlib>

#include "engine/base/named_tree.h"
#include "layers/frames/frame_archive.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "tests/fuzz/memory_host.h"

namespace {

NamedNode* TargetLayer() {
    static NamedNode* layer = [] {
        for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
        g_LayerRoot = CreateNamedNode("", 0, true);
        g_LayerRoot->payload = CreateRootLayerImage(64, 64);
        NamedNode* node = CreateLayerNode(g_LayerRoot, "a", 0, 1);
        GetOrCreateLayerImage(node);
        return node;
    }();
    return layer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseMemoryHost(data, size);
    NamedNode* node = TargetLayer();
    auto* image = static_cast<LayerImage*>(node->payload);
    std::free(image->pixels);
    image->pixels = nullptr;
    image->width = image->height = 1;

    const int32_t loaded = LoadFrameArchive("fuzz.vkp");
    if (loaded != 0 && !g_ErrorDialogShown) __builtin_trap();  // a refusal must report
    const int64_t count = g_FrameArchive.frameCount;
    for (int64_t i = -1; i <= count && i < 1000; ++i) {
        g_QuitRequested = 0;
        ShowArchiveFrame(node, i);
    }
    if (image->pixels) {
        uint32_t sum = 0;
        const size_t pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
        for (size_t i = 0; i < pixels; ++i) sum += image->pixels[i];
        if (sum == 0x12345678u) image->hasAlpha ^= 1;
    }
    FreeFrameArchive();
    return 0;
}
