// The device's life and the frame drawn on it, against the recording device: what start-up makes
// and in which order, each failure's message, a frame's calls, the cooperative levels and the
// device made again, the movie's frames, the frame's own failures and the messages that wait for
// the presentation lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/present/present_device.h"
#include "display/present/recording_device_fixture.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"
#include "engine/base/named_tree.h"
#include "media/movie/movie.h"

namespace {

using presenttest::kFailed;
constexpr int32_t kGameW = 318, kGameH = 238;

// The calls that set one state: their order is SetupDeviceStates' own test's.
bool IsStateCall(const std::string& call) {
    return call.rfind("SetRenderState", 0) == 0 || call.rfind("SetSamplerState", 0) == 0 ||
           call.rfind("SetFVF", 0) == 0;
}

class Direct3DFrameTest : public presenttest::RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        ResetWindowInputState();
        savedDesktop[0] = g_DesktopWidth;
        savedDesktop[1] = g_DesktopHeight;
        g_DesktopWidth = 1280;
        g_DesktopHeight = 1024;
        main.width = kGameW;
        main.height = kGameH;
        main.shown = 1;
        main.rootLayer = &rootNode;
        g_WindowRecords[0] = &main;
        g_ClientWidth = kGameW;
        g_ClientHeight = kGameH;
        g_FrameTextureWidth = 512;
        g_FrameTextureHeight = 256;
        frame.assign(static_cast<size_t>(kGameW) * (kGameH + 1) + 1, 0xFF204060);
        root.width = kGameW;
        root.height = kGameH;
        root.visible = 1;
        root.pixels = frame.data();
        rootNode.payload = &root;
        ResetDirtyRects(&rootNode);
    }
    void TearDown() override {
        RecordingDeviceTest::TearDown();
        ResetWindowInputState();
        g_MoviePlaying = 0;
        g_FrameTextureWidth = g_FrameTextureHeight = 0;
        g_DesktopWidth = savedDesktop[0];
        g_DesktopHeight = savedDesktop[1];
        g_FullScreenLayout = 0;
    }
    std::vector<std::string> TakeCallsButStates() {
        std::vector<std::string> calls = TakeCalls();
        std::erase_if(calls, IsStateCall);
        return calls;
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& b : host.boxes) texts.push_back(b.caption + "|" + b.text);
        host.boxes.clear();
        return texts;
    }
    // One frame as the frame step presents it: the device's check outside the lock, the frame
    // under it.
    int32_t Frame() {
        PrepareDirect3DFrame();
        PresentationLock lock;
        return RenderFrameDirect3D(frame.data());
    }

    // A frame of the frame step over the main window's composed picture, which nothing changed
    // since the last one: the presentation and the change marks' reset.
    std::vector<std::string> StillFrame() {
        PrepareDirect3DFrame();
        PresentationLock lock;
        PresentWindowIfDirty(&main);
        ResetDirtyRects(&rootNode);
        return TakeCallsButStates();
    }

    WindowRecord main{};
    LayerImage root{};
    NamedNode rootNode{};
    std::vector<uint32_t> frame;
    int32_t savedDesktop[2] = {};
};

const std::vector<std::string> kMadeOnStart = {
    "EnumerateMonitors", "CreateDirect3D", "AdapterDisplayMode 0", "CreateDevice 0 0x42 1280x1024 21", "GetDeviceCaps",
    "TakeBackBuffer", "CreateVertexDeclaration", "SetVertexDeclaration", "CreateEffect 3",
    "CreateReadBackSurface 1280x1024 21",
};

// Released by ReleaseDirect3D: the effect and the declaration first, the device and the Direct3D
// object last.
const std::vector<std::string> kReleasedAll = {
    "Release Effect",        "Release VertexDeclaration", "Release BackBuffer",
    "Release FrameTexture",  "Release FrameUploadSurface", "Release ReadBackSurface",
    "Release Device",        "Release Direct3D",
};

// The first frame at level 3: the texture and its upload surface made, the frame uploaded and
// drawn through the effect with its parameters, and shown over the drawing area.
const std::vector<std::string> kFirstFrame = {
    "CreateFrameTexture 512x256 21",
    "CreateFrameUploadSurface 512x256 21",
    "UploadFrame 318x238",
    "BeginScene",
    "Clear 0xff000000",
    "SetTexture 0 frame",
    "SetTextureStageState 0 1 2",
    "SetTextureStageState 0 2 0",
    "SetRenderState 19 0x2",  // the blend: the frame replaces what is below it
    "SetRenderState 20 0x1",
    "SetRenderState 171 0x1",
    "SetPixelShader none",
    "SetTechnique VK_ShaderTest1",
    "SetEffectTexture VK_Texture frame",
    "SetEffectFloats VK_TexSize 512 256",
    "SetEffectFloats VK_TexDiffU 0.00390625 0",
    "BeginEffect",
    "BeginPass 0",
    "DrawQuad",
    "EndPass",
    "EndEffect",
    "EndScene",
    "Present 318x238",
};

std::vector<std::string> LaterFrame(std::vector<std::string> first) {
    first.erase(first.begin(), first.begin() + 2);
    return first;
}

TEST_F(Direct3DFrameTest, StartUpMakesTheDeviceAndWhatLivesWithItThenTheFirstFrameMakesTheTexture) {
    ASSERT_EQ(InitDirect3D(), 0);
    EXPECT_EQ(TakeCallsButStates(), kMadeOnStart);
    EXPECT_EQ(g_DeviceSettleFrames, 50u);
    EXPECT_EQ(g_RecreateFrameTexture, 1);

    EXPECT_EQ(Frame(), 0);
    std::vector<std::string> calls = TakeCalls();
    ASSERT_EQ(calls.front(), "TestCooperativeLevel");
    calls.erase(calls.begin());
    EXPECT_EQ(calls, kFirstFrame);
    // Every later frame sets the effect's parameters again and makes nothing: the upload surface
    // was cleared once, when it was made.
    EXPECT_EQ(Frame(), 0);
    calls = TakeCalls();
    calls.erase(calls.begin());
    EXPECT_EQ(calls, LaterFrame(kFirstFrame));
    EXPECT_TRUE(host.boxes.empty());

    // The whole texture on a quad: at 1:1 in a window of the game's size, the texture's size.
    ASSERT_EQ(device.quads.size(), 2u);
    EXPECT_FLOAT_EQ(device.quads[0][3].x, 512.0f);
    EXPECT_FLOAT_EQ(device.quads[0][0].y, 256.0f);

    // Level 2: the sharpened bilinear effect keeps its own sharpening.
    g_PixelShaderLevel = 2;
    Frame();
    calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetEffectFloats VK_TexDiffU 0.00390625 0"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetEffectFloats VK_TexSize 512 256"), 1);

    ReleaseDirect3D();
    EXPECT_EQ(TakeCalls(), kReleasedAll);
    EXPECT_FALSE(device.Has(DeviceObject::kDevice));
}

TEST_F(Direct3DFrameTest, TheDeviceIsMadeOnTheAdapterOfTheWindowsMonitorWithThatMonitorsSize) {
    HeadlessWindowDevice windows;
    WindowDevice* savedWindows = g_WindowDevice;
    g_WindowDevice = &windows;
    windows.monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const struct {
        int32_t number;  // the display device the window's centre lies on; -1 none
        const char* adapter;
        const char* device;
        int32_t desktopWidth;
    } kCases[] = {
        {1, "AdapterDisplayMode 1", "CreateDevice 1 0x42 1280x1024 21", 1280},
        {0, "AdapterDisplayMode 0", "CreateDevice 0 0x42 1920x1080 21", 1920},
        // A number past the monitors (an inactive device) takes the first monitor.
        {5, "AdapterDisplayMode 0", "CreateDevice 0 0x42 1920x1080 21", 1920},
        {-1, "AdapterDisplayMode 0", "CreateDevice 0 0x42 1920x1080 21", 1920},
    };
    for (const auto& c : kCases) {
        device.Reset();
        ResetPresentState();
        windows.monitorNumber = c.number;
        ASSERT_EQ(InitDirect3D(), 0) << c.number;
        const std::vector<std::string> calls = TakeCallsButStates();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ(calls[2], c.adapter) << c.number;
        EXPECT_EQ(calls[3], c.device) << c.number;
        EXPECT_EQ(g_DesktopWidth, c.desktopWidth) << c.number;
    }
    g_WindowDevice = savedWindows;
    ResetScreenState();
}

TEST_F(Direct3DFrameTest, EachStartUpFailureHasItsMessage) {
    const struct {
        const char* what;
        void (*arrange)(HeadlessPresentDevice&);
        std::vector<std::string> boxes;
        bool direct3DLeft;
    } kCases[] = {
        {"no Direct3D", [](HeadlessPresentDevice& d) { d.direct3DAvailable = false; },
         {"|[DX]オブジェクトを生成できませんでした。"}, false},
        {"no display mode", [](HeadlessPresentDevice& d) { d.adapterModeResult = kFailed; },
         {"|[DX]現在のディスプレイモードを取得できませんでした。(DispNo.0)"}, false},
        {"no device", [](HeadlessPresentDevice& d) { d.createDeviceResults = {kFailed, kFailed, kFailed}; },
         {"|[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。"}, false},
        {"pixel shader 1.4", [](HeadlessPresentDevice& d) { d.caps.pixelShaderVersion = d3d::PixelShaderVersion(1, 4); },
         {"環境チェック|"}, true},
        {"no vertex declaration", [](HeadlessPresentDevice& d) { d.vertexDeclarationResult = kFailed; },
         {"|CreateVertexDeclaration エラー."}, true},
        // A device of pixel shader 2.0 passes the check; the ps_3_0 effect fails.
        {"pixel shader 2.0 at level 3", [](HeadlessPresentDevice& d) {
             d.caps.pixelShaderVersion = d3d::PixelShaderVersion(2, 0);
             d.effectResult = kFailed;
         }, {"|[エラー] Shader Init Error."}, true},
    };
    for (const auto& c : kCases) {
        device.Reset();
        ResetPresentState();
        c.arrange(device);
        EXPECT_EQ(InitDirect3D(), 1) << c.what;
        std::vector<std::string> boxes = BoxTexts();
        // The capability check's advice is long: its caption and first line tell it.
        if (!boxes.empty() && boxes[0].rfind("環境チェック|ビデオカードにピクセルシェーダ 2.0以降", 0) == 0)
            boxes[0] = "環境チェック|";
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(device.Has(DeviceObject::kDirect3D), c.direct3DLeft) << c.what;
        TakeCalls();
    }
}

// What the device answers a frame's test, or a request waiting, and whether the device is made
// again for it.
const struct {
    const char* what;
    int32_t cooperativeLevel;
    uint8_t requested;
    bool remade;
} kDeviceChecks[] = {
    {"lost", d3d::kDeviceLost, 0, false},
    {"not reset", d3d::kDeviceNotReset, 0, true},
    {"asked for", d3d::kOk, 1, true},
    {"other", kFailed, 0, false},
    {"well", d3d::kOk, 0, false},
};

// A frame that presents a changed picture, and one over a picture that nothing changed: a device
// made again shows the whole picture either way.
TEST_F(Direct3DFrameTest, ALostDeviceKeepsDrawingOneNotResetOrARequestIsMadeAgainAndDrawsTheSameFrame) {
    ASSERT_EQ(InitDirect3D(), 0);
    ASSERT_EQ(Frame(), 0);
    TakeCalls();
    for (const bool still : {false, true}) {
        ResetDirtyRects(&rootNode);  // what the changed frames left
        for (const auto& c : kDeviceChecks) {
            device.cooperativeLevels = {c.cooperativeLevel};
            g_DeviceResetRequested = c.requested;
            std::vector<std::string> calls;
            if (still) {
                calls = StillFrame();
                // Nothing is left to show on the next one.
                EXPECT_EQ(StillFrame(), std::vector<std::string>{"TestCooperativeLevel"}) << c.what;
            } else {
                EXPECT_EQ(Frame(), 0) << c.what;
                calls = TakeCallsButStates();
            }
            ASSERT_EQ(calls.front(), "TestCooperativeLevel") << c.what;
            calls.erase(calls.begin());
            std::vector<std::string> want;
            if (c.remade) {
                // The frame texture and the back buffer go first; then everything, the device made
                // anew without a new capability check, and the frame texture with it.
                want = {"Release FrameTexture", "Release BackBuffer"};
                for (const std::string& r : kReleasedAll)
                    if (r != "Release FrameTexture" && r != "Release BackBuffer") want.push_back(r);
                for (const std::string& m : kMadeOnStart)
                    if (m != "GetDeviceCaps") want.push_back(m);
                want.insert(want.end(), kFirstFrame.begin(), kFirstFrame.end());
            } else if (!still) {
                want = LaterFrame(kFirstFrame);
            }
            std::erase_if(want, IsStateCall);
            EXPECT_EQ(calls, want) << c.what << (still ? ", still" : "");
            EXPECT_EQ(g_DeviceResetRequested, 0) << c.what;
        }
    }
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(g_UseDirect3D, 1);
}

// The window procedure's repaint draws at once, but never on a device that is to be made again:
// it leaves the picture to the frame step, which makes the device and shows the whole of it.
TEST_F(Direct3DFrameTest, ARepaintLeavesADeviceToBeMadeAgainToTheFrameStep) {
    ASSERT_EQ(InitDirect3D(), 0);
    ASSERT_EQ(Frame(), 0);
    for (const auto& c : kDeviceChecks) {
        ResetDirtyRects(&rootNode);
        device.cooperativeLevels = {c.cooperativeLevel};
        g_DeviceResetRequested = c.requested;
        TakeCalls();
        RepaintWindow(&main);
        std::vector<std::string> calls = TakeCallsButStates();
        std::erase(calls, "TestCooperativeLevel");
        std::vector<std::string> drawn = LaterFrame(kFirstFrame);
        std::erase_if(drawn, IsStateCall);
        EXPECT_EQ(calls, c.remade ? std::vector<std::string>{} : drawn) << c.what;
        // Whether drawn or not, the next frame shows the whole picture again.
        EXPECT_EQ(root.dirty, 1) << c.what;
        EXPECT_EQ(root.recomposeArea[2], kGameW - 1) << c.what;
        EXPECT_EQ(g_DeviceResetRequested, c.remade ? 1 : 0) << c.what;
        calls = StillFrame();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateDevice 0 0x42 1280x1024 21"), c.remade ? 1 : 0)
            << c.what;
        EXPECT_EQ(calls.back(), "Present 318x238") << c.what;
    }
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Direct3DFrameTest, ADeviceThatCannotBeMadeAgainHandsTheWindowToTheCpuAfterTheMessage) {
    ASSERT_EQ(InitDirect3D(), 0);
    device.cooperativeLevels = {d3d::kDeviceNotReset};
    device.createDeviceResults = {kFailed, kFailed, kFailed};
    EXPECT_EQ(Frame(), 0);  // handled: the user was told
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"|[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。",
                                                    "|GPU描画が出来ませんでした。CPU描画に移行します。"}));
    EXPECT_EQ(g_UseDirect3D, 0);
    EXPECT_EQ(g_PixelShaderLevel, 0);
    EXPECT_EQ(g_SmoothScaling, 1);
    EXPECT_FALSE(device.Has(DeviceObject::kDirect3D));
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawQuad"), 0);
    // Nothing asks the device again.
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(Direct3DFrameTest, WhileAMoviePlaysTheFrameIsUploadedButNeitherDrawnNorShown) {
    ASSERT_EQ(InitDirect3D(), 0);
    Frame();
    TakeCalls();
    g_MoviePlaying = 1;
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"TestCooperativeLevel", "UploadFrame 318x238"}));
    g_MoviePlaying = 0;
    Frame();
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(calls.back(), "Present 318x238");
}

TEST_F(Direct3DFrameTest, TheFramesOwnFailures) {
    const struct {
        const char* what;
        void (*arrange)(HeadlessPresentDevice&);
        int32_t result;
        std::vector<std::string> boxes;
        bool drawn;
    } kCases[] = {
        {"no texture", [](HeadlessPresentDevice& d) { d.frameTextureResult = kFailed; }, -1,
         {"|テクスチャを生成できませんでした。"}, false},
        {"no upload surface", [](HeadlessPresentDevice& d) { d.uploadSurfaceResult = kFailed; }, -1,
         {"エラー|オフスクリーンサーフェスを生成できませんでした。"}, false},
        {"no texture level", [](HeadlessPresentDevice& d) { d.uploadFrameResult = SurfaceCopy::kNoLevel; }, -1, {},
         false},
        // The texture keeps its picture, which is drawn.
        {"no lock", [](HeadlessPresentDevice& d) { d.uploadFrameResult = SurfaceCopy::kLockFailed; }, 0,
         {"エラー|CTG 転送できませんでした。"}, true},
        {"no update", [](HeadlessPresentDevice& d) { d.uploadFrameResult = SurfaceCopy::kUpdateFailed; }, -1,
         {"エラー|サーフェイス転送できませんでした。"}, false},
        {"no texture set", [](HeadlessPresentDevice& d) { d.setTextureResult = kFailed; }, -1, {}, false},
        {"not drawn", [](HeadlessPresentDevice& d) { d.drawResult = kFailed; }, -1, {}, true},
    };
    for (const auto& c : kCases) {
        device.Reset();
        ResetPresentState();
        ASSERT_EQ(InitDirect3D(), 0) << c.what;
        c.arrange(device);
        TakeCalls();
        // Drawn under the lock: the messages wait until it is let go (the host checks).
        EXPECT_EQ(Frame(), c.result) << c.what;
        const std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawQuad"), c.drawn ? 1 : 0) << c.what;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Present 318x238"), c.result == 0 ? 1 : 0) << c.what;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.what;
    }

    // The transfer's message is shown once, however many frames it fails.
    device.drawResult = d3d::kOk;
    device.uploadFrameResult = SurfaceCopy::kLockFailed;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"エラー|CTG 転送できませんでした。"});

    // A frame the texture cannot hold is handed to GDI without a word: the upload never runs.
    device.Reset();
    ResetPresentState();
    ASSERT_EQ(InitDirect3D(), 0);
    main.width = 513;
    TakeCalls();
    EXPECT_EQ(Frame(), -1);
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "UploadFrame 513x238"), 0);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Direct3DFrameTest, TheWindowGoesToGdiForGoodWhenAFrameFails) {
    ASSERT_EQ(InitDirect3D(), 0);
    device.drawResult = kFailed;
    LayerImage image{};
    image.width = kGameW;
    image.height = kGameH;
    image.pixels = frame.data();
    image.recomposeArea[2] = kGameW - 1;
    image.recomposeArea[3] = kGameH - 1;
    {
        PresentationLock lock;
        PresentWindow(&main, &image);
    }
    EXPECT_EQ(g_UseDirect3D, 0);
    EXPECT_EQ(g_PixelShaderLevel, 0);
    EXPECT_EQ(g_SmoothScaling, 1);
}

TEST_F(Direct3DFrameTest, TheQuadFollowsTheFullScreenLayoutAndPresentsTheWholeBackBuffer) {
    ASSERT_EQ(InitDirect3D(), 0);
    main.width = 800;
    main.height = 600;
    g_FrameTextureWidth = g_FrameTextureHeight = 1024;
    g_FullScreen = 1;
    g_FullScreenLayout = 1;
    g_DisplayWidth = 1280;
    g_DisplayHeight = 1024;
    frame.assign(800 * 601 + 1, 0);
    Frame();
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(calls.back(), "Present whole");
    ASSERT_EQ(device.quads.size(), 1u);
    EXPECT_FLOAT_EQ(device.quads[0][2].y, 32.0f);                    // top
    EXPECT_FLOAT_EQ(device.quads[0][3].x - device.quads[0][2].x, 1638.4f);  // width
}

TEST_F(Direct3DFrameTest, MessagesAskedForUnderThePresentationLockWaitForItToBeLetGo) {
    {
        PresentationLock lock;
        {
            PresentationLock again;
            ShowDeviceBox("first", "エラー");
        }
        ShowDeviceBox("second", nullptr);
        EXPECT_TRUE(host.boxes.empty());
    }
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"エラー|first", "|second"}));
    ASSERT_TRUE(host.boxes.empty());
    ShowDeviceBox("at once", "");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].style & kBoxSystemModal, static_cast<uint32_t>(kBoxSystemModal));
}

}  // namespace
