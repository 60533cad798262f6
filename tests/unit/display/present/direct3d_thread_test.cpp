// Direct3D drawing turned off by a failed frame on the frame thread while the main thread's window
// procedure asks whether it draws with Direct3D (a size or state change requests a new device).
// Also built alone for the ThreadSanitizer run (tests/CMakeLists.txt, preset native-tsan), which
// sees the two threads meet.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/present/recording_device_fixture.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/named_tree.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"
#include "hang_guard.h"
#include "layers/layer_image.h"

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
        root.dirty = 1;
        root.recomposeArea[2] = root.recomposeArea[3] = kSide - 1;
        PresentWindowIfDirty(&main);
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

}  // namespace
