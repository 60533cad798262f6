// Screen sizes, monitors, display modes and the CPU frame at the drawing size.
//
// The main window runs in a window or full screen on the monitor that holds it. The sizes here
// are what presentation works with: the monitor (g_DesktopWidth/Height, run_state.h), the output
// area (g_DisplayWidth/Height) and the scaled picture inside it (g_ClientWidth/Height, centred).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct WindowRecord;

extern int32_t g_DisplayWidth, g_DisplayHeight;  // output area: the display mode in full screen
extern int32_t g_ClientWidth, g_ClientHeight;    // drawing size in the main window's client area
extern uint32_t* g_ScaledFrameBuffer;
extern uint8_t g_FullScreen;
extern uint8_t g_MaximisedFullScreen;
extern int32_t g_FullScreenBitsPerPixel;
// Frames until the main window, back from full screen, loses the sizing border it was given:
// counted down by the frame step, read by the main thread's size handler.
extern std::atomic<uint32_t> g_RestoreFrameCountdown;

// How the picture sits in the output area; the Direct3D presenter places its quad by it.
enum FullScreenLayout : uint8_t {
    kLayoutUnscaled = 0,
    kLayoutFullWidth = 1,   // bars above and below
    kLayoutFullHeight = 2,  // bars left and right
    kLayoutStretched = 3,
};
extern uint8_t g_FullScreenLayout;

// The monitors in desktop coordinates, as the last enumeration found them. Entries past `count`
// keep what an earlier enumeration left there.
constexpr int kMaxMonitors = 16;
struct MonitorList {
    int32_t left[kMaxMonitors];
    int32_t top[kMaxMonitors];
    int32_t width[kMaxMonitors];
    int32_t height[kMaxMonitors];
    int32_t count;
};
extern MonitorList g_MonitorList;

constexpr size_t kDisplayDeviceNameSize = 32;  // a display device's name, with its terminator
constexpr uint32_t kRestoreFrames = 20;        // g_RestoreFrameCountdown after leaving full screen

struct DisplayMode {
    int32_t width, height, bitsPerPixel;
};

// What a change of display mode did, for the trace.
struct DisplayModeChange {
    int32_t result;      // a DisplayModeResult (window_device.h)
    int32_t systemCode;  // the system's answer to the change (DISP_CHANGE_*); 0 when it was not asked
    DisplayMode asked;   // for the return to the window: the mode the system keeps for the desktop
    DisplayMode got;     // the device's mode read back after the change; 0 x 0 x 0 when unreadable
};

// Back to the screen of a fresh run: windowed with no sizes, no frame buffer (forgotten, not
// freed) and no monitors.
void ResetScreenState();

// --- the maths, pure ---
struct ScreenFit {
    uint8_t layout;  // FullScreenLayout
    int32_t clientWidth, clientHeight;
};
// A w x h drawing in a dw x dh output area under the user's scaling setting (0 unscaled, 1 fit
// whole, 2 fill and crop, 3 stretch); `maximisedWindow` fits whole whatever the setting. A client
// larger than the monitor becomes half the monitor, except when filling and cropping, whose
// client stays within the scaler tables instead.
ScreenFit FitDrawingToDisplay(uint8_t scaling, bool maximisedWindow, int32_t w, int32_t h, int32_t dw, int32_t dh,
                              int32_t monitorWidth, int32_t monitorHeight);
// The full-screen display size: with `byAspect`, the smallest of `modes` of the monitor's aspect
// (width * 1000 / height, truncated) and depth `bits` that holds the drawing; otherwise, or when
// none does, the monitor's size.
void ChooseDisplaySize(const DisplayMode* modes, size_t count, bool byAspect, int32_t monitorWidth,
                       int32_t monitorHeight, int32_t drawingWidth, int32_t drawingHeight, int32_t bits,
                       int32_t* width, int32_t* height);
// The g_MonitorList entry for a monitor number that the system gave: the number itself when its
// entry has a size, else the first entry that has one (the number when none has, 0 when the
// number lies outside the list).
int32_t MonitorEntryFor(int32_t number);

// --- the engine's steps ---
// The switches and OnMove run on the main thread (they move windows and change display modes);
// EnumerateMonitors, FindWindowMonitor and ReallocFrameBuffers may run on any thread;
// ReallocFrameBuffers takes PresentationLock itself (a holder may call it).
// Rebuilds g_MonitorList. 0.
int32_t EnumerateMonitors();
// The g_MonitorList entry of the monitor that holds the window's centre; `deviceName` (may be
// NULL; kDisplayDeviceNameSize bytes) receives its display device's name when the system named
// one, else "", the current display device.
int32_t FindWindowMonitor(void* window, char* deviceName);
// Recomputes g_FullScreenLayout and the client size for a drawing in a display area, and
// reallocates the scaled frame buffer when the client size changed (fatal 104030 on failure). 0.
int32_t ReallocFrameBuffers(int32_t drawingWidth, int32_t drawingHeight, int32_t displayWidth, int32_t displayHeight);
// The main window to full screen (g_FullScreen already set); a refused mode change leaves it
// windowed with g_FullScreen 0. 0.
int32_t SwitchToFullScreen(WindowRecord* main);
// Back to the window at the drawing size, on the desktop's own mode; clears g_FullScreen. 0.
int32_t SwitchToWindowed(WindowRecord* main);
// The desktop's mode, the window's frame and the other windows' places back. 0.
int32_t SwitchToWindowedGdi(WindowRecord* main);
// Sets the mode of g_DisplayWidth x g_DisplayHeight at g_FullScreenBitsPerPixel on the device
// ("" the current one): 0, or -1 after going back to the window and telling the user.
int32_t ChangeDisplayModeGdi(WindowRecord* main, const char* deviceName);
// The main window moved: the monitor that holds it gives the desktop size, and a new monitor
// asks the Direct3D device for a reset.
void OnMove(WindowRecord* main);
// Display modes are set without DirectDraw: these change and release nothing (0 and 1).
int32_t SwitchDisplayModeDirectDraw(int32_t fullScreen);
int32_t ReleaseDirectDraw();
