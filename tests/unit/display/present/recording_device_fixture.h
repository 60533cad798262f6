// A test with the recording presentation device and a headless host of its own installed, under
// Direct3D drawing at level 3 with the settings' A8R8G8B8 textures; presentation and settings as
// a fresh run's before and after.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/present/present_device.h"
#include "display/window/screen.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/user_settings_values.h"

namespace presenttest {

constexpr int32_t kFailed = static_cast<int32_t>(0x8876086A);  // D3DERR_NOTAVAILABLE

// Presentation and settings as a fresh run's, drawing with Direct3D at level 3 in A8R8G8B8.
inline void DrawWithDirect3D() {
    ResetPresentState();
    ResetUserSettings();
    g_UseDirect3D = 1;
    g_PixelShaderLevel = 3;
    g_TextureFormat = d3d::kFormatA8R8G8B8;
}

class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHost = g_Host;
        savedDevice = g_PresentDevice;
        g_Host = &host;
        g_PresentDevice = &device;
        DrawWithDirect3D();
    }
    void TearDown() override {
        g_Host = savedHost;
        g_PresentDevice = savedDevice;
        ResetPresentState();
        ResetUserSettings();
        g_FullScreen = g_MaximisedFullScreen = 0;
    }
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(host.calls);
        return calls;
    }

    HeadlessHost host;
    HeadlessPresentDevice device;
    Host* savedHost = nullptr;
    PresentDevice* savedDevice = nullptr;
};

// The recording device with those settings for a test of another fixture, under the host installed
// now: the device made as start-up makes it (`made`), released with the settings at the scope's end.
class Direct3DScope {
public:
    Direct3DScope() : savedDevice_(g_PresentDevice) {
        g_PresentDevice = &device;
        DrawWithDirect3D();
        made = InitDirect3D() == 0;
    }
    ~Direct3DScope() {
        ReleaseDirect3D();
        g_PresentDevice = savedDevice_;
        ResetPresentState();
        ResetUserSettings();
    }
    Direct3DScope(const Direct3DScope&) = delete;
    Direct3DScope& operator=(const Direct3DScope&) = delete;

    HeadlessPresentDevice device;
    bool made = false;

private:
    PresentDevice* savedDevice_;
};

}  // namespace presenttest
