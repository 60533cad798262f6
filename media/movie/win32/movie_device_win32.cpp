// The movie device of the Windows build: MCI's "MPEGVideo" device, a DirectShow filter graph and
// the Shockwave Flash control hosted through the system's atl.dll. Every call comes on the main
// thread, where COM is initialised and the main window's messages are pumped.
#include <windows.h>

#include <dshow.h>
#include <mmsystem.h>
#include <digitalv.h>
#include <oleauto.h>

#include <string>

#include "engine/base/run_state.h"
#include "engine/base/win32/text_win32.h"
#include "media/movie/movie_device.h"
#include "media/movie/win32/movie_messages_win32.h"

namespace {

constexpr wchar_t kMciDeviceType[] = L"MPEGVideo";
constexpr wchar_t kMciAlias[] = L"vkmcimovie";
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// What the players take as a file name: 260 UTF-16 characters and a terminator.
constexpr size_t kMaxNameChars = 260;

// The Shockwave Flash control: its class id as the host takes a control's name, and its
// interface, which is reached through IDispatch by member names.
constexpr wchar_t kFlashControlName[] = L"{d27cdb6e-ae6d-11cf-96b8-444553540000}";
constexpr IID kIidShockwaveFlash = {0xd27cdb6c, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

IGraphBuilder* g_MovieGraph;
IMediaControl* g_MovieControl;
IMediaEventEx* g_MovieEvents;
IVideoWindow* g_MovieWindow;
IBasicAudio* g_MovieAudio;
MCIDEVICEID g_MciDevice;
IDispatch* g_FlashControl;

using AtlAxWinInitFunction = BOOL(WINAPI*)();
using AtlAxCreateControlFunction = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**);
using AtlAxGetControlFunction = HRESULT(WINAPI*)(HWND, IUnknown**);
AtlAxWinInitFunction AtlAxWinInit;
AtlAxCreateControlFunction AtlAxCreateControl;
AtlAxGetControlFunction AtlAxGetControl;
bool g_AtlLoadTried;

template <class T>
void Release(T*& p) {
    if (!p) return;
    p->Release();
    p = nullptr;
}

template <class F>
F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The converted name, or false when it does not fit what the players take.
bool WideName(const char* name, std::wstring* out) {
    *out = SjisToWide(name);
    return out->size() <= kMaxNameChars;
}

// One member of the Flash control by name: `flags` a method call or a property's get or put,
// with `arg` its one argument or NULL. False when the control does not have it or it failed.
bool CallFlash(const wchar_t* member, WORD flags, VARIANT* arg, VARIANT* result) {
    if (!g_FlashControl) return false;
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    if (FAILED(g_FlashControl->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) return false;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{arg, nullptr, arg ? 1u : 0u, 0};
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    return SUCCEEDED(g_FlashControl->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr));
}

// An integer member (a property's value or a method's result); 0 when it cannot be read.
int32_t FlashInteger(const wchar_t* member, WORD flags) {
    VARIANT v;
    VariantInit(&v);
    int32_t value = 0;
    if (CallFlash(member, flags, nullptr, &v) && SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4))) value = v.lVal;
    VariantClear(&v);
    return value;
}

// Whether the system holds the Flash control's class as the in-process server the control is.
// ATL's host asks COM for the class in every form, and for a class the system lacks COM then asks
// its service for an out-of-process server too: under Wine, where that service cannot be
// started, each such question waits about 10 s, a wait at every open of a Flash window.
bool HasFlashControlClass() {
    CLSID id{};
    if (FAILED(CLSIDFromString(kFlashControlName, &id))) return false;
    IClassFactory* factory = nullptr;
    if (FAILED(CoGetClassObject(id, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
        return false;
    factory->Release();
    return true;
}

// The graph's own choice of video renderer draws through Direct3D from threads of its own;
// under Wine that drawing into a child of the main window while the main window is sized ends
// in an X error, or in a deadlock inside Xlib that freezes the whole game. The windowed Video
// Renderer draws with GDI, and the graph takes a renderer it holds before looking for one.
// Without it the graph chooses as before.
void AddGdiVideoRenderer() {
    IBaseFilter* renderer = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&renderer))))
        return;
    g_MovieGraph->AddFilter(renderer, L"Video Renderer");
    renderer->Release();  // the graph holds it
}

class Win32MovieDevice final : public MovieDevice {
public:
    void SendMciString(const char* command) override {
        mciSendStringW(SjisToWide(command).c_str(), nullptr, 0, nullptr);
    }

    bool OpenAndPlayMci(void* window, const char* file, const MovieRect& dest) override {
        std::wstring name;
        if (!WideName(file, &name)) return false;
        HWND owner = static_cast<HWND>(window);
        MCI_DGV_OPEN_PARMSW open{};
        open.dwCallback = reinterpret_cast<DWORD_PTR>(owner);
        // The parameter block names its texts without const; MCI only reads them.
        open.lpstrDeviceType = const_cast<LPWSTR>(kMciDeviceType);
        open.lpstrElementName = name.data();
        open.lpstrAlias = const_cast<LPWSTR>(kMciAlias);
        open.dwStyle = kChildStyle;
        open.hWndParent = owner;
        if (mciSendCommandW(0, MCI_OPEN,
                            MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS | MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                            reinterpret_cast<DWORD_PTR>(&open)) != 0)
            return false;
        g_MciDevice = open.wDeviceID;
        PutMciDestination(dest);
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(owner);
        mciSendCommandW(g_MciDevice, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
        return true;
    }

    void PutMciDestination(const MovieRect& dest) override {
        // MCI reads the rectangle's right and bottom as its width and height.
        MCI_DGV_RECT_PARMS rect{};
        rect.rc = {dest.x, dest.y, dest.w, dest.h};
        mciSendCommandW(g_MciDevice, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, reinterpret_cast<DWORD_PTR>(&rect));
    }

    bool PlayDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume,
                        uint32_t* result) override {
        std::wstring name;
        if (!WideName(file, &name)) {
            *result = static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
            return false;
        }
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      reinterpret_cast<void**>(&g_MovieGraph));
        if (SUCCEEDED(hr)) hr = g_MovieGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g_MovieControl));
        if (SUCCEEDED(hr)) hr = g_MovieGraph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&g_MovieEvents));
        if (SUCCEEDED(hr)) hr = g_MovieGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&g_MovieWindow));
        if (SUCCEEDED(hr)) hr = g_MovieGraph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&g_MovieAudio));
        if (SUCCEEDED(hr)) AddGdiVideoRenderer();
        if (SUCCEEDED(hr)) hr = g_MovieGraph->RenderFile(name.c_str(), nullptr);
        HWND owner = static_cast<HWND>(window);
        if (SUCCEEDED(hr)) hr = g_MovieWindow->put_Owner(reinterpret_cast<OAHWND>(owner));
        if (SUCCEEDED(hr)) hr = g_MovieWindow->put_WindowStyle(kChildStyle);
        if (SUCCEEDED(hr)) hr = g_MovieWindow->SetWindowPosition(rect.x, rect.y, rect.w, rect.h);
        if (SUCCEEDED(hr)) {
            g_MovieWindow->put_Width(rect.w);
            g_MovieWindow->put_Height(rect.h);
            // A picture or a sound that these refuse still plays.
            g_MovieWindow->put_Visible(OATRUE);
            g_MovieWindow->SetWindowForeground(OATRUE);
            g_MovieEvents->SetNotifyWindow(reinterpret_cast<OAHWND>(owner), kMovieGraphMessage, 0);
            SetDirectShowVolume(volume);
            hr = g_MovieControl->Run();
        }
        *result = static_cast<uint32_t>(hr);
        return SUCCEEDED(hr);
    }

    int32_t SetVideoWindowRect(const MovieRect& rect) override {
        if (!g_MovieWindow || FAILED(g_MovieWindow->SetWindowPosition(rect.x, rect.y, rect.w, rect.h))) return -1;
        g_MovieWindow->put_Width(rect.w);
        g_MovieWindow->put_Height(rect.h);
        return 0;
    }

    void SetDirectShowVolume(int32_t hundredthsOfDecibel) override {
        if (g_MovieAudio) g_MovieAudio->put_Volume(hundredthsOfDecibel);
    }

    void StopDirectShow() override {
        if (g_MovieControl) g_MovieControl->Stop();
    }

    void ReleaseMovieGraph() override {
        // The order matters: no more notifications, the graph stopped, the video window handed
        // back, then the interfaces.
        if (g_MovieEvents) {
            g_MovieEvents->SetNotifyWindow(0, 0, 0);
            Release(g_MovieEvents);
        }
        if (g_MovieControl) g_MovieControl->Stop();
        if (g_MovieWindow) {
            g_MovieWindow->put_Visible(OAFALSE);
            g_MovieWindow->put_Owner(0);
            Release(g_MovieWindow);
        }
        Release(g_MovieControl);
        Release(g_MovieGraph);
        Release(g_MovieAudio);
    }

    bool TakeMovieEnd() override {
        if (!g_MovieEvents) return false;
        long code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        while (g_MovieEvents->GetEvent(&code, &param1, &param2, 0) == S_OK) {
            g_MovieEvents->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE || code == EC_USERABORT) return true;
        }
        return false;
    }

    void* CreateFlashWindow(void* parent, const char* className, const char* title, const MovieRect& r) override {
        HWND hwnd = CreateWindowExW(0, SjisToWide(className).c_str(), SjisToWide(title).c_str(), kChildStyle, r.x, r.y,
                                    r.w, r.h, static_cast<HWND>(parent), nullptr, static_cast<HINSTANCE>(g_Instance),
                                    nullptr);
        if (!hwnd) return nullptr;
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        return hwnd;
    }

    void MoveFlashWindow(void* window, const MovieRect& r) override {
        MoveWindow(static_cast<HWND>(window), r.x, r.y, r.w, r.h, TRUE);
    }

    FlashControlResult CreateFlashControl(void* window, const char* url, int32_t* totalFrames) override {
        if (!g_AtlLoadTried) {
            g_AtlLoadTried = true;
            wchar_t folder[MAX_PATH] = {};
            const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
            HMODULE atl = n && n < MAX_PATH ? LoadLibraryW((std::wstring(folder) + L"\\atl.dll").c_str()) : nullptr;
            if (!atl) return kFlashNoAtl;
            AtlAxWinInit = Lookup<AtlAxWinInitFunction>(atl, "AtlAxWinInit");
            AtlAxCreateControl = Lookup<AtlAxCreateControlFunction>(atl, "AtlAxCreateControl");
            AtlAxGetControl = Lookup<AtlAxGetControlFunction>(atl, "AtlAxGetControl");
        }
        if (!AtlAxWinInit || !AtlAxCreateControl || !AtlAxGetControl) return kFlashNoControl;
        std::wstring movie;
        if (!WideName(url, &movie)) return kFlashNoControl;
        HWND hwnd = static_cast<HWND>(window);
        AtlAxWinInit();
        if (!HasFlashControlClass()) return kFlashNoControl;
        if (FAILED(AtlAxCreateControl(kFlashControlName, hwnd, nullptr, nullptr))) return kFlashNoControl;
        IUnknown* unknown = nullptr;
        if (FAILED(AtlAxGetControl(hwnd, &unknown)) || !unknown) return kFlashNoControl;
        const HRESULT hr = unknown->QueryInterface(kIidShockwaveFlash, reinterpret_cast<void**>(&g_FlashControl));
        unknown->Release();
        if (FAILED(hr) || !g_FlashControl) {
            g_FlashControl = nullptr;
            return kFlashNoControl;
        }
        VARIANT arg;
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(movie.c_str());
        CallFlash(L"Movie", DISPATCH_PROPERTYPUT, &arg, nullptr);
        VariantClear(&arg);
        *totalFrames = FlashInteger(L"TotalFrames", DISPATCH_PROPERTYGET);
        CallFlash(L"Play", DISPATCH_METHOD, nullptr, nullptr);
        return kFlashControlMade;
    }

    void ReleaseFlashControl() override { Release(g_FlashControl); }

    bool FlashPlaying() override {
        VARIANT v;
        VariantInit(&v);
        const bool playing = CallFlash(L"Playing", DISPATCH_PROPERTYGET, nullptr, &v) && v.vt == VT_BOOL &&
                             v.boolVal == VARIANT_TRUE;
        VariantClear(&v);
        return playing;
    }

    int32_t FlashCurrentFrame() override { return FlashInteger(L"CurrentFrame", DISPATCH_METHOD); }

    bool FlashVariable(const char* name, std::string* text) override {
        std::wstring wide;
        if (!WideName(name, &wide)) return false;
        VARIANT arg;
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(wide.c_str());
        VARIANT v;
        VariantInit(&v);
        bool got = CallFlash(L"GetVariable", DISPATCH_METHOD, &arg, &v) && v.vt == VT_BSTR;
        if (got) *text = WideToSjis(v.bstrVal ? v.bstrVal : L"");
        VariantClear(&arg);
        VariantClear(&v);  // frees the text the control gave
        return got;
    }
};

Win32MovieDevice g_Win32MovieDevice;

}  // namespace

MovieDevice* g_MovieDevice = &g_Win32MovieDevice;
