// The layer command, the layer deletion and the layer query in compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/present/recording_device_fixture.h"
#include "failing_allocator.h"
#include "engine/base/error_codes.h"
#include "engine/base/threads.h"
#include "game_folder.h"
#include "tests/unit/layers/image/gif_files.h"
#include "tests/unit/layers/image/picture_files.h"
#include "tests/unit/layers/layer_fixture.h"

namespace vmtest {
namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;

class LayerCommandTest : public CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        g_OptionBytes[1] = 1;
        picfiles::Bmp bmp;  // 3 x 2: top row red, green, blue; bottom row white
        bmp.width = 3, bmp.height = 2, bmp.bitCount = 24;
        bmp.rows = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                    0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0};
        game.Write("p.bmp", bmp.Bytes());
    }
    void TearDown() override {
        g_OptionBytes[1] = 0;
        CompiledVmTest::TearDown();
    }
    // Runs `body` to its end; the code of the error it reported (0 for none).
    uint32_t Run(const std::string& body, const std::string& globals = "global int n\nglobal int m[4]\nglobal str s\n") {
        StartProject({{"main.vks", globals + "*SYSTEM_START\n" + body + "endprogram\n"}});
        TagCodes({100230, kErrImageSizeInvalid, kErrLayerNoPriority, kErrLayerSizeIncomplete, kErrLayerSizeWithoutImage,
                  kErrLayerMissing, kErrSharedLayerMissing, kErrGroupWithImage, kErrLayerInfoNeedsPoint,
                  kErrBmpSignature});
        Passes(2);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        return LastCode();
    }
    GameFolder game;
    LayerTreeScope tree;
};

TEST_F(LayerCommandTest, AssignmentsCombineAsEachPropertySays) {
    ASSERT_EQ(Run("layer path=\"a\" file=\"p.bmp\" priority=1 opacity=200\n"
                  "layer path=\"a\" opacity+=300\n"
                  "layerinfo path=\"a\" out=m[0] opacity\n"
                  "layer path=\"a\" opacity=300 x=-5 y+=7\n"
                  "layerinfo path=\"a\" out=m[1] opacity\n"
                  "layerinfo path=\"a\" out=m[2] x\n"
                  "layerinfo path=\"a\" out=m[3] y\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), 256);  // += is clamped
    EXPECT_EQ(IntVar(1001, 1), 300);  // = is not
    EXPECT_EQ(IntVar(1001, 2), -5);
    EXPECT_EQ(IntVar(1001, 3), 7);

    struct Case {
        const char* script;
        int64_t priority;
    };
    for (Case c : {Case{"layer path=\"b\" file=\"\" priority+=5\n", 6}, Case{"layer path=\"b\" file=\"\" priority-=10\n", 1},
                   Case{"layer path=\"b\" file=\"\" priority=0\n", 0},
                   Case{"layer path=\"b\" file=\"\" priority=4\nlayer path=\"b\" priority-=9\n", 1}}) {
        DeleteLayerChildren(LayerTreeScope::W0());
        ASSERT_EQ(Run(std::string(c.script) + "layerinfo path=\"b\" out=n priority\n"), 0u) << c.script;
        EXPECT_EQ(IntVar(1000), c.priority) << c.script;
    }
}

// A sprite parameter is kept as a float and read back as an integer by the engine's one rule for
// reals (beyond the 64-bit range it saturates), so no value a script stores makes the read-back
// undefined.
TEST_F(LayerCommandTest, SpriteParametersReadBackByTheRealToIntegerRule) {
    struct Case {
        const char* script;
        float value;
    };
    const Case cases[] = {
        {"sprite_param1=9223372036854775807\nlayer path=\"a\" sprite_param1+=1\n", -9223372036854775808.0f},
        {"sprite_param2=-9223372036854775807\nlayer path=\"a\" sprite_param2-=0\n", -9223372036854775808.0f},
        {"sprite_param3=7\nlayer path=\"a\" sprite_param3*=3\n", 21.0f},
    };
    for (const Case& c : cases) {
        DeleteLayerChildren(LayerTreeScope::W0());
        ASSERT_EQ(Run(std::string("layer path=\"a\" file=\"\" priority=1 ") + c.script), 0u) << c.script;
        const LayerImage* a = ImageOf(LayerTreeScope::Find("W0/a"));
        const float* params = a->spriteParams;
        EXPECT_EQ(params[0] + params[1] + params[2], c.value) << c.script;
    }
}

TEST_F(LayerCommandTest, LoadedPicturesAndTheCanvasRule) {
    ASSERT_EQ(Run("layer path=\"c\" file=\"p.bmp\" priority=1 width=5 height=3\n"
                  "layerinfo path=\"c\" out=m[0] width\n"
                  "layerinfo path=\"c\" out=m[1] height\n"
                  "layerinfo path=\"c\" out=m[2] pixel at_x=2 at_y=0\n"
                  "layerinfo path=\"c\" out=m[3] pixel at_x=4 at_y=2\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), 5);
    EXPECT_EQ(IntVar(1001, 1), 3);
    EXPECT_EQ(IntVar(1001, 2), 0x0000FF);  // the picture's top-right pixel stays
    EXPECT_EQ(IntVar(1001, 3), 0);         // padding: opaque black
    const LayerImage* c = ImageOf(LayerTreeScope::Find("W0/c"));
    EXPECT_EQ(c->pixels[4 + 2 * 5], 0xFF000000u);
    EXPECT_EQ(c->pixels[1 * 5 + 0], 0xFFFFFFFFu);

    // Cut: the top-left 2 x 1 only.
    DeleteLayerChildren(LayerTreeScope::W0());
    ASSERT_EQ(Run("layer path=\"c\" file=\"p.bmp\" priority=1 width=2 height=1\n"), 0u);
    c = ImageOf(LayerTreeScope::Find("W0/c"));
    EXPECT_EQ(c->pixels[0], 0xFFFF0000u);
    EXPECT_EQ(c->pixels[1], 0xFF00FF00u);
}

TEST_F(LayerCommandTest, RefusalsByNumber) {
    struct Case {
        const char* script;
        uint32_t code;
        const char* leftOver;  // a layer that must not exist afterwards
    };
    const Case cases[] = {
        {"layer path=\"c\" file=\"p.bmp\" priority=1 width=5\n", kErrLayerSizeIncomplete, nullptr},
        {"layer path=\"c\" file=\"p.bmp\" priority=1\nlayer path=\"c\" width=5 height=5\n", kErrLayerSizeWithoutImage, nullptr},
        {"layer path=\"c\" file=\"p.bmp\" priority=1 width=8193 height=1\n", kErrImageSizeInvalid, nullptr},
        {"layer path=\"missing\" x=1\n", kErrLayerMissing, "W0/missing"},
        {"layer path=\"s\" share=\"nothing\" priority=1\n", kErrSharedLayerMissing, "W0/s"},
        {"layer path=\"d\" file=\"p.bmp\"\n", kErrLayerNoPriority, "W0/d"},
        {"layer path=\"g/\" file=\"p.bmp\" priority=1\n", kErrGroupWithImage, "W0/g/"},
        {"layer path=\"g/\" width=0 height=4 priority=1\n", kErrImageSizeInvalid, "W0/g/"},
        {"layer path=\"x/y\" file=\"\" priority=1\n", 100230, "W0/x/y"},
        {"layer path=\"c\" file=\"\" priority=1\nlayerinfo path=\"c\" out=n pixel at_x=0\n", kErrLayerInfoNeedsPoint, nullptr},
    };
    for (const Case& c : cases) {
        DeleteLayerChildren(LayerTreeScope::W0());
        EXPECT_EQ(Run(c.script), c.code) << c.script;
        if (c.leftOver) {
            EXPECT_EQ(LayerTreeScope::Find(c.leftOver), nullptr) << c.script;
        }
    }
    // Option entry 1 off: a missing layer with only properties is silently skipped.
    g_OptionBytes[1] = 0;
    EXPECT_EQ(Run("layer path=\"missing\" x=1\n"), 0u);
    EXPECT_EQ(LayerTreeScope::Find("W0/missing"), nullptr);
    // A missing group with only a width, or without a priority, creates nothing.
    EXPECT_EQ(Run("layer path=\"g/\" width=4\nlayer path=\"g/\" width=4 height=4\n"), 0u);
    EXPECT_EQ(LayerTreeScope::Find("W0/g/"), nullptr);
}

TEST_F(LayerCommandTest, SharedImagesMoveTogetherAndSurviveTheirFirstHolder) {
    ASSERT_EQ(Run("layer path=\"a\" file=\"p.bmp\" priority=1\n"
                  "layer path=\"b\" share=\"a\" priority=2\n"
                  "layer path=\"b\" x=40\n"
                  "deletelayer path=\"a\"\n"
                  "layerinfo path=\"b\" out=m[0] x\n"
                  "layerinfo path=\"b\" out=m[1] width\n"
                  "layerinfo path=\"a\" out=m[2] exists\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), 40);
    EXPECT_EQ(IntVar(1001, 1), 3);
    EXPECT_EQ(IntVar(1001, 2), 0);
}

TEST_F(LayerCommandTest, GroupsAreMadeResizedAndDeletedByTheirGroupPath) {
    ASSERT_EQ(Run("layer path=\"g/\" width=4 height=3 priority=1\n"
                  "layer path=\"g/inner/\" width=2 height=2 priority=1\n"
                  "layer path=\"g/inner/p\" file=\"p.bmp\" priority=1\n"
                  "layer path=\"g/\" width=6\n"
                  "layerinfo path=\"g/\" out=m[0] width\n"
                  "deletelayer path=\"g\"\n"
                  "layerinfo path=\"g/inner/p\" out=m[1] exists\n"
                  "deletelayer path=\"g/\"\n"
                  "layerinfo path=\"g/\" out=m[2] exists\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), 6);
    EXPECT_EQ(IntVar(1001, 1), 1);  // without "/" the group is not found in plain mode
    EXPECT_EQ(IntVar(1001, 2), 0);
    EXPECT_EQ(LayerTreeScope::W0()->childCount, 0u);
}

// A group's size is checked in 64 bits before it is stored: a value whose low 32 bits make a
// small size is refused, never stored over a smaller buffer.
TEST_F(LayerCommandTest, AGroupResizeStoresOnlyASizeItsBufferHolds) {
    struct Case {
        const char* resize;
        uint32_t code;
        int32_t width, height;  // the group's size afterwards
    };
    const Case cases[] = {
        {"width=-4294967196", kErrImageSizeInvalid, 10, 10},  // low 32 bits: 100
        {"height=-4294967196", kErrImageSizeInvalid, 10, 10},
        {"width=4294967396", kErrImageSizeInvalid, 10, 10},   // low 32 bits: 100
        {"width=-1", kErrImageSizeInvalid, 10, 10},
        {"width=8193", kErrImageSizeInvalid, 10, 10},
        {"width=0", 0, 0, 10},  // kept: the buffer stays as it was
        {"width=8192 height=2", 0, 8192, 2},
    };
    for (const Case& c : cases) {
        DeleteLayerChildren(LayerTreeScope::W0());
        EXPECT_EQ(Run(std::string("layer path=\"g/\" width=10 height=10 priority=1\n"
                                  "layer path=\"g/p\" file=\"p.bmp\" priority=1\n"
                                  "layer path=\"g/\" ") + c.resize + "\n"),
                  c.code)
            << c.resize;
        LayerImage* g = ImageOf(LayerTreeScope::Find("W0/g/"));
        ASSERT_NE(g, nullptr) << c.resize;
        EXPECT_EQ(g->width, c.width) << c.resize;
        EXPECT_EQ(g->height, c.height) << c.resize;
        // Composing the whole group again stays inside its buffer.
        g->hasDirtyRect = 1;
        g->dirtyRect[0] = g->dirtyRect[1] = 0;
        g->dirtyRect[2] = g->width - 1;
        g->dirtyRect[3] = g->height - 1;
        PresentationLock lock;
        ComposeGroupLayer(LayerTreeScope::Find("W0/g/"), 1);
    }
}

TEST_F(LayerCommandTest, ChangesMarkTheRectanglesUpToTheRoot) {
    ASSERT_EQ(Run("layer path=\"g/\" width=100 height=100 priority=1 x=10 y=20\n"
                  "layer path=\"g/a\" file=\"p.bmp\" priority=1 x=5 y=6\n"),
              0u);
    layertest::ResetMarks();
    ASSERT_EQ(Run("layer path=\"g/a\" x=50\n"), 0u);
    const LayerImage* g = ImageOf(LayerTreeScope::Find("W0/g/"));
    // The old place (5..7) and the new one (50..52), rows 6..7 of the group.
    EXPECT_EQ(g->dirtyRect[0], 5);
    EXPECT_EQ(g->dirtyRect[1], 6);
    EXPECT_EQ(g->dirtyRect[2], 52);
    EXPECT_EQ(g->dirtyRect[3], 7);
    const LayerImage* w0 = ImageOf(LayerTreeScope::W0());
    EXPECT_EQ(w0->dirty, 1);
    EXPECT_EQ(w0->dirtyRect[0], 10);
    EXPECT_EQ(w0->dirtyRect[2], 109);
    EXPECT_EQ(ImageOf(g_LayerRoot)->dirty, 1);

    // A mask changes the alpha but marks nothing.
    layertest::ResetMarks();
    ASSERT_EQ(Run("layer path=\"m\" file=\"p.bmp\" priority=1\nlayer path=\"g/a\" mask=\"m\"\n"
                  "layerinfo path=\"g/a\" out=n hit_alpha=0 at_x=61 at_y=27\n"),
              0u);
    EXPECT_EQ(IntVar(1000), 0xFF);  // the white mask pixel under the bottom-middle pixel
    EXPECT_EQ(ImageOf(LayerTreeScope::Find("W0/g/a"))->hasAlpha, 1);
}

TEST_F(LayerCommandTest, QueriesOfMissingLayersAndOpaqueBounds) {
    ASSERT_EQ(Run("layerinfo path=\"none\" out=n width\nlayerinfo path=\"none\" out=s rule\n"), 0u);
    EXPECT_EQ(IntVar(1000), 0);
    EXPECT_EQ(TextVar(1002), "");
    // A fully transparent picture: -1 for every bound, 0 for any other choice.
    ASSERT_EQ(Run("layer path=\"t\" file=\"\" priority=1 rule=\"r\"\n"
                  "layerinfo path=\"t\" out=m[0] bounds at_x=1\n"
                  "layerinfo path=\"t\" out=m[1] bounds at_x=4\n"
                  "layerinfo path=\"t\" out=m[2] bounds at_x=9\n"
                  "layerinfo path=\"t\" out=s rule\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), -1);
    EXPECT_EQ(IntVar(1001, 1), -1);
    EXPECT_EQ(IntVar(1001, 2), 0);
    EXPECT_EQ(TextVar(1002), "r");
    // Hit tests: outside the window or the layer -1; an opaque white pixel -1 as a signed value.
    ASSERT_EQ(Run("layer path=\"p\" file=\"p.bmp\" priority=1 x=10 y=10\n"
                  "layerinfo path=\"p\" out=m[0] hit_pixel=0 at_x=10 at_y=11\n"
                  "layerinfo path=\"p\" out=m[1] hit_colour=0 at_x=12 at_y=10\n"
                  "layerinfo path=\"p\" out=m[2] hit_colour=0 at_x=9 at_y=10\n"
                  "layerinfo path=\"p\" out=m[3] hit_colour=0 at_x=700 at_y=10\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), -1);
    EXPECT_EQ(IntVar(1001, 1), 0x0000FF);
    EXPECT_EQ(IntVar(1001, 2), -1);
    EXPECT_EQ(IntVar(1001, 3), -1);
}

TEST_F(LayerCommandTest, AnAnimatedGifShowsItsFirstFrameAndItsFramesGoWithTheLayer) {
    giffiles::Image frame;
    frame.width = 2, frame.height = 1;
    giffiles::Gif gif(2, 1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    for (const giffiles::Bytes& indices : {giffiles::Bytes{0, 1}, giffiles::Bytes{1, 1}}) {
        frame.data = giffiles::Lzw(2, indices);
        gif.Control(true, 1, 5).Add(frame);
    }
    game.Write("anim.gif", gif.End());
    ASSERT_EQ(Run("layer path=\"a\" file=\"anim\" priority=1\n"
                  "layerinfo path=\"a\" out=m[0] pixel at_x=0 at_y=0\n"
                  "layerinfo path=\"a\" out=m[1] pixel at_x=1 at_y=0\n"),
              0u);
    EXPECT_EQ(IntVar(1001, 0), 0x112233);
    EXPECT_EQ(IntVar(1001, 1), 0x808080);  // the transparent index
    const LayerImage* a = ImageOf(LayerTreeScope::Find("W0/a"));
    ASSERT_NE(a->gifFrames, nullptr);
    EXPECT_NE(a->gifFrames[1], nullptr);
    // Deleting the layer frees the frames with its image (the leak checker sees any left).
    ASSERT_EQ(Run("deletelayer path=\"a\"\n"), 0u);
    EXPECT_EQ(LayerTreeScope::Find("W0/a"), nullptr);
}

// The capture through Direct3D: the read-back replaces the picture at the main window's size, and
// a picture that cannot be had is reported while the layer keeps its old one.
TEST_F(LayerCommandTest, TheCaptureKeepsThePictureWhenItsMemoryCannotBeHad) {
    presenttest::Direct3DScope d3d;
    ASSERT_TRUE(d3d.made);
    HeadlessPresentDevice& device = d3d.device;

    LayerTreeScope::Plain("W0/picture", 1, 4, 3, 0xFF123456u);
    NamedNode* shot = LayerTreeScope::Plain("W0/shot", 2, 4, 3, 0xFF654321u);
    const uint32_t* pixels = ImageOf(shot)->pixels;
    ASSERT_EQ(Run("layerop path=\"picture\" second=\"shot\" sprite\n"), 0u);
    // What the device drew, at the main window's drawing size that the project set.
    const int32_t w = mainWindow.width, h = mainWindow.height;
    device.backBufferWidth = w;
    device.backBufferHeight = h;
    device.backBuffer.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < device.backBuffer.size(); ++i) device.backBuffer[i] = 0xFF000000u | static_cast<uint32_t>(i);
    {
        FailingAllocator allocator(static_cast<size_t>(w) * 4 * h);
        Run("layer path=\"shot\" capture\n");
    }
    ASSERT_FALSE(host.errorDialogs.empty());
    EXPECT_TRUE(host.errorDialogs.back().ends_with(ReportText(kErrFileOutOfMemory, {"shot"})))
        << host.errorDialogs.back();
    EXPECT_EQ(ImageOf(shot)->pixels, pixels);
    EXPECT_EQ(ImageOf(shot)->width, 4);
    EXPECT_EQ(layertest::Pixels(shot), std::vector<uint32_t>(12, 0xFF654321u));

    ASSERT_EQ(Run("layer path=\"shot\" capture\n"), 0u);
    EXPECT_EQ(ImageOf(shot)->width, w);
    EXPECT_EQ(ImageOf(shot)->height, h);
    EXPECT_EQ(layertest::Pixels(shot), device.backBuffer);

    DeleteLayerChildren(LayerTreeScope::W0());  // the tiles go before their device
}

}  // namespace
}  // namespace vmtest
