// Frame archives written by our writer, loaded and shown by the frame-archive commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "engine/base/error_codes.h"
#include "engine/data/formats.h"
#include "game_folder.h"
#include "layers/frames/frame_archive.h"
#include "tests/unit/layers/layer_fixture.h"
#include "tools/vkframes/frame_writer.h"

namespace vmtest {
namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;

// Flat grey frames survive quality 100 exactly: frame i is grey kGrey[i] with alpha kAlpha[i].
constexpr uint8_t kGrey[] = {40, 120, 200};
constexpr uint8_t kAlpha[] = {255, 128, 0};

vkframes::Frame FlatFrame(uint32_t w, uint32_t h, uint8_t grey, uint8_t alpha) {
    vkframes::Frame f;
    f.width = w, f.height = h;
    f.rgb.assign(size_t{w} * h * 3, grey);
    f.alpha.assign(size_t{w} * h, alpha);
    return f;
}

std::vector<uint8_t> Archive(const std::vector<vkframes::Frame>& frames, uint32_t alphaMode,
                             std::vector<uint32_t> extras = {0, 0, 0}) {
    vkframes::ArchiveOptions options;
    options.alphaMode = alphaMode;
    options.quality = 100;
    for (int k = 0; k < 3; ++k) options.extra[k] = extras[k];
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(vkframes::BuildArchive(frames, options, &out, &error)) << error;
    return out;
}

std::vector<uint8_t> ThreeFrames(uint32_t alphaMode) {
    std::vector<vkframes::Frame> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(FlatFrame(16, 8, kGrey[i], kAlpha[i]));
    return Archive(frames, alphaMode, {7, 8, 0xFFFFFFF0u});
}

uint32_t Pixel(uint8_t grey, uint8_t alpha) { return uint32_t{alpha} << 24 | grey * 0x010101u; }

class FrameArchiveTest : public CompiledVmTest {
protected:
    void TearDown() override {
        FreeFrameArchive();
        CompiledVmTest::TearDown();
    }
    // Runs `body` after making the plain layer "a" (one transparent pixel); the code of the error
    // it reported (0 for none, 1 for a built-in text).
    uint32_t Run(const std::string& body) {
        StartProject({{"main.vks", "global int n\nglobal int m[8]\n*SYSTEM_START\n"
                                   "layer path=\"a\" file=\"\" priority=1 x=10 y=20\n" +
                                       body + "endprogram\n"}});
        TagCodes({kErrGroupNotFound, kErrSharedLayerMissing, kErrImageSizeInvalid, kErrNameOutsideGameFolder});
        Passes(2);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        return LastCode();
    }
    // The run's first error dialog says that `name` could not be read (its built-in text).
    bool ReportedNotRead(const char* name) const {
        const std::string text = ReportText(kErrFileNotRead, {name});
        if (host.errorDialogs.empty()) return false;
        const std::string& shown = host.errorDialogs.front();
        return shown.size() >= text.size() && shown.compare(shown.size() - text.size(), text.size(), text) == 0;
    }
    static LayerImage* A() { return ImageOf(LayerTreeScope::Find("W0/a")); }
    // Every pixel of the layer is `pixel`.
    static void ExpectFlat(uint32_t pixel, int32_t w, int32_t h, const char* what) {
        LayerImage* image = A();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, w) << what;
        ASSERT_EQ(image->height, h) << what;
        for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(image->pixels[i], pixel) << what << " at " << i;
    }
    GameFolder game;
    LayerTreeScope tree;
};

TEST_F(FrameArchiveTest, ShowsTheFramesOfAnArchiveWithAlphaAndClampsTheFrameNumber) {
    game.Write("anim.vfa", ThreeFrames(1));
    struct Case {
        const char* frame;
        int shown;
    };
    for (Case c : {Case{"1", 1}, Case{"0", 0}, Case{"2", 2}, Case{"-5", 0}, Case{"6", 2}}) {
        DeleteLayerChildren(LayerTreeScope::W0());
        // Upper case names the same file: the name is lower-cased first.
        ASSERT_EQ(Run(std::string("framearchive layer=\"a\" file=\"Anim.VFA\" frame=") + c.frame + "\n"), 0u) << c.frame;
        ExpectFlat(Pixel(kGrey[c.shown], kAlpha[c.shown]), 16, 8, c.frame);
        EXPECT_EQ(A()->hasAlpha, 1) << c.frame;
    }
    // A second frame shown from the archive already loaded.
    ASSERT_EQ(Run("framearchive file=\"anim.vfa\"\nframearchive layer=\"a\" frame=1\nframearchive layer=\"a\" frame=2\n"), 0u);
    ExpectFlat(Pixel(kGrey[2], kAlpha[2]), 16, 8, "frame 2 after 1");
}

TEST_F(FrameArchiveTest, AlphaModeTwoDecodesTheAlphaButDoesNotMarkTheLayer) {
    game.Write("anim.vfa", ThreeFrames(2));
    ASSERT_EQ(Run("framearchive layer=\"a\" file=\"anim.vfa\" frame=1\n"), 0u);
    ExpectFlat(Pixel(kGrey[1], kAlpha[1]), 16, 8, "mode 2");
    EXPECT_EQ(A()->hasAlpha, 0);

    // Without alpha planes every frame is opaque.
    game.Write("plain.vfa", ThreeFrames(0));
    ASSERT_EQ(Run("framearchive layer=\"a\" file=\"plain.vfa\" frame=0\n"), 0u);
    ExpectFlat(Pixel(kGrey[0], 255), 16, 8, "mode 0");
    EXPECT_EQ(A()->hasAlpha, 0);
}

TEST_F(FrameArchiveTest, FlatGreyBlocksGiveExactAlpha) {
    // Four 8 x 8 blocks of alpha 0, 85, 170 and 255 in a 16 x 16 frame.
    vkframes::Frame f = FlatFrame(16, 16, 90, 0);
    const uint8_t levels[] = {0, 85, 170, 255};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) f.alpha[y * 16 + x] = levels[(y / 8) * 2 + x / 8];
    game.Write("blocks.vfa", Archive({f}, 1));
    ASSERT_EQ(Run("framearchive layer=\"a\" file=\"blocks.vfa\" frame=0\n"), 0u);
    LayerImage* image = A();
    ASSERT_EQ(image->width, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(image->pixels[y * 16 + x], Pixel(90, levels[(y / 8) * 2 + x / 8])) << x << "," << y;
}

TEST_F(FrameArchiveTest, InfoGivesTheCountAndTheExtrasAndZeroWithoutAnArchive) {
    game.Write("anim.vfa", ThreeFrames(1));
    ASSERT_EQ(Run("framearchiveinfo out=m[0] count\n"
                  "framearchive file=\"anim.vfa\"\n"
                  "framearchiveinfo out=m[1] count\n"
                  "framearchiveinfo out=m[2] extra1\n"
                  "framearchiveinfo out=m[3] extra2\n"
                  "framearchiveinfo out=m[4] extra3\n"
                  "framearchiveinfo out=m[5] extra3 count\n"  // the first of the ids wins
                  "freeframearchive\n"
                  "framearchiveinfo out=m[6] count\n"
                  "m[7] = 99\n"
                  "framearchiveinfo out=m[7]\n"),
              0u);
    const int64_t expected[] = {0, 3, 7, 8, 0xFFFFFFF0, 3, 0, 99};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(IntVar(1001, i), expected[i]) << i;
    // Freed: a frame shows nothing.
    ASSERT_EQ(Run("framearchive file=\"anim.vfa\"\nfreeframearchive\nframearchive layer=\"a\" frame=0\n"), 0u);
    EXPECT_EQ(A()->width, 1);
}

TEST_F(FrameArchiveTest, AFrameOfAnotherSizeReallocatesAndMarksBothRectangles) {
    game.Write("sizes.vfa", Archive({FlatFrame(16, 8, 40, 255), FlatFrame(8, 16, 200, 255)}, 1));
    ASSERT_EQ(Run("framearchive layer=\"a\" file=\"sizes.vfa\" frame=0\n"), 0u);
    ExpectFlat(Pixel(40, 255), 16, 8, "frame 0");
    layertest::ResetMarks();
    ShowArchiveFrame(LayerTreeScope::Find("W0/a"), 1);
    ExpectFlat(Pixel(200, 255), 8, 16, "frame 1");
    // The layer stands at (10, 20): the old picture reached x 25, the new one reaches y 35.
    const LayerImage* w0 = ImageOf(LayerTreeScope::W0());
    ASSERT_EQ(w0->hasDirtyRect, 1);
    EXPECT_EQ(std::vector<int64_t>(w0->dirtyRect, w0->dirtyRect + 4), (std::vector<int64_t>{10, 20, 25, 35}));
}

TEST_F(FrameArchiveTest, TargetsAreFoundAsTheMessageTextFindsItsLayer) {
    game.Write("anim.vfa", ThreeFrames(1));
    EXPECT_EQ(Run("framearchive layer=\"b\" file=\"anim.vfa\" frame=0\n"), kErrSharedLayerMissing);
    EXPECT_EQ(Run("framearchive layer=\"g/a\" file=\"anim.vfa\" frame=0\n"), kErrGroupNotFound);
    // A frame without a target loads the archive and shows nothing.
    ASSERT_EQ(Run("framearchive file=\"anim.vfa\" frame=0\nframearchiveinfo out=n count\n"), 0u);
    EXPECT_EQ(IntVar(1000), 3);
    EXPECT_EQ(A()->width, 1);
    // A path from the root reaches the same layer.
    ASSERT_EQ(Run("framearchive layer=\":W0/a\" frame=0\n"), 0u);
    EXPECT_EQ(A()->width, 16);
}

// Without a layer tree (start-up could not make its root) a target is a missing layer.
TEST_F(FrameArchiveTest, TargetsWithoutALayerTreeAreMissingLayers) {
    game.Write("anim.vfa", ThreeFrames(1));
    NamedNode* const root = g_LayerRoot;
    g_LayerRoot = nullptr;
    StartProject({{"main.vks", "*SYSTEM_START\nframearchive layer=\"a\" file=\"anim.vfa\" frame=0\nendprogram\n"}});
    TagCodes({kErrGroupNotFound, kErrSharedLayerMissing});
    Passes(2);
    g_LayerRoot = root;
    EXPECT_EQ(LastCode(), kErrSharedLayerMissing);
}

// An archive is named as every data file is: a name that would leave the game folder is
// refused, and a device name is no file.
TEST_F(FrameArchiveTest, ArchiveNamesFollowTheDataNameRule) {
    game.Write("anim.vfa", ThreeFrames(1));
    game.Write("aux.vfa", ThreeFrames(1));
    EXPECT_EQ(Run("framearchive file=\"" + game.Path("anim.vfa") + "\"\n"), kErrNameOutsideGameFolder);
    EXPECT_EQ(Run("framearchive file=\"aux.vfa\"\nframearchiveinfo out=n count\n"), 1u);
    EXPECT_EQ(IntVar(1000), 0);
    const std::string missing = ReportText(kErrFileMissing, {"aux.vfa"});
    ASSERT_FALSE(host.errorDialogs.empty());
    EXPECT_NE(host.errorDialogs.front().find(missing), std::string::npos);
}

// Hostile tables: refused before any stream is touched, or loaded without frames.
TEST_F(FrameArchiveTest, TablesOutsideTheFileAreRefusedAndNoFramesShowNothing) {
    const std::vector<uint8_t> good = ThreeFrames(1);
    const uint32_t size = static_cast<uint32_t>(good.size());
    constexpr uint32_t kOffsets = kFrameArchiveHeaderSize, kSizes = kOffsets + 12, kAlphaSizes = kSizes + 12;
    const uint32_t lastOffset = good[kOffsets + 8] | good[kOffsets + 9] << 8 | good[kOffsets + 10] << 16;
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
        bool refused;
        int64_t count;
    };
    const Case cases[] = {
        {"offset past the end", kOffsets + 8, size, true, 0},
        {"offset far past the end", kOffsets + 8, 0xFFFFFFF0u, true, 0},
        {"offset into the tables", kOffsets, kAlphaSizes, true, 0},
        {"frame size past the end", kSizes + 8, size - lastOffset + 1, true, 0},
        {"alpha size past the end", kAlphaSizes + 8, size, true, 0},
        {"alpha size that wraps", kAlphaSizes + 4, 0x7FFFFFFFu, true, 0},
        {"tables past the end", kFrameArchiveCountPos, size / 12, true, 0},
        {"huge count", kFrameArchiveCountPos, 0x7FFFFFFFu, true, 0},
        {"no frames", kFrameArchiveCountPos, 0, false, 0},
        {"negative count", kFrameArchiveCountPos, 0xFFFFFFFEu, false, -2},
        {"negative sizes mean none", kSizes + 8, 0xFFFFFFFFu, false, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k) bytes[c.at + k] = static_cast<uint8_t>(c.value >> (8 * k));
        game.Write("bad.vfa", bytes);
        DeleteLayerChildren(LayerTreeScope::W0());
        const uint32_t code = Run("framearchive layer=\"a\" file=\"bad.vfa\"\nframearchiveinfo out=n count\n"
                                  "framearchive layer=\"a\" frame=2\n");
        if (c.refused) {
            EXPECT_TRUE(ReportedNotRead("bad.vfa")) << c.what;
            EXPECT_EQ(g_FrameArchiveData, nullptr) << c.what;
        } else {
            EXPECT_EQ(code, 0u) << c.what;
            EXPECT_EQ(IntVar(1000), c.count) << c.what;
        }
        // Nothing shown: the layer keeps its one pixel.
        EXPECT_EQ(A()->width, 1) << c.what;
    }
    game.Write("short.vfa", std::vector<uint8_t>(good.begin(), good.begin() + kFrameArchiveHeaderSize - 1));
    Run("framearchive file=\"short.vfa\"\n");
    EXPECT_TRUE(ReportedNotRead("short.vfa"));
    Run("framearchive file=\"missing.vfa\"\n");
    EXPECT_EQ(g_FrameArchiveData, nullptr);
}

// Frame streams that are not whole pictures fail without touching memory outside them, and the
// decoder is made again for the next frame.
TEST_F(FrameArchiveTest, BrokenStreamsFailAndTheNextFrameDecodes) {
    LayerTreeScope::Plain("W0/p", 1);
    NamedNode* node = LayerTreeScope::Find("W0/p");
    // Noise, so that the picture data and not the tables make up most of the stream.
    vkframes::Frame f = FlatFrame(32, 32, 77, 33);
    uint32_t noise = 1;
    for (uint8_t& v : f.rgb) v = static_cast<uint8_t>((noise = noise * 1103515245u + 12345) >> 24);
    const std::vector<uint8_t> jpeg = vkframes::EncodeJpeg(32, 32, 3, f.rgb, 90);
    const std::vector<uint8_t> grey = vkframes::EncodeJpeg(32, 32, 1, f.alpha, 100);
    const std::vector<uint8_t> garbage(64, 0xA5);
    // A picture made for a frame that then fails is cleared, never left as the heap held it.
    const std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    ASSERT_EQ(DecodeFrameJpeg(half.data(), static_cast<uint32_t>(half.size()), node), -2);
    ASSERT_EQ(ImageOf(node)->width, 32);
    for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(ImageOf(node)->pixels[i], 0u) << i;
    struct Case {
        const char* what;
        size_t (*length)(size_t whole);
    };
    const Case broken[] = {
        {"truncated", [](size_t n) { return n / 2; }},
        {"cut before its end marker", [](size_t n) { return n - 2; }},
        {"header only", [](size_t) { return size_t{20}; }},
        {"empty", [](size_t) { return size_t{0}; }},
    };
    for (const Case& c : broken) {
        // Each stream is cut into a copy of its own size, so the sanitizer sees any read past it.
        const std::vector<uint8_t> frame(jpeg.begin(), jpeg.begin() + c.length(jpeg.size()));
        const std::vector<uint8_t> alpha(grey.begin(), grey.begin() + c.length(grey.size()));
        EXPECT_EQ(DecodeFrameJpeg(frame.data(), static_cast<uint32_t>(frame.size()), node), -2) << c.what;
        EXPECT_EQ(DecodeFrameAlpha(alpha.data(), static_cast<uint32_t>(alpha.size()), node), -2) << c.what;
        EXPECT_EQ(DecodeFrameJpeg(garbage.data(), static_cast<uint32_t>(garbage.size()), node), -2);
        ASSERT_EQ(DecodeFrameJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size()), node), 0) << c.what;
        ASSERT_EQ(DecodeFrameAlpha(grey.data(), static_cast<uint32_t>(grey.size()), node), 0) << c.what;
        EXPECT_EQ(ImageOf(node)->pixels[0] >> 24, 33u) << c.what;
    }
    // A colour stream as alpha plane changes nothing.
    ASSERT_EQ(DecodeFrameAlpha(jpeg.data(), static_cast<uint32_t>(jpeg.size()), node), 0);
    EXPECT_EQ(ImageOf(node)->pixels[0] >> 24, 33u);
}

// A frame's size goes through the checked allocator: 65500 x 16400 (whose buffer size wraps in
// 32 bits) is refused and the picture stays as it was.
TEST_F(FrameArchiveTest, AFrameTooLargeForAPictureIsRefused) {
    LayerTreeScope::Plain("W0/p", 1, 2, 2, 0xFF102030u);
    NamedNode* node = LayerTreeScope::Find("W0/p");
    std::vector<uint8_t> jpeg = vkframes::EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 9), 90);
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, jpeg.size());
    jpeg[sof + 5] = 0x40, jpeg[sof + 6] = 0x10;  // height 16400
    jpeg[sof + 7] = 0xFF, jpeg[sof + 8] = 0xDC;  // width 65500, libjpeg's largest
    StartProject({{"main.vks", "*SYSTEM_START\nendprogram\n"}});
    TagCodes({kErrImageSizeInvalid});
    EXPECT_EQ(DecodeFrameJpeg(jpeg.data(), static_cast<uint32_t>(jpeg.size()), node), -1);
    EXPECT_EQ(LastCode(), kErrImageSizeInvalid);
    EXPECT_EQ(ImageOf(node)->width, 2);
    EXPECT_EQ(ImageOf(node)->pixels[3], 0xFF102030u);
}

}  // namespace
}  // namespace vmtest
