// The input dialog IDD_VKI, cursors and icons made from pictures, and the tray icon on Win32.
#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "display/ui/dialogs.h"
#include "display/ui/tray.h"
#include "display/window/win32/display_win32.h"
#include "engine/base/sjis.h"
#include "engine/base/win32/text_win32.h"
#include "resources/input_dialog_ids.h"

namespace {

// The resource id of the program's own icon, used when there is no picture icon.
constexpr int kIconResource = 10001;

// The standard cursors by the cursor command's shape number; 0 and the rest: the arrow.
// (MAKEINTRESOURCE values, the same for the W functions.)
const LPCSTR kCursorShapes[] = {
    IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,   IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE,     IDC_SIZENESW,
    IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,   IDC_HAND,    IDC_APPSTARTING, IDC_HELP,
};

// Handed to the dialog through DialogBoxParamW's lParam and stored in DWLP_USER, so that later
// messages can find the output buffer and the texts.
struct InputDialogState {
    const InputDialogText* text;
    char* out;
    size_t size;
};

// Shift-JIS text cut between characters to `limit` bytes.
std::string Clamped(const std::string& text, size_t limit) {
    // Example: "ab" followed by one double-byte character (4 bytes), with limit 3, gives "ab",
    // because the character's second byte does not fit.
    return text.substr(0, SjisClampLength(text.data(), text.size(), limit));
}

void InitInputDialog(HWND dialog, const InputDialogState& state) {
    // There is no cancel: the dialog ends with OK only.
    HMENU menu = GetSystemMenu(dialog, FALSE);
    if (menu) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    // Redraws the frame so that the removed close command takes effect in the caption.
    DrawMenuBar(dialog);
    // The script texts are Shift-JIS; the W calls take UTF-16.
    SetWindowTextW(dialog, SjisToWide(state.text->caption).c_str());
    SetDlgItemTextW(dialog, IDC_VKI_INPUT, SjisToWide(state.text->initial).c_str());
    SetDlgItemTextW(dialog, IDC_VKI_MESSAGE, SjisToWide(state.text->message).c_str());
    // EM_LIMITTEXT counts UTF-16 characters, not bytes, so this is only a first bound;
    // KeepWithinLimit enforces the byte limit.
    if (state.text->maxLength > 0)
        SendDlgItemMessageW(dialog, IDC_VKI_INPUT, EM_LIMITTEXT, static_cast<WPARAM>(state.text->maxLength), 0);
    // The focus is set here, which is why WM_INITDIALOG returns FALSE.
    SetFocus(GetDlgItem(dialog, IDC_VKI_INPUT));
}

std::string EditText(HWND dialog) {
    // kInputTextSize UTF-16 characters; GetDlgItemTextW cuts longer text and always terminates it.
    std::vector<wchar_t> wide(kInputTextSize);
    GetDlgItemTextW(dialog, IDC_VKI_INPUT, wide.data(), static_cast<int>(wide.size()));
    return WideToSjis(wide.data());
}

// The length limit counts Shift-JIS bytes, as scripts store the text: a double-byte character
// that would pass it is taken back.
void KeepWithinLimit(HWND dialog, const InputDialogState& state) {
    // A limit of 0 or less means no byte limit.
    if (state.text->maxLength <= 0) return;
    const std::string text = EditText(dialog);
    if (text.size() <= static_cast<size_t>(state.text->maxLength)) return;
    HWND edit = GetDlgItem(dialog, IDC_VKI_INPUT);
    // Setting the text sends EN_CHANGE again; on that pass the text is already within the limit,
    // so the call returns early.
    SetWindowTextW(edit, SjisToWide(Clamped(text, static_cast<size_t>(state.text->maxLength)).c_str()).c_str());
    // A start of -1 drops any selection.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(-1), -1);
}

INT_PTR CALLBACK InputDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // NULL until WM_INITDIALOG stores the state, so messages that come before it must not read it.
    // Only WM_COMMAND uses it.
    auto* state = reinterpret_cast<InputDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            // lParam is &state from InputDialog, which lives for as long as DialogBoxParamW runs
            // the modal loop.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitInputDialog(dialog, *reinterpret_cast<InputDialogState*>(lParam));
            return FALSE;  // the focus is set
        case WM_COMMAND:
            if (!state) return FALSE;
            if (LOWORD(wParam) == IDC_VKI_INPUT && HIWORD(wParam) == EN_CHANGE) {
                KeepWithinLimit(dialog, *state);
                return TRUE;
            }
            if (LOWORD(wParam) == IDOK) {
                // size - 1 leaves room for the terminator: with size 8, at most 7 bytes are
                // copied, cut between characters.
                const std::string text = Clamped(EditText(dialog), state->size - 1);
                std::memcpy(state->out, text.data(), text.size());
                state->out[text.size()] = 0;
                // 1 becomes DialogBoxParamW's result, the only value InputDialog treats as
                // success.
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

HWND Hwnd(void* window) { return static_cast<HWND>(window); }

// The class cursor keeps the cursor on later WM_SETCURSOR handling; SetCursor applies it now. With
// no window, only SetCursor is called.
void SetClassCursor(void* window, HCURSOR cursor) {
    if (window) SetClassLongPtrW(Hwnd(window), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
    SetCursor(cursor);
}

}  // namespace

namespace win32 {

int32_t InputDialog(void* owner, const InputDialogText& text, char* out, size_t size) {
    // Without a buffer, -1 is returned and no dialog is shown.
    if (!out || size == 0) return -1;
    // The buffer reads empty unless OK copies text into it.
    out[0] = 0;
    InputDialogState state{&text, out, size};
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), L"IDD_VKI", Hwnd(owner), InputDialogProc,
                                           reinterpret_cast<LPARAM>(&state));
    // Any result other than 1, such as -1 when the dialog cannot be made, becomes -1.
    return result == 1 ? 1 : -1;
}

void UseSystemCursor(void* window, int32_t shape) {
    // Example: shape 3 picks IDC_CROSS. Shape 14, or any negative shape, picks entry 0, the arrow.
    const size_t i = shape > 0 && static_cast<size_t>(shape) < std::size(kCursorShapes) ? shape : 0;
    HCURSOR cursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(kCursorShapes[i]));
    // If the load fails, the current cursor stays.
    if (cursor) SetClassCursor(window, cursor);
}

void* CreatePictureCursor(void* window, const uint32_t* pixels, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                          bool icon, PictureCursorError* error) {
    // The device context for CreateDIBSection; it is released at the end whether or not anything
    // was made.
    HDC dc = GetDC(Hwnd(window));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down, as the picture's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A clear mask: the colour bitmap's alpha decides what is seen.
    const std::vector<uint8_t> clear(static_cast<size_t>((w + 15) / 16) * 2 * h);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, clear.data());
    HICON made = nullptr;
    *error = kPictureCursorNoBitmap;
    // If any of the three allocations failed, the error stays kPictureCursorNoBitmap.
    if (colour && mask && bits) {
        // A 32-bit DIB row is w * 4 bytes with no padding, so each picture row is copied straight
        // across.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * w * 4, pixels + static_cast<size_t>(y) * w,
                        static_cast<size_t>(w) * 4);
        ICONINFO ii{};
        ii.fIcon = icon ? TRUE : FALSE;
        ii.xHotspot = static_cast<DWORD>(hotX);
        ii.yHotspot = static_cast<DWORD>(hotY);
        ii.hbmMask = mask;
        ii.hbmColor = colour;
        // CreateIconIndirect copies the bitmaps, so the caller still owns them and deletes them
        // below.
        made = CreateIconIndirect(&ii);
        *error = made ? kPictureCursorMade : kPictureCursorNoHandle;
    }
    // Both bitmaps are deleted whether or not the icon was made.
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    ReleaseDC(Hwnd(window), dc);
    return made;
}

// The destroy call must match the kind that was made; NULL does nothing.
void DestroyPictureCursor(void* cursor, bool icon) {
    if (!cursor) return;
    if (icon) DestroyIcon(static_cast<HICON>(cursor));
    else DestroyCursor(static_cast<HCURSOR>(cursor));
}

void UseCursor(void* window, void* cursor) {
    // A NULL cursor leaves the current one in place.
    if (cursor) SetClassCursor(window, static_cast<HCURSOR>(cursor));
}

bool NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;  // this build's layout, not a fixed size
    data.hWnd = Hwnd(window);
    data.uID = kTrayIconId;
    // A delete needs only hWnd and uID.
    if (action != kTrayDelete) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayNotifyMessage;
        // NULL means the program's own icon resource.
        data.hIcon = icon ? static_cast<HICON>(icon) : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource));
        // The tip is at most 63 bytes of Shift-JIS, so it fits the field in any form.
        const std::wstring wide = SjisToWide(tip);
        // Cut to 63 UTF-16 units, so the terminator always has room.
        const size_t n = wide.size() < kTrayTipSize - 1 ? wide.size() : kTrayTipSize - 1;
        wide.copy(data.szTip, n);
        data.szTip[n] = 0;
    }
    // Indexed by action, which relies on the add, modify and delete actions being 0, 1 and 2 in
    // that order.
    const DWORD kActions[] = {NIM_ADD, NIM_MODIFY, NIM_DELETE};
    return Shell_NotifyIconW(kActions[action], &data) != FALSE;
}

}  // namespace win32
