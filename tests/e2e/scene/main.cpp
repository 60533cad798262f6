// vkscene GAME_FOLDER FRAMES OUT_PREFIX WxH...: boots the game of GAME_FOLDER (its packs and
// its user settings) as the engine does, steps FRAMES frames, then presents the main window at
// each client size WxH as the window procedure's repaint does and writes what the presenter
// copied to the window as OUT_PREFIX-WxH.png (RGB: the window keeps no alpha). Exit code 0 done,
// 1 failed, 2 bad usage.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../png_capture.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/present/headless/gdi_copy_headless.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "program/engine_tables.h"
#include "program/frame_step.h"
#include "program/startup.h"
#include "program/user_settings.h"

namespace {

// No monitor limits the client size here.
constexpr int32_t kUnlimitedDesktop = 16384;

bool Boot(const char* folder) {
    if (chdir(folder) != 0) return false;
    std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", folder);
    LoadUserSettings();
    // No Direct3D here: a game that draws with it is shown as GDI would show it, which at its own
    // size is the composed frame.
    g_UseDirect3D = 0;
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    if (InitDataDecodeTables() != 0 || BuildPackIndex() != 0) return false;
    InitEngineTables();
    if (CreateWindowRecords() != 0 || LoadProjectConfig() != 0) return false;
    WindowRecord* main = g_WindowRecords[0];
    g_DesktopWidth = g_DesktopHeight = kUnlimitedDesktop;
    InitScreenSizes(main);
    AllocScaledFrameBuffer();
    PrepareWindowRecord(main, g_WindowTitle);
    g_WindowSlots[0] = 1;
    if (!g_WindowDevice->CreateEngineWindow(main, g_InstanceName, g_WindowTitle)) return false;
    CreateRootObjects();
    if (BootScripts() != 0) return false;
    CreateRenderWorkers();
    ResetFramePacingClock();
    return true;
}

// What the main window shows at a cw x ch client area: the presenter's one copy of a repaint.
bool Present(int32_t cw, int32_t ch, const std::string& out) {
    WindowRecord* main = g_WindowRecords[0];
    {
        PresentationLock sizing;  // as the size handler changes them
        g_ClientWidth = g_DisplayWidth = cw;
        g_ClientHeight = g_DisplayHeight = ch;
        ResizeScaledFrameBuffer(cw, ch);
    }
    RecordedGdiCopies().clear();
    RepaintWindow(main);
    if (RecordedGdiCopies().size() != 1) return false;
    const GdiCopy& c = RecordedGdiCopies()[0].copy;
    if (c.srcWidth != c.dstWidth || c.srcHeight != c.dstHeight || c.dstWidth != cw || c.dstHeight != ch) {
        std::fprintf(stderr, "vkscene: the copy at %dx%d is no 1:1 copy of the client area\n", cw, ch);
        return false;
    }
    return WriteCapturePng(std::fopen(out.c_str(), "wb"), cw, ch, static_cast<const uint8_t*>(c.bits));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: vkscene GAME_FOLDER FRAMES OUT_PREFIX WxH...\n", stderr);
        return 2;
    }
    const int frames = std::atoi(argv[2]);
    const std::string prefix = argv[3];
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int i = 4; i < argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return 2;
        sizes.emplace_back(w, h);
    }
    bool ok = Boot(argv[1]);
    for (int i = 0; ok && i < frames; ++i) ok = StepFrame() == 0;
    for (size_t i = 0; ok && i < sizes.size(); ++i) {
        const auto [w, h] = sizes[i];
        ok = Present(w, h, prefix + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    }
    for (const std::string& text : DefaultHeadlessHost().errorDialogs) {
        std::fprintf(stderr, "vkscene: error dialog: %s\n", text.c_str());
        ok = false;
    }
    if (!ok) std::fputs("vkscene: no picture of the scene\n", stderr);
    return ok ? 0 : 1;
}
