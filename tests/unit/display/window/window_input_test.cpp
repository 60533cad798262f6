// Key edges, the sizing and cursor maths, the drag-mask hit test, system commands and dropped
// files, on hand-made records through the headless window system.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/present/headless/gdi_copy_headless.h"
#include "display/present/present.h"
#include "display/ui/menus.h"
#include "display/ui/tray.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/headless/window_system_headless.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "display/window/window_region.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/threads.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "layers/layer_image.h"
#include "program/startup.h"
#include "program/user_settings.h"

namespace {

void Frame(int32_t id, bool down) { KeyEdgeHandlerTable[g_KeyHeldFlags[id] | (down ? 1 : 0)](id); }

TEST(KeyStates, HeldCountsUpReleasedCountsDown) {
    InstallKeyEdgeHandlers();
    ResetWindowInputState();
    const int32_t id = 77, idle = 78;
    const struct {
        bool down;
        int64_t state;
    } frames[] = {{true, 1}, {true, 2}, {true, 3}, {false, -1}, {false, -2}, {true, 1}, {false, -1}};
    for (const auto& f : frames) {
        Frame(id, f.down);
        Frame(idle, false);
        EXPECT_EQ(g_KeyStates[id], f.state);
        EXPECT_EQ(g_KeyHeldFlags[id], f.down ? 2 : 0);
    }
    EXPECT_EQ(g_KeyPressCounts[id], 2);
    EXPECT_EQ(g_KeyStates[idle], -7);  // never down: counts down from 0
}

TEST(WindowSizing, DraggedEdgesKeepTheAspect) {
    // 640 x 480 drawing, frame 16 x 39; the rectangle was dragged to a client of 800 x 500.
    const WindowRect dragged{100, 100, 100 + 800 + 16, 100 + 500 + 39};
    const double a = 640.0 / 480.0;
    // dw = 667 - 800 = -133, dh = 600 - 500 = 100.
    struct Case {
        int32_t edge;
        WindowRect want;
    };
    const Case cases[] = {
        {kSizeLeft, {100, 100, 916, 739}},        {kSizeRight, {100, 100, 916, 739}},
        {kSizeTop, {100, 100, 783, 639}},         {kSizeBottom, {100, 100, 783, 639}},
        {kSizeTopLeft, {100, 0, 916, 639}},       {kSizeTopRight, {100, 0, 916, 639}},
        {kSizeBottomLeft, {100, 100, 916, 739}},  {kSizeBottomRight, {100, 100, 916, 739}},
        {0, {100, 100, 916, 639}},
    };
    for (const Case& c : cases) {
        WindowRect r = dragged;
        KeepSizingAspect(c.edge, &r, 16, 39, a);
        EXPECT_EQ(std::memcmp(&r, &c.want, sizeof r), 0)
            << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // Narrow and tall: the corners widen instead.
    WindowRect tall{0, 0, 400 + 16, 600 + 39};
    KeepSizingAspect(kSizeBottomRight, &tall, 16, 39, a);
    EXPECT_EQ(tall.right, 800 + 16);
    EXPECT_EQ(tall.bottom, 600 + 39);
}

TEST(WindowSizing, UserSizedClientFitsTheAspectAndTheMonitor) {
    struct Case {
        int32_t w, h;
        int32_t wantW, wantH;
    };
    const double a = 640.0 / 480.0;
    const Case cases[] = {
        {1000, 600, 800, 600},   // too wide: the width follows
        {800, 900, 800, 600},    // too tall: the height follows
        {3000, 2000, 1440, 1080},  // cut to the 1920 x 1080 monitor first
    };
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        EXPECT_TRUE(FitClientToAspect(&w, &h, a, 1920, 1080));
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

TEST(WindowSizing, TrackingSizes) {
    WindowRecord main{};
    main.width = 640;
    main.height = 480;
    const int32_t savedW = g_DesktopWidth, savedH = g_DesktopHeight;
    g_DesktopWidth = 1920;
    g_DesktopHeight = 1080;
    int32_t minW, minH, maxW, maxH;
    ASSERT_TRUE(TrackingSizes(main, 16, 39, &minW, &minH, &maxW, &maxH));
    EXPECT_EQ(minW, 160 + 16);
    EXPECT_EQ(minH, 120 + 39);
    EXPECT_EQ(maxW, 1440 + 16);  // 1080 high at 4:3
    EXPECT_EQ(maxH, 1080 + 39);
    EXPECT_FALSE(TrackingSizes(main, -1, 39, &minW, &minH, &maxW, &maxH));
    g_DesktopWidth = savedW;
    g_DesktopHeight = savedH;
}

TEST(WindowCursor, ClientPositionsMapToDrawingCoordinates) {
    g_ClientWidth = 1280;
    g_ClientHeight = 960;
    g_PresentOffsetX = 10;
    g_PresentOffsetY = 20;
    WindowRecord main{};
    main.width = 640;
    main.height = 480;
    WindowRecord sub{};
    sub.index = 1;
    sub.width = 100;
    sub.height = 50;
    struct Case {
        WindowRecord* record;
        int32_t x, y;
        int32_t wantX, wantY;
        uint8_t outside;
    };
    const Case cases[] = {
        {&main, 10, 20, 0, 0, 0},         {&main, 1289, 979, 639, 479, 0}, {&main, 1290, 500, 640, 240, 1},
        {&main, 8, 500, -1, 240, 1},      {&main, 9, 21, 0, 0, 0},         // -1 / 2 truncates to 0
        {&sub, 99, 49, 99, 49, 0},        {&sub, 100, 0, 100, 0, 1},       {&sub, -1, 0, -1, 0, 1},
    };
    for (const Case& c : cases) {
        const CursorSample at = MapCursorToDrawing(*c.record, c.x, c.y);
        EXPECT_EQ(at.x, c.wantX) << c.x;
        EXPECT_EQ(at.y, c.wantY) << c.y;
        EXPECT_EQ(at.outside, c.outside) << c.x << "," << c.y;
    }

    // What scripts read: the position of an open window, 0 for the others.
    g_WindowRecords[0] = &main;
    g_WindowRecords[1] = &sub;
    g_WindowSlots[0] = 1;
    main.cursorX = 7;
    main.cursorY = -3;
    sub.cursorX = sub.cursorY = 5;  // slot closed
    EXPECT_EQ(GetWindowCursorX(0), 7);
    EXPECT_EQ(GetWindowCursorY(0), -3);
    for (int32_t index : {1, 2, -1, 4}) {
        EXPECT_EQ(GetWindowCursorX(index), 0) << index;
        EXPECT_EQ(GetWindowCursorY(index), 0) << index;
    }
    ResetWindowInputState();
    ResetPresentState();
}

// A mask layer at (3, 2) inside a group at (10, 20): only its non-black pixels start a drag.
TEST(WindowHitTest, DragMaskPixels) {
    NamedNode root{}, group{}, layer{};
    group.parent = &root;
    layer.parent = &group;
    LayerImage rootImage{}, groupImage{}, mask{};
    rootImage.x = 1000;  // the nameless root does not count
    groupImage.x = 10;
    groupImage.y = 20;
    root.payload = &rootImage;
    group.payload = &groupImage;
    layer.payload = &mask;
    // The cursor must also lie within the mask's own size, as the engine has always tested:
    // a mask larger than its offset keeps the cases inside that test.
    std::vector<uint32_t> wide(40 * 41 + 1, 0xFF000000u);
    wide[1 * 40 + 2] = 0x00000001u;  // blue 1, alpha 0: not black
    mask.x = 3;
    mask.y = 2;
    mask.width = 40;
    mask.height = 40;
    mask.pixels = wide.data();
    g_HitTestEnabled = 1;
    g_HitTestLayer = &layer;
    g_HitTestImage = &mask;
    WindowRecord record{};
    record.index = 2;
    struct Case {
        int32_t x, y;
        uint8_t window;
    };
    const Case cases[] = {{15, 23, 3}, {16, 23, 0}, {12, 21, 0}, {13, 22, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        g_HitTestWindow = 0;
        g_HitTestPoint = 0;
        HitTestDragMask(record, c.x, c.y, 0x00170005u);
        EXPECT_EQ(g_HitTestWindow, c.window) << c.x << "," << c.y;
        EXPECT_EQ(g_HitTestPoint, c.window ? 0x00170005u : 0u);
    }
    g_HitTestLayer = nullptr;
    g_HitTestWindow = 0;
    HitTestDragMask(record, 15, 23, 1);
    EXPECT_EQ(g_HitTestWindow, 0);
    ResetWindowInputState();
}

// The main thread's poll reaches the frame only through the snapshot: the first active window's
// keys and every window's cursor in its own drawing; a minimised window loses its activation.
// With none active every key is up, for the frame and for the system, and the cursors stay.
TEST(InputPoll, TheFrameTakesTheLastPollWhole) {
    HeadlessWindowDevice device;
    WindowDevice* savedDevice = g_WindowDevice;
    g_WindowDevice = &device;
    ResetWindowInputState();
    ResetPresentState();
    WindowRecord main{}, sub{}, closed{};
    main.width = 640;
    main.height = 480;
    sub.index = 1;
    sub.width = 100;
    sub.height = 50;
    closed.index = 2;
    WindowRecord* records[] = {&main, &sub, &closed};
    for (WindowRecord* r : records) {
        r->hwnd = r;
        g_WindowRecords[r->index] = r;
    }
    g_WindowSlots[0] = g_WindowSlots[1] = 1;
    g_ClientWidth = 1280;
    g_ClientHeight = 960;
    main.active = 1;
    sub.active = 1;
    device.minimisedWindows = {&main};
    device.keys['A'] = 0x80;
    KeyboardStateBuffer[300] = 0x80;  // a joystick input
    device.cursorX = 110;
    device.cursorY = 60;
    device.clientOriginX = 10;
    device.clientOriginY = 20;

    PollInput();
    EXPECT_EQ(main.active, 0);
    EXPECT_EQ(sub.active, 1);
    EXPECT_EQ(g_ActiveWindowIndex, -1) << "seen before the frame took it";
    EXPECT_EQ(KeyboardStateBuffer['A'], 0);
    TakeInputSnapshot();
    EXPECT_EQ(g_ActiveWindowIndex, 1);
    EXPECT_EQ(KeyboardStateBuffer['A'], 0x80);
    EXPECT_EQ(KeyboardStateBuffer[300], 0x80);
    const std::vector<int32_t> cursors = {main.cursorX, main.cursorY,   main.cursorOutside,
                                          sub.cursorX,  sub.cursorY,    sub.cursorOutside,
                                          closed.cursorX, closed.cursorY, closed.cursorOutside};
    EXPECT_EQ(cursors, (std::vector<int32_t>{50, 20, 0, 100, 40, 1, 0, 0, 1}));

    sub.active = 0;
    device.cursorX = 500;
    PollInput();
    TakeInputSnapshot();
    EXPECT_EQ(g_ActiveWindowIndex, -1);
    EXPECT_EQ(KeyboardStateBuffer['A'], 0);
    EXPECT_EQ(KeyboardStateBuffer[300], 0);
    EXPECT_EQ(device.keys['A'], 0) << "the system still holds the key";
    EXPECT_EQ(main.cursorX, 50);
    EXPECT_EQ(sub.cursorOutside, 1);
    ResetWindowInputState();
    g_WindowDevice = savedDevice;
}

// The drag-mask test reads the layer tree, so it waits for the frame; it tests the click where
// the poll before it found the cursor, once.
TEST(InputPoll, AClickMeetsTheDragMaskAtTheNextSnapshotWhereThePollFoundTheCursor) {
    HeadlessWindowDevice device;
    WindowDevice* savedDevice = g_WindowDevice;
    g_WindowDevice = &device;
    ResetWindowInputState();
    ResetPresentState();
    WindowRecord main{};
    main.width = 64;
    main.height = 48;
    main.hwnd = &main;
    main.active = 1;
    g_WindowRecords[0] = &main;
    g_WindowSlots[0] = 1;
    g_ClientWidth = 64;
    g_ClientHeight = 48;
    std::vector<uint32_t> pixels(16 * 17, 0xFFFFFFFFu);
    NamedNode layer{};
    LayerImage mask{};
    mask.width = mask.height = 16;
    mask.pixels = pixels.data();
    g_HitTestEnabled = 1;
    g_HitTestLayer = &layer;
    g_HitTestImage = &mask;
    device.cursorX = 5;
    device.cursorY = 6;
    PollInput();
    device.cursorX = 40;  // beyond the mask, but after the poll
    RecordLeftClick(main, 0x00060005u);
    EXPECT_EQ(g_HitTestWindow, 0) << "tested before the frame";
    TakeInputSnapshot();
    EXPECT_EQ(g_HitTestWindow, 1);
    EXPECT_EQ(g_HitTestPoint, 0x00060005u);
    g_HitTestWindow = 0;
    TakeInputSnapshot();
    EXPECT_EQ(g_HitTestWindow, 0) << "one click tested twice";
    ResetWindowInputState();
    g_WindowDevice = savedDevice;
}

class SystemCommandTest : public testing::Test {
protected:
    void SetUp() override {
        g_QuitRequested.store(0);
        ResetWindowInputState();
        HeadlessWindows() = HeadlessWindowSystem{};
        record_.index = 1;
        record_.canMinimise = 1;
    }
    void TearDown() override {
        g_QuitRequested.store(0);
        ResetWindowInputState();
    }
    WindowRecord record_{};
};

TEST_F(SystemCommandTest, CloseModes) {
    struct Case {
        int8_t mode;
        bool answer;
        int32_t result;
        uint8_t quit, closeRequest;
        int confirmations;
    };
    const Case cases[] = {
        {kCloseRefused, false, 0, 0, 1, 0}, {kCloseConfirm, false, 0, 0, 0, 1}, {kCloseConfirm, true, 1, 1, 0, 1},
        {kCloseQuit, false, 1, 1, 0, 0},    {kCloseWindowOnly, false, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        HeadlessWindows().closeAnswer = c.answer;
        record_.closeMode = c.mode;
        EXPECT_EQ(OnSystemCommand(&record_, kScClose | 3), c.result) << int{c.mode};
        EXPECT_EQ(g_QuitRequested.load(), c.quit) << int{c.mode};
        EXPECT_EQ(g_CloseRequest, c.closeRequest) << int{c.mode};
        EXPECT_EQ(HeadlessWindows().confirmations, c.confirmations) << int{c.mode};
        EXPECT_EQ(g_CloseConfirmOpen, 0);
    }
}

TEST_F(SystemCommandTest, MinimiseMaximiseRestoreAndTheMenuItem) {
    record_.canMinimise = 0;
    EXPECT_EQ(OnSystemCommand(&record_, kScMinimise), 0);
    EXPECT_EQ(g_MinimiseRequest, 2);
    EXPECT_EQ(OnSystemCommand(&record_, kScMaximise), 0);  // sub-windows cannot by default
    EXPECT_EQ(g_MaximiseRequest, 2);

    WindowRecord main{};
    main.canMaximise = 1;
    g_DisplayWidth = 640;
    g_ClientWidth = 640;
    g_WindowResizable = 0;
    EXPECT_EQ(OnSystemCommand(&main, kScMaximise), 1);
    EXPECT_EQ(g_MaximisedFullScreen, 1);
    EXPECT_EQ(g_SavedDisplayWidth, 640);
    EXPECT_EQ(OnSystemCommand(&main, kScRestore), 1);
    EXPECT_EQ(g_RestorePending, 1);
    EXPECT_EQ(HeadlessWindows().borders, (std::vector<bool>{true, false}));

    g_MenuCommand = 0;
    EXPECT_EQ(OnSystemCommand(&main, kMenuResetWindowSize), 0);
    EXPECT_EQ(g_MenuCommand, kMenuResetWindowSize);
    EXPECT_EQ(OnSystemCommand(&main, 0xF100), 1);  // anything else goes to the system

    const uint8_t savedBlock = g_BlockScreenSaver;
    g_BlockScreenSaver = 1;
    EXPECT_EQ(OnSystemCommand(&main, kScScreenSave), 0);
    g_BlockScreenSaver = 0;
    EXPECT_EQ(OnSystemCommand(&main, kScScreenSave), 1);
    g_BlockScreenSaver = savedBlock;
}

// A run that maximised, minimised, refused a close, held a key, hit a drag mask, went full screen
// and opened a second window acts, once reset, as a fresh run does: the same answers to the same
// system commands, key edges and cursor, and the same values for scripts.
TEST_F(SystemCommandTest, AResetRunActsAsAFreshOne) {
    InstallKeyEdgeHandlers();
    WindowRecord main{};
    main.canMaximise = 1;
    main.width = 640;
    main.height = 480;
    auto observe = [&] {
        HeadlessWindows() = HeadlessWindowSystem{};
        g_DisplayWidth = g_ClientWidth = 1280;  // the display mode, which start-up sets
        g_DisplayHeight = g_ClientHeight = 960;
        std::vector<int64_t> seen = {OnSystemCommand(&main, kScRestore), g_RestorePending};
        seen.push_back(static_cast<int64_t>(HeadlessWindows().borders.size()));
        const CursorSample at = MapCursorToDrawing(main, 10, 20);
        seen.insert(seen.end(), {at.x, at.y, at.outside});
        Frame(5, true);
        seen.insert(seen.end(), {g_KeyStates[5], g_KeyPressCounts[5]});
        HitTestDragMask(main, at.x, at.y, 1);
        seen.push_back(g_HitTestWindow);
        for (uint32_t n : {15u, 82u, 83u, 84u, 85u, 97u, 100u, 110u, 111u}) seen.push_back(GetSystemIntVariable(n, 0));
        seen.insert(seen.end(), {g_ActiveWindowIndex, g_WindowSlots[1], g_MainWindowFramed});
        return seen;
    };
    const std::vector<int64_t> fresh = observe();
    EXPECT_EQ(fresh[fresh.size() - 3], -1) << "no window active";
    EXPECT_EQ(fresh[fresh.size() - 2], -1) << "window 1 never made";
    EXPECT_EQ(fresh.back(), 1) << "the main window framed";

    EXPECT_EQ(OnSystemCommand(&main, kScMaximise), 1);
    OnSystemCommand(&main, kScMinimise);
    record_.closeMode = kCloseRefused;
    OnSystemCommand(&record_, kScClose);
    for (uint32_t n : {85u, 97u, 110u, 111u}) SetSystemIntVariable(n, 0, 7);
    Frame(5, true);
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    NamedNode layer{};
    LayerImage mask{};
    mask.width = mask.height = 16;
    mask.pixels = pixels.data();
    g_HitTestEnabled = 1;  // as the drag-mask command leaves them
    g_HitTestLayer = &layer;
    g_HitTestImage = &mask;
    g_FullScreen = 1;  // as full-screen presenting leaves them
    g_PresentOffsetX = g_PresentOffsetY = 8;
    WindowRecord sub{};
    sub.index = 1;
    sub.cursorX = 3;
    g_WindowRecords[1] = &sub;
    g_WindowSlots[1] = 1;
    g_ActiveWindowIndex = 1;
    g_MainWindowFramed = 0;
    ASSERT_NE(observe(), fresh);

    ResetWindowInputState();
    ResetPresentState();
    EXPECT_EQ(observe(), fresh);
}

// Clicks on the tray icon: a click brings the game forward and draws it at once; a double-click
// or a right click asks for the tray menu at the cursor, in picture coordinates.
// A 4 x 2 main window at its drawing size, showing its root group's picture.
struct PictureWindow {
    PictureWindow() : pixels(4 * 2 + 5, 0xFF336699u) {
        g_ClientWidth = 4;
        g_ClientHeight = 2;
        image.width = 4;
        image.height = 2;
        image.pixels = pixels.data();
        image.recomposeArea[2] = image.recomposeArea[3] = -1;
        root.payload = &image;
        main.rootLayer = &root;
        main.hwnd = &main;
        main.width = 4;
        main.height = 2;
    }
    std::vector<uint32_t> pixels;
    LayerImage image{};
    NamedNode root{};
    WindowRecord main{};
};

// A modal box shown while this thread composes or presents (an error, a device failure) repaints
// its owner: the presenter, halfway through, is not entered again; the picture waits for the
// next frame. Any other repaint presents at once.
TEST(Repaint, ARepaintInsideAHolderOfPresentationLockOnlyMarksThePicture) {
    PictureWindow window;
    LayerImage& image = window.image;
    WindowRecord& main = window.main;
    RecordedGdiCopies().clear();
    {
        PresentationLock composing;
        RepaintWindow(&main);
    }
    EXPECT_TRUE(RecordedGdiCopies().empty());
    EXPECT_EQ(image.dirty, 1);
    EXPECT_EQ(image.recomposeArea[2], -1) << "the area the interrupted work reads changed";
    RepaintWindow(&main);
    EXPECT_EQ(RecordedGdiCopies().size(), 1u);
    RecordedGdiCopies().clear();
    ResetWindowInputState();
}

TEST(TrayIcon, ClicksRaiseTheGameAndAskForTheTrayMenu) {
    HeadlessHost& host = DefaultHeadlessHost();
    HeadlessWindowDevice& device = DefaultHeadlessWindowDevice();
    WindowDevice* savedDevice = g_WindowDevice;
    g_WindowDevice = &device;
    device.cursorX = 300;
    device.cursorY = 200;
    PictureWindow window;
    LayerImage& image = window.image;
    WindowRecord& main = window.main;
    WindowRecord sub = main;
    sub.index = 1;

    struct Case {
        const WindowRecord* record;
        uint32_t icon, mouse;
        bool handled;
        std::vector<std::string> calls;
        uint8_t menu;
        bool presented, wholeDirty;
    };
    const std::vector<std::string> raise = {"Foreground", "Focus"};
    const Case cases[] = {
        {&main, kTrayIconId, kMouseLeftDown, true, raise, 0, true, false},
        {&main, kTrayIconId, kMouseLeftDoubleClick, true, raise, kTrayMenuSet, false, true},
        {&main, kTrayIconId, kMouseRightUp, true, raise, kTrayMenuSet, false, true},
        {&main, kTrayIconId, 0x0202 /* left button up */, true, {}, 0, false, false},
        {&main, kTrayIconId + 1, kMouseRightUp, false, {}, 0, false, false},
        {&sub, kTrayIconId, kMouseRightUp, false, {}, 0, false, false},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        RecordedGdiCopies().clear();
        image.dirty = image.wholeDirty = 0;
        g_PopupMenuRequest = 0;
        g_PopupMenuX = g_PopupMenuY = 0;
        g_PresentOffsetX = 10;  // as in full screen; a windowed repaint sets them to 0
        g_PresentOffsetY = 20;
        EXPECT_EQ(OnTrayNotification(const_cast<WindowRecord*>(c.record), c.icon, c.mouse), c.handled) << c.mouse;
        EXPECT_EQ(host.calls, c.calls) << c.mouse;
        EXPECT_EQ(g_PopupMenuRequest, c.menu) << c.mouse;
        EXPECT_EQ(g_PopupMenuX, c.menu ? 290 : 0);
        EXPECT_EQ(g_PopupMenuY, c.menu ? 180 : 0);
        EXPECT_EQ(RecordedGdiCopies().size(), c.presented ? 1u : 0u) << c.mouse;
        EXPECT_EQ(image.wholeDirty, c.wholeDirty ? 1 : 0) << c.mouse;
        EXPECT_EQ(image.dirty, c.presented || c.wholeDirty ? 1 : 0) << c.mouse;
    }
    g_PopupMenuRequest = 0;
    ResetWindowInputState();
    ResetPresentState();
    g_WindowDevice = savedDevice;
}

void FileName(void*, uint32_t i, char* out, uint32_t size) { std::snprintf(out, size, "file%u.txt", i); }
void OtherName(void*, uint32_t i, char* out, uint32_t size) { std::snprintf(out, size, "other%u.txt", i); }

// Drops reach the scripts at a frame's snapshot, never in the middle of a frame: the list a frame
// reads stays whole whatever arrives meanwhile, and the next frame has the last drop.
TEST(DroppedFiles, ADropReachesTheNextFrameWholeAndOnlyTheLastIsKept) {
    ResetWindowInputState();
    StoreDroppedFiles(3, FileName, nullptr);
    EXPECT_EQ(g_DroppedFileCount, 0u) << "seen before a frame took it";
    TakeInputSnapshot();
    ASSERT_EQ(g_DroppedFileCount, 3u);
    const char* read = g_DroppedFiles[2];
    StoreDroppedFiles(2, OtherName, nullptr);
    StoreDroppedFiles(70000, FileName, nullptr);
    ASSERT_EQ(g_DroppedFileCount, 3u);
    EXPECT_EQ(g_DroppedFiles[2], read);
    EXPECT_STREQ(read, "file2.txt");
    TakeInputSnapshot();
    ASSERT_EQ(g_DroppedFileCount, kMaxDroppedFiles);
    EXPECT_STREQ(g_DroppedFiles[kMaxDroppedFiles - 1], "file65535.txt");
    TakeInputSnapshot();  // a frame without a drop keeps the list
    EXPECT_EQ(g_DroppedFileCount, kMaxDroppedFiles);
    StoreDroppedFiles(0, FileName, nullptr);
    TakeInputSnapshot();
    EXPECT_EQ(g_DroppedFileCount, 0u);
    EXPECT_EQ(g_DroppedFiles, nullptr);
    StoreDroppedFiles(1, FileName, nullptr);
    ResetWindowInputState();  // frees a drop not taken
}

// A script may lower the count it sees; the names it hides still go with the next drop (the
// leak check of the sanitised build watches them).
TEST(DroppedFiles, NamesHiddenByALoweredCountGoWithTheNextDrop) {
    ResetWindowInputState();
    StoreDroppedFiles(4, FileName, nullptr);
    TakeInputSnapshot();
    EXPECT_EQ(SetSystemIntVariable(15, 0, 1), 0);
    EXPECT_EQ(g_DroppedFileCount, 1u);
    StoreDroppedFiles(2, OtherName, nullptr);
    TakeInputSnapshot();
    ASSERT_EQ(g_DroppedFileCount, 2u);
    EXPECT_STREQ(g_DroppedFiles[1], "other1.txt");
    ResetWindowInputState();
}

}  // namespace

namespace {

TEST(WindowRegion, RunsOfNonBlackPixels) {
    std::vector<WindowRect> rects(kMaxRegionRects);
    // Alpha does not count: 0x00000000 and 0xFF000000 are both transparent.
    const uint32_t picture[] = {
        0xFF000000u, 0x00000001u, 0xFFFFFFFFu, 0x00000000u,  //
        0x00010000u, 0xFF000000u, 0xFF000000u, 0x00000100u,  //
    };
    ASSERT_EQ(CollectRegionRuns(picture, 4, 2, rects.data()), 3);
    const WindowRect want[] = {{1, 0, 3, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}};
    EXPECT_EQ(std::memcmp(rects.data(), want, sizeof want), 0);

    std::vector<uint32_t> black(64 * 64, 0xFF000000u);
    EXPECT_EQ(CollectRegionRuns(black.data(), 64, 64, rects.data()), 0);

    // Every other pixel lit: 50 runs a row. 39 rows make 1950, 40 rows 2000: refused.
    std::vector<uint32_t> stripes(100 * 40);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 2) ? 0xFFFFFFFFu : 0;
    EXPECT_EQ(CollectRegionRuns(stripes.data(), 100, 39, rects.data()), 1950);
    EXPECT_EQ(CollectRegionRuns(stripes.data(), 100, 40, rects.data()), -1);
    // 1999 fit, the 2000th does not.
    std::vector<uint32_t> row(2 * 2000);
    for (size_t i = 0; i < row.size(); ++i) row[i] = (i % 2) ? 0xFFFFFFFFu : 0;
    EXPECT_EQ(CollectRegionRuns(row.data(), 2 * 1999, 1, rects.data()), 1999);
    EXPECT_EQ(CollectRegionRuns(row.data(), 2 * 2000, 1, rects.data()), -1);
}

}  // namespace
