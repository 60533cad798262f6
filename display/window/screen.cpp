/*
 * Moves the main window between windowed and full screen and keeps the sizes that drawing and
 * presentation read. SwitchToFullScreen finds the window's monitor, chooses a display size, fits
 * the drawing through ReallocFrameBuffers and asks for the mode in ChangeDisplayModeGdi. When that
 * fails, ChangeDisplayModeGdi falls back to the window through SwitchToWindowedGdi, which
 * SwitchToWindowed also uses. The switches change client size, display size and the scaled frame
 * buffer while holding PresentationLock. OnMove follows the main window's monitor entry, and
 * ResetScreenState puts every global here back to a fresh run's values.
 */
#include "display/window/screen.h"

#include <cstdio>
#include <vector>

#include "display/pixels/scale_tables.h"
#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/run_state.h"
#include "engine/base/trace.h"
#include "engine/base/user_settings_values.h"

int32_t g_DisplayWidth, g_DisplayHeight;
int32_t g_ClientWidth, g_ClientHeight;
uint32_t* g_ScaledFrameBuffer;
uint8_t g_FullScreen;
uint8_t g_MaximisedFullScreen;
int32_t g_FullScreenBitsPerPixel;
std::atomic<uint32_t> g_RestoreFrameCountdown;
uint8_t g_FullScreenLayout;
MonitorList g_MonitorList;

namespace {

// Shown with the width and height of the mode the device does not offer.
constexpr char kModeMissingText[] = "PC環境が %d x %d 解像度でのフルスクリーンに対応していません。";
// Aspects are compared as integers, width times 1000 over height: 1920x1080 and 1280x720 both give
// 1777, and 1024x768 gives 1333.
constexpr int64_t kAspectScale = 1000;
// Above any real size; if it is still this after the loop, no mode qualified.
constexpr int32_t kNoSizeYet = 0x7FFFFFFF;
constexpr size_t kModeResultSize = 32;  // the trace's "result -2" or "no such mode"

bool HasSize(int i) { return g_MonitorList.width[i] != 0 && g_MonitorList.height[i] != 0; }

void RequestDeviceReset() {
    if (g_UseDirect3D) g_DeviceResetRequested = 1;
}

// Computed in 64 bits so the product cannot overflow, then truncated: Fit(640, 1080, 480) is 1440.
int32_t Fit(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>(a * b / c); }

// "full screen: asked 800x600x32, result 0, got 800x600x32": the system's code, or that the device
// offers no such mode (the system was not asked).
void TraceModeChange(const char* switchedTo, const DisplayModeChange& c) {
    char result[kModeResultSize];
    if (c.result == kDisplayModeMissing) std::snprintf(result, sizeof result, "no such mode");
    else std::snprintf(result, sizeof result, "result %d", c.systemCode);
    Trace("%s: asked %dx%dx%d, %s, got %dx%dx%d", switchedTo, c.asked.width, c.asked.height, c.asked.bitsPerPixel,
          result, c.got.width, c.got.height, c.got.bitsPerPixel);
}

}  // namespace

void ResetScreenState() {
    g_DisplayWidth = g_DisplayHeight = 0;
    g_ClientWidth = g_ClientHeight = 0;
    g_ScaledFrameBuffer = nullptr;
    g_FullScreen = 0;
    g_MaximisedFullScreen = 0;
    g_FullScreenBitsPerPixel = 0;
    g_RestoreFrameCountdown = 0;
    g_FullScreenLayout = kLayoutUnscaled;
    g_MonitorList = MonitorList{};
}

// w and h are the drawing's size, dw and dh the display's. Scaling 1 fits the drawing inside the
// display and keeps its aspect, 2 fills the display and keeps its aspect (one side overflows), 3
// stretches, and any other value stays unscaled; a maximised window fits as 1. Example: 640x480 on
// 1920x1080 is not tall, as 1080 < 1920*480/640 = 1440, so scaling 1 gives 1440x1080 and scaling 2
// gives 1920x1440.
ScreenFit FitDrawingToDisplay(uint8_t scaling, bool maximisedWindow, int32_t w, int32_t h, int32_t dw, int32_t dh,
                              int32_t monitorWidth, int32_t monitorHeight) {
    // A zero side counts as 1, so the divisions below cannot divide by zero.
    const int64_t sw = w ? w : 1, sh = h ? h : 1;
    // Taller than the drawing's aspect: the drawing spans the width.
    const bool tall = static_cast<double>(dh) > static_cast<double>(dw) * h / sw;
    const ScreenFit fullWidth{kLayoutFullWidth, dw, Fit(dw, h, sw)};
    const ScreenFit fullHeight{kLayoutFullHeight, Fit(w, dh, sh), dh};
    ScreenFit fit;
    switch (maximisedWindow ? 1 : scaling) {
        case 1: fit = tall ? fullWidth : fullHeight; break;
        case 2: fit = tall ? fullHeight : fullWidth; break;
        case 3: fit = {kLayoutStretched, dw, dh}; break;
        default: fit = {kLayoutUnscaled, w, h}; break;
    }
    if (scaling == 2) {
        // Cropped: one side passes the output area, but never the scaler tables.
        if (fit.clientWidth > kScaleTableSize) fit.clientWidth = kScaleTableSize;
        if (fit.clientHeight > kScaleTableSize) fit.clientHeight = kScaleTableSize;
    } else if (fit.clientWidth > monitorWidth || fit.clientHeight > monitorHeight) {
        fit.clientWidth = monitorWidth / 2;
        fit.clientHeight = monitorHeight / 2;
    }
    return fit;
}

// Gives the monitor's size unless byAspect is set. With byAspect, it gives the smallest mode that
// has the monitor's aspect, is at least the drawing's size and has the asked depth; a mode
// replaces the current pick only when both its sides are smaller. Example: monitor 1920x1080,
// drawing 640x480 and 32-bit modes 1024x768, 1280x720 and 1920x1080 give 1280x720.
void ChooseDisplaySize(const DisplayMode* modes, size_t count, bool byAspect, int32_t monitorWidth,
                       int32_t monitorHeight, int32_t drawingWidth, int32_t drawingHeight, int32_t bits,
                       int32_t* width, int32_t* height) {
    *width = monitorWidth;
    *height = monitorHeight;
    if (!byAspect || monitorHeight <= 0) return;
    const int64_t aspect = monitorWidth * kAspectScale / monitorHeight;
    if (aspect <= 0) return;
    int32_t w = kNoSizeYet, h = kNoSizeYet;
    for (size_t i = 0; i < count; ++i) {
        const DisplayMode& m = modes[i];
        if (m.width <= 0 || m.height <= 0) continue;
        if (m.width * kAspectScale / m.height != aspect) continue;
        if (m.width < drawingWidth || m.height < drawingHeight || m.bitsPerPixel != bits) continue;
        if (m.width < w && m.height < h) {
            w = m.width;
            h = m.height;
        }
    }
    if (w == kNoSizeYet) return;
    *width = w;
    *height = h;
}

// Falls back to the first entry that has a size; with no sized entry at all, it gives the number
// itself when in range, else 0.
int32_t MonitorEntryFor(int32_t number) {
    // The system numbers every display device, inactive and mirroring ones too: a number past
    // the list is as good as one whose entry is empty.
    if (number >= 0 && number < kMaxMonitors && HasSize(number)) return number;
    for (int i = 0; i < kMaxMonitors; ++i)
        if (HasSize(i)) return i;
    return number >= 0 && number < kMaxMonitors ? number : 0;
}

int32_t EnumerateMonitors() {
    g_WindowDevice->EnumerateMonitors(&g_MonitorList);
    return 0;
}

// The device name is copied whole and its last byte forced to 0; a negative monitor number gives
// entry 0 without the fallback search.
int32_t FindWindowMonitor(void* window, char* deviceName) {
    char name[kDisplayDeviceNameSize] = {};
    const int32_t number = g_WindowDevice->WindowMonitorNumber(window, name);
    if (deviceName) {
        for (size_t i = 0; i < kDisplayDeviceNameSize; ++i) deviceName[i] = name[i];
        deviceName[kDisplayDeviceNameSize - 1] = 0;
    }
    return number < 0 ? 0 : MonitorEntryFor(number);
}

// Fits against g_DesktopWidth and g_DesktopHeight as the monitor, so they must be set first; a
// maximised window counts only outside full screen. The buffer is made again only when the client
// size changed or no buffer exists yet.
int32_t ReallocFrameBuffers(int32_t w, int32_t h, int32_t dw, int32_t dh) {
    PresentationLock lock;
    const ScreenFit fit = FitDrawingToDisplay(g_FullScreenScaling, g_FullScreen != 1 && g_MaximisedFullScreen == 1, w, h,
                                              dw, dh, g_DesktopWidth, g_DesktopHeight);
    const bool changed = fit.clientWidth != g_ClientWidth || fit.clientHeight != g_ClientHeight;
    g_FullScreenLayout = fit.layout;
    g_ClientWidth = fit.clientWidth;
    g_ClientHeight = fit.clientHeight;
    if (changed || !g_ScaledFrameBuffer) ResizeScaledFrameBuffer(g_ClientWidth, g_ClientHeight);
    return 0;
}

// Reads the monitor's size first, since choosing the display size and fitting the buffers both use
// it; the buffers and the full-screen style are ready before the mode changes.
int32_t SwitchToFullScreen(WindowRecord* main) {
    EnumerateMonitors();
    char device[kDisplayDeviceNameSize] = {};
    const int32_t k = FindWindowMonitor(main->hwnd, device);
    g_DesktopWidth = g_MonitorList.width[k];
    g_DesktopHeight = g_MonitorList.height[k];
    g_WindowDevice->SaveOtherWindowPlacements();
    // In full screen the menu bar lives on the strip at the top of the screen.
    g_WindowDevice->SetMenuBar(main->hwnd, nullptr);

    std::vector<DisplayMode> modes;
    if (g_ChooseModeByAspect) g_WindowDevice->DisplayModes(device, &modes);
    ChooseDisplaySize(modes.data(), modes.size(), g_ChooseModeByAspect != 0, g_DesktopWidth, g_DesktopHeight,
                      main->width, main->height, g_FullScreenBitsPerPixel, &g_DisplayWidth, &g_DisplayHeight);
    ReallocFrameBuffers(main->width, main->height, g_DisplayWidth, g_DisplayHeight);
    g_WindowDevice->SetFullScreenStyle(main->hwnd, true);
    // On a failed change the window is already back and the failure reported, so this still
    // answers 0.
    if (ChangeDisplayModeGdi(main, device) < 0) return 0;

    g_WindowDevice->MoveWindowTo(main->hwnd, g_MonitorList.left[k], g_MonitorList.top[k]);
    g_WindowDevice->SetCursorScreenPos(g_MonitorList.left[k] + g_DesktopWidth / 2,
                                       g_MonitorList.top[k] + g_DesktopHeight / 2);
    g_MaximiseAddedFrame = 0;
    BuildMenuBar(main->menuPath, main);
    return 0;
}

// Requests a reset before the change. On any result but set, it withdraws the request, ends full
// screen, puts client and display size back to the drawing's, returns to the window and reports: a
// message box for a missing mode, an error for a refusal. Answers 0 or -1.
int32_t ChangeDisplayModeGdi(WindowRecord* main, const char* deviceName) {
    RequestDeviceReset();
    const DisplayModeChange change =
        g_WindowDevice->ChangeDisplayMode(deviceName, {g_DisplayWidth, g_DisplayHeight, g_FullScreenBitsPerPixel});
    TraceModeChange("full screen", change);
    const int32_t result = change.result;
    if (result == kDisplayModeSet) return 0;
    if (g_UseDirect3D) g_DeviceResetRequested = 0;
    g_FullScreen = 0;
    // Back in the window, the picture is drawn at the drawing size again, not at the mode's.
    const int32_t modeWidth = g_DisplayWidth, modeHeight = g_DisplayHeight;
    {
        PresentationLock lock;
        g_ClientWidth = g_DisplayWidth = main->width;
        g_ClientHeight = g_DisplayHeight = main->height;
        ResizeScaledFrameBuffer(g_ClientWidth, g_ClientHeight);
    }
    SwitchToWindowedGdi(main);
    // Names the mode that was asked for, saved before the sizes were overwritten above.
    if (result == kDisplayModeMissing) ShowMessageBoxF("", kModeMissingText, modeWidth, modeHeight);
    else ReportError(kErrFullScreenRefused, 0);
    return -1;
}

// Unlike ChangeDisplayModeGdi, this requests the reset only after the mode is restored; the
// desktop size and the cursor then follow the monitor the window is on now.
int32_t SwitchToWindowed(WindowRecord* main) {
    g_WindowDevice->SetMenuBar(g_MenuStripWindow, nullptr);
    // Windowed from here on, so that the menu bar built again goes onto the main window.
    g_FullScreen = 0;
    {
        PresentationLock lock;
        g_ClientWidth = g_DisplayWidth = main->width;
        g_ClientHeight = g_DisplayHeight = main->height;
    }
    SwitchToWindowedGdi(main);
    RequestDeviceReset();
    {
        PresentationLock lock;
        ResizeScaledFrameBuffer(g_ClientWidth, g_ClientHeight);
    }
    EnumerateMonitors();
    const int32_t k = FindWindowMonitor(main->hwnd, nullptr);
    g_DesktopWidth = g_MonitorList.width[k];
    g_DesktopHeight = g_MonitorList.height[k];
    g_WindowDevice->SetCursorScreenPos(g_MonitorList.left[k] + g_DesktopWidth / 2,
                                       g_MonitorList.top[k] + g_DesktopHeight / 2);
    return 0;
}

// While quitting, only the mode and the other windows' placements come back. A maximised full
// screen recentres the window in the work area and posts a restore: a work area from 0,0 to
// 1920,1040 and a 640x480 window give 640, 280, or 0, 0 when the work area is unknown.
int32_t SwitchToWindowedGdi(WindowRecord* main) {
    TraceModeChange("windowed", g_WindowDevice->RestoreDisplayMode());
    const bool quitting = g_QuitRequested.load() != 0;
    if (!quitting) {
        // First, so that the size handler leaves the sizes alone while the frame comes back.
        g_RestoreFrameCountdown = kRestoreFrames;
        // Also for a project whose main window has no frame: the window command may take it off.
        g_WindowDevice->SetFullScreenStyle(main->hwnd, false);
    }
    // This also puts the main window back where it was.
    g_WindowDevice->RestoreOtherWindowPlacements();
    if (g_MaximisedFullScreen == 1) {
        WindowRect work{};
        int32_t x = 0, y = 0;
        if (g_WindowDevice->WorkArea(&work)) {
            x = (work.left + work.right) / 2 - main->width / 2;
            y = (work.top + work.bottom) / 2 - main->height / 2;
        }
        g_WindowDevice->MoveWindowTo(main->hwnd, x, y);
        g_WindowDevice->PostSystemCommand(main->hwnd, kScRestore);
    }
    if (!quitting) BuildMenuBar(main->menuPath, main);
    return 0;
}

// Only the main window is followed. The desktop size is refreshed on every move, but the reset is
// requested only when the monitor entry changed outside full screen and maximised full screen.
void OnMove(WindowRecord* main) {
    if (main->index != 0) return;
    EnumerateMonitors();
    const int32_t k = FindWindowMonitor(main->hwnd, nullptr);
    g_DesktopWidth = g_MonitorList.width[k];
    g_DesktopHeight = g_MonitorList.height[k];
    if (k == g_MainWindowMonitor) return;
    g_MainWindowMonitor = k;
    if (g_FullScreen != 1 && g_MaximisedFullScreen != 1) RequestDeviceReset();
}

// Does nothing and answers 0.
int32_t SwitchDisplayModeDirectDraw(int32_t) { return 0; }

int32_t ReleaseDirectDraw() { return 1; }
