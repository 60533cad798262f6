// GIF files into layer images: pictures and transparency, the LZW code table, frames of
// animated files, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/error_codes.h"
#include "error_probe.h"
#include "game_folder.h"
#include "layers/image/gif_decode.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "tests/unit/layers/image/gif_files.h"
#include "tests/unit/layers/image/picture_files.h"

namespace {

using giffiles::Bytes;
using giffiles::CodeWriter;
using giffiles::Gif;
using giffiles::Image;
using giffiles::Lzw;

// A picture with the frames of the last GIF loaded into it.
struct Picture : picfiles::Picture {
    // Gives null when the last load stored no frame list; otherwise reads slot k, which the tests
    // expect to be null past the last stored frame.
    GifFrame* Frame(int k) const { return image.gifFrames ? image.gifFrames[k] : nullptr; }
    // Copies frame k's width × height index bytes in display order, so frame k must exist. The
    // product is taken in size_t before it sizes the copy.
    Bytes Indices(int k) const {
        GifFrame* f = Frame(k);
        const uint8_t* p = GifFrameIndices(f);
        return Bytes(p, p + size_t(f->width) * f->height);
    }
};

class GifDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe is armed once per test with the codes the GIF path may report; Load clears it
        // before each file, so LastCode speaks only for the file just loaded.
        probe.Install({kErrGifDecode, kErrImageTooLarge, kErrImageSizeInvalid, kErrOutOfMemory, 104010, 104060});
    }
    // Every call writes the same name, so each file replaces the one before it. The result is 0
    // when the file loads and -1 when it is refused.
    int32_t Load(Picture* p, const Bytes& bytes) {
        game.Write("p.gif", bytes);
        probe.Clear();
        return LoadLayerImage(&p->image, "p.gif");
    }
    GameFolder game;
    ErrorProbe probe;
};

// Entry 0 is 10 20 30 and entry 1 is AA BB CC. kDark and kLight are the same two entries as opaque
// 0xAARRGGBB pixels.
const giffiles::Rgb kTwoColours = {0x10, 0x20, 0x30, 0xAA, 0xBB, 0xCC};
constexpr uint32_t kDark = 0xFF102030, kLight = 0xFFAABBCC;

// One image block covering the screen, index 1 transparent.
Bytes TransparentFile(int width, int height, const Bytes& indices, bool interlaced) {
    // Control(true, 1) marks index 1 transparent for the one image block. When interlaced is set,
    // the rows are reordered before encoding, so the decoder must put them back into display
    // order.
    Image im;
    im.width = static_cast<uint16_t>(width), im.height = static_cast<uint16_t>(height);
    im.interlaced = interlaced;
    im.data = Lzw(2, interlaced ? giffiles::Interlace(indices, width, height) : indices);
    return Gif(im.width, im.height, kTwoColours).Control(true, 1).Add(im).End();
}

TEST_F(GifDecodeTest, TransparentIndexBecomesTransparentGreyAndInterlacedTwinsMatch) {
    // The 5 x 9 image has a height that is not a multiple of 8, so every interlace pass starts or
    // ends part way through the rows.
    for (auto [w, h] : {std::pair{4, 4}, std::pair{5, 9}}) {
        Bytes indices;
        std::vector<uint32_t> expected;
        for (int i = 0; i < w * h; ++i) {
            // The pattern mixes runs of both indices. For i = 0, 1, 2 the index is 0 (7/3 = 2,
            // 14/3 = 4). For i = 3, 4, 5 it is 1 (7, 9, 11). At i = 6 (14) it is 0 again.
            const uint8_t k = static_cast<uint8_t>((i * 7 / 3) % 2);
            indices.push_back(k);
            expected.push_back(k ? kTransparentColour : kDark);
        }
        for (bool interlaced : {false, true}) {
            Picture p;
            ASSERT_EQ(Load(&p, TransparentFile(w, h, indices, interlaced)), 0) << probe.LastCode();
            EXPECT_EQ(p.image.width, w);
            EXPECT_EQ(p.image.height, h);
            EXPECT_EQ(p.All(), expected) << w << "x" << h << " interlaced " << interlaced;
            EXPECT_EQ(p.image.hasAlpha, 1);
            // Both twins must store the same display-order indices, so the interlaced decode
            // undoes the row shuffle for the index copy as well as for the pixels.
            EXPECT_EQ(p.Indices(0), indices);
        }
    }
}

TEST_F(GifDecodeTest, CodeTableFollowsClearCodesNewEntriesAndEndCodes) {
    struct Case {
        const char* what;
        int width, height;
        std::vector<int> codes;  // behind a clear code; 4 clear, 5 end, 6 the first entry
        Bytes expected;
    };
    // Tracing the clear case: 2 and 3 define 6 = "23", and 6 yields "2 3". The clear code 4 then
    // drops the table, so 3 and 2 define 6 = "32" and the last 6 yields "3 2". The expectations
    // also show that an end code, or a code not yet defined, pads the rest of its row with 0, and
    // decoding goes on with the next row.
    const std::vector<Case> cases = {
        // 6, 7 and 8 are each used while being defined: "11", "111", "1111"; 8 is read 4 bits wide
        {"entries used as they are defined", 10, 1, {1, 6, 7, 8}, Bytes(10, 1)},
        {"a clear code starts the table again", 4, 2, {2, 3, 6, 4, 3, 2, 6}, {2, 3, 2, 3, 3, 2, 3, 2}},
        {"the end code in place of a row's last index", 3, 2, {1, 2, 5, 3, 3, 3}, {1, 2, 0, 3, 3, 3}},
        {"the end code earlier stops the row", 3, 2, {1, 5, 2, 2, 2}, {1, 0, 0, 2, 2, 2}},
        {"an entry not yet defined stops the row", 3, 2, {1, 7, 2, 2, 2}, {1, 0, 0, 2, 2, 2}},
        // a string longer than its row goes on into the next one
        {"strings run across rows", 2, 3, {3, 6, 7}, {3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        // For code size 2, the clear code is 4, the end code is 5 and the first entry is 6. Codes
        // start 3 bits wide. The codes are written exactly as listed, with no end code added.
        CodeWriter w(2);
        w.Put(w.Clear());
        for (int code : c.codes) w.Put(code);
        Image im;
        im.width = static_cast<uint16_t>(c.width), im.height = static_cast<uint16_t>(c.height);
        im.data = w.SubBlocks();
        Picture p;
        // There is no control block, so no index is transparent. Only the stored indices are
        // compared.
        ASSERT_EQ(Load(&p, Gif(im.width, im.height, kTwoColours).Add(im).End()), 0) << c.what;
        EXPECT_EQ(p.Indices(0), c.expected) << c.what;
    }
}

TEST_F(GifDecodeTest, EncodedFramesDecodeAcrossEveryCodeWidthAndAFullTable) {
    struct Case {
        int codeSize, width, height;
    };
    // 8 bits: codes widen at 512, 1024 and 2048, and the table fills and is cleared.
    for (const Case& c : {Case{2, 16, 16}, Case{8, 96, 96}, Case{3, 200, 50}}) {
        Bytes indices;
        // A fixed linear congruential seed gives the same indices on every run. Bits 16 and up,
        // reduced mod 2^codeSize, keep each index within the code size.
        uint32_t seed = 12345;
        for (int i = 0; i < c.width * c.height; ++i) {
            seed = seed * 1103515245u + 12345u;
            indices.push_back(static_cast<uint8_t>((seed >> 16) % (1u << c.codeSize)));
        }
        Image im;
        im.width = static_cast<uint16_t>(c.width), im.height = static_cast<uint16_t>(c.height);
        // The block's code size must match the one the encoder used, or the clear and end codes
        // would be read at the wrong values.
        im.codeSize = static_cast<uint8_t>(c.codeSize);
        im.data = Lzw(c.codeSize, indices);
        Picture p;
        ASSERT_EQ(Load(&p, Gif(im.width, im.height, kTwoColours).Add(im).End()), 0) << c.codeSize;
        EXPECT_EQ(p.Indices(0), indices) << c.codeSize;
    }
}

TEST_F(GifDecodeTest, AnimatedFileShowsItsFirstFrameAndKeepsEveryFrame) {
    // There are 12 bytes, so TableSizeBits gives 1 (6 < 12, then 12 is not below 12). The header
    // therefore declares 2^(1+1) = 4 entries.
    const giffiles::Rgb global = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Image first;
    first.width = 2, first.height = 2;
    first.data = Lzw(2, {0, 1, 2, 3});
    Image second;  // its own two colours over entries 0 and 1
    second.left = 1, second.top = 1, second.width = 1, second.height = 1;
    second.localTable = {0xF0, 0xF1, 0xF2, 0xE0, 0xE1, 0xE2};
    second.data = Lzw(2, {1});
    Image third;  // no table, no control block of its own
    third.width = 2, third.height = 1;
    third.data = Lzw(2, {0, 3});
    Gif gif(2, 2, global);
    // The Netscape block sets a loop count of 5. The first frame has a delay of 10, disposal 2 and
    // no transparency.
    gif.Looping(5).Control(false, 0, 10, 2).Add(first);
    // A comment extension between frames must be skipped without ending the frame list.
    gif.Raw({0x21, 0xFE, 3, 'a', 'b', 'c', 0});  // a comment
    gif.Control(true, 3, 20, 1).Add(second);
    // A plain text extension has a 12-byte header and then the sub-block "hi". It is skipped like
    // the comment.
    gif.Raw({0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0, 2, 'h', 'i', 0});  // plain text
    gif.Add(third);
    Picture p;
    ASSERT_EQ(Load(&p, gif.End()), 0) << probe.LastCode();
    // The picture is the first frame's indices 0 to 3 looked up in the global table.
    EXPECT_EQ(p.All(), (std::vector<uint32_t>{0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}));
    // The transparency flag in force at the end says whether the picture has alpha.
    EXPECT_EQ(p.image.hasAlpha, 1);

    struct Expected {
        int32_t left, top, width, height, disposal, transparent, delay, transparentIndex;
        uint8_t entry0, entry3;
        Bytes indices;
    };
    // The third frame has no control block and no local table. Its row shows that the second
    // frame's delay, disposal, transparency and palette stay in force. The local table overwrote
    // only entries 0 and 1, so entry 3 is still the global 10.
    const Expected expected[] = {
        {0, 0, 2, 2, 2, 0, 10, 0, 1, 10, {0, 1, 2, 3}},
        {1, 1, 1, 1, 1, 1, 20, 3, 0xF0, 10, {1}},
        {0, 0, 2, 1, 1, 1, 20, 3, 0xF0, 10, {0, 3}},
    };
    for (int k = 0; k < 3; ++k) {
        GifFrame* f = p.Frame(k);
        ASSERT_NE(f, nullptr) << k;
        const Expected& e = expected[k];
        // Every frame carries the file's loop count of 5.
        EXPECT_EQ((std::vector<int32_t>{f->left, f->top, f->width, f->height, f->disposal, f->transparent,
                                        f->delay, f->transparentIndex, f->loopCount}),
                  (std::vector<int32_t>{e.left, e.top, e.width, e.height, e.disposal, e.transparent, e.delay,
                                        e.transparentIndex, 5}))
            << k;
        EXPECT_EQ(f->palette[0][0], e.entry0) << k;
        // Entry 1's blue is 6 in the global table and 0xE2 after the second frame's local table
        // replaced it.
        EXPECT_EQ(f->palette[1][2], k == 0 ? 6 : 0xE2) << k;
        EXPECT_EQ(f->palette[3][0], e.entry3) << k;
        EXPECT_EQ(p.Indices(k), e.indices) << k;
    }
    // Only three image blocks were read, so the slot after the last frame is empty.
    EXPECT_EQ(p.Frame(3), nullptr);

    // A file with one frame into the same image leaves no frame of the earlier file.
    ASSERT_EQ(Load(&p, TransparentFile(1, 1, {0}, false)), 0);
    EXPECT_NE(p.Frame(0), nullptr);
    EXPECT_EQ(p.Frame(1), nullptr);
    // A file without a looping block reports a loop count of 1.
    EXPECT_EQ(p.Frame(0)->loopCount, 1);
}

TEST_F(GifDecodeTest, FirstFrameIsClippedAndTheRestOfTheScreenIsTransparent) {
    Image im;
    // On the 4 x 3 screen, a 3 x 3 frame at (2, 1) keeps only columns 2–3 of rows 1–2. That gives
    // kDark at pixels 6, 7, 10 and 11.
    im.left = 2, im.top = 1, im.width = 3, im.height = 3;
    im.data = Lzw(2, Bytes(9, 0));
    Picture p;
    ASSERT_EQ(Load(&p, Gif(4, 3, kTwoColours).Add(im).End()), 0);
    const uint32_t t = kTransparentColour;
    EXPECT_EQ(p.All(), (std::vector<uint32_t>{t, t, t, t, t, t, kDark, kDark, t, t, kDark, kDark}));
    // No graphic control block: the alpha bytes are not counted as meaningful.
    EXPECT_EQ(p.image.hasAlpha, 0);

    Picture none;  // no image block at all
    // A file with no image block still loads as a screen-sized, fully transparent picture, with no
    // frame list.
    ASSERT_EQ(Load(&none, Gif(2, 1, kTwoColours).End()), 0);
    EXPECT_EQ(none.All(), (std::vector<uint32_t>{t, t}));
    EXPECT_EQ(none.Frame(0), nullptr);
}

TEST_F(GifDecodeTest, DamagedAndOutOfRangeFilesAreRefusedByNumber) {
    // Builds a 1 x 1 screen whose one frame carries the given size and code size, with data that
    // is always encoded at code size 2. It returns the Gif without a trailer, so cases can append
    // blocks or leave the trailer off.
    auto oneFrame = [](uint16_t w, uint16_t h, uint8_t codeSize) {
        Image im;
        im.width = w, im.height = h, im.codeSize = codeSize;
        im.data = Lzw(2, {0});
        Gif gif(1, 1, kTwoColours);
        gif.Add(im);
        return gif;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t code;
    };
    std::vector<Case> cases = {
        {"an unknown extension after frame 0", oneFrame(1, 1, 2).Raw({0x21, 0x99, 0}).End(), kErrGifDecode},
        {"an unknown block after frame 0", oneFrame(1, 1, 2).Raw({0x2D}).End(), kErrGifDecode},
        {"no trailer", oneFrame(1, 1, 2).bytes, kErrGifDecode},
        {"code size 1", oneFrame(1, 1, 1).End(), kErrGifDecode},
        {"code size 9", oneFrame(1, 1, 9).End(), kErrGifDecode},
        {"code size 12", oneFrame(1, 1, 12).End(), kErrGifDecode},
        {"a frame 8193 wide", oneFrame(8193, 1, 2).End(), kErrGifDecode},
        {"a frame of 65535 x 65535", oneFrame(65535, 65535, 2).End(), kErrGifDecode},
        {"a screen 8193 high", Gif(1, 8193, kTwoColours).End(), kErrImageTooLarge},
        {"an empty screen", Gif(0, 5, kTwoColours).End(), kErrImageSizeInvalid},
        {"nothing", Bytes{}, kErrGifDecode},
    };
    // Every refusal returns -1, records its code, sets g_QuitRequested and leaves no pixels
    // allocated.
    for (const Case& c : cases) {
        Picture p;
        EXPECT_EQ(Load(&p, c.bytes), -1) << c.what;
        EXPECT_EQ(probe.LastCode(), c.code) << c.what;
        EXPECT_EQ(g_QuitRequested, 1) << c.what;
        EXPECT_EQ(p.image.pixels, nullptr) << c.what;
    }
    // Code sizes 2 and 8 bracket the accepted range, against the refused 1 and 9.
    for (uint8_t codeSize : {2, 8}) {
        Picture p;
        EXPECT_EQ(Load(&p, oneFrame(1, 1, codeSize).End()), 0) << int(codeSize);
    }
}

TEST_F(GifDecodeTest, LongestChainAndAFullTableStayInsideTheDecoder) {
    // Every entry from 6 to 4095 is used as it is defined: entry e is e - 4 ones, the longest
    // string a table can hold. Two more rows of entry 4095 are decoded once the table is full.
    constexpr int kWidth = 4091, kHeight = 2048;
    // The output has 1 + (2 + 3 + … + 4091) = 8,370,186 pixels, which is exactly 2046 rows of
    // 4091. Each later 4095 (4091 ones) then fills one row, and codes past the last row are
    // ignored. No end code is written.
    CodeWriter w(2);
    w.Put(w.Clear());
    w.Put(1);
    for (int e = 6; e < 4096; ++e) w.Put(e);
    for (int k = 0; k < 10; ++k) w.Put(4095);
    Image im;
    im.width = kWidth, im.height = kHeight;
    im.data = w.SubBlocks();
    Picture p;
    ASSERT_EQ(Load(&p, Gif(1, 1, kTwoColours).Add(im).End()), 0) << probe.LastCode();
    EXPECT_EQ(p.Indices(0), Bytes(size_t(kWidth) * kHeight, 1));
}

TEST_F(GifDecodeTest, FramesBeyondTheListAreReadButNotStored) {
    Gif gif(1, 1, kTwoColours);
    for (int k = 0; k <= kGifFrameSlots; ++k) {
        Image im;
        // Only frame 0 uses index 1, so a picture showing kLight proves it was drawn from the
        // first frame.
        im.data = Lzw(2, {static_cast<uint8_t>(k == 0)});
        gif.Control(false, 0, static_cast<uint16_t>(k)).Add(im);
    }
    Picture p;
    ASSERT_EQ(Load(&p, gif.End()), 0);
    EXPECT_EQ(p.All(), std::vector<uint32_t>{kLight});
    // The last slot holds the frame whose delay is kGifFrameSlots - 1. The extra frame was parsed,
    // since the load succeeded, but it neither shifted nor replaced a stored frame.
    EXPECT_EQ(p.Frame(kGifFrameSlots - 1)->delay, kGifFrameSlots - 1);

    // Frames of the largest size fill the list's byte budget after four.
    Gif big(1, 1, kTwoColours);
    for (int k = 0; k < 5; ++k) {
        Image im;
        im.width = kMaxPictureSide, im.height = kMaxPictureSide;
        im.data = Lzw(2, {1});
        big.Add(im);
    }
    Picture q;
    ASSERT_EQ(Load(&q, big.End()), 0);
    // The budget divided by one full-size frame's pixel count is 4, so the fifth frame would go
    // past it.
    static_assert(kGifFrameBudget / (size_t{kMaxPictureSide} * kMaxPictureSide) == 4);
    EXPECT_NE(q.Frame(3), nullptr);
    EXPECT_EQ(q.Frame(4), nullptr);
    // The 1 x 1 screen still shows frame 0's index 1.
    EXPECT_EQ(q.At(0, 0), kLight);
}

}  // namespace
