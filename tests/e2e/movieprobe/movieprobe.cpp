// movieprobe MOVIE [--mci [--close first|thread|after-window|after-com|never] [--until-end]]
//            [--d3d [--no-present] [--place]] [--renderer gdi|graph] [--style-first] [--hidden] [--at N]
//            [--storm N | --nudge N | --menu toggle|frame|same N | --move N] [--around hide|pause]
//            [--seconds S]
// Plays a movie in a child of a top-level window as the engine's players do, with nothing of the
// engine in it. DirectShow (the default): a filter graph whose video window gets put_Owner,
// put_WindowStyle, SetWindowPosition, put_Visible, SetWindowForeground, then Run; --renderer graph
// leaves the video renderer to the graph (by default the GDI Video Renderer goes in before
// RenderFile); --style-first gives the style before the owner; --hidden gives the style without
// WS_VISIBLE. --mci: MCI's "MPEGVideo" device opened with the window as parent and the same style,
// its destination put, then played, its volume set, and at the end stopped and closed by command
// strings; --close says when: first (the default) while the window lives, then the window
// destroyed and COM uninitialised; thread the same from another thread; after-window once the
// window is destroyed (its WM_CLOSE, DestroyWindow and WM_QUIT, as the engine's close goes), then
// COM; after-com after both; never not at all, the process ending with the device open.
// --until-end closes only once MCI notified the movie's end. --d3d first makes a Direct3D 9
// device on the window and presents one frame (--no-present: none); --place then moves the
// window, as a game's start-up or a player does once the device is there. --at N places the
// movie N pixels in from the client area's edges.
// While the movie plays, N changes of the window, each printed before it is made, the movie
// following the client area as the engine's does: --storm sizes and redraws the window between one
// and twice its size; --nudge between its client size and 10 pixels more each way; --menu toggle
// gives and takes a menu bar keeping the client area's size (the engine's `window menu=`), --menu
// frame the same keeping the outer size (only the client area changes), --menu same gives a new
// bar to a window that has one and sizes it to the size it has; --move moves it without sizing.
// --around hide hides the MCI video window around each change, --around pause pauses the MCI
// movie. --seconds S plays S seconds first (by default half a second), printing the window's
// handle for another program to size it.
// Prints each step as a JSON line before making it, so that the last line names a step that did
// not return, and "done" as it returns from wmain. Exit 0 when every step returned, 1 when one
// failed, 2 bad usage.
#include <windows.h>

#include <d3d9.h>
#include <digitalv.h>
#include <dshow.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 320, kHeight = 240;
// The engine's main window and its players' video window.
constexpr DWORD kMainStyle =
    WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kPlayMs = 500;
constexpr DWORD kStormStepMs = 10;
constexpr DWORD kEndPollMs = 10;
constexpr wchar_t kMciAlias[] = L"probe";

// When the MCI device is closed, against the main window's end and COM's.
enum class MciClose { First, Thread, AfterWindow, AfterCom, Never };
constexpr int kMoveStep = 10;   // pixels between the two places of --move
constexpr int kNudgeStep = 10;  // pixels between the two client sizes of --nudge

// What each of the N changes does to the window while the movie plays.
enum class Change { kNone, kSize, kNudge, kMenuToggle, kMenuFrame, kMenuSame, kMove };
// What the MCI device is asked around each change.
enum class Around { kNothing, kHide, kPause };

struct Options {
    std::wstring movie;
    bool mci = false, d3d = false, present = true, place = false, gdiRenderer = true, styleFirst = false,
         hidden = false;
    int at = 0, changes = 0;
    Change change = Change::kNone;
    Around around = Around::kNothing;
    DWORD playMs = kPlayMs;
    MciClose close = MciClose::First;
    bool untilEnd = false;
};

bool ParseClose(const std::wstring& name, MciClose* close) {
    static const struct {
        const wchar_t* name;
        MciClose close;
    } kCloses[] = {{L"first", MciClose::First},
                   {L"thread", MciClose::Thread},
                   {L"after-window", MciClose::AfterWindow},
                   {L"after-com", MciClose::AfterCom},
                   {L"never", MciClose::Never}};
    for (const auto& c : kCloses) {
        if (name != c.name) continue;
        *close = c.close;
        return true;
    }
    return false;
}

void Step(const char* name) {
    std::printf("{\"step\": \"%s\"}\n", name);
    std::fflush(stdout);
}

bool Check(const char* name, HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    std::printf("{\"failed\": \"%s\", \"result\": \"0x%08lx\"}\n", name, static_cast<unsigned long>(hr));
    std::fflush(stdout);
    return false;
}

bool CheckMci(const char* name, MCIERROR e) { return Check(name, e ? MAKE_HRESULT(1, FACILITY_ITF, e) : S_OK); }

void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

bool Parse(int argc, wchar_t** argv, Options* o) {
    if (argc < 2) return false;
    o->movie = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool more = i + 1 < argc;
        if (a == L"--mci") o->mci = true;
        else if (a == L"--d3d") o->d3d = true;
        else if (a == L"--no-present") o->present = false;
        else if (a == L"--place") o->place = true;
        else if (a == L"--style-first") o->styleFirst = true;
        else if (a == L"--hidden") o->hidden = true;
        else if (a == L"--renderer" && more) o->gdiRenderer = std::wstring(argv[++i]) == L"gdi";
        else if (a == L"--at" && more) o->at = _wtoi(argv[++i]);
        else if (a == L"--storm" && more) {
            o->change = Change::kSize;
            o->changes = _wtoi(argv[++i]);
        } else if (a == L"--nudge" && more) {
            o->change = Change::kNudge;
            o->changes = _wtoi(argv[++i]);
        } else if (a == L"--move" && more) {
            o->change = Change::kMove;
            o->changes = _wtoi(argv[++i]);
        } else if (a == L"--menu" && i + 2 < argc) {
            const std::wstring kind = argv[++i];
            if (kind == L"toggle") o->change = Change::kMenuToggle;
            else if (kind == L"frame") o->change = Change::kMenuFrame;
            else if (kind == L"same") o->change = Change::kMenuSame;
            else return false;
            o->changes = _wtoi(argv[++i]);
        } else if (a == L"--around" && more) {
            const std::wstring kind = argv[++i];
            if (kind == L"hide") o->around = Around::kHide;
            else if (kind == L"pause") o->around = Around::kPause;
            else return false;
        }
        else if (a == L"--seconds" && more) o->playMs = static_cast<DWORD>(_wtoi(argv[++i])) * 1000;
        else if (a == L"--close" && more) {
            if (!ParseClose(argv[++i], &o->close)) return false;
        } else if (a == L"--until-end") o->untilEnd = true;
        else return false;
    }
    return true;
}

// A windowed device on the window, made as the engine makes its own.
IDirect3DDevice9* MakeDevice(HWND hwnd, bool present, IDirect3D9** d3d) {
    Step("Direct3DCreate9");
    *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!*d3d) return nullptr;
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    Step("CreateDevice");
    if (!Check("CreateDevice", (*d3d)->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device)))
        return nullptr;
    if (present) {
        Step("Present");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(90, 90, 90), 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    return device;
}

// The movie's rectangle in a client area of w by h.
RECT MovieRect(const Options& o, int w, int h) {
    const int at = o.at * w / kWidth;
    return {at, at, w - 2 * at, h - 2 * at};  // left, top, width, height
}

class Player {
public:
    virtual ~Player() = default;
    virtual bool Start(HWND main, const Options& o) = 0;
    virtual void Place(const RECT& r) = 0;
    virtual void End() = 0;
    // Around a change of the main window (MCI only).
    virtual void Before(Around) {}
    virtual void After(Around) {}
};

class DirectShowPlayer final : public Player {
public:
    bool Start(HWND main, const Options& o) override {
        Step("CoCreateInstance FilterGraph");
        if (!Check("CoCreateInstance FilterGraph", CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                                                    IID_IGraphBuilder,
                                                                    reinterpret_cast<void**>(&graph_))))
            return false;
        graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
        graph_->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&video_));
        if (o.gdiRenderer) {
            Step("AddFilter VideoRenderer");
            IBaseFilter* renderer = nullptr;
            if (!Check("CoCreateInstance VideoRenderer",
                       CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        reinterpret_cast<void**>(&renderer))))
                return false;
            graph_->AddFilter(renderer, L"Video Renderer");
            renderer->Release();
        }
        Step("RenderFile");
        if (!Check("RenderFile", graph_->RenderFile(o.movie.c_str(), nullptr))) return false;
        const LONG style = static_cast<LONG>(o.hidden ? kChildStyle & ~WS_VISIBLE : kChildStyle);
        if (o.styleFirst) {
            Step("put_WindowStyle");
            if (!Check("put_WindowStyle", video_->put_WindowStyle(style))) return false;
        }
        Step("put_Owner");
        if (!Check("put_Owner", video_->put_Owner(reinterpret_cast<OAHWND>(main)))) return false;
        if (!o.styleFirst) {
            Step("put_WindowStyle");
            if (!Check("put_WindowStyle", video_->put_WindowStyle(style))) return false;
        }
        Step("SetWindowPosition");
        Place(MovieRect(o, kWidth, kHeight));
        Step("put_Visible");
        video_->put_Visible(OATRUE);
        Step("SetWindowForeground");
        video_->SetWindowForeground(OATRUE);
        Step("Run");
        return Check("Run", control_->Run());
    }

    void Place(const RECT& r) override { video_->SetWindowPosition(r.left, r.top, r.right, r.bottom); }

    void End() override {
        Step("Stop");
        control_->Stop();
        video_->put_Visible(OAFALSE);
        video_->put_Owner(0);
        video_->Release();
        control_->Release();
        graph_->Release();
    }

private:
    IGraphBuilder* graph_ = nullptr;
    IMediaControl* control_ = nullptr;
    IVideoWindow* video_ = nullptr;
};

class MciPlayer final : public Player {
public:
    bool Start(HWND main, const Options& o) override {
        MCI_DGV_OPEN_PARMSW open{};
        open.dwCallback = reinterpret_cast<DWORD_PTR>(main);
        open.lpstrDeviceType = const_cast<LPWSTR>(L"MPEGVideo");
        open.lpstrElementName = const_cast<LPWSTR>(o.movie.c_str());
        open.lpstrAlias = const_cast<LPWSTR>(kMciAlias);
        open.dwStyle = kChildStyle;
        open.hWndParent = main;
        Step("MCI_OPEN");
        if (!CheckMci("MCI_OPEN", mciSendCommandW(0, MCI_OPEN,
                                                  MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS |
                                                      MCI_DGV_OPEN_WS | MCI_DGV_OPEN_PARENT,
                                                  reinterpret_cast<DWORD_PTR>(&open))))
            return false;
        device_ = open.wDeviceID;
        Step("MCI_PUT");
        Place(MovieRect(o, kWidth, kHeight));
        MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<DWORD_PTR>(main);
        Step("MCI_PLAY");
        if (!CheckMci("MCI_PLAY", mciSendCommandW(device_, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play))))
            return false;
        Step("setaudio");
        Send(L"setaudio", L" volume to 1000");
        return true;
    }

    void Place(const RECT& r) override {
        MCI_DGV_RECT_PARMS rect{};
        rect.rc = r;
        mciSendCommandW(device_, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, reinterpret_cast<DWORD_PTR>(&rect));
    }

    void Before(Around a) override {
        if (a == Around::kHide) Show(SW_HIDE);
        if (a == Around::kPause) mciSendCommandW(device_, MCI_PAUSE, 0, 0);
    }

    void After(Around a) override {
        if (a == Around::kHide) Show(SW_SHOW);
        if (a == Around::kPause) {
            MCI_PLAY_PARMS play{};
            mciSendCommandW(device_, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
        }
    }

    void End() override {
        Step("close");
        Send(L"stop");
        // The engine does not look at the answer; printed here, it tells a refused close.
        CheckMci("close", Send(L"close"));
    }

private:
    // One command string to the device, as the engine sends them.
    static MCIERROR Send(const wchar_t* verb, const wchar_t* rest = L"") {
        const std::wstring command = std::wstring(verb) + L" " + kMciAlias + rest;
        return mciSendStringW(command.c_str(), nullptr, 0, nullptr);
    }

    void Show(int how) {
        MCI_DGV_WINDOW_PARMSW window{};
        window.nCmdShow = how;
        mciSendCommandW(device_, MCI_WINDOW, MCI_DGV_WINDOW_STATE, reinterpret_cast<DWORD_PTR>(&window));
    }

    MCIDEVICEID device_ = 0;
};

// The playing movie follows the window's size, as the engine's does.
Player* g_Player;
const Options* g_Options;
bool g_MovieEnded;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SIZE:
            if (g_Player) g_Player->Place(MovieRect(*g_Options, LOWORD(lp), HIWORD(lp)));
            break;
        case MM_MCINOTIFY:
            if (wp == MCI_NOTIFY_SUCCESSFUL) g_MovieEnded = true;
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The window's end as the engine's close goes: WM_CLOSE destroys it, and its WM_QUIT ends the loop.
void EndWindow(HWND main) {
    Step("DestroyWindow");
    PostMessageW(main, WM_CLOSE, 0, 0);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
}

DWORD WINAPI EndOnThread(void* player) {
    static_cast<Player*>(player)->End();
    return 0;
}

// A menu bar of one item, as a game's.
HMENU MakeBar() {
    HMENU bar = CreateMenu();
    AppendMenuW(bar, MF_STRING, 1, L"file");
    return bar;
}

// Sizes the window so that its client area is w by h with the frame it has now.
void SetClientSize(HWND hwnd, int w, int h) {
    RECT outer{0, 0, w, h};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    RECT r{};
    GetWindowRect(hwnd, &r);
    MoveWindow(hwnd, r.left, r.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
}

// Change number i of the window. `bar`: the menu bar the window has (kMenuSame), or null.
void ChangeWindow(HWND main, Change change, int i, HMENU* bar) {
    switch (change) {
        case Change::kNone: break;
        case Change::kSize: {
            const int w = i % 2 ? kWidth : 2 * kWidth, h = i % 2 ? kHeight : 2 * kHeight;
            RECT s{0, 0, w, h};
            AdjustWindowRect(&s, kMainStyle, FALSE);
            SetWindowPos(main, nullptr, 0, 0, s.right - s.left, s.bottom - s.top, SWP_NOMOVE | SWP_NOZORDER);
            break;
        }
        case Change::kNudge: {
            const int grow = i % 2 ? 0 : kNudgeStep;
            SetClientSize(main, kWidth + grow, kHeight + grow);
            break;
        }
        case Change::kMenuToggle:
        case Change::kMenuFrame: {
            HMENU old = GetMenu(main);
            SetMenu(main, old ? nullptr : MakeBar());
            if (old) DestroyMenu(old);
            if (change == Change::kMenuToggle) SetClientSize(main, kWidth, kHeight);
            break;
        }
        case Change::kMenuSame: {
            HMENU next = MakeBar();
            SetMenu(main, next);
            DestroyMenu(*bar);
            *bar = next;
            SetClientSize(main, kWidth, kHeight);
            break;
        }
        case Change::kMove: {
            RECT r{};
            GetWindowRect(main, &r);
            const int step = i % 2 ? -kMoveStep : kMoveStep;
            SetWindowPos(main, nullptr, r.left + step, r.top + step, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            break;
        }
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) {
        std::fprintf(stderr, "usage: movieprobe MOVIE [--mci [--close first|thread|after-window|after-com|never] "
                             "[--until-end]] [--d3d [--no-present] [--place]] [--renderer gdi|graph] [--style-first] "
                             "[--hidden] [--at N] [--storm N] [--nudge N] [--menu toggle|frame|same N] [--move N] "
                             "[--around hide|pause] [--seconds S]\n");
        return 2;
    }
    CoInitialize(nullptr);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"movieprobe";
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&wc);
    RECT r{0, 0, kWidth, kHeight};
    AdjustWindowRect(&r, kMainStyle, FALSE);
    HWND main = CreateWindowExW(0, L"movieprobe", L"movieprobe", kMainStyle | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!Check("CreateWindowExW", main ? S_OK : HRESULT_FROM_WIN32(GetLastError()))) return 1;
    PumpFor(100);

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = o.d3d ? MakeDevice(main, o.present, &d3d) : nullptr;
    if (o.d3d && !device) return 1;
    if (o.place) {
        Step("SetWindowPos");
        SetWindowPos(main, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        PumpFor(100);
    }

    DirectShowPlayer directShow;
    MciPlayer mci;
    Player& player = o.mci ? static_cast<Player&>(mci) : directShow;
    if (!player.Start(main, o)) return 1;
    g_Player = &player;
    g_Options = &o;
    std::printf("{\"playing\": \"0x%llx\"}\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(main)));
    std::fflush(stdout);
    PumpFor(o.playMs);
    if (o.changes) Step("changes");
    HMENU bar = nullptr;
    if (o.change == Change::kMenuSame) {
        bar = MakeBar();
        SetMenu(main, bar);
        SetClientSize(main, kWidth, kHeight);
        PumpFor(kStormStepMs);
    }
    for (int i = 0; i < o.changes; ++i) {
        std::printf("{\"change\": %d}\n", i);
        std::fflush(stdout);
        player.Before(o.around);
        ChangeWindow(main, o.change, i, &bar);
        player.After(o.around);
        RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(kStormStepMs);
    }
    if (o.untilEnd) {
        Step("until the end");
        while (!g_MovieEnded) PumpFor(kEndPollMs);
    }
    g_Player = nullptr;
    if (o.close == MciClose::First) player.End();
    if (o.close == MciClose::Thread) {
        HANDLE thread = CreateThread(nullptr, 0, EndOnThread, &player, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (device) device->Release();
    if (d3d) d3d->Release();
    EndWindow(main);
    // After `first` too, as the engine's shutdown closes the device again (a closed alias: no-op).
    if (o.close == MciClose::AfterWindow || (o.mci && o.close == MciClose::First)) player.End();
    Step("CoUninitialize");
    CoUninitialize();
    if (o.close == MciClose::AfterCom) player.End();
    Step("done");
    return 0;
}
