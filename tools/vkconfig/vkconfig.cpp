// The settings program: one dialog that shows and edits the words of vkcfg.dat beside it.
// OK replaces the file in one step through a temporary file, so that a failed write leaves
// the old file whole; Cancel writes nothing.
#include <windows.h>

#include <string>
#include <vector>

#include "tools/vkconfig/settings_model.h"
#include "tools/vkconfig/vkconfig_ids.h"

namespace {

using vkconfig::Choices;
using vkconfig::SettingsBytes;

// Shared by wWinMain and the dialog procedure through DWLP_USER; it lives on wWinMain's stack for
// as long as the modal dialog runs.
struct DialogState {
    std::wstring path;
    SettingsBytes bytes;  // the file as read: its unused words are written back unchanged
    Choices choices;
};

// Indexed by DrawingMode value: ShowChoices picks the button at c.drawingMode and ReadChoices
// stores the index of the checked one, so the order must follow the enum.
constexpr int kDrawingButtons[] = {IDC_DRAW_GPU_BICUBIC, IDC_DRAW_GPU_BILINEAR, IDC_DRAW_CPU_SMOOTH,
                                   IDC_DRAW_CPU_NEAREST};
constexpr int kScalingButtons[] = {IDC_SCALE_FIT, IDC_SCALE_FILL, IDC_SCALE_STRETCH, IDC_SCALE_NONE};

// A member pointer lets ShowChoices and ReadChoices handle every check box in one loop.
struct Switch {
    int id;
    bool Choices::*choice;
};
constexpr Switch kSwitches[] = {
    {IDC_SSE, &Choices::sse},
    {IDC_SSE2, &Choices::sse2},
    {IDC_TWO_WORKERS, &Choices::twoWorkers},
    {IDC_DIRECTDRAW, &Choices::directDraw},
    {IDC_MODE_BY_ASPECT, &Choices::modeByAspect},
    {IDC_CAPTION_REPORT, &Choices::captionReport},
    {IDC_SCRIPTS_SETTING, &Choices::scriptsSetting},
};

// vkcfg.dat in this program's folder, which is the game folder the engine reads it from.
std::wstring SettingsPath() {
    std::vector<wchar_t> module(MAX_PATH);
    for (;;) {
        // When the buffer is too small the result is truncated and n equals the size, so the
        // buffer doubles and the call repeats; 0 means failure and falls back to a name relative
        // to the current directory.
        DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (n == 0) return L"vkcfg.dat";
        if (n < module.size()) break;
        module.resize(module.size() * 2);
    }
    std::wstring path(module.data());
    size_t slash = path.find_last_of(L"\\/");
    // Keeps the folder with its trailing separator; with no separator the bare file name is used.
    path.resize(slash == std::wstring::npos ? 0 : slash + 1);
    return path + L"vkcfg.dat";
}

// The file's first bytes; false when there is no file to read.
bool ReadSettingsFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    // At most kSettingsBytes are read; a failed read still counts as an existing file, whose words
    // then read as 0.
    bytes->assign(vkconfig::kSettingsBytes, 0);
    DWORD got = 0;
    BOOL read = ReadFile(f, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr);
    CloseHandle(f);
    bytes->resize(read ? got : 0);
    return true;
}

bool WriteSettingsFile(const std::wstring& path, const SettingsBytes& bytes) {
    const std::wstring temporary = path + L".tmp";
    // CREATE_ALWAYS replaces a temporary file left behind by an earlier failed run.
    HANDLE f = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(f);
    CloseHandle(f);
    ok = ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

void ShowChoices(HWND dialog, const Choices& c) {
    // drawingMode and fullScreenScaling index the arrays, so both must be 0 to 3, which
    // DefaultChoices and ChoicesOfFile guarantee.
    CheckRadioButton(dialog, IDC_DRAW_GPU_BICUBIC, IDC_DRAW_CPU_NEAREST, kDrawingButtons[c.drawingMode]);
    CheckRadioButton(dialog, IDC_SCALE_FIT, IDC_SCALE_NONE, kScalingButtons[c.fullScreenScaling]);
    CheckRadioButton(dialog, IDC_MOVIE_MCI, IDC_MOVIE_DIRECTSHOW, c.directShow ? IDC_MOVIE_DIRECTSHOW : IDC_MOVIE_MCI);
    for (const Switch& s : kSwitches) CheckDlgButton(dialog, s.id, c.*s.choice ? BST_CHECKED : BST_UNCHECKED);
}

// Starts from the current choices, so a group with no checked button keeps its old value.
Choices ReadChoices(HWND dialog, Choices c) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (IsDlgButtonChecked(dialog, kDrawingButtons[i]) == BST_CHECKED) c.drawingMode = i;
        if (IsDlgButtonChecked(dialog, kScalingButtons[i]) == BST_CHECKED) c.fullScreenScaling = i;
    }
    c.directShow = IsDlgButtonChecked(dialog, IDC_MOVIE_DIRECTSHOW) == BST_CHECKED;
    for (const Switch& s : kSwitches) c.*s.choice = IsDlgButtonChecked(dialog, s.id) == BST_CHECKED;
    return c;
}

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores it; only WM_COMMAND, which comes later, reads it.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ShowChoices(dialog, reinterpret_cast<DialogState*>(lParam)->choices);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            const Choices chosen = ReadChoices(dialog, state->choices);
            // On failure the dialog stays open, so the user can try again or cancel.
            if (!WriteSettingsFile(state->path, vkconfig::StoreChoices(chosen, state->bytes))) {
                MessageBoxW(dialog, L"設定ファイル vkcfg.dat を書き込めませんでした。", L"Velkor 設定",
                            MB_OK | MB_ICONERROR);
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // FALSE hands other commands to the default dialog handling.
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    DialogState state;
    state.path = SettingsPath();
    std::vector<uint8_t> file;
    const bool exists = ReadSettingsFile(state.path, &file);
    // The bytes as read (all zeros without a file) are what StoreChoices later writes the choices
    // into.
    state.bytes = vkconfig::BytesOfFile(file.data(), file.size());
    state.choices = vkconfig::ChoicesOfFile(file.data(), file.size(), exists);
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_VKCFG), nullptr, SettingsDialogProc,
                                     reinterpret_cast<LPARAM>(&state));
    // Exit code 0 only after OK wrote the file; cancel or a failed dialog gives 1.
    return result == IDOK ? 0 : 1;
}
