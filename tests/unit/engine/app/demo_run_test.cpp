// The demo game's scripts run in the machine: scenes, worker threads and their computations,
// its stage and its save, and, started with the argument "quick", their own end.
#include <gtest/gtest.h>

#include "compiled_vm_fixture.h"
#include "game_folder.h"
#include "layers/image/picture_files.h"
#include "tests/unit/layers/layer_fixture.h"
#include "engine/base/run_state.h"
#include "media/sound/sound.h"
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
        StartFiles(files);
        // No sound tree here: the sound thread is the Wine tests' business.
        g_SoundEnabled = 0;
    }
    GameFolder game_;
    layertest::LayerTreeScope layers_;  // the stage's pictures go into W0 as at start-up
    char* savedArg_ = nullptr;
    uint32_t savedCount_ = 0;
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
    EXPECT_EQ(IntVar(1007), 1);  // the stage counted its start
    EXPECT_FALSE(game_.Read("save/demo.sd").empty());  // and saved it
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
