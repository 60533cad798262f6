// The window commands that scripts run.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/display_commands.h"
#include "display/present/direct3d.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "engine/base/user_settings_values.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"

namespace {

constexpr int32_t kNewWindowSide = 128;  // a new window's drawing size when none is given

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int8_t LowByte(int64_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v)); }

LayerImage* ImageOf(const NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

const char* LayerDir() { return g_CurrentLayerDir ? g_CurrentLayerDir : ""; }

// Reports 101310: the value of argument `id` is not allowed for the main window.
int32_t RefuseForMainWindow(uint32_t id) {
    ReportErrorAtLine(kErrNotForMainWindow, 1, CommandNameTable[kCmdWindow], ArgumentNameTable[kCmdWindow][id],
                      static_cast<long long>(ArgInt(id)));
    return -1;
}

// The layer that argument `id` names, by its normalised path from the tree's root; `group` asks
// for a group. NULL after a report (101250 with the path as the script gave it).
NamedNode* FindNamedLayer(uint32_t id, bool group) {
    char path[kEnginePathSize];
    const char* given = ArgString(id);
    if (NormalizeEnginePath(path, given, LayerDir(), 0) < 0) return nullptr;
    NamedNode* node = g_LayerRoot ? FindNodeByPath(g_LayerRoot, path, group ? 1 : 0) : nullptr;
    if (!node || !node->payload) {
        ReportErrorAtLine(kErrSharedLayerMissing, 1, CommandNameTable[kCmdWindow], given);
        return nullptr;
    }
    return node;
}

// Arguments 9 and 10: the client area fitted to a width or a height at the drawing's aspect; the
// drawing size stays and the presenter scales the picture.
void FitClientArea(const WindowRecord* r, bool byWidth, int64_t value) {
    if (r->width <= 0 || r->height <= 0) return;
    int64_t w, h;
    if (byWidth) {
        w = std::min<int64_t>(value, g_DesktopWidth);
        h = int64_t{r->height} * w / r->width;
    } else {
        h = std::min<int64_t>(value, g_DesktopHeight);
        w = int64_t{r->width} * h / r->height;
    }
    RunOnMainThread([r, w, h] { g_WindowDevice->SetClientSize(r->hwnd, static_cast<int32_t>(w), static_cast<int32_t>(h)); });
}

// Step 5: makes the window of a record whose slot is closed. 0, or -1 (the slot stays closed).
int32_t OpenWindow(WindowRecord* r, int32_t n, bool takeWidth, bool takeHeight) {
    r->x = r->y = 0;
    r->width = takeWidth ? Low32(ArgInt(kArgWindowWidth)) : kNewWindowSide;
    r->height = takeHeight ? Low32(ArgInt(kArgWindowHeight)) : kNewWindowSide;
    if (!HasArg(kArgWindowTitle)) {
        ReportErrorAtLine(kErrWindowWithoutTitle, 1, CommandNameTable[kCmdWindow]);
        return -1;
    }
    char className[kHostPathSize + 16];
    std::snprintf(className, sizeof className, "%s_sub_%d", g_InstanceName, n);
    const char* title = ArgString(kArgWindowTitle);
    if (!g_WindowDevice->CreateEngineWindow(r, className, title)) return -1;
    RunOnMainThread([r] { ShowEngineWindow(r); });
    PrepareWindowRecord(r, title);
    g_WindowSlots[n] = 1;
    return 0;
}

// Main thread.
void Restack(const WindowRecord* r, int64_t place) {
    if (place == 1) {
        g_WindowDevice->StackWindow(r->hwnd, kStackTopmost, nullptr);
        return;
    }
    g_WindowDevice->StackWindow(r->hwnd, kStackNotTopmost, nullptr);
    if (place == 0) g_WindowDevice->StackWindow(r->hwnd, kStackTop, nullptr);
    else if (place == 2) g_WindowDevice->StackWindow(r->hwnd, kStackBottom, nullptr);
    else if (place == 3) g_WindowDevice->StackWindow(r->hwnd, kStackBehind, g_WindowRecords[0]->hwnd);
}

// Argument 21: the group whose picture the window shows. 0, or -1 after a report.
int32_t SetRootLayer(WindowRecord* r) {
    // Found first: a window whose new group is missing keeps its old one, still marked as a
    // window's, so that deleting it takes it from the window.
    NamedNode* node = FindNamedLayer(kArgWindowRoot, true);
    if (!node) return -1;
    // The picture the window presents changes: the main thread may be repainting the old one.
    PresentationLock lock;
    if (LayerImage* old = ImageOf(r->rootLayer)) old->isWindowRoot = 0;
    r->rootLayer = node;
    LayerImage* image = ImageOf(node);
    image->isWindowRoot = 1;
    PropagateDirtyToParents(node);
    MarkWhollyChanged(image);
    return 0;
}

// Argument 22: the menu bar from the menu tree. 0, or -1.
int32_t SetMenuBar(WindowRecord* r) {
    const char* given = ArgString(kArgWindowMenu);
    r->menuPath[0] = 0;
    if (given[0]) {
        char path[kEnginePathSize];
        if (NormalizeEnginePath(path, given, g_MenuBasePath ? g_MenuBasePath : "", 0) < 0) return -1;
        const size_t n = std::min(std::strlen(path), sizeof r->menuPath - 1);
        std::memcpy(r->menuPath, path, n);
        r->menuPath[n] = 0;
    }
    return BuildMenuBar(r->menuPath, r) < 0 ? -1 : 0;
}

// Argument 25: the main window kind's sizing border.
void SetSizingBorderKind(WindowRecord* r) {
    const uint8_t on = static_cast<uint8_t>(ArgInt(kArgWindowResizable));
    if (on == g_WindowResizable) return;
    g_WindowResizable = on;
    if (g_FullScreen) return;
    RunOnMainThread([r, on] {
        // The size handler keeps the client area in place by the frame size before the change.
        g_WindowDevice->FrameSize(r->hwnd, &g_SavedFrameWidth, &g_SavedFrameHeight);
        g_FrameStyleChanged = 1;
        g_WindowSystem->setSizingBorder(r->hwnd, on != 0);
    });
    if (g_UseDirect3D) g_DeviceResetRequested = 1;
}

// The ids of the window query in the order in which the first given one decides.
constexpr uint32_t kInfoIds[] = {
    kArgWindowinfoExists,      kArgWindowinfoAlpha,        kArgWindowinfoShown,      kArgWindowinfoActive,
    kArgWindowinfoTitle,       kArgWindowinfoX,            kArgWindowinfoY,          kArgWindowinfoWidth,
    kArgWindowinfoHeight,      kArgWindowinfoClientwidth,  kArgWindowinfoClientheight, kArgWindowinfoFullscreen,
    kArgWindowinfoMaximised,   kArgWindowinfoMonitor,      kArgWindowinfoMinimised,
};

}  // namespace

int32_t SetFullscreenMode(uint8_t on) {
    if (on == g_FullScreen) return 0;
    WindowRecord* main = g_WindowRecords[0];
    // Display modes and the main window's frame and place belong to the main thread.
    const bool ran = RunOnMainThread([on, main] {
        if (on == 1) {
            g_FullScreen = 1;
            SwitchToFullScreen(main);
        } else {
            SwitchToWindowed(main);
            g_FullScreen = on;
            g_MaximisedFullScreen = 0;
        }
    });
    return ran ? 1 : 0;
}

// The arguments act in a fixed order, each only when given; a new window is made in the middle
// of it, after the sizes that it is made with.
int32_t CmdWindow() {
    if (DecodeCommandArgs(kCmdWindow)) return -1;
    const int64_t n = ArgInt(kArgWindowWindow);
    if (n < 0 || n >= kWindowCount || !g_WindowRecords[n]) return 0;
    WindowRecord* r = g_WindowRecords[n];
    const bool main = n == 0;
    const bool fullOrMaximised = g_FullScreen || g_MaximisedFullScreen;
    const bool exists = g_WindowSlots[n] == 1;
    const bool takeWidth = HasArg(kArgWindowWidth) && !fullOrMaximised;
    const bool takeHeight = HasArg(kArgWindowHeight) && !fullOrMaximised;

    if (exists && !fullOrMaximised) {
        if (HasArg(kArgWindowFitwidth)) FitClientArea(r, true, ArgInt(kArgWindowFitwidth));
        if (HasArg(kArgWindowFitheight)) FitClientArea(r, false, ArgInt(kArgWindowFitheight));
    }
    if (exists && (takeWidth || takeHeight)) {
        const int32_t w = takeWidth ? Low32(ArgInt(kArgWindowWidth)) : r->width;
        const int32_t h = takeHeight ? Low32(ArgInt(kArgWindowHeight)) : r->height;
        const bool changed = w != r->width || h != r->height;
        {
            // The drawing size, which the window procedure and the presenter read. Released before
            // the window is sized: its size handler takes the lock on the main thread.
            PresentationLock lock;
            r->width = w;
            r->height = h;
        }
        if (changed) RunOnMainThread([r, w, h] { g_WindowDevice->SetClientSize(r->hwnd, w, h); });
    }
    if (!exists && OpenWindow(r, static_cast<int32_t>(n), takeWidth, takeHeight) != 0) return -1;

    if (HasArg(kArgWindowTitle)) {
        const char* title = ArgString(kArgWindowTitle);
        CopyWindowTitle(r, title[0] ? title : " ");
        RunOnMainThread([r] { g_WindowDevice->SetWindowTitle(r->hwnd, r->title); });
    }
    if (HasArg(kArgWindowAlpha)) r->alpha = Low32(ArgInt(kArgWindowAlpha));
    if (HasArg(kArgWindowShow)) {
        const int8_t shown = LowByte(ArgInt(kArgWindowShow));
        if (shown != r->shown) {
            r->shown = shown;
            RunOnMainThread([r, shown] {
                if (shown > 0) ShowEngineWindow(r);
                else g_WindowSystem->hide(r->hwnd);
            });
        }
    }
    if (HasArg(kArgWindowX)) {
        r->x = Low32(ArgInt(kArgWindowX));
        RunOnMainThread([r] { g_WindowDevice->MoveWindowTo(r->hwnd, r->x, r->y); });
    }
    if (HasArg(kArgWindowY)) {
        r->y = Low32(ArgInt(kArgWindowY));
        RunOnMainThread([r] { g_WindowDevice->MoveWindowTo(r->hwnd, r->x, r->y); });
    }
    if (HasArg(kArgWindowZorder)) {
        if (main && ArgInt(kArgWindowZorder) == 3) return RefuseForMainWindow(kArgWindowZorder);
        const int64_t place = ArgInt(kArgWindowZorder);
        RunOnMainThread([r, place] { Restack(r, place); });
    }
    if (HasArg(kArgWindowCanmaximise)) r->canMaximise = static_cast<uint8_t>(ArgInt(kArgWindowCanmaximise));
    if (HasArg(kArgWindowCanminimise)) r->canMinimise = static_cast<uint8_t>(ArgInt(kArgWindowCanminimise));
    if (HasArg(kArgWindowClosemode)) {
        r->closeMode = LowByte(ArgInt(kArgWindowClosemode));
        if (main && (r->closeMode < kCloseRefused || r->closeMode > kCloseQuit))
            return RefuseForMainWindow(kArgWindowClosemode);
    }
    if (HasArg(kArgWindowFlash)) {
        const auto timeout = static_cast<uint32_t>(ArgInt(kArgWindowFlashms));
        const auto count = static_cast<uint32_t>(ArgInt(kArgWindowFlash));
        RunOnMainThread([r, timeout, count] { g_WindowDevice->FlashWindow(r->hwnd, timeout, count); });
    }
    if (HasArg(kArgWindowRoot) && SetRootLayer(r) != 0) return -1;
    if (HasArg(kArgWindowMenu) && SetMenuBar(r) != 0) return -1;
    if (HasArg(kArgWindowShape)) {
        NamedNode* node = FindNamedLayer(kArgWindowShape, false);
        if (!node) return -1;
        // A shape that cannot be made leaves the old one, and the rest of the command undone.
        int32_t shaped = -1;
        RunOnMainThread([&] { shaped = g_WindowDevice->SetWindowShape(ImageOf(node)); });
        if (shaped != 0) return 1;
    }
    if (HasArg(kArgWindowDragmask)) {
        NamedNode* node = FindNamedLayer(kArgWindowDragmask, false);
        if (!node) return -1;
        g_HitTestImage = ImageOf(node);
        g_HitTestLayer = node;
        g_HitTestEnabled = 1;
    }
    if (HasArg(kArgWindowMaxbox) && !g_FullScreen) {
        const bool on = ArgInt(kArgWindowMaxbox) == 1;
        RunOnMainThread([r, on] { g_WindowDevice->SetMaximiseBox(r->hwnd, on); });
    }
    if (ArgInt(kArgWindowForeground) == 1) RunOnMainThread([r] { g_WindowDevice->BringToForeground(r->hwnd); });
    if (HasArg(kArgWindowFullscreen) && main &&
        SetFullscreenMode(static_cast<uint8_t>(ArgInt(kArgWindowFullscreen))) == 1)
        MarkWhollyChanged(ImageOf(r->rootLayer));
    if (HasArg(kArgWindowMinimise)) {
        const int64_t minimise = ArgInt(kArgWindowMinimise);
        if (minimise == 1) {
            RunOnMainThread([r] { g_WindowDevice->MinimiseAndHide(r->hwnd); });
        } else if (minimise == 0) {
            RunOnMainThread([r] { g_WindowDevice->RestoreWindow(r->hwnd); });
            g_RestorePending = 0;
            g_MaximisedFullScreen = 0;
            g_DeviceResetRequested = 1;
            RepaintWindow(r);
        }
    }
    if (HasArg(kArgWindowMaximise))
        g_WindowDevice->PostSystemCommand(r->hwnd, g_MaximisedFullScreen ? kScRestore : kScMaximise);
    if (HasArg(kArgWindowResizable)) SetSizingBorderKind(r);
    return 0;
}

int32_t CmdGetWindowInfo() {
    if (DecodeCommandArgs(kCmdWindowinfo)) return -1;
    const int64_t n = ArgInt(kArgWindowinfoWindow);
    const ArgVariable out = ArgRef(kArgWindowinfoOut);
    if (n < 0 || n >= kWindowCount || !g_WindowRecords[n] || g_WindowSlots[n] != 1) {
        StoreEmptyElement(out.number, out.index);
        return 0;
    }
    WindowRecord* r = g_WindowRecords[n];
    uint32_t id = 0;
    for (uint32_t candidate : kInfoIds) {
        if (HasArg(candidate)) {
            id = candidate;
            break;
        }
    }
    WindowRect outer{};
    int32_t clientWidth = 0, clientHeight = 0;
    int64_t value = 0;
    switch (id) {
        case 0: return 0;
        case kArgWindowinfoExists: value = 1; break;
        case kArgWindowinfoAlpha: value = r->alpha; break;
        case kArgWindowinfoShown: value = r->shown; break;
        case kArgWindowinfoActive: value = r->active; break;
        case kArgWindowinfoTitle: {
            const VariableRecord* v = FindVariable(out.number);
            if (v && v->type == 3) SetStringElement(out.number, out.index, r->title);
            return 0;
        }
        case kArgWindowinfoX:
            g_WindowDevice->OuterRect(r->hwnd, &outer);
            value = r->x = outer.left;
            break;
        case kArgWindowinfoY:
            g_WindowDevice->OuterRect(r->hwnd, &outer);
            value = r->y = outer.top;
            break;
        case kArgWindowinfoWidth: value = r->width; break;
        case kArgWindowinfoHeight: value = r->height; break;
        case kArgWindowinfoClientwidth:
            g_WindowDevice->ClientSize(r->hwnd, &clientWidth, &clientHeight);
            value = clientWidth;
            break;
        case kArgWindowinfoClientheight:
            g_WindowDevice->ClientSize(r->hwnd, &clientWidth, &clientHeight);
            value = clientHeight;
            break;
        case kArgWindowinfoFullscreen: value = g_FullScreen; break;
        case kArgWindowinfoMaximised: value = g_MaximisedFullScreen; break;
        case kArgWindowinfoMonitor: value = g_MainWindowMonitor; break;
        case kArgWindowinfoMinimised: value = g_WindowDevice->IsWindowMinimised(r->hwnd) ? 1 : 0; break;
        default: return 0;
    }
    // A string output is refused with 101140; an element outside the variable takes nothing.
    SetIntElement(out.number, out.index, value);
    return 0;
}

int32_t CmdHideWindow() {
    if (DecodeCommandArgs(kCmdHidewindow)) return -1;
    if (!HasArg(kArgHidewindowWindow)) return 0;
    const int64_t n = ArgInt(kArgHidewindowWindow);
    if (n == 0) {
        ReportErrorAtLine(kErrHideMainWindow, 1, CommandNameTable[kCmdHidewindow],
                          ArgumentNameTable[kCmdHidewindow][kArgHidewindowWindow], n);
        return -1;
    }
    // The record keeps its shown byte: the next window command decides again.
    if (n > 0 && n < kWindowCount && g_WindowSlots[n] == 1 && g_WindowRecords[n] && g_WindowRecords[n]->hwnd) {
        void* window = g_WindowRecords[n]->hwnd;
        RunOnMainThread([window] { g_WindowSystem->hide(window); });
    }
    return 0;
}
