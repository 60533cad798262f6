// Direct3D drawing turned off by a failed frame on the frame thread while the main thread's window
// procedure asks whether it draws with Direct3D (a size or state change requests a new device),
// the window procedure's repaint while the frame thread draws on the device, and a sprite's
// textures made on the frame thread while the repaint draws.
// Also built alone for the ThreadSanitizer run (tests/CMakeLists.txt, preset native-tsan), which
// sees the two threads meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/present/recording_device_fixture.h"
#include "display/present/tile_textures.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/named_tree.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"
#include "hang_guard.h"
#include "layers/layer_image.h"
#include "thread_rule_recorder.h"

namespace {

using presenttest::kFailed;

class Direct3DThreadTest : public presenttest::RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ResetWindowInputState();
        pixels.assign(static_cast<size_t>(kSide) * (kSide + 1) + 1, 0xFF102030);
        root.width = root.height = kSide;
        root.visible = 1;
        root.pixels = pixels.data();
        rootNode.payload = &root;
        main.width = main.height = kSide;
        main.shown = 1;
        main.rootLayer = &rootNode;
        g_WindowRecords[0] = &main;
        g_ClientWidth = g_ClientHeight = kSide;
        g_FrameTextureWidth = g_FrameTextureHeight = 256;
    }
    void TearDown() override {
        g_WindowRecords[0] = nullptr;
        g_ClientWidth = g_ClientHeight = 0;
        g_FrameTextureWidth = g_FrameTextureHeight = 0;
        ResetWindowInputState();
        RecordingDeviceTest::TearDown();
    }
    // The frame step's drawing of a picture that changed, under the lock its caller holds.
    void PresentChangedFrame() {
        root.dirty = 1;
        root.recomposeArea[2] = root.recomposeArea[3] = kSide - 1;
        PresentWindowIfDirty(&main);
    }
    static constexpr int32_t kSide = 200;
    std::vector<uint32_t> pixels;
    LayerImage root{};
    NamedNode rootNode{};
    WindowRecord main{};
};

TEST_F(Direct3DThreadTest, AFailedFrameTurnsDirect3DOffWhileTheWindowProcedureAsksAboutIt) {
    HangGuard guard("the frame thread never presented");
    ASSERT_EQ(InitDirect3D(), 0);
    device.drawResult = kFailed;
    std::atomic<bool> done{false};
    std::thread frame([&] {
        PresentationLock lock;
        PresentChangedFrame();
        done = true;
    });
    // The reset-size item of the system menu, as the user picks it while the frame is drawn.
    while (!done) OnSystemCommand(&main, kMenuResetWindowSize);
    frame.join();
    EXPECT_EQ(g_UseDirect3D, 0);  // the next frames go to GDI
    // Once GDI draws, a size change asks for no device.
    g_DeviceResetRequested = 0;
    OnSystemCommand(&main, kMenuResetWindowSize);
    EXPECT_EQ(g_DeviceResetRequested, 0);
}

// A WM_PAINT or an activation reaches the main window while the frame thread draws: the device is
// made without D3DCREATE_MULTITHREADED, so the repaint asks for its cooperative level only once the
// frame thread has let go of it, and a device found not reset is still left to the frame step.
TEST_F(Direct3DThreadTest, TheRepaintAsksTheDeviceOnlyOnceTheFrameThreadHasLetGoOfIt) {
    HangGuard guard("the repaint and the frame thread stopped each other");
    ThreadRuleRecorder rules;
    ASSERT_EQ(InitDirect3D(), 0);
    device.cooperativeLevels = {d3d::kDeviceNotReset};
    std::atomic<bool> drawing{false};
    std::thread frame([&] {
        PresentationLock lock;
        PresentChangedFrame();
        drawing = true;
        // The frame goes on until the repaint waits for it.
        while (PresentationLockWaiters() == 0) std::this_thread::yield();
    });
    while (!drawing) std::this_thread::yield();
    host.calls.clear();
    RepaintWindow(&main);
    frame.join();
    EXPECT_EQ(ThreadRuleRecorder::Broken(), std::vector<std::string>{});
    // Not drawn: the device is to be made again.
    EXPECT_EQ(host.calls, std::vector<std::string>{"TestCooperativeLevel"});
    EXPECT_EQ(g_DeviceResetRequested, 1);
    host.calls.clear();
    PrepareDirect3DFrame();
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const std::string& c) { return c.rfind("CreateDevice ", 0) == 0; }),
              1);
    EXPECT_EQ(g_DeviceResetRequested, 0);
}

// The sprite operation runs in the frame thread's script pass, outside the lock, while the main
// thread's repaint may be drawing on the device: the sprite's textures are made and filled only
// once the repaint has let go of it.
TEST_F(Direct3DThreadTest, ASpritesTexturesAreMadeOnlyOnceTheRepaintHasLetGoOfTheDevice) {
    HangGuard guard("the sprite and the repaint stopped each other");
    ThreadRuleRecorder rules;
    ASSERT_EQ(InitDirect3D(), 0);
    std::vector<uint32_t> picture(64 * 64, 0xFF405060);
    LayerImage source{}, sprite{};
    source.width = source.height = sprite.width = sprite.height = 64;
    source.pixels = picture.data();
    g_TileUpload = {0, 0, 64, 64, 0, 0, 0, &source, &sprite};
    std::atomic<bool> pasted{false};
    std::thread frame;
    {
        PresentationLock repaint;
        host.calls.clear();
        frame = std::thread([&] {
            EXPECT_EQ(CreateTileTextures(1), 0);
            pasted = true;
        });
        // The repaint goes on until the paste waits for it, or has ended without waiting.
        while (PresentationLockWaiters() == 0 && !pasted) std::this_thread::yield();
        EXPECT_FALSE(pasted) << "the paste did not wait for the repaint";
    }
    frame.join();
    EXPECT_EQ(ThreadRuleRecorder::Broken(), std::vector<std::string>{});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"CreateTexture 64x64 21", "UploadTexture #1 64x64 21"}));
    ReleaseTileTextures(&sprite);
    g_TileUpload = {};
}

}  // namespace
