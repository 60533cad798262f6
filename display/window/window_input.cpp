/*
 * Carries input from the window procedure and the main thread's poll to the frame step, and holds
 * the portable window-procedure decisions. PollInput, on the main thread, reads the keys, the
 * active window and each window's cursor into g_Polled and posts a copy into g_Posted under
 * g_InputLock. RecordLeftClick and StoreDroppedFiles post clicks and drops there too.
 * TakeInputSnapshot, in the frame step, takes all three under the lock, then copies them into
 * KeyboardStateBuffer, the window records and the dropped-file list, and runs the drag-mask hit
 * test. Beside this sit the sizing maths, the system-command and tray-icon decisions, repainting
 * and ResetWindowInputState.
 */
#include "display/window/window_input.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/ui/cursor.h"
#include "display/ui/menus.h"
#include "display/ui/tray.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/threads.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/vm.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"

// Read together by HitTestDragMask: with the flag off, or the layer or image missing, a click
// starts no drag.
uint8_t g_HitTestEnabled;
NamedNode* g_HitTestLayer;
LayerImage* g_HitTestImage;
// Set by a restore of the windowed main window that is not minimised.
uint8_t g_RestorePending;
// 1 only while a maximise of the windowed main window has added the sizing border, so that a
// restore removes only a border that maximise added.
uint8_t g_MaximiseAddedFrame;
// The display and client sizes just before that maximise.
int32_t g_SavedDisplayWidth, g_SavedDisplayHeight, g_SavedClientWidth, g_SavedClientHeight;

// What the window procedure records for the frame step.
std::atomic<int32_t> g_MouseButtonDown;
std::atomic<int32_t> g_LastKeyDown;
// Set to kMenuResetWindowSize by OnSystemCommand.
std::atomic<int64_t> g_MenuCommand;
// The requesting record's index + 1; 0 means no request, so window 0 can still be named.
std::atomic<uint8_t> g_MinimiseRequest;
std::atomic<uint8_t> g_MaximiseRequest;
std::atomic<uint8_t> g_CloseRequest;
std::atomic<uint8_t> g_CaptionDoubleClick;
// The count scripts see and may lower; frees go by g_DroppedFilesHeld instead.
uint32_t g_DroppedFileCount;
char** g_DroppedFiles;
// By input id: the first 256 bytes are the polled keyboard, the bytes above them are kept by the
// snapshot while a window is active.
uint8_t KeyboardStateBuffer[kInputIds];
// -1 when no window was active at the last taken poll.
int32_t g_ActiveWindowIndex = -1;
std::atomic<uint8_t> g_MouseMoved;
std::atomic<int16_t> g_WheelDelta;
// The clicked record's index + 1 (0: none), with the click's lParam in g_HitTestPoint.
std::atomic<uint8_t> g_HitTestWindow;
std::atomic<uint32_t> g_HitTestPoint;
std::atomic<uint8_t> g_CloseConfirmOpen;

namespace {

// What one poll read on the main thread.
struct PolledInput {
    // All zero when no window is active.
    uint8_t keys[256];
    // The first active, unminimised record's index; -1 for none.
    int32_t activeWindow;
    CursorSample cursor[kWindowCount];
};

// Owns each name and the array; count is the number of names actually allocated.
struct DropList {
    char** names;
    uint32_t count;
};

struct LeftClick {
    int32_t window;  // -1: none
    // The cursor as the last poll found it in that window's drawing, not where the message
    // reported it.
    int32_t x, y;
    uint32_t lParam;
};

// With a null array and a zero count nothing is freed, so an empty list needs no test.
void FreeDropList(DropList list) {
    for (uint32_t i = 0; i < list.count; ++i) std::free(list.names[i]);
    std::free(list.names);
}

// The main thread's own: its last poll, also where its clicks find the cursor.
PolledInput g_Polled{{}, -1, {}};

// Handed from the main thread to the frame step.
std::mutex g_InputLock;
// Each part is posted by one side and taken by the other: dropped and click.window mark what the
// frame step has not taken yet.
struct {
    bool polled;  // a poll has been posted in this run
    PolledInput input;
    bool dropped;  // a drop not taken yet
    DropList drop;
    LeftClick click;
} g_Posted;  // under g_InputLock

// The names g_DroppedFiles holds: scripts may lower the count they see, never what is freed.
uint32_t g_DroppedFilesHeld;

}  // namespace

void ResetWindowInputState() {
    for (int i = 0; i < kWindowCount; ++i) {
        g_WindowRecords[i] = nullptr;
        g_WindowSlots[i] = -1;
    }
    g_WindowResizable = 0;
    g_MainWindowFramed = 1;
    g_SavedFrameWidth = g_SavedFrameHeight = 0;
    g_FrameStyleChanged = 0;
    g_MainWindowMonitor = 0;
    ResetMainWindowSteps();

    ResetScreenState();

    for (int32_t id = 0; id < kInputIds; ++id) {
        g_KeyStates[id] = 0;
        g_KeyPressCounts[id] = 0;
        g_KeyHeldFlags[id] = 0;
        KeyboardStateBuffer[id] = 0;
    }
    g_MouseButtonDown = 0;
    g_LastKeyDown = 0;
    g_MenuCommand = 0;
    g_MinimiseRequest = 0;
    g_MaximiseRequest = 0;
    g_CloseRequest = 0;
    g_CaptionDoubleClick = 0;
    // Freed by the held count, since scripts may have lowered g_DroppedFileCount.
    FreeDropList({g_DroppedFiles, g_DroppedFilesHeld});
    g_DroppedFileCount = g_DroppedFilesHeld = 0;
    g_DroppedFiles = nullptr;
    g_Polled = {{}, -1, {}};
    {
        std::lock_guard<std::mutex> lock(g_InputLock);
        if (g_Posted.dropped) FreeDropList(g_Posted.drop);
        g_Posted = {};
        // After zeroing the field would be 0, which names window 0; -1 means no click.
        g_Posted.click.window = -1;
    }
    ResetMainThreadCalls();
    g_ActiveWindowIndex = -1;
    g_MouseMoved = 0;
    g_WheelDelta = 0;
    g_HitTestWindow = 0;
    g_HitTestPoint = 0;
    g_CloseConfirmOpen = 0;

    g_HitTestEnabled = 0;
    g_HitTestLayer = nullptr;
    g_HitTestImage = nullptr;
    g_RestorePending = 0;
    g_MaximiseAddedFrame = 0;
    g_SavedDisplayWidth = g_SavedDisplayHeight = g_SavedClientWidth = g_SavedClientHeight = 0;
}

namespace {

constexpr char kCloseConfirmText[] = "終了します。よろしいですか？";

// Adds 0.5 and truncates toward zero: 533.33 gives 533 and 2.5 gives 3.
int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

}  // namespace

double DrawingAspect(const WindowRecord& record) {
    return record.height > 0 ? static_cast<double>(record.width) / record.height : 1.0;
}

// Works on the client size, the outer rectangle minus the frame. dw is the width change the height
// calls for and dh the height change the width calls for. A side edge corrects the height, a top
// or bottom edge the width. A corner widens when the width falls short, otherwise corrects the
// height. Example, aspect 4/3, no frame, 400 x 400: by the right edge dh = 300 - 400 = -100, so
// bottom shrinks to 300; by the bottom-right corner dw = 533 - 400 = 133, so right grows by 133.
void KeepSizingAspect(int32_t edge, WindowRect* r, int32_t fw, int32_t fh, double aspect) {
    const int32_t cw = r->right - r->left - fw;
    const int32_t ch = r->bottom - r->top - fh;
    const int32_t dw = Round(ch * aspect) - cw;
    const int32_t dh = Round(cw / aspect) - ch;
    switch (edge) {
        case kSizeLeft:
        case kSizeRight: r->bottom += dh; break;
        case kSizeTop:
        case kSizeBottom: r->right += dw; break;
        case kSizeTopLeft: dw > 0 ? r->left -= dw : r->top -= dh; break;
        case kSizeTopRight: dw > 0 ? r->right += dw : r->top -= dh; break;
        case kSizeBottomLeft: dw > 0 ? r->left -= dw : r->bottom += dh; break;
        case kSizeBottomRight: dw > 0 ? r->right += dw : r->bottom += dh; break;
        default: break;
    }
}

// Clamps to the monitor, then shrinks the side that is too long for the aspect. Example, 1000 x
// 600 at aspect 4/3: the ratio 1.67 exceeds 1.33, so w becomes 800. Returns true whenever the
// fitted side is positive, even when nothing changed; false only when it rounds to 0 or below. A
// zero height is treated as ratio 1.0.
bool FitClientToAspect(int32_t* w, int32_t* h, double aspect, int32_t monitorWidth, int32_t monitorHeight) {
    if (*w > monitorWidth) *w = monitorWidth;
    if (*h > monitorHeight) *h = monitorHeight;
    const double ratio = *h != 0 ? static_cast<double>(*w) / *h : 1.0;
    if (ratio > aspect) {
        const int32_t fitted = Round(aspect * *h);
        if (fitted <= 0) return false;
        *w = fitted;
    } else {
        const int32_t fitted = Round(*w / aspect);
        if (fitted <= 0) return false;
        *h = fitted;
    }
    return true;
}

// mw x mh is the largest rectangle of the drawing's aspect inside the desktop. Minimum size uses a
// quarter of the drawing's shorter side as height, maximum uses the smaller of mw and mh; the
// frame is added to each. Example, desktop 1920 x 1080, drawing 640 x 480: 1440 x 1080 fits, s =
// 1080 and q = 120, so min 160 x 120 and max 1440 x 1080 plus frame. On a negative frame no output
// is written.
bool TrackingSizes(const WindowRecord& main, int32_t fw, int32_t fh, int32_t* minW, int32_t* minH, int32_t* maxW,
                   int32_t* maxH) {
    const double a = DrawingAspect(main);
    int32_t mw = g_DesktopWidth, mh = static_cast<int32_t>(g_DesktopWidth / a);
    if (g_DesktopWidth / a > g_DesktopHeight) {
        mw = static_cast<int32_t>(g_DesktopHeight * a);
        mh = g_DesktopHeight;
    }
    if (fw < 0 || fh < 0) return false;
    const int32_t s = mw < mh ? mw : mh;
    const int32_t q = (main.width < main.height ? main.width : main.height) / 4;
    *minW = static_cast<int32_t>(q * a + fw);
    *minH = q + fh;
    *maxW = static_cast<int32_t>(s * a + fw);
    *maxH = s + fh;
    return true;
}

namespace {

// Only slot value 1 counts as open; other indexes make the cursor getters return 0.
const WindowRecord* OpenWindowRecord(int32_t index) {
    if (index < 0 || index >= kWindowCount || g_WindowSlots[index] != 1) return nullptr;
    return g_WindowRecords[index];
}

}  // namespace

int32_t GetWindowCursorX(int32_t index) {
    const WindowRecord* record = OpenWindowRecord(index);
    return record ? record->cursorX : 0;
}

int32_t GetWindowCursorY(int32_t index) {
    const WindowRecord* record = OpenWindowRecord(index);
    return record ? record->cursorY : 0;
}

// Only window 0 is shifted by the presentation offset and scaled from client to drawing size, in
// 64 bits so the product cannot overflow. Example, client 1280 wide, drawing 640, no offset: x 300
// becomes 150. Other windows keep client coordinates.
CursorSample MapCursorToDrawing(const WindowRecord& record, int32_t x, int32_t y) {
    if (record.index == 0) {
        x -= g_PresentOffsetX;
        y -= g_PresentOffsetY;
        if (g_ClientWidth > 0 && g_ClientHeight > 0) {
            x = static_cast<int32_t>(int64_t{x} * record.width / g_ClientWidth);
            y = static_cast<int32_t>(int64_t{y} * record.height / g_ClientHeight);
        }
    }
    return {x, y, static_cast<uint8_t>(x < 0 || y < 0 || x >= record.width || y >= record.height)};
}

// A minimised record loses its active flag here, so the first record still active becomes the
// active window. With none active, the system's keys are cleared, the posted keys stay zero and
// every cursor keeps its last sample. Otherwise the screen cursor is read once and mapped into
// each window. A window without a record keeps its old sample, while one with a closed slot or no
// handle reads 0, 0 outside. g_Polled is written first, outside the lock, because only this thread
// reads it.
void PollInput() {
    PolledInput in{{}, -1, {}};
    for (int i = 0; i < kWindowCount; ++i) {
        WindowRecord* record = g_WindowRecords[i];
        if (!record) continue;
        if (record->active && record->hwnd && g_WindowDevice->IsWindowMinimised(record->hwnd)) record->active = 0;
        if (record->active && in.activeWindow < 0) in.activeWindow = i;
    }
    if (in.activeWindow < 0) {
        // Keys up for the frame and for the system; the cursor fields keep their values.
        g_WindowDevice->ClearKeyboardState();
        std::memcpy(in.cursor, g_Polled.cursor, sizeof in.cursor);
    } else {
        g_WindowDevice->KeyboardState(in.keys);
        int32_t sx = 0, sy = 0;
        g_WindowDevice->CursorScreenPos(&sx, &sy);
        for (int i = 0; i < kWindowCount; ++i) {
            const WindowRecord* record = g_WindowRecords[i];
            if (!record) {
                in.cursor[i] = g_Polled.cursor[i];
            } else if (g_WindowSlots[i] == -1 || !record->hwnd) {
                in.cursor[i] = {0, 0, 1};
            } else {
                int32_t x = sx, y = sy;
                g_WindowDevice->ScreenToClient(record->hwnd, &x, &y);
                in.cursor[i] = MapCursorToDrawing(*record, x, y);
            }
        }
    }
    g_Polled = in;
    std::lock_guard<std::mutex> lock(g_InputLock);
    g_Posted.polled = true;
    g_Posted.input = in;
}

// Copies everything under the lock and does the work after it. The drop and click are cleared so
// each is taken once; the poll stays posted, so a frame with no new poll reuses the last one.
void TakeInputSnapshot() {
    bool polled = false, dropped = false;
    PolledInput in;
    DropList drop{};
    LeftClick click{};
    {
        std::lock_guard<std::mutex> lock(g_InputLock);
        polled = g_Posted.polled;
        in = g_Posted.input;
        dropped = g_Posted.dropped;
        drop = g_Posted.drop;
        click = g_Posted.click;
        g_Posted.dropped = false;
        g_Posted.drop = {};
        g_Posted.click.window = -1;
    }
    if (polled) {
        // The joystick ids above the keyboard's 256 keep their bytes while a window is active.
        if (in.activeWindow < 0) std::memset(KeyboardStateBuffer, 0, sizeof KeyboardStateBuffer);
        else std::memcpy(KeyboardStateBuffer, in.keys, sizeof in.keys);
        g_ActiveWindowIndex = in.activeWindow;
        for (int i = 0; i < kWindowCount; ++i) {
            WindowRecord* record = g_WindowRecords[i];
            if (!record) continue;
            record->cursorX = in.cursor[i].x;
            record->cursorY = in.cursor[i].y;
            record->cursorOutside = in.cursor[i].outside;
        }
    }
    if (dropped) {
        // The previous list is freed only when a new drop arrives, so the names stay valid between
        // drops.
        FreeDropList({g_DroppedFiles, g_DroppedFilesHeld});
        g_DroppedFiles = drop.names;
        g_DroppedFileCount = g_DroppedFilesHeld = drop.count;
    }
    if (click.window >= 0 && click.window < kWindowCount && g_WindowRecords[click.window])
        HitTestDragMask(*g_WindowRecords[click.window], click.x, click.y, click.lParam);
}

// Runs on the main thread, so g_Polled is read without the lock; a newer click replaces one not
// yet taken.
void RecordLeftClick(const WindowRecord& record, uint32_t lParam) {
    if (record.index < 0 || record.index >= kWindowCount) return;
    const CursorSample& at = g_Polled.cursor[record.index];
    std::lock_guard<std::mutex> lock(g_InputLock);
    g_Posted.click = {record.index, at.x, at.y, lParam};
}

// The layer's offset in the drawing is the sum of the x, y of every ancestor with a payload, the
// root excluded. The click must land inside the image at that offset. A pixel whose low 24 bits
// are zero is ignored whatever its top byte.
void HitTestDragMask(const WindowRecord& record, int32_t cursorX, int32_t cursorY, uint32_t lParam) {
    const LayerImage* image = g_HitTestImage;
    if (!g_HitTestEnabled || !g_HitTestLayer || !image || !image->pixels) return;
    const int64_t cx = cursorX, cy = cursorY;
    if (cx < 0 || cy < 0 || cx >= image->width || cy >= image->height) return;
    int64_t x = 0, y = 0;
    for (NamedNode* n = g_HitTestLayer; n && n->parent; n = n->parent) {
        const auto* l = static_cast<const LayerImage*>(n->payload);
        if (!l) continue;
        x += l->x;
        y += l->y;
    }
    if (cx < x || cy < y || cx > x + image->width - 1 || cy > y + image->height - 1) return;
    const uint32_t pixel = image->pixels[(cy - y) * image->width + (cx - x)];
    if ((pixel & 0x00FFFFFFu) == 0) return;
    g_HitTestPoint = lParam;  // before the window, which the frame step takes it by
    g_HitTestWindow = static_cast<uint8_t>(record.index + 1);
}

// The reset-size menu item posts the command and a Direct3D reset, and answers 0 so the system
// does nothing more. Minimise is always recorded but goes ahead only when the record allows it. A
// screen saver is refused only outside screen-saver mode with blocking on. The close case depends
// on closeMode: kCloseRefused only records the request, kCloseConfirm asks first, and
// kCloseWindowOnly closes without quitting.
int32_t OnSystemCommand(WindowRecord* record, uint32_t command) {
    if (command == kMenuResetWindowSize) {
        g_MenuCommand = kMenuResetWindowSize;
        if (g_UseDirect3D) g_DeviceResetRequested = 1;
        return 0;
    }
    const bool windowedMain = record->index == 0 && g_FullScreen != 1;
    switch (command & kSystemCommandMask) {
        case kScMinimise:
            g_MinimiseRequest = static_cast<uint8_t>(record->index + 1);
            return record->canMinimise ? 1 : 0;
        case kScScreenSave:
            return !g_ScreenSaverMode && g_BlockScreenSaver ? 0 : 1;
        case kScClose:
            if (record->closeMode == kCloseRefused) {
                g_CloseRequest = 1;
                return 0;
            }
            if (record->closeMode == kCloseConfirm) {
                // Set for the time the confirm box is open, with the cursor shown for it.
                g_CloseConfirmOpen = 1;
                ShowSystemCursorForDialog();
                const bool yes = g_WindowSystem->confirm(record->hwnd, kCloseConfirmText, g_WindowTitle);
                g_CloseConfirmOpen = 0;
                if (!yes) return 0;
            }
            // Read again: the box gave scripts no turn, but the mode is the record's to say.
            if (record->closeMode != kCloseWindowOnly) g_QuitRequested.store(1);
            return 1;
        case kScMaximise:
            g_MaximiseRequest = static_cast<uint8_t>(record->index + 1);
            if (!record->canMaximise) return 0;
            if (!windowedMain) return 1;
            // For the windowed main window, maximise adds the sizing border and saves the sizes as
            // they were.
            g_MaximiseAddedFrame = 1;
            g_WindowSystem->setSizingBorder(record->hwnd, true);
            g_MaximisedFullScreen = 1;
            g_SavedDisplayWidth = g_DisplayWidth;
            g_SavedDisplayHeight = g_DisplayHeight;
            g_SavedClientWidth = g_ClientWidth;
            g_SavedClientHeight = g_ClientHeight;
            if (g_UseDirect3D) g_DeviceResetRequested = 1;
            return 1;
        case kScRestore:
            if (!windowedMain) return 1;
            if (g_MaximiseAddedFrame) {
                g_MaximiseAddedFrame = 0;
                // A window resizable on its own keeps its border.
                if (!g_WindowResizable) g_WindowSystem->setSizingBorder(record->hwnd, false);
            }
            if (!g_WindowSystem->isMinimised(record->hwnd)) g_RestorePending = 1;
            return 1;
        default:
            return 1;
    }
}

// Messages for the main window's icon other than the three handled are taken with no action. A
// left press brings the window forward and repaints it. A double click or right release marks the
// picture for a full redraw and asks the frame step for the tray menu at the cursor, less the
// presentation offset.
bool OnTrayNotification(WindowRecord* record, uint32_t iconId, uint32_t mouse) {
    if (record->index != 0 || iconId != kTrayIconId) return false;
    if (mouse != kMouseLeftDown && mouse != kMouseLeftDoubleClick && mouse != kMouseRightUp) return true;
    g_WindowDevice->BringToForeground(record->hwnd);
    g_WindowDevice->FocusWindow(record->hwnd);
    if (mouse == kMouseLeftDown) {
        RepaintWindow(record);
        return true;
    }
    {
        // The tray menu covers part of the picture: all of it is drawn again after it closes.
        PresentationLock lock;
        MarkWhollyChanged(record->rootLayer ? static_cast<LayerImage*>(record->rootLayer->payload) : nullptr);
    }
    int32_t x = 0, y = 0;
    g_WindowDevice->CursorScreenPos(&x, &y);
    g_PopupMenuX = x - g_PresentOffsetX;
    g_PopupMenuY = y - g_PresentOffsetY;
    g_PopupMenuRequest = kTrayMenuSet;
    return true;
}

// reentered is read before this lock is taken, so it reflects an outer holder on this thread. The
// picture is marked dirty on every path that has an image, so the next frame draws it too.
void RepaintWindow(WindowRecord* record) {
    // A modal box shown while this thread composes, presents or changes a picture repaints its
    // owner: the work it interrupted is halfway, so the picture waits for the next frame.
    const bool reentered = PresentationLockHeld();
    PresentationLock lock;
    // Asked under the lock: the frame thread may be drawing on the device.
    const bool draw = !reentered && (record->index != 0 || Direct3DMayRepaint());
    LayerImage* image = record->rootLayer ? static_cast<LayerImage*>(record->rootLayer->payload) : nullptr;
    if (!image) return;
    if (!reentered) PresentWholePicture(image);
    if (draw) PresentWindow(record, image);
    image->dirty = 1;
}

void ResizeScaledFrameBuffer(int32_t w, int32_t h) {
    std::free(g_ScaledFrameBuffer);
    g_ScaledFrameBuffer = nullptr;
    // A spare row and a spare pixel beyond w x h: 640 x 480 gives 1,228,800 + 2,560 + 4 bytes.
    const int64_t bytes = int64_t{w} * 4 * h + int64_t{w} * 4 + 4;
    if (w > 0 && h > 0) g_ScaledFrameBuffer = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(bytes)));
    // A non-positive size also leaves no buffer, and so also reports the error.
    if (!g_ScaledFrameBuffer) ReportError(kErrFileOutOfMemory, 1, "");
}

// Names are zero-filled and filled to at most kDroppedNameSize - 1 bytes, so each keeps its
// terminator. A failed allocation stops the list at the names made. When the array itself cannot
// be made, an empty drop is still posted. A drop not taken yet is replaced and freed after the
// lock is released.
void StoreDroppedFiles(uint32_t count, void (*name)(void* context, uint32_t i, char* out, uint32_t size),
                       void* context) {
    if (count > kMaxDroppedFiles) count = kMaxDroppedFiles;
    DropList drop{};
    if (count > 0 && (drop.names = static_cast<char**>(std::calloc(count, sizeof(char*))))) {
        for (uint32_t i = 0; i < count; ++i) {
            drop.names[i] = static_cast<char*>(std::calloc(1, kDroppedNameSize));
            if (!drop.names[i]) break;
            name(context, i, drop.names[i], kDroppedNameSize - 1);
            drop.count = i + 1;
        }
    }
    DropList replaced{};
    {
        std::lock_guard<std::mutex> lock(g_InputLock);
        if (g_Posted.dropped) replaced = g_Posted.drop;
        g_Posted.dropped = true;
        g_Posted.drop = drop;
    }
    FreeDropList(replaced);
}
