// The Flash commands: one child window of the main window hosting the Shockwave Flash control,
// which the movie device makes and asks.
#include "media/movie/flash.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"
#include "media/media_commands.h"
#include "media/movie/movie_args.h"

char g_FlashFileName[kFlashFileNameSize];
MovieRect g_FlashRect;
int32_t g_FlashUserValue;
int32_t g_FlashTotalFrames;
uint8_t g_FlashActive;
void* g_FlashWindow;
int32_t g_FlashControlRefs;

namespace {

// The title handed to the movie device for the Flash child window.
constexpr char kFlashWindowTitle[] = "vk_fls";
// The root-timeline variable that the rootvar selector of FlashStatus reads.
constexpr char kRootVariable[] = "velkora";
// The control takes its movie's URL as at most 260 UTF-16 characters and a terminator.
constexpr size_t kFlashUrlChars = 260;

// Counts characters rather than bytes, stepping by SjisCharLength, because the URL limit is in
// characters: "a" followed by one two-byte character counts 2, not 3.
size_t SjisCharCount(const char* text) {
    size_t n = 0;
    for (const char* p = text; *p; p += SjisCharLength(p)) ++n;
    return n;
}

// The window and its control go; the recorded file and rectangle stay.
void DestroyFlashWindow() {
    // The control goes before the window that hosts it; ReleaseFlashControl does nothing when no
    // reference is held, so this also runs after a failed control.
    ReleaseFlashControl();
    g_WindowDevice->DestroyWindow(g_FlashWindow);
    g_FlashWindow = nullptr;
}

int32_t FlashOpen() {
    if (DecodeCommandArgs(kCmdFlashopen) != 0) return -1;
    static constexpr uint32_t kRectArgs[4] = {kArgFlashopenX, kArgFlashopenY, kArgFlashopenWidth, kArgFlashopenHeight};
    ApplyRectArgs(&g_FlashRect, kRectArgs);
    const int32_t userValue = static_cast<int32_t>(ArgInt(kArgFlashopenValue));
    const MainDrawing main = MainDrawingNow();
    if (HasArg(kArgFlashopenFile)) {
        char name[kEnginePathSize];
        if (!TakeMediaFileName(name, ArgString(kArgFlashopenFile), &g_FlashRect, kRectArgs, main)) return -1;
        const size_t n = std::strlen(name);
        // The buffer holds 287 bytes and the terminator, so a name of 288 bytes or more is refused
        // and the previous name stays.
        if (n >= sizeof g_FlashFileName) {
            ReportErrorAtLine(kErrPathTooLong, 1, name);
            return -1;
        }
        std::memcpy(g_FlashFileName, name, n + 1);
        // A new file marks nothing active; a window made for the old file stays until the next
        // open or close.
        g_FlashActive = 0;
    }
    // Without open=1 the command only records the rectangle, the file and nothing else; the user
    // value read above is then dropped.
    if (!HasArg(kArgFlashopenOpen) || ArgInt(kArgFlashopenOpen) != 1) return 0;
    // The control is given the project folder joined to the recorded file name, which may be one
    // recorded by an earlier call.
    const std::string url = std::string(g_ProjectFolder) + g_FlashFileName;
    // More than 260 characters is refused before any window from before is destroyed.
    if (SjisCharCount(url.c_str()) > kFlashUrlChars) {
        ReportErrorAtLine(kErrPathTooLong, 1, url.c_str());
        return -1;
    }
    // One Flash window at a time: a second open replaces the first.
    if (g_FlashWindow) DestroyFlashWindow();
    // Placed as given, in client coordinates; later sizes of the main window move it.
    g_FlashWindow = g_MovieDevice->CreateFlashWindow(main.window, g_InstanceName, kFlashWindowTitle, g_FlashRect);
    // A failed window shows a box but returns 0, so the script goes on without Flash.
    if (!g_FlashWindow) {
        ShowMessageBoxF(nullptr, "%s", "ウィンドウを生成できませんでした。");
        return 0;
    }
    // The frame count is 0 when the control could not be made, yet the open still counts as
    // active, so frame queries then read 0.
    g_FlashTotalFrames = CreateFlashControl(g_FlashWindow, url.c_str());
    g_FlashUserValue = userValue;
    g_FlashActive = 1;
    return 0;
}

int32_t FlashClose() {
    if (DecodeCommandArgs(kCmdFlashclose) != 0) return -1;
    // Close clears the file, the user value and the frame count but keeps the rectangle, which
    // status can still report.
    DestroyFlashWindow();
    g_FlashFileName[0] = 0;
    g_FlashActive = 0;
    g_FlashUserValue = 0;
    g_FlashTotalFrames = 0;
    return 0;
}

int32_t FlashStatus() {
    if (DecodeCommandArgs(kCmdFlashstatus) != 0) return -1;
    const ArgVariable out = ArgRef(kArgFlashstatusOut);
    int64_t value;
    // Only the first selector present, in this order, is answered; with none the output variable
    // is left as it was.
    if (HasArg(kArgFlashstatusPlaying)) value = IsFlashPlaying();
    else if (HasArg(kArgFlashstatusRootvar)) value = GetFlashRootVariable(kRootVariable);
    else if (HasArg(kArgFlashstatusX)) value = g_FlashRect.x;
    else if (HasArg(kArgFlashstatusY)) value = g_FlashRect.y;
    else if (HasArg(kArgFlashstatusWidth)) value = g_FlashRect.w;
    else if (HasArg(kArgFlashstatusHeight)) value = g_FlashRect.h;
    else if (HasArg(kArgFlashstatusFrame)) value = g_FlashActive ? GetFlashCurrentFrame() : 0;
    else if (HasArg(kArgFlashstatusValue)) value = g_FlashActive ? g_FlashUserValue : 0;
    else if (HasArg(kArgFlashstatusFrames)) value = g_FlashActive ? g_FlashTotalFrames : 0;
    else return 0;
    SetIntElement(out.number, out.index, value);
    return 0;
}

// A whole decimal number, spaces around it allowed; anything else is 0.
int64_t ParseWholeNumber(const char* text) {
    // Cleared first so an ERANGE left by an earlier call is not taken for this one.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll skips leading spaces itself: " 42 " reads 42, while "42x", "" and an out-of-range
    // number read 0.
    if (end == text || errno == ERANGE) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    return *end ? 0 : v;
}

}  // namespace

// Forgets the window handle without destroying it, and drops the reference count to 0 without
// releasing the control.
void ResetFlashState() {
    g_FlashFileName[0] = 0;
    g_FlashRect = {};
    g_FlashUserValue = 0;
    g_FlashTotalFrames = 0;
    g_FlashActive = 0;
    g_FlashWindow = nullptr;
    g_FlashControlRefs = 0;
}

int32_t CreateFlashControl(void* window, const char* url) {
    int32_t frames = 0;
    // Only a made control adds a reference and returns its frame count; a missing control returns
    // 0 silently.
    switch (g_MovieDevice->CreateFlashControl(window, url, &frames)) {
    case kFlashControlMade:
        ++g_FlashControlRefs;
        return frames;
    case kFlashNoAtl: ShowMessageBoxF(nullptr, "%s", "ATL.DLLが見つかりませんでした。"); return 0;
    case kFlashNoControl: break;
    }
    return 0;
}

void ReleaseFlashControl() {
    // The guard keeps the count from going negative and asks the device to release only a control
    // it holds, so a second call is harmless.
    if (g_FlashControlRefs <= 0) return;
    --g_FlashControlRefs;
    g_MovieDevice->ReleaseFlashControl();
}

// Without a reference the device is not asked and the answer is 0.
int32_t IsFlashPlaying() { return g_FlashControlRefs > 0 && g_MovieDevice->FlashPlaying() ? 1 : 0; }

int32_t GetFlashCurrentFrame() { return g_FlashControlRefs > 0 ? g_MovieDevice->FlashCurrentFrame() : 0; }

int64_t GetFlashRootVariable(const char* name) {
    if (g_FlashControlRefs <= 0) return 0;
    std::string text;
    // The device is asked only while a control is held; otherwise 0 comes back with no box.
    if (!g_MovieDevice->FlashVariable(name, &text)) {
        ShowMessageBoxF(nullptr,
                        "変数 %s が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n"
                        "確認してください。",
                        name);
        return 0;
    }
    // The variable's text is read as a whole decimal number, so "12.5" or "abc" reads 0.
    return ParseWholeNumber(text.c_str());
}

// Position is scaled by sx, sy and shifted by half the display margin; size is scaled from the
// client to the drawing. With a display of 1920, a client of 1280, x 100 and sx 1.5, x becomes 150
// + 320 = 470.
void LayoutFlashWindow(double sx, double sy) {
    if (!g_FlashWindow) return;
    const MainDrawing main = MainDrawingNow();
    const double ox = (g_DisplayWidth - g_ClientWidth) / 2, oy = (g_DisplayHeight - g_ClientHeight) / 2;
    g_MovieDevice->MoveFlashWindow(g_FlashWindow, {TruncToInt32(g_FlashRect.x * sx + ox),
                                                   TruncToInt32(g_FlashRect.y * sy + oy),
                                                   ScaleToOutput(g_FlashRect.w, g_ClientWidth, main.width),
                                                   ScaleToOutput(g_FlashRect.h, g_ClientHeight, main.height)});
}

int32_t CmdFlashOpen() { return RunMovieCommand(FlashOpen); }
int32_t CmdFlashClose() { return RunMovieCommand(FlashClose); }
int32_t CmdFlashStatus() { return RunMovieCommand(FlashStatus); }
