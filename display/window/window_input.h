// The portable side of the window procedure: sizing maths, cursor mapping, the drag-mask hit
// test, the system-command decisions and dropped files. The Win32 procedure feeds them.
#pragma once

#include <cstdint>

struct LayerImage;
struct NamedNode;
struct WindowRecord;

// Sizing edges as the system numbers them (WMSZ_*).
enum SizingEdge : int32_t {
    kSizeLeft = 1,
    kSizeRight = 2,
    kSizeTop = 3,
    kSizeTopLeft = 4,
    kSizeTopRight = 5,
    kSizeBottom = 6,
    kSizeBottomLeft = 7,
    kSizeBottomRight = 8,
};

// System commands as the system numbers them (SC_*), tested on wParam & 0xFFF0.
enum SystemCommand : uint32_t {
    kScMinimise = 0xF020,
    kScMaximise = 0xF030,
    kScClose = 0xF060,
    kScScreenSave = 0xF140,
    kScRestore = 0xF120,
};
constexpr uint32_t kSystemCommandMask = 0xFFF0;
// Mouse messages as the system numbers them (WM_*), as the tray icon reports them.
enum MouseMessage : uint32_t {
    kMouseLeftDown = 0x0201,
    kMouseLeftDoubleClick = 0x0203,
    kMouseRightUp = 0x0205,
};
// The system-menu item that sets the window back to its drawing size.
constexpr uint32_t kMenuResetWindowSize = 30001;
constexpr uint32_t kMaxDroppedFiles = 65536;
constexpr int kDroppedNameSize = 261;

struct WindowRect {
    int32_t left, top, right, bottom;
};

// What the window procedure needs of the system beyond the host.
struct WindowSystem {
    void (*setSizingBorder)(void* window, bool on);
    bool (*isMinimised)(void* window);
    // A Yes/No box owned by the window; true for Yes.
    bool (*confirm)(void* window, const char* text, const char* caption);
    void (*hide)(void* window);
};
extern const WindowSystem* g_WindowSystem;

extern uint8_t g_HitTestEnabled;
extern NamedNode* g_HitTestLayer;
extern LayerImage* g_HitTestImage;
extern uint8_t g_RestorePending;
extern uint8_t g_MaximiseAddedFrame;
extern int32_t g_SavedDisplayWidth, g_SavedDisplayHeight, g_SavedClientWidth, g_SavedClientHeight;

// Back to the windows and input of a fresh run: no window records or open slots, windowed with no
// sizes, every key up, no poll, requests, drop or hit test pending, the hand-over to the main
// thread open. The dropped names, which this part makes, are freed; the records and the scaled
// frame buffer are forgotten, not freed: whoever made them frees them first. The key edge
// handlers stay installed.
void ResetWindowInputState();

// The drawing's aspect, width / height; 1.0 when the height is not positive.
double DrawingAspect(const WindowRecord& record);
// Keeps a rectangle being dragged by `edge` at the drawing's aspect (frame size fw, fh).
void KeepSizingAspect(int32_t edge, WindowRect* rect, int32_t fw, int32_t fh, double aspect);
// The client size of a user-sized window fitted to `aspect` inside the monitor; true when the
// window must be moved to that size.
bool FitClientToAspect(int32_t* w, int32_t* h, double aspect, int32_t monitorWidth, int32_t monitorHeight);
// Minimum and maximum outer tracking sizes of the windowed main window; false when the frame
// size is negative.
bool TrackingSizes(const WindowRecord& main, int32_t fw, int32_t fh, int32_t* minW, int32_t* minH, int32_t* maxW,
                   int32_t* maxH);
// The cursor in one window's drawing coordinates.
struct CursorSample {
    int32_t x, y;
    uint8_t outside;  // beyond the drawing area
};
// The cursor at a position in the record's client area.
CursorSample MapCursorToDrawing(const WindowRecord& record, int32_t clientX, int32_t clientY);
// A left click (lParam of the message) with the cursor at x, y of the record's drawing: a
// non-black pixel of the drag mask makes the frame step start a caption drag (g_HitTestWindow).
// Frame step: it reads the layer tree.
void HitTestDragMask(const WindowRecord& record, int32_t x, int32_t y, uint32_t lParam);
// Window procedure: a left click on the record's window, for the next frame's drag-mask test
// with the cursor where the last poll found it.
void RecordLeftClick(const WindowRecord& record, uint32_t lParam);
// 0: the system command is refused; 1: the system carries it out.
int32_t OnSystemCommand(WindowRecord* record, uint32_t command);
// A click on the tray icon (`mouse`, a MouseMessage) sent to `record`'s window: false when it is
// not the main window's icon, and the default procedure takes the message.
bool OnTrayNotification(WindowRecord* record, uint32_t iconId, uint32_t mouse);
// Presents the window's whole picture at once and marks it for the next frame too. A repaint
// from a modal loop inside a holder of PresentationLock on this thread only marks the picture:
// the presenter is not entered again halfway through.
void RepaintWindow(WindowRecord* record);
// Reallocates g_ScaledFrameBuffer for a w x h drawing (a spare row and pixel); a failure is
// fatal error 104030 and leaves no buffer. Call it under the presentation lock.
void ResizeScaledFrameBuffer(int32_t w, int32_t h);
// Window procedure: a drop of `count` files (at most kMaxDroppedFiles are kept), which replaces
// the dropped-file list at the next frame's input snapshot (an earlier drop not taken yet is
// dropped); `name` copies the i-th name into a buffer of kDroppedNameSize - 1 bytes.
void StoreDroppedFiles(uint32_t count, void (*name)(void* context, uint32_t i, char* out, uint32_t size),
                       void* context);
