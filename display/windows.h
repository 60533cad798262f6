// Engine windows: the four window records and the window-wide values.
#pragma once

#include <cstdint>

struct NamedNode;
struct HostWindow;

// One engine window, kept for the whole run; entry 0 of g_WindowRecords is the main window.
struct WindowRecord {
    int32_t index;
    int32_t x, y;
    int32_t width, height;  // drawing size: the game picture composed for this window
    int32_t alpha;
    int8_t shown;
    uint8_t classRegistered;
    int8_t closeMode;
    uint8_t canMaximise;
    uint8_t canMinimise;
    char title[263];
    NamedNode* rootLayer;
    char menuPath[256];
    uint8_t shownOnce;
    HostWindow* hwnd;
    uint8_t active;
    int32_t cursorX, cursorY;  // drawing coordinates
    uint8_t cursorOutside;
    uint8_t moveShowsCursor, clickShowsCursor, wheelShowsCursor;
    uint8_t cursorIdle;
    uint32_t idleStartTime;
};

extern WindowRecord* g_WindowRecords[4];
extern int32_t g_WindowSlots[4];
extern uint8_t g_WindowResizable;
extern uint8_t g_MainWindowFramed;
