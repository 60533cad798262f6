// The window device of the native build: no windows; answers that tests can set, and a record
// of every request in the headless host's call list.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "display/window/window_device.h"

class HeadlessWindowDevice : public WindowDevice {
public:
    bool PumpMessages() override { return !quitMessage; }
    void PostCloseMessage(void* window) override;
    void PostMenuCommand(void* window, uint32_t command) override;
    void CursorScreenPos(int32_t* x, int32_t* y) override { *x = cursorX; *y = cursorY; }
    int ShowCursor(bool show) override;
    void DestroyWindow(void* window) override;
    void ShowWindowNow(void* window) override;
    bool IsWindowMinimised(void* window) override;
    void RemoveSizingBorder(void* window) override;
    void BeginCaptionDrag(void* window, uint32_t clientPoint) override;
    uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner) override;
    void DestroyMenuSet(int32_t set) override;
    int32_t SwitchToWindowed(WindowRecord* main) override;
    int32_t ReleaseDirectDraw() override;

    bool quitMessage = false;             // PumpMessages reports the quit message
    int32_t cursorX = 0, cursorY = 0;
    int cursorCount = 0;                  // the display count ShowCursor moves
    std::mutex answersLock;
    std::vector<void*> minimisedWindows;  // IsWindowMinimised answers true for these
    uint32_t popupAnswer = 0;             // what every popup menu returns
};

// The device that g_WindowDevice points to unless a test installs another.
HeadlessWindowDevice& DefaultHeadlessWindowDevice();
