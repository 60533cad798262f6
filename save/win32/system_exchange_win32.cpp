// The Windows clipboard and registry through the W functions. Clipboard text travels as
// CF_UNICODETEXT, so that it reaches other programs right whatever the system's code page.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/base/win32/text_win32.h"
#include "save/system_exchange.h"

namespace {

// A value larger than this is no setting a script can mean to read.
constexpr DWORD kMaxRegistryValueBytes = 16u << 20;

HKEY RootKey(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::kClassesRoot: return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser: return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine: return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers: return HKEY_USERS;
    case RegistryRoot::kPerformanceData: return HKEY_PERFORMANCE_DATA;
    case RegistryRoot::kCurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegistryRoot::kDynData: return HKEY_DYN_DATA;
    }
    return nullptr;
}

// Reads the whole value; it may grow between the size query and the read.
bool QueryValue(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    while (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
        if (size > kMaxRegistryValueBytes) return false;
        // Room for a terminator that a text value may lack.
        data->assign(size + sizeof(wchar_t), 0);
        DWORD got = size;
        r = RegQueryValueExW(key, name, nullptr, type, data->data(), &got);
        if (r == ERROR_SUCCESS) {
            data->resize(got);
            return true;
        }
        size = got > size ? got : size * 2 + 64;
    }
    return false;
}

class Win32SystemExchange : public SystemExchange {
public:
    ClipboardResult SetClipboardText(const char* text) override {
        std::wstring wide = SjisToWide(text);
        const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!block) return ClipboardResult::kNoMemory;
        void* p = GlobalLock(block);
        if (!p) {
            GlobalFree(block);
            return ClipboardResult::kNoMemory;
        }
        std::memcpy(p, wide.c_str(), bytes);
        GlobalUnlock(block);
        if (!OpenClipboard(nullptr)) {
            GlobalFree(block);
            return ClipboardResult::kUnavailable;
        }
        // The clipboard owns the block only once SetClipboardData succeeds.
        bool set = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
        if (!set) {
            GlobalFree(block);
            return ClipboardResult::kUnavailable;
        }
        return ClipboardResult::kDone;
    }

    bool GetClipboardText(std::string* text, size_t atLeast) override {
        if (!OpenClipboard(nullptr)) return false;
        bool got = false;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
                // Every UTF-16 unit gives at least half a byte of Shift-JIS (a surrogate pair
                // becomes one '?'), so twice the wanted bytes in units is always enough.
                const size_t units = GlobalSize(data) / sizeof(wchar_t);
                const size_t limit = atLeast * 2 + 2;
                size_t n = 0;
                while (n < units && n < limit && wide[n]) ++n;
                *text = WideToSjis(std::wstring(wide, n).c_str());
                GlobalUnlock(data);
                got = true;
            }
        }
        CloseClipboard();
        return got;
    }

    bool ReadRegistry(RegistryRoot root, const char* subkey, const char* valueName, std::string* bytes,
                      bool* isText) override {
        HKEY key;
        if (RegOpenKeyExW(RootKey(root), SjisToWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        std::wstring name = valueName ? SjisToWide(valueName) : std::wstring();
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        bool read = QueryValue(key, valueName ? name.c_str() : nullptr, &type, &data);
        RegCloseKey(key);
        if (!read) return false;
        *isText = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        if (*isText) {
            const auto* wide = reinterpret_cast<const wchar_t*>(data.data());
            *bytes = WideToSjis(std::wstring(wide, wcsnlen(wide, data.size() / sizeof(wchar_t))).c_str());
        } else {
            bytes->assign(data.begin(), data.end());
        }
        return true;
    }
};

Win32SystemExchange g_Win32Exchange;

}  // namespace

SystemExchange* g_SystemExchange = &g_Win32Exchange;
