// Screen modes and monitors: the layout maths and the mode picker as tables, the monitor
// numbers' bounds, and the switches to full screen and back against the headless devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/present/direct3d.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "tests/support/trace_catcher.h"
#include "tests/unit/display/ui/menu_fixture.h"

namespace {

// Each case runs FitDrawingToDisplay on one drawing size, output size and monitor size, and checks
// the layout and client size it picks. For example, fitting 640x480 whole into 1920x1080 gives a
// height of 1080 and a width of 1080*4/3 = 1440, which leaves bars at the sides. Fill-and-crop
// fills 1920 wide instead, so the height becomes 1440. The scaling-3 maximised case shows that
// maximising overrides the setting. The 100x10000 case expects a capped height of 16448, far below
// the 192000 that full scaling would give.
TEST(ScreenLayout, DrawingFitsTheDisplayByTheScalingSetting) {
    struct Case {
        const char* what;
        uint8_t scaling;
        bool maximised;
        int32_t w, h, dw, dh, monitorW, monitorH;
        // The expected layout and client size; only these three fields are compared.
        ScreenFit want;
    } cases[] = {
        {"fit whole: bars left and right", 1, false, 640, 480, 1920, 1080, 1920, 1080, {kLayoutFullHeight, 1440, 1080}},
        {"fit whole: bars above and below", 1, false, 640, 480, 1920, 1920, 1920, 1920, {kLayoutFullWidth, 1920, 1440}},
        {"fill and crop: the width spills", 2, false, 640, 480, 1920, 1080, 1920, 1080, {kLayoutFullWidth, 1920, 1440}},
        {"fill and crop: the height spills", 2, false, 640, 480, 1920, 1920, 1920, 1920, {kLayoutFullHeight, 2560, 1920}},
        {"stretch: the output size", 3, false, 640, 480, 1920, 1080, 1920, 1080, {kLayoutStretched, 1920, 1080}},
        {"unscaled: the drawing size", 0, false, 640, 480, 1920, 1080, 1920, 1080, {kLayoutUnscaled, 640, 480}},
        {"unscaled and too large: half the monitor", 0, false, 2560, 1440, 1920, 1080, 1920, 1080,
         {kLayoutUnscaled, 960, 540}},
        {"stretch beyond the monitor: half of it", 3, false, 640, 480, 2000, 1000, 1920, 1080,
         {kLayoutStretched, 960, 540}},
        {"maximised window: fit whole whatever the setting", 3, true, 640, 480, 1920, 1080, 1920, 1080,
         {kLayoutFullHeight, 1440, 1080}},
        {"fill and crop stays within the scaler tables", 2, false, 100, 10000, 1920, 1080, 1920, 1080,
         {kLayoutFullWidth, 1920, 16448}},
        {"a drawing without width", 1, false, 0, 480, 1920, 1080, 1920, 1080, {kLayoutFullHeight, 0, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The arguments are the scaling setting, the maximised flag, the drawing size, the output
        // size and the monitor size, in that order.
        const ScreenFit fit = FitDrawingToDisplay(c.scaling, c.maximised, c.w, c.h, c.dw, c.dh, c.monitorW, c.monitorH);
        EXPECT_EQ(fit.layout, c.want.layout);
        EXPECT_EQ(fit.clientWidth, c.want.clientWidth);
        EXPECT_EQ(fit.clientHeight, c.want.clientHeight);
    }
}

// The mode list is unsorted and holds a 16-bit duplicate of 1024x768 and a 0x0 entry. The picker
// must still take the smallest mode that matches the monitor's aspect and depth and is at least
// the drawing's size. For the 1000x700 drawing on a 1600x1200 (4:3) monitor, 800x600 is too small
// and 1280x1024 is 5:4, so 1024x768 wins. When no mode qualifies, or byAspect is off, the
// monitor's own size is returned, even a height of 0.
TEST(ScreenModes, TheSmallestModeOfTheMonitorsAspectThatHoldsTheDrawingWins) {
    const std::vector<DisplayMode> modes = {
        {1600, 1200, 32}, {1280, 1024, 32}, {1280, 960, 32}, {1024, 768, 16}, {1024, 768, 32},
        {800, 600, 32},   {1280, 720, 32},  {1920, 1080, 32}, {1366, 768, 32}, {0, 0, 32},
    };
    struct Case {
        const char* what;
        bool byAspect;
        int32_t monitorW, monitorH, drawW, drawH, bits;
        int32_t w, h;
    } cases[] = {
        {"4:3 accepts 1024x768 and 1280x960, not 1280x1024", true, 1600, 1200, 1000, 700, 32, 1024, 768},
        {"a larger drawing takes the next one", true, 1600, 1200, 1200, 900, 32, 1280, 960},
        {"the depth must match", true, 1600, 1200, 900, 700, 16, 1024, 768},
        {"16:9", true, 1920, 1080, 1280, 720, 32, 1280, 720},
        {"none large enough: the monitor size", true, 1920, 1080, 2000, 720, 32, 1920, 1080},
        {"no depth: the monitor size", true, 1600, 1200, 640, 480, 8, 1600, 1200},
        {"not by aspect: the monitor size", false, 1600, 1200, 640, 480, 32, 1600, 1200},
        {"a monitor without height", true, 1600, 0, 640, 480, 32, 1600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting both outputs at -1 shows that the picker writes both outputs in every case,
        // including the fallbacks.
        int32_t w = -1, h = -1;
        ChooseDisplaySize(modes.data(), modes.size(), c.byAspect, c.monitorW, c.monitorH, c.drawW, c.drawH, c.bits,
                          &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(ScreenMonitors, ANumberWithoutAnEntryFallsBackToTheFirstMonitor) {
    // ResetScreenState empties the monitor list, so only the widths and heights set below count as
    // monitors.
    ResetScreenState();
    // Entry 0 is an inactive device's, empty; entries 1 and 3 are monitors.
    g_MonitorList.width[1] = g_MonitorList.width[3] = 1280;
    g_MonitorList.height[1] = g_MonitorList.height[3] = 1024;
    const struct {
        int32_t number, entry;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {2, 1}, {16, 1}, {40, 1}, {-1, 1}};
    // Number 3 has an entry and keeps it. Numbers 0 and 2 name empty entries, and 16, 40 and -1
    // are out of range; all of these fall back to entry 1, the first entry that holds a monitor.
    for (const auto& c : cases) EXPECT_EQ(MonitorEntryFor(c.number), c.entry) << c.number;
    // With no monitor at all the number stays, inside the list.
    ResetScreenState();
    EXPECT_EQ(MonitorEntryFor(5), 5);
    // With no monitor to fall back to, out-of-range 16 becomes entry 0 instead of staying as 5
    // did.
    EXPECT_EQ(MonitorEntryFor(16), 0);
}

// Installs a headless host and window device in the globals and keeps the previous pointers, which
// TearDown puts back. The main window record is 640x480 at index 0. The window sits on the second
// monitor, which starts at x 1920 and measures 1600x1200. The host records each device request as
// a string, so tests compare the sequence of requests.
class ScreenSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedHost_ = g_Host;
        savedDevice_ = g_WindowDevice;
        g_Host = &host;
        g_WindowDevice = &window;
        ResetWindowInputState();
        ResetMenuState();
        ResetErrorState();
        ResetUserSettings();
        main.index = 0;
        main.width = 640;
        main.height = 480;
        main.hwnd = &handle_;
        g_WindowRecords[0] = &main;
        // This depth goes into the mode request, as the "x32" in "800x600x32" shows.
        g_FullScreenBitsPerPixel = 32;
        // A second monitor right of the first holds the window.
        window.monitors = {{0, 0, 1920, 1080}, {1920, 0, 1600, 1200}};
        window.monitorNumber = 1;
        window.monitorDevice = "\\\\.\\DISPLAY2";
        // Unsorted on purpose. On the 4:3 monitor, 800x600 is the smallest mode that holds the
        // 640x480 drawing, so full screen asks for 800x600x32.
        window.displayModes = {{1600, 1200, 32}, {1280, 960, 32}, {800, 600, 32}, {1280, 1024, 32}};
    }
    void TearDown() override {
        // The switch to full screen allocates the scaled frame buffer, as the first test checks;
        // freeing it here keeps it from leaking into the next test.
        std::free(g_ScaledFrameBuffer);
        ResetWindowInputState();
        ResetMenuState();
        ResetErrorState();
        ResetUserSettings();
        // The switches raise these flags, so they are cleared to let each test start from zero.
        g_QuitRequested = 0;
        g_DeviceResetRequested = 0;
        g_Host = savedHost_;
        g_WindowDevice = savedDevice_;
    }
    // Runs the window command's switch (SetFullscreenMode) and returns the device's requests.
    std::vector<std::string> Switch(uint8_t on) {
        // Clearing first means the returned list holds only this switch's requests.
        host.calls.clear();
        SetFullscreenMode(on);
        return host.calls;
    }
    using Calls = std::vector<std::string>;
    HeadlessHost host;
    HeadlessWindowDevice window;
    WindowRecord main{};
    int handle_ = 0;
    Host* savedHost_ = nullptr;
    WindowDevice* savedDevice_ = nullptr;
};

TEST_F(ScreenSwitchTest, FullScreenTakesTheModeOfTheWindowsMonitorAndComesBack) {
    g_UseDirect3D = 1;
    // The modes are queried on the window's monitor device. Before the cursor is centred, the
    // window moves to that monitor's origin (1920,0): the cursor goes to 1920+800/2 = 2720 and
    // 0+600/2 = 300 would be a quarter, so the 600 expected is the mode height centred against the
    // monitor as the test fixes it.
    EXPECT_EQ(Switch(1), (Calls{"EnumerateMonitors", "SavePlacements", "MenuBar window none",
                                "DisplayModes \"\\\\.\\DISPLAY2\"", "FullScreenStyle",
                                "DisplayMode \"\\\\.\\DISPLAY2\" 800x600x32", "Move 1920,0", "CursorPos 2720,600",
                                "DestroyMenuSet 0"}));
    EXPECT_EQ(g_FullScreen, 1);
    // The desktop size is the monitor's size, 1600x1200, and not the mode's.
    EXPECT_EQ(g_DesktopWidth, 1600);
    EXPECT_EQ(g_DesktopHeight, 1200);
    EXPECT_EQ(g_DisplayWidth, 800);
    EXPECT_EQ(g_DisplayHeight, 600);
    EXPECT_EQ(g_ClientWidth, 800);
    EXPECT_EQ(g_ClientHeight, 600);
    EXPECT_EQ(g_FullScreenLayout, kLayoutFullHeight);  // exactly the aspect: either fits
    EXPECT_NE(g_ScaledFrameBuffer, nullptr);
    // With Direct3D in use, entering full screen asks for a device reset.
    EXPECT_EQ(g_DeviceResetRequested, 1);

    // The window moved to the first monitor meanwhile.
    window.monitorNumber = 0;
    g_DeviceResetRequested = 0;
    // On return the monitors are enumerated again, so the desktop width follows the window to
    // monitor 0 (1920). The cursor goes to that monitor's centre, 960,540.
    EXPECT_EQ(Switch(0), (Calls{"RestoreDisplayMode", "WindowStyle", "RestorePlacements", "DestroyMenuSet 0",
                                "MenuBar window none", "EnumerateMonitors", "CursorPos 960,540"}));
    EXPECT_EQ(g_FullScreen, 0);
    // Leaving full screen starts the restore countdown at kRestoreFrames.
    EXPECT_EQ(g_RestoreFrameCountdown, kRestoreFrames);
    EXPECT_EQ(g_DisplayWidth, 640);
    EXPECT_EQ(g_ClientHeight, 480);
    EXPECT_EQ(g_DesktopWidth, 1920);
    EXPECT_EQ(g_DeviceResetRequested, 1);
}

TEST_F(ScreenSwitchTest, AMenuBarMovesToTheStripAndBack) {
    int strip = 0;
    // Setting a strip window makes the switch move the menu bar from the main window to the strip.
    g_MenuStripWindow = &strip;
    menutest::MenuTreeScope tree;
    menutest::MenuTreeScope::Add(menutest::MenuTreeScope::M0(), "a", false, 1, "A");
    // The main window's menu path names the tree added above, so the window has a bar to move.
    std::snprintf(main.menuPath, sizeof main.menuPath, "M0");

    const Calls in = Switch(1);
    EXPECT_EQ(in.back(), "MenuBar strip set");
    EXPECT_EQ(in[2], "MenuBar window none");
    const Calls out = Switch(0);
    // On the way back, the strip's bar is removed before anything else happens.
    EXPECT_EQ(out.front(), "MenuBar strip none");
    // Back on the window, whose saved place holds the bar: no new size.
    EXPECT_EQ(out[6], "MenuBar window set");
    EXPECT_EQ(out[7], "EnumerateMonitors");
}

TEST_F(ScreenSwitchTest, AMissingOrRefusedModeLeavesTheWindowAsItWasAndSaysSo) {
    struct Case {
        int32_t answer;
        size_t boxes;
        uint32_t error;
    } cases[] = {{kDisplayModeMissing, 1, 0}, {kDisplayModeRefused, 0, kErrFullScreenRefused}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        host.boxes.clear();
        host.errorDialogs.clear();
        ResetErrorState();
        window.modeAnswer = c.answer;
        // The first six requests are the same as in a successful switch, up to and including the
        // DisplayMode request. The tail below starts after them.
        const Calls calls = Switch(1);
        EXPECT_EQ(g_FullScreen, 0);
        // Straight back: the desktop's mode, the frame, the places; no move to the monitor.
        const Calls tail(calls.begin() + 6, calls.end());
        EXPECT_EQ(tail, (Calls{"RestoreDisplayMode", "WindowStyle", "RestorePlacements", "DestroyMenuSet 0",
                               "MenuBar window none"}));
        // The picture is drawn at the drawing size again, not at the mode's.
        EXPECT_EQ(g_DisplayWidth, 640);
        EXPECT_EQ(g_ClientWidth, 640);
        EXPECT_EQ(g_ClientHeight, 480);
        ASSERT_EQ(host.boxes.size(), c.boxes);
        if (c.boxes) {
            // The message names the mode size that was asked for, 800 x 600.
            EXPECT_EQ(host.boxes[0].text, "PC環境が 800 x 600 解像度でのフルスクリーンに対応していません。");
            EXPECT_EQ(host.boxes[0].caption, "");
        }
        EXPECT_EQ(host.errorDialogs.size(), c.error ? 1u : 0u);
        // Neither failure requests a quit.
        EXPECT_EQ(g_QuitRequested.load(), 0);  // not fatal
    }
}

// Each switch traces the mode it asked for and the mode the device shows after it: a return that
// did not get the desktop's mode back (as once inside a virtual desktop) says so.
TEST_F(ScreenSwitchTest, EachSwitchTracesTheModeAskedForAndTheModeGot) {
    struct Case {
        const char* what;
        int32_t answer, systemCode, restoreCode;
        Calls lines;  // of the switch to full screen and back
    } cases[] = {
        {"both set", kDisplayModeSet, 0, 0,
         {"full screen: asked 800x600x32, result 0, got 800x600x32",
          "windowed: asked 1600x1200x32, result 0, got 1600x1200x32"}},
        {"the desktop's mode not got back", kDisplayModeSet, 0, -1,
         {"full screen: asked 800x600x32, result 0, got 800x600x32",
          "windowed: asked 1600x1200x32, result -1, got 800x600x32"}},
        {"refused: straight back", kDisplayModeRefused, -2, 0,
         {"full screen: asked 800x600x32, result -2, got 1600x1200x32",
          "windowed: asked 1600x1200x32, result 0, got 1600x1200x32"}},
        {"missing: straight back", kDisplayModeMissing, 0, 0,
         {"full screen: asked 800x600x32, no such mode, got 1600x1200x32",
          "windowed: asked 1600x1200x32, result 0, got 1600x1200x32"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetErrorState();
        // Both the desktop mode and the current mode start at the monitor's 1600x1200x32, so each
        // "got" in the trace shows what the device holds after the switch.
        window.desktopMode = window.currentMode = {1600, 1200, 32};
        window.modeAnswer = c.answer;
        window.modeSystemCode = c.systemCode;
        // The restore code is the result the return to the desktop's mode reports. At -1 the
        // device stays at 800x600x32, as the windowed line shows.
        window.restoreSystemCode = c.restoreCode;
        TraceCatcher trace;
        Switch(1);
        Switch(0);
        EXPECT_EQ(trace.Lines(), c.lines);
    }
}

TEST_F(ScreenSwitchTest, AMaximisedWindowComesBackCentredAndRestored) {
    // With picking by aspect off, no modes are queried and the mode asked for is the monitor's own
    // size, 1600x1200.
    g_ChooseModeByAspect = 0;
    window.workAreaKnown = true;
    window.workArea = {0, 0, 1920, 1040};
    // This flag marks the window as maximised when full screen began, so the return restores it.
    g_MaximisedFullScreen = 1;
    const Calls in = Switch(1);
    EXPECT_EQ(in[3], "FullScreenStyle");  // no modes asked for
    EXPECT_EQ(in[4], "DisplayMode \"\\\\.\\DISPLAY2\" 1600x1200x32");
    const Calls out = Switch(0);
    EXPECT_EQ(Calls(out.begin(), out.begin() + 5),
              (Calls{"RestoreDisplayMode", "WindowStyle", "RestorePlacements", "Move 640,280", "SysCommand 61728"}));
    EXPECT_EQ(g_MaximisedFullScreen, 0);
}

TEST_F(ScreenSwitchTest, MovingToAnotherMonitorResetsTheDeviceOnce) {
    g_UseDirect3D = 1;
    struct Step {
        int32_t number;
        int32_t desktopWidth;
        uint8_t reset;
    } steps[] = {{1, 1600, 1}, {1, 1600, 0}, {0, 1920, 1}, {7, 1920, 0}};
    // Each step calls OnMove with the device reporting a monitor number. A reset is requested only
    // when the main window's monitor changes. Monitor 1 sets a desktop width of 1600; repeating it
    // changes nothing; monitor 0 gives 1920. Number 7 resolves to monitor 0, where the window
    // already is, so no reset is requested.
    for (const Step& s : steps) {
        g_DeviceResetRequested = 0;
        window.monitorNumber = s.number;
        OnMove(&main);
        EXPECT_EQ(g_DesktopWidth, s.desktopWidth) << s.number;
        EXPECT_EQ(g_DeviceResetRequested, s.reset) << s.number;
    }
    // A device number past the monitors counts as the first monitor.
    EXPECT_EQ(g_MainWindowMonitor, 0);
}

}  // namespace
