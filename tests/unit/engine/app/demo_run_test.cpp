// The demo game's scripts run in the machine: scenes, worker threads and their computations,
// the frame archive over the background, and, started with the argument "quick", their own end.
#include <gtest/gtest.h>

#include "compiled_vm_fixture.h"
#include "engine/base/run_state.h"
#include "game_folder.h"
#include "layers/frames/frame_archive.h"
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
    }
    void TearDown() override {
        CommandLineArgs[1] = savedArg_;
        g_CommandLineArgCount = savedCount_;
        g_DebugMode = 0;
        FreeFrameArchive();
        CompiledVmTest::TearDown();
    }
    void StartDemo() {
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
        StartFiles(files);
    }
    static LayerImage* Disc() { return layertest::ImageOf(layertest::LayerTreeScope::Find("W0/disc")); }
    char* savedArg_ = nullptr;
    uint32_t savedCount_ = 0;
    GameFolder game_;
    layertest::LayerTreeScope tree_;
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
}

TEST_F(DemoRunTest, WithoutTheArgumentTheDemoGoesOn) {
    CommandLineArgs[1] = nullptr;
    g_CommandLineArgCount = 0;
    StartDemo();
    Passes(400);
    EXPECT_EQ(g_QuitRequested, 0);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    EXPECT_GE(IntVar(1000), 3);
    EXPECT_NE(Thread("clock"), nullptr);
}

}  // namespace
}  // namespace vmtest
