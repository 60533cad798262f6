// The demo game's scripts run in the machine: scenes, worker threads and their computations,
// its stage, the frame archive over it and its save, and, started with the argument "quick", their
// own end. Every way out marks its end in the save, which the Wine tests read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/ui/menus.h"
#include "display/window/input.h"
#include "engine/base/run_state.h"
#include "game_folder.h"
#include "layers/frames/frame_archive.h"
#include "layers/image/picture_files.h"
#include "layers/layer_image.h"
#include "layers/text/fonts.h"
#include "layers/text/headless/font_device_headless.h"
#include "layers/text/message_text.h"
#include "media/sound/sound.h"
#include "program/frame_step.h"
#include "save/save_data.h"
#include "tests/unit/display/ui/menu_fixture.h"
#include "tests/unit/layers/layer_fixture.h"
#include "tools/vkframes/frame_writer.h"
#include "vkc/vkc.h"

namespace vmtest {
namespace {

class DemoRunTest : public CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        savedArg_ = CommandLineArgs[1];
        savedCount_ = g_CommandLineArgCount;
        g_HeadlessFontDevice.Reset();
        EnumerateSystemFonts();
        ASSERT_EQ(CreateTextObject(), 0);
    }
    void TearDown() override {
        CommandLineArgs[1] = savedArg_;
        g_CommandLineArgCount = savedCount_;
        FreeFrameArchive();
        FreeTextObject();
        CompiledVmTest::TearDown();
    }
    void StartDemo() {
        // Stand-ins for the pictures that tools/demo.py draws; the sounds are left out (a sound
        // that is not found is no error).
        picfiles::Png picture;
        picture.width = picture.height = 2;
        picture.rows.assign(2 * 2 * 3, 0x80);
        for (const char* name : {"bg", "chara", "ball", "badge0", "badge1", "badge2"})
            game_.Write(std::string(name) + ".png", picture.Bytes());
        vkc::Compiler compiler;
        ASSERT_TRUE(compiler.ReadProjectFile(vkc::DefaultDataDir() + "/../../demo/project.txt")) << compiler.Errors();
        vkc::FileSet files;
        ASSERT_TRUE(compiler.Compile(&files)) << compiler.Errors();
        // The demo's archive: two small frames with alpha (its build writes a larger one).
        vkframes::Frame frame;
        frame.width = frame.height = 8;
        frame.rgb.assign(8 * 8 * 3, 200);
        frame.alpha.assign(8 * 8, 128);
        vkframes::ArchiveOptions options;
        options.alphaMode = 1;
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_TRUE(vkframes::BuildArchive({frame, frame}, options, &archive, &error)) << error;
        game_.Write("anim.vfa", archive);
        // The main window is open, as start-up leaves it: the menus go on it.
        g_WindowSlots[0] = 1;
        mainWindow.hwnd = &mainWindow;
        StartFiles(files);
        // No sound tree here: the sound thread is the Wine tests' business.
        g_SoundEnabled = 0;
    }
    static LayerImage* Disc() { return layertest::ImageOf(layertest::LayerTreeScope::Find("W0/disc")); }
    // The start whose run the demo's way out marked in slot 5 of save\demo.sd; 0 for none.
    int64_t EndedStart() {
        constexpr uint32_t kEndedSlot = 5;
        const std::vector<uint8_t> file = game_.Read("save/demo.sd");
        uint32_t offset = 0;
        if (file.size() >= kSaveEntriesOffset) std::memcpy(&offset, &file[kSaveTableOffset + 4 * (kEndedSlot - 1)], 4);
        if (offset == 0) return 0;
        SaveBody body{};
        if (ReadSaveBody("save\\demo.sd", kEndedSlot, "loadsave", "file", "slot", &body) != 0) return -1;
        // An element's body: type, no dimensions, the data's length, then its 8 bytes.
        int64_t value = -1;
        if (body.size == 20) std::memcpy(&value, body.bytes + 12, sizeof value);
        std::free(body.bytes);
        return value;
    }
    // Frames of 16 ms.
    void Frames(int count) {
        for (int i = 0; i < count && !g_QuitRequested; ++i) {
            host.now += 16;
            Passes(1);
        }
    }
    static constexpr int32_t kClickKey = 1;
    char* savedArg_ = nullptr;
    uint32_t savedCount_ = 0;
    GameFolder game_;
    layertest::LayerTreeScope tree_;
    menutest::MenuTreeScope menus_;
};

TEST_F(DemoRunTest, QuickRunComputesInItsThreadsAndEndsItself) {
    char quick[] = "quick";
    CommandLineArgs[1] = quick;
    g_CommandLineArgCount = 1;
    StartDemo();
    int passes = 0;
    while (!g_QuitRequested && passes < 600) {
        Passes(1);
        ++passes;
    }
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    EXPECT_GT(passes, 90);  // three scenes of 30 frames
    EXPECT_LT(passes, 200);
    EXPECT_EQ(IntVar(1000), 1);                  // one round
    EXPECT_GT(IntVar(1003), 80);     // the clock thread counted frames
    EXPECT_NE(RealVar(1004), 0.0);   // and followed the wave
    EXPECT_EQ(IntVar(1005, 0), 0);   // the stars were shifted by one insert at 0
    EXPECT_NE(IntVar(1006), 0);      // and checked
    EXPECT_EQ(Thread("clock"), nullptr);
    EXPECT_EQ(Thread("stars"), nullptr);
    EXPECT_EQ(Thread("anim"), nullptr);
    ASSERT_NE(Disc(), nullptr);  // the animation showed its frames
    EXPECT_EQ(Disc()->width, 8);
    EXPECT_EQ(Disc()->hasAlpha, 1);
    EXPECT_EQ(IntVar(1007), 2);  // the archive's frames
    EXPECT_EQ(IntVar(1008), 1);  // the stage counted its start
    EXPECT_EQ(EndedStart(), 1);  // and its way out marked the end
}

TEST_F(DemoRunTest, WithoutTheArgumentTheDemoGoesOnRoundAfterRound) {
    CommandLineArgs[1] = nullptr;
    g_CommandLineArgCount = 0;
    StartDemo();
    // Past the places of a thread's loop stack, and well past where the demo once ended itself.
    constexpr int64_t kRounds = 2 * kStackDepth + 30;
    for (int passes = 0; IntVar(1000) < kRounds && !g_QuitRequested && host.errorDialogs.empty() &&
                         passes < 200 * kRounds;
         ++passes)
        Passes(1);
    EXPECT_EQ(g_QuitRequested, 0);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    EXPECT_GE(IntVar(1000), kRounds);
    // The workers run on inside the one loop they started in.
    for (const char* worker : {"clock", "stars", "anim", "menus"}) {
        ASSERT_NE(Thread(worker), nullptr) << worker;
        EXPECT_EQ(static_cast<int>(Ctx(Thread(worker))->loopDepth), 1) << worker;
    }
    // Each round is counted in its own save file.
    EXPECT_FALSE(game_.Read("save/rounds.sd").empty());
}

TEST_F(DemoRunTest, ItsMenusAct) {
    CommandLineArgs[1] = nullptr;
    g_CommandLineArgCount = 0;
    StartDemo();
    Frames(2);
    ASSERT_FALSE(window.menuBuilds.empty());
    EXPECT_NE(g_MenuSets[kMenuBarSet][0], nullptr);
    // Faster, with its check mark on the bar built again.
    const size_t builds = window.menuBuilds.size();
    g_MenuCommand = 11;
    Frames(2);
    ASSERT_GT(window.menuBuilds.size(), builds);
    EXPECT_EQ(window.menuBuilds.back().items[1].checked, 1);
    EXPECT_EQ(g_FramesPerSecond, 120);
}

// The game menu's quit and the close box (the script's to answer) each ask first: No keeps the
// demo going, Yes ends it through its way out, which marks the end in the save.
struct WayOut {
    const char* name;
    void (*ask)();
    const char* question;
};
void PrintTo(const WayOut& way, std::ostream* out) { *out << way.name; }

class DemoWayOutTest : public DemoRunTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(DemoWayOutTest, AsksFirstAndMarksTheEndInTheSave) {
    CommandLineArgs[1] = nullptr;
    g_CommandLineArgCount = 0;
    StartDemo();
    Frames(2);
    EXPECT_EQ(mainWindow.closeMode, kCloseRefused);
    host.boxAnswer = kBoxAnswerNo;
    GetParam().ask();
    Frames(2);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, GetParam().question);
    EXPECT_EQ(g_QuitRequested, 0);
    EXPECT_EQ(EndedStart(), 0);
    host.boxAnswer = kBoxAnswerYes;
    GetParam().ask();
    Frames(2);
    EXPECT_EQ(host.boxes.size(), 2u);  // asked once each time
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_EQ(EndedStart(), 1);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoWayOutTest,
    ::testing::Values(WayOut{"QuitItem", [] { g_MenuCommand = 19; }, "デモを終了しますか？"},
                      WayOut{"CloseBox", [] { g_CloseRequest = 1; }, "終了します。よろしいですか？"}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST_F(DemoRunTest, TheMessageWindowTypesItsPagesAndWaitsForClicks) {
    CommandLineArgs[1] = nullptr;
    g_CommandLineArgCount = 0;
    StartDemo();
    Frames(30);
    NamedNode* message = Thread("message");
    ASSERT_NE(message, nullptr);
    EXPECT_GT(g_TextObject->opIndex, 5);
    EXPECT_LT(g_TextObject->opIndex, 60);  // still typing
    Frames(400);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    EXPECT_EQ(g_TextObject->waitingForClick, 1);
    EXPECT_EQ(Ctx(message)->waitingForText, 1);
    // The whole page was drawn: nothing dropped, the pen on the sixth and last line.
    EXPECT_EQ(g_TextObject->textPos, g_TextObject->textLength);
    EXPECT_EQ(g_TextObject->penY, 120);
    const LayerImage* text = layertest::ImageOf(layertest::LayerTreeScope::Find("W0/msgtext"));
    ASSERT_NE(text, nullptr);
    int inked = 0;
    for (int i = 0; i < text->width * text->height; ++i) inked += (text->pixels[i] >> 24) != 0;
    EXPECT_GT(inked, 1000);
    const std::string firstPage = g_TextObject->text;
    g_KeyStates[kClickKey] = 1;
    Frames(1);
    g_KeyStates[kClickKey] = 0;
    Frames(3);
    EXPECT_EQ(g_TextObject->waitingForClick, 0);  // the next page is being typed
    EXPECT_NE(std::string(g_TextObject->text), firstPage);
    EXPECT_GT(g_TextObject->opIndex, 0);
}

}  // namespace
}  // namespace vmtest
