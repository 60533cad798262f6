/*
 * Runs the message-box command: it builds a box style from the button, default-button and icon
 * arguments, shows the box or an input dialog on the main thread, and stores the answer in the
 * script's variables. Before each modal box it asks for the system cursor to be shown and applies
 * that request, so the cursor is visible while the box is up. The box's answer is mapped back
 * through a table keyed by whether the box has Yes/No buttons.
 */
#include "display/ui/dialogs.h"

#include <cstdlib>
#include <iterator>

#include "display/display_commands.h"
#include "display/ui/cursor.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/error_codes.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"

namespace {

// The icon argument's values, in order from 1.
constexpr uint32_t kIcons[] = {kBoxIconInformation, kBoxIconQuestion, kBoxIconWarning, kBoxIconError};

// 1 for OK and Yes, 2 for Cancel and No, 3 for the Cancel of a Yes/No box.
struct AnswerValue {
    bool yesNo;
    int answer;
    int64_t value;
};
// Looked up by both fields: Cancel gives 3 in a Yes/No/Cancel box but 2 in an OK/Cancel box.
constexpr AnswerValue kAnswers[] = {
    {false, kBoxAnswerOk, 1},  {false, kBoxAnswerCancel, 2}, {true, kBoxAnswerYes, 1},
    {true, kBoxAnswerNo, 2},   {true, kBoxAnswerCancel, 3},
};

void* MainWindow() { return g_WindowRecords[0] ? g_WindowRecords[0]->hwnd : nullptr; }

// A result into an integer or real element; a text variable is error 101140.
void StoreResult(uint32_t id, int64_t value) {
    const ArgVariable out = ArgRef(id);
    SetIntElement(out.number, out.index, value);
}

int32_t RunInputDialog() {
    // Zero-filled, so the buffer already holds an empty, terminated string before the dialog
    // writes to it.
    char* text = static_cast<char*>(std::calloc(1, kInputTextSize));
    if (!text) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    const InputDialogText request{ArgString(kArgMessageboxCaption), ArgString(kArgMessageboxText),
                                  ArgString(kArgMessageboxDefault),
                                  static_cast<int32_t>(ArgInt(kArgMessageboxMaxlength))};
    int32_t shown = -1;
    RunModalOnMainThread([&] { shown = g_WindowDevice->InputDialog(MainWindow(), request, text, kInputTextSize); });
    // Only a result of 1 stores anything. If the main thread never ran the dialog, shown stays -1
    // and the command returns -1.
    if (shown == 1) {
        if (HasArg(kArgMessageboxOut)) StoreResult(kArgMessageboxOut, 1);
        if (HasArg(kArgMessageboxInput)) {
            const ArgVariable out = ArgRef(kArgMessageboxInput);
            SetStringElement(out.number, out.index, text);
        }
    }
    // The text is freed after it has been handed to SetStringElement.
    std::free(text);
    return shown == 1 ? 0 : -1;
}

}  // namespace

bool RunModalOnMainThread(void (*show)(void*), void* context) {
    // The cursor request is applied here, before the main thread takes the box, so the cursor is
    // already visible while the box blocks.
    ShowSystemCursorForDialog();
    ApplyCursorVisibilityRequest();
    return RunOnMainThread(show, context);
}

uint32_t MessageBoxStyle(bool okCancel, bool yesNo, bool yesNoCancel, int64_t defaultButton, int64_t icon) {
    // Later button flags overwrite earlier ones: with both yesNo and yesNoCancel set, the style is
    // Yes/No/Cancel.
    uint32_t style = kBoxOk;
    if (okCancel) style = kBoxOkCancel;
    if (yesNo) style = kBoxYesNo;
    if (yesNoCancel) style = kBoxYesNoCancel;
    if (defaultButton == 2) style |= kBoxDefaultButton2;
    if (defaultButton == 3) style |= kBoxDefaultButton3;
    // An icon of 0 or 5 adds nothing; an icon of 2 adds kIcons[1].
    if (icon >= 1 && icon <= static_cast<int64_t>(std::size(kIcons))) style |= kIcons[icon - 1];
    return style;
}

int64_t MessageBoxResult(uint32_t style, int answer) {
    // Masking drops the default-button and icon bits, so only the buttons decide yesNo.
    const uint32_t buttons = style & kBoxButtonsMask;
    const bool yesNo = buttons == kBoxYesNo || buttons == kBoxYesNoCancel;
    for (const AnswerValue& a : kAnswers)
        if (a.yesNo == yesNo && a.answer == answer) return a.value;
    return 0;
}

int32_t CmdMessageBox() {
    if (DecodeCommandArgs(kCmdMessagebox)) return -1;
    // An input box ignores the button, default-button and icon arguments.
    if (HasArg(kArgMessageboxInputbox)) return RunInputDialog();
    const uint32_t style = MessageBoxStyle(HasArg(kArgMessageboxOkcancel), HasArg(kArgMessageboxYesno),
                                           HasArg(kArgMessageboxYesnocancel), ArgInt(kArgMessageboxDefbutton),
                                           ArgInt(kArgMessageboxIcon));
    int answer = 0;
    // Owned by the main window: on its thread, or not at all once that thread is going.
    const bool shown = RunModalOnMainThread([&] {
        answer = g_Host->ShowMessageBox(ArgString(kArgMessageboxText), ArgString(kArgMessageboxCaption), style,
                                        kBoxOwnerMain);
    });
    if (shown && HasArg(kArgMessageboxOut)) StoreResult(kArgMessageboxOut, MessageBoxResult(style, answer));
    return 0;
}
