/*
 * Carries out the tray-icon script command and keeps the icon's state. CmdTrayIcon reads its
 * arguments in a fixed order: it resolves an optional layer to its picture, stores an optional
 * tip, queues showing or removing the icon on the main thread, and builds the tray popup menu set
 * from a menu-tree group. ShowTrayIcon always destroys the previous picture icon before making the
 * new one. g_TrayIconShown chooses between adding and modifying the icon, and it tells
 * RemoveTrayIcon whether there is anything to take out.
 */
#include "display/ui/tray.h"

#include <cstdio>
#include <cstring>

#include "display/display_commands.h"
#include "display/ui/menus.h"
#include "display/ui/picture_cursor.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "layers/layer_image.h"

// 1 after an add. It stays 1 through later shows, so that those modify the icon instead of adding
// a second one.
uint8_t g_TrayIconShown;
void* g_TrayIcon;
char g_TrayTip[kTrayTipSize];

void ResetTrayState() {
    g_TrayIconShown = 0;
    g_TrayIcon = nullptr;
    g_TrayTip[0] = 0;
}

namespace {

// Both %d take kTrayIconSide, so the box names the 16x16 size that is wanted.
constexpr char kIconSizeText[] = "ICON ERR.\r\nレイヤサイズが %dx%d ではありません。";

// The main window's handle, or NULL before the window records exist.
void* MainWindow() { return g_WindowRecords[0] ? g_WindowRecords[0]->hwnd : nullptr; }

void DestroyTrayIcon() {
    g_WindowDevice->DestroyPictureCursor(g_TrayIcon, true);
    g_TrayIcon = nullptr;
}

// Shows the icon, or changes the one shown: the layer's picture when it is 16 x 16, else the
// program's icon.
void ShowTrayIcon(const LayerImage* image) {
    // This runs first, so a failed or refused picture leaves g_TrayIcon NULL, and NotifyIcon then
    // shows the program's icon.
    DestroyTrayIcon();
    // A picture of the wrong size gets a box and the program's icon. With no image at all (no
    // layer argument) it quietly gets the program's icon.
    if (image && (image->width != kTrayIconSide || image->height != kTrayIconSide)) {
        char text[128];
        std::snprintf(text, sizeof text, kIconSizeText, kTrayIconSide, kTrayIconSide);
        ShowModalBox(text, nullptr, kBoxOk, kBoxOwnerNone);
    } else if (image) {
        g_TrayIcon = CreateCursorFromImage(MainWindow(), image, kTrayIconSide, kTrayIconSide, 0, 0, true);
    }
    // The first show adds the icon and later shows modify it; either way the current g_TrayTip
    // goes with it.
    g_WindowDevice->NotifyIcon(g_TrayIconShown ? kTrayModify : kTrayAdd, MainWindow(), g_TrayIcon, g_TrayTip);
    g_TrayIconShown = 1;
}

}  // namespace

void RemoveTrayIcon() {
    // The flag is cleared before the delete, so a second call does nothing.
    if (g_TrayIconShown != 1) return;
    g_TrayIconShown = 0;
    // The icon leaves the notification area before its handle is destroyed.
    g_WindowDevice->NotifyIcon(kTrayDelete, MainWindow(), nullptr, "");
    DestroyTrayIcon();
}

int32_t CmdTrayIcon() {
    // A nonzero result means the arguments could not be decoded.
    if (DecodeCommandArgs(kCmdTrayicon)) return -1;
    char path[kEnginePathSize];
    const LayerImage* image = nullptr;
    if (HasArg(kArgTrayiconLayer)) {
        // A relative layer path is taken from the current layer directory.
        if (NormalizeEnginePath(path, ArgString(kArgTrayiconLayer), g_CurrentLayerDir ? g_CurrentLayerDir : "", 0) < 0)
            return -1;
        // A plain or a group layer (100230 for a missing group on the way).
        const NamedNode* layer = g_LayerRoot ? FindNodeByPath(g_LayerRoot, path, 2) : nullptr;
        // When there is no such layer, or it has no picture, the command returns 0, and the tip,
        // show and menu arguments are not applied.
        if (!layer || !layer->payload) return 0;
        image = static_cast<const LayerImage*>(layer->payload);
    }
    if (HasArg(kArgTrayiconTip)) {
        // The tip field holds 63 bytes; cut between characters.
        const char* tip = ArgString(kArgTrayiconTip);
        // Example: a 70-byte tip keeps at most 63 bytes. It keeps 62 when the 63rd byte would
        // start a double-byte character.
        const size_t n = SjisClampLength(tip, std::strlen(tip), kTrayTipSize - 1);
        std::memcpy(g_TrayTip, tip, n);
        g_TrayTip[n] = 0;
    }
    if (HasArg(kArgTrayiconShow)) {
        // The icon and the boxes about it on the main window's thread.
        if (ArgInt(kArgTrayiconShow) == 1) RunOnMainThread([image] { ShowTrayIcon(image); });
        else RunOnMainThread([] { RemoveTrayIcon(); });
    }
    if (HasArg(kArgTrayiconMenu)) {
        // A relative menu path is taken from g_MenuBasePath.
        if (NormalizeEnginePath(path, ArgString(kArgTrayiconMenu), g_MenuBasePath ? g_MenuBasePath : "", 0) < 0)
            return -1;
        NamedNode* menu = FindMenuNode(path);
        // A missing menu ends the command with 0 and builds nothing.
        if (!menu) return 0;
        // Fills set kTrayMenuSet; the tray popup later tracks its first submenu.
        BuildPopupMenuSet(kTrayMenuSet, menu);
    }
    return 0;
}
