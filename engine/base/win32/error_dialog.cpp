#include "engine/base/win32/error_dialog.h"

#include <shellapi.h>

#include <string>

#include "display/window/engine_window.h"
#include "engine/base/errors.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/win32/text_win32.h"
#include "resources/error_dialog_ids.h"

namespace {

// The main window, as the dialog's owner and the editor's: only for a dialog on the main thread.
// Shown on another thread (the main one is going), an owner would have that thread enable and
// activate it while it waits for this one.
HWND MainWindow() {
    return OnMainThread() && g_WindowRecords[0] ? static_cast<HWND>(g_WindowRecords[0]->hwnd) : nullptr;
}

void MakeDefaultButton(HWND dialog, int id) {
    SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(id), 0);
    SetFocus(GetDlgItem(dialog, id));
}

void InitErrorDialog(HWND dialog) {
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    DrawMenuBar(dialog);
    SetWindowTextW(dialog, SjisToWide(g_DebugWindowTitle).c_str());
    SetWindowTextCrLf(GetDlgItem(dialog, IDC_VKE_TEXT), g_ErrorDialogText ? g_ErrorDialogText : "");

    HWND edit = GetDlgItem(dialog, IDC_VKE_EDIT);
    if (g_DebugMode != 1) {
        DestroyWindow(edit);
        MakeDefaultButton(dialog, IDC_VKE_EXIT);
    } else if (!g_ErrorDialogFile) {
        EnableWindow(edit, FALSE);
        MakeDefaultButton(dialog, IDC_VKE_EXIT);
    } else {
        EnableWindow(edit, TRUE);
        MakeDefaultButton(dialog, IDC_VKE_EDIT);
    }
}

// Opens the failing script in the program associated with it, at the failing line where the
// program is one we know. The dialog stays open.
void OpenScriptInEditor() {
    if (!g_ErrorDialogFile) return;
    std::string path = std::string(g_DataRoot) + g_ErrorDialogFile;
    std::wstring widePath = SjisToWide(path.c_str());

    wchar_t editor[264] = {};
    FindExecutableW(widePath.c_str(), nullptr, editor);
    // Older shells cut the answer at its first blank; joining it again is harmless otherwise.
    for (size_t i = 0; i + 1 < sizeof editor / sizeof editor[0]; ++i) {
        if (!editor[i]) {
            editor[i] = L' ';
            break;
        }
    }
    size_t length = wcslen(editor);
    if (length && editor[length - 1] == L' ') editor[--length] = 0;
    if (!length) return;

    std::string parameters;
    if (!FormatEditorParameters(&parameters, WideToSjis(editor).c_str(), path.c_str(), g_ErrorDialogLine)) return;
    std::wstring wideParameters = SjisToWide(parameters.c_str());

    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.hwnd = MainWindow();
    run.lpFile = editor;
    run.lpParameters = wideParameters.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&run) && run.hProcess) CloseHandle(run.hProcess);
}

}  // namespace

void SetWindowTextCrLf(HWND window, const char* text) {
    SetWindowTextW(window, SjisToWide(ExpandLineBreaks(text).c_str()).c_str());
}

INT_PTR CALLBACK ErrorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        InitErrorDialog(dialog);
        return FALSE;  // the focus is set
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_VKE_EXIT) {
            EndDialog(dialog, IDC_VKE_EXIT);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_VKE_EDIT) {
            OpenScriptInEditor();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void RunErrorDialog() {
    DialogBoxParamW(GetModuleHandleW(nullptr), L"IDD_VKE", MainWindow(), ErrorDialogProc, 0);
}
