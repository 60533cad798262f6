// The window commands' fixture: compiled scripts with the main window and window 2 open (320 x
// 240, as a window command made it) and windows 1 and 3 closed.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "compiled_vm_fixture.h"
#include "display/present/direct3d.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_system_headless.h"
#include "display/window/window_input.h"

class WindowCommandFixture : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        HeadlessWindows() = HeadlessWindowSystem{};
        // The fixture owns the main record; the sub-windows are this test's.
        for (int i = 1; i < kWindowCount; ++i) {
            g_WindowRecords[i] = static_cast<WindowRecord*>(std::calloc(1, sizeof(WindowRecord)));
            InitWindowRecord(g_WindowRecords[i], i);
        }
        g_WindowSlots[0] = 1;
        mainWindow.hwnd = &mainHandle_;
        mainWindow.closeMode = kCloseConfirm;
        WindowRecord* sub = g_WindowRecords[2];
        sub->width = 320;
        sub->height = 240;
        PrepareWindowRecord(sub, "sub");
        sub->hwnd = &handle_;
        g_WindowSlots[2] = 1;
        g_DesktopWidth = 1920;
        g_DesktopHeight = 1080;
        std::snprintf(g_InstanceName, sizeof g_InstanceName, "c:game:velkor.exe");
    }
    void TearDown() override {
        for (int i = 1; i < kWindowCount; ++i) std::free(g_WindowRecords[i]);
        ResetWindowInputState();
        g_DeviceResetRequested = 0;
        vmtest::CompiledVmTest::TearDown();
    }

    int handle_ = 0;
    int mainHandle_ = 0;
};
