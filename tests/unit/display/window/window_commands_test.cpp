// The window commands on compiled scripts: the window command's fixed order and its new windows,
// the window query, and the hide command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "display/present/direct3d.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_system_headless.h"
#include "display/window/input.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/error_codes.h"
#include "tests/unit/display/window/window_command_fixture.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;

// Adds one helper to the shared window fixture, which runs a few statements and returns the window
// calls they recorded.
class WindowCommandTest : public WindowCommandFixture {
protected:
    // Runs `statements` (one pass) and returns the window requests they made, in order.
    std::vector<std::string> Run(const std::string& statements, const std::string& globals = "") {
        // The globals go before the start label, and every statement list is followed by a
        // nine-frame wait.
        StartProject({{"main.vks", globals + "*SYSTEM_START\n" + statements + "    wait frames=9\n"}});
        TagCodes({kErrArgOutOfRange, kErrArgBelowMinimum, kErrArgTooLarge, kErrArgNegative, kErrWrongType, kErrGroupNotFound,
                  kErrSharedLayerMissing, kErrNotForMainWindow, kErrWindowWithoutTitle, kErrHideMainWindow});
        // This is cleared after StartProject, so the returned list holds only the calls of this
        // one pass and not those of starting the project.
        host.calls.clear();
        Passes(1);
        return host.calls;
    }
    using Calls = std::vector<std::string>;
};

TEST_F(WindowCommandTest, ArgumentsActInTheirFixedOrder) {
    // These frame sizes are set before the command, and the test expects the saved frame size to
    // come out as 8 x 30 afterwards.
    window.frameWidth = 8;
    window.frameHeight = 30;
    // Given in the reverse of the order in which they act.
    const Calls calls = Run(
        "    window window=2 resizable=1 maximise=1 minimise=1 foreground=1 maxbox=1 flash=3 flashms=100"
        " closemode=3 canminimise=0 canmaximise=1 zorder=2 y=20 x=10 show=0 alpha=77 title=\"t\""
        " height=200 width=300 fitheight=50 fitwidth=100\n");
    // Worked through: the drawing is 4:3, so fitwidth=100 gives 100x75 and fitheight=50 gives
    // 50*4/3 = 66.67, cut to 66x50. Then width and height give 300x200. x acts before y, so the
    // first Move has y 0. alpha, closemode, canminimise and canmaximise make no call and only
    // change the record.
    EXPECT_EQ(calls, (Calls{"ClientSize 100x75", "ClientSize 66x50", "ClientSize 300x200", "Title \"t\"",
                            "HideWindow", "Move 10,0", "Move 10,20", "Stack not topmost", "Stack bottom",
                            "Flash 3,100", "MaximiseBox 1", "Foreground", "MinimiseAndHide", "SysCommand 61488",
                            "SizingBorder 1"}));
    EXPECT_EQ(LastCode(), 0u);
    // The record keeps every argument, including those that made no window call.
    const WindowRecord& r = *g_WindowRecords[2];
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 200);
    EXPECT_STREQ(r.title, "t");
    EXPECT_EQ(r.alpha, 77);
    EXPECT_EQ(r.shown, 0);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    // closemode=3 is stored as kCloseWindowOnly.
    EXPECT_EQ(r.closeMode, kCloseWindowOnly);
    EXPECT_EQ(r.canMinimise, 0);
    EXPECT_EQ(r.canMaximise, 1);
    // resizable=1 sets the global resizable flag and marks the frame style as changed, and its
    // SizingBorder call comes last.
    EXPECT_EQ(g_WindowResizable, 1);
    EXPECT_EQ(g_FrameStyleChanged, 1);
    EXPECT_EQ(g_SavedFrameWidth, 8);
    EXPECT_EQ(g_SavedFrameHeight, 30);
}

TEST_F(WindowCommandTest, SizesFitsAndStackingByValue) {
    struct Case {
        const char* statement;
        Calls calls;
    };
    const Case cases[] = {
        // Wider than the monitor: the monitor's width, the height at the drawing's aspect.
        {"window window=2 fitwidth=5000", {"ClientSize 1920x1440"}},
        {"window window=2 fitheight=100", {"ClientSize 133x100"}},
        // The same size again changes nothing; one side keeps the other.
        {"window window=2 width=320 height=240", {}},
        {"window window=2 height=100", {"ClientSize 320x100"}},
        {"window window=2 show=1", {}},  // already shown: not shown again
        {"window window=2 zorder=0", {"Stack not topmost", "Stack top"}},
        {"window window=2 zorder=1", {"Stack topmost"}},
        {"window window=2 zorder=3", {"Stack not topmost", "Stack behind a window"}},
        {"window window=2 zorder=7", {"Stack not topmost"}},
        {"window window=2 maxbox=2", {"MaximiseBox 0"}},
        {"window window=2 foreground=2", {}},
        {"window window=2 minimise=2", {}},
        {"window window=2 flash=2", {"Flash 2,0"}},
        {"window window=2 resizable=0", {}},  // as it already is
    };
    // Each case starts the project again, so one case's window state does not carry into the next
    // except for the size, which is reset below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Every case measures from a 320 x 240 record. For example, fitwidth=5000 is clamped to
        // the 1920-wide monitor and gives 1920*240/320 = 1440 high, and height=100 alone keeps the
        // width of 320.
        g_WindowRecords[2]->width = 320;
        g_WindowRecords[2]->height = 240;
        EXPECT_EQ(Run(std::string("    ") + c.statement + "\n"), c.calls);
        EXPECT_EQ(LastCode(), 0u);
    }
}

TEST_F(WindowCommandTest, FullScreenAndMaximisedIgnoreTheSizes) {
    // While the game is maximised to full screen, the size and fit arguments make no calls, and
    // the record keeps its 320 width.
    g_MaximisedFullScreen = 1;
    EXPECT_EQ(Run("    window window=2 width=300 height=200 fitwidth=100 fitheight=100 alpha=1\n"), Calls{});
    EXPECT_EQ(g_WindowRecords[2]->width, 320);
    // A window made meanwhile gets the default size.
    EXPECT_EQ(Run("    window window=3 title=\"new\" width=300 height=200\n"),
              (Calls{"CreateWindow c:game:velkor.exe_sub_3 \"new\"", "ShowWindow", "Title \"new\""}));
    // A window created in this state gets 128 x 128, whatever width and height it was given.
    EXPECT_EQ(g_WindowRecords[3]->width, 128);
    EXPECT_EQ(g_WindowRecords[3]->height, 128);
    g_MaximisedFullScreen = 0;

    // Full screen for the main window only, and once; its picture is redrawn whole.
    LayerTreeScope tree;
    // Full screen marks the main window's root picture wholly dirty, so the root must be a real
    // layer.
    mainWindow.rootLayer = LayerTreeScope::W0();
    layertest::ResetMarks();
    // With one 1920 x 1080 monitor at 32 bits, the display mode becomes 1920x1080x32 and the
    // cursor is centred at 960,540.
    window.monitors = {{0, 0, 1920, 1080}};
    g_FullScreenBitsPerPixel = 32;
    EXPECT_EQ(Run("    window window=2 fullscreen=1\n"), Calls{});
    // The second fullscreen=1 adds no calls, because the list ends after the first one's
    // DestroyMenuSet.
    EXPECT_EQ(Run("    window window=0 fullscreen=1\n    window window=0 fullscreen=1\n"),
              (Calls{"EnumerateMonitors", "SavePlacements", "MenuBar window none", "DisplayModes \"\"",
                     "FullScreenStyle", "DisplayMode \"\" 1920x1080x32", "Move 0,0", "CursorPos 960,540",
                     "DestroyMenuSet 0"}));
    EXPECT_EQ(g_FullScreen, 1);
    EXPECT_EQ(ImageOf(mainWindow.rootLayer)->wholeDirty, 1);
    // Full screen keeps the maximise box and the sizing border as they are.
    EXPECT_EQ(Run("    window window=0 maxbox=1 resizable=1\n"), Calls{});
    EXPECT_EQ(g_WindowResizable, 1);
    // Leaving full screen also clears the maximised state, as the checks below show.
    g_MaximisedFullScreen = 1;
    EXPECT_EQ(Run("    window window=0 fullscreen=0\n"),
              (Calls{"RestoreDisplayMode", "WindowStyle", "RestorePlacements", "Move 0,0", "SysCommand 61728",
                     "DestroyMenuSet 0", "MenuBar window none", "EnumerateMonitors", "CursorPos 960,540"}));
    EXPECT_EQ(g_FullScreen, 0);
    EXPECT_EQ(g_MaximisedFullScreen, 0);
    // Full screen left a scaled frame buffer behind, and the test frees it and nulls the pointer
    // so later tests start without it.
    std::free(g_ScaledFrameBuffer);
    g_ScaledFrameBuffer = nullptr;
    mainWindow.rootLayer = nullptr;
}

TEST_F(WindowCommandTest, ANewWindowNeedsOnlyATitle) {
    struct Case {
        const char* statement;
        const char* title;  // the record's
        int32_t width, height;
        Calls calls;
    };
    const std::string longTitle(300, 'a');
    const Case cases[] = {
        {"window window=1 title=\"sub\"", "sub", 128, 128,
         {"CreateWindow c:game:velkor.exe_sub_1 \"sub\"", "ShowWindow", "Title \"sub\""}},
        {"window window=1 title=\"\"", " ", 128, 128,
         {"CreateWindow c:game:velkor.exe_sub_1 \"\"", "ShowWindow", "Title \" \""}},
        {"window window=1 title=\"w\" width=200 height=100 fitwidth=50", "w", 200, 100,
         {"CreateWindow c:game:velkor.exe_sub_1 \"w\"", "ShowWindow", "Title \"w\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // The slot is closed and the record reset, so each case creates window 1 anew.
        g_WindowSlots[1] = -1;
        InitWindowRecord(g_WindowRecords[1], 1);
        EXPECT_EQ(Run(std::string("    ") + c.statement + "\n"), c.calls);
        EXPECT_EQ(LastCode(), 0u);
        const WindowRecord& r = *g_WindowRecords[1];
        EXPECT_EQ(g_WindowSlots[1], 1);
        // The new window's handle is entry 1 of the headless window list.
        EXPECT_EQ(r.hwnd, &window.windows[1]);
        EXPECT_STREQ(r.title, c.title);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.shown, 1);
        EXPECT_EQ(r.closeMode, kCloseConfirm);
        EXPECT_EQ(r.canMaximise, 0);
        // 256 is the alpha a new record starts with.
        EXPECT_EQ(r.alpha, 256);
        EXPECT_EQ(r.bitmapInfo.width, c.width);
    }

    // A long title is cut to what the record holds, between characters.
    g_WindowSlots[1] = -1;
    Run("    window window=1 title=\"" + longTitle + "\"\n");
    // The kept length is kWindowTitleSize - 1 characters.
    EXPECT_EQ(std::string(g_WindowRecords[1]->title), longTitle.substr(0, kWindowTitleSize - 1));
    // The cut falls before the end of the first two-character tail character, so neither of them
    // is kept and only the 261 single-byte letters remain.
    Run("    window window=1 title=\"" + std::string(261, 'a') + "あい\"\n");
    EXPECT_EQ(std::string(g_WindowRecords[1]->title), std::string(261, 'a'));

    // A window the system would not make: the command ends, the slot stays closed.
    g_WindowSlots[1] = -1;
    window.createFails = true;
    // The failed create is the only call, so alpha=5 and anything after it never run.
    EXPECT_EQ(Run("    window window=1 title=\"x\" alpha=5\n"), Calls{"CreateWindow c:game:velkor.exe_sub_1 \"x\""});
    EXPECT_EQ(g_WindowSlots[1], -1);
    EXPECT_EQ(LastCode(), 0u);
    // A failed create is not an error: the code stays 0 and no quit is requested.
    EXPECT_EQ(g_QuitRequested.load(), 0);
}

TEST_F(WindowCommandTest, Refusals) {
    LayerTreeScope tree;
    struct Case {
        const char* statement;
        uint32_t error;
    };
    const Case cases[] = {
        {"window window=4 alpha=1", kErrArgTooLarge},
        {"window window=-1 alpha=1", kErrArgNegative},
        {"window window=2 width=0", kErrArgOutOfRange},
        {"window window=2 fitwidth=0", kErrArgBelowMinimum},
        {"window window=3 alpha=1", kErrWindowWithoutTitle},
        {"window window=0 zorder=3", kErrNotForMainWindow},
        {"window window=0 closemode=3", kErrNotForMainWindow},
        {"window window=0 closemode=-1", kErrNotForMainWindow},
        {"window window=2 root=\"nothing/\"", kErrSharedLayerMissing},
        {"window window=2 root=\"nothing/deeper/\"", kErrGroupNotFound},  // shown first, then 101250
        {"window window=2 shape=\"nothing\"", kErrSharedLayerMissing},
        {"window window=2 dragmask=\"nothing\"", kErrSharedLayerMissing},
        {"windowinfo window=4 out=n exists", kErrArgTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // The global int n is declared for the windowinfo case.
        Run(std::string("    ") + c.statement + "\n", "global int n\n");
        EXPECT_EQ(LastCode(), c.error);
        // Every refusal both sets its error code and requests a quit.
        EXPECT_EQ(g_QuitRequested.load(), 1);
        // No refused command, including the one for untitled window 3, opens a slot.
        EXPECT_EQ(g_WindowSlots[3], -1);
    }
    // The main window's close mode byte holds the refused value.
    EXPECT_EQ(mainWindow.closeMode, -1);
}

TEST_F(WindowCommandTest, RootShapeAndDragMaskLayers) {
    LayerTreeScope tree;
    CreateGroupLayer("W1", 64, 32, 2);
    NamedNode* w1 = LayerTreeScope::Find("W1/");
    NamedNode* w0 = LayerTreeScope::W0();
    g_WindowRecords[2]->rootLayer = w0;
    ImageOf(w0)->isWindowRoot = 1;
    layertest::ResetMarks();

    // The path is taken from the window's current root W0, so "../W1/" names the sibling group W1.
    EXPECT_EQ(Run("    window window=2 root=\"../W1/\"\n"), Calls{});
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(g_WindowRecords[2]->rootLayer, w1);
    EXPECT_EQ(ImageOf(w0)->isWindowRoot, 0);
    const LayerImage* root = ImageOf(w1);
    EXPECT_EQ(root->isWindowRoot, 1);
    EXPECT_EQ(root->wholeDirty, 1);
    EXPECT_EQ(root->dirty, 1);
    // The dirty rectangle's right and bottom are inclusive: 64 - 1 = 63 and 32 - 1 = 31.
    EXPECT_EQ(root->dirtyRect[2], 63);
    EXPECT_EQ(root->dirtyRect[3], 31);

    // A shape that needs too many rectangles ends the command at once, without a report.
    LayerTreeScope::Plain("W0/ok", 1, 4, 4, 0xFFFFFFFF);
    // The stripe is 4000 pixels with every other one lit, which makes 2000 runs. That exceeds what
    // a shape can hold, so the Shape call is still made but the foreground argument after it never
    // acts.
    NamedNode* striped = LayerTreeScope::Plain("W0/striped", 2, 4000, 1, 0);
    for (int x = 0; x < 4000; x += 2) ImageOf(striped)->pixels[x] = 0xFFFFFFFF;
    EXPECT_EQ(Run("    window window=2 shape=\"striped\" foreground=1\n"), Calls{"Shape"});
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(Run("    window window=2 shape=\"ok\" foreground=1\n"), (Calls{"Shape", "Foreground"}));

    NamedNode* mask = LayerTreeScope::Find("W0/ok");
    // The drag mask makes no window call; it only sets the hit-test globals to the layer and its
    // image.
    EXPECT_EQ(Run("    window window=2 dragmask=\"ok\"\n"), Calls{});
    EXPECT_EQ(g_HitTestEnabled, 1);
    EXPECT_EQ(g_HitTestLayer, mask);
    EXPECT_EQ(g_HitTestImage, ImageOf(mask));
}

// Deleting the drag-mask layer, alone or with its group, leaves no pointer to it behind, so a
// click afterwards hits nothing (and reads no freed memory).
TEST_F(WindowCommandTest, DeletingTheDragMaskLayerForgetsIt) {
    struct Case {
        const char* deletion;
        bool kept;
    };
    const Case cases[] = {
        {"deletelayer path=\"g/mask\"", false},
        {"deletelayer path=\"g/\"", false},
        {"deletelayer path=\"g/other\"", true},  // a layer sharing its picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deletion);
        LayerTreeScope tree;
        CreateGroupLayer("W0/g", 8, 8, 1);
        NamedNode* mask = LayerTreeScope::Plain("W0/g/mask", 1, 8, 8, 0xFFFFFFFF);
        // The second layer shares the mask's image, so deleting only it must leave the mask in
        // place.
        ShareLayerImage(CreateLayerNode(g_LayerRoot, "W0/g/other", 0, 2), ImageOf(mask));
        // The flag is cleared first, so the check below sees only the hit test made after the
        // deletion.
        g_HitTestWindow = 0;
        Run(std::string("    window window=0 dragmask=\"g/mask\"\n    ") + c.deletion + "\n");
        EXPECT_EQ(LastCode(), 0u);
        HitTestDragMask(mainWindow, 2, 2, 0x00020002);
        EXPECT_EQ(g_HitTestWindow, c.kept ? 1 : 0);
        EXPECT_EQ(g_HitTestLayer != nullptr, c.kept);
        EXPECT_EQ(g_HitTestImage != nullptr, c.kept);
        // The pointers are cleared by hand so the next case's tree does not start with the
        // previous case's drag mask.
        g_HitTestLayer = nullptr;
        g_HitTestImage = nullptr;
    }
}

TEST_F(WindowCommandTest, WindowQueryReportsTheFirstGivenSelector) {
    WindowRecord& r = *g_WindowRecords[2];
    r.alpha = 99;
    r.active = 1;
    // x and y report the window's outer position, while width and height report the record's 320 x
    // 240 rather than the 640 x 360 client.
    window.outerLeft = 300;
    window.outerTop = 200;
    window.clientWidth = 640;
    window.clientHeight = 360;
    g_MaximisedFullScreen = 1;
    g_MainWindowMonitor = 2;
    struct Case {
        const char* query;
        int64_t value;
    };
    const Case cases[] = {
        {"exists", 1},        {"exists alpha", 1},  {"alpha", 99},           {"shown", 1},
        {"active", 1},        {"x", 300},           {"y", 200},              {"width", 320},
        {"height", 240},      {"clientwidth", 640}, {"clientheight", 360},   {"fullscreen", 0},
        {"maximised", 1},     {"monitor", 2},       {"minimised", 0},        {"title", -5},  // not into a number
        {"", -5},                                                                             // nothing asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Run(std::string("    n = -5\n    windowinfo window=2 out=n ") + c.query + "\n", "global int n\n");
        EXPECT_EQ(LastCode(), 0u);
        // n is the first global, so it lives at variable 1000.
        EXPECT_EQ(IntVar(1000), c.value);
    }
    // Answering an x or y query also stores the position it read into the record.
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, 200);
    // Window 2 reports minimised once its handle is in the system's minimised list.
    window.minimisedWindows = {&handle_};
    Run("    windowinfo window=2 out=n minimised\n", "global int n\n");
    EXPECT_EQ(IntVar(1000), 1);

    // Into a real and a text.
    const char* globals = "global real f\nglobal str s\nglobal int a[2]\n";
    Run("    windowinfo window=2 out=f exists\n    windowinfo window=2 out=s title\n", globals);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(RealVar(1000), 1.0);
    EXPECT_EQ(TextVar(1001), "sub");
    // A text output is accepted for the title query but refused for exists.
    Run("    windowinfo window=2 out=s exists\n", globals);
    EXPECT_EQ(LastCode(), kErrWrongType);

    // A window that does not exist gives the empty value of the output's type, whatever was asked.
    Run("    f = 2.5\n    s = \"x\"\n    a[0] = 4\n    windowinfo window=3 out=f exists\n"
        "    windowinfo window=3 out=s exists\n    windowinfo window=3 out=a[0] width\n",
        globals);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(RealVar(1000), 0.0);
    EXPECT_EQ(TextVar(1001), "");
    EXPECT_EQ(IntVar(1002, 0), 0);
}

TEST_F(WindowCommandTest, HideWindow) {
    struct Case {
        const char* statement;
        size_t hidden;
        uint32_t error;
    };
    const Case cases[] = {
        {"hidewindow window=2", 1, 0},
        {"hidewindow window=3", 0, 0},  // never opened
        {"hidewindow window=7", 0, 0},
        {"hidewindow", 0, 0},
        {"hidewindow window=0", 0, 101330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        HeadlessWindows().hidden.clear();
        Run(std::string("    ") + c.statement + "\n");
        EXPECT_EQ(HeadlessWindows().hidden.size(), c.hidden);
        if (c.hidden) {
            EXPECT_EQ(HeadlessWindows().hidden[0], &handle_);
        }
        EXPECT_EQ(LastCode(), c.error);
        // A quit is requested only when the command failed.
        EXPECT_EQ(g_QuitRequested.load(), c.error ? 1 : 0);
        // Hiding does not change the record's shown flag.
        EXPECT_EQ(g_WindowRecords[2]->shown, 1);
    }
}

}  // namespace
