// Pictures into layer images: BMP, PNG and JPEG files made here and the libraries' own test
// images, damaged and oversized files, and names that find no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/data/resource_resolver.h"
#include "error_probe.h"
#include "game_folder.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "tests/unit/layers/image/picture_files.h"

namespace {

namespace fs = std::filesystem;
using picfiles::Bmp;
using picfiles::Picture;
using picfiles::Png;

// These are the codes the probe is armed with for every image test in this file.
const std::initializer_list<uint32_t> kCodes = {
    kErrOutOfMemory, kErrUnsupportedFileType, kErrBmpSignature, kErrBmpDataOffset, kErrBmpDamaged,
    kErrBmpCompressed, kErrImageTooLarge, kErrBmpTopDown, kErrImageSizeInvalid, kErrBmpBitCount,
    kErrPngInit, kErrPngDamaged, kErrJpegDecode, kErrPsdImage, kErrFileOutOfMemory, 104010, 104060};

class ImageDecodeTest : public ::testing::Test {
protected:
    void SetUp() override { probe.Install(kCodes); }
    // Writes the file into the game folder and loads it by name as the layer command does.
    int32_t Load(Picture* p, const std::string& name, const std::vector<uint8_t>& bytes) {
        game.Write(name, bytes);
        probe.Clear();
        return LoadLayerImage(&p->image, name.c_str());
    }
    GameFolder game;
    ErrorProbe probe;
};

// Narrows each int to one byte, so the tables below can be written as plain lists.
std::vector<uint8_t> Row(std::initializer_list<int> bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

TEST_F(ImageDecodeTest, BmpBitCountsConvertToBgraBottomUp) {
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF;
    struct Case {
        const char* what;
        Bmp bmp;
        std::vector<uint32_t> expected;  // top row first
        uint8_t hasAlpha;
    };
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<Case> cases;
    {  // 1 bit, width 9: the ninth pixel is the top bit of the second byte; rows of 4 bytes
        Bmp b;
        b.width = 9, b.height = 2, b.bitCount = 1, b.palette = {0x000000, 0xFFFFFF};
        // Bottom row 0xAA 0x80 gives alternating white and black, and the ninth pixel is the top
        // bit of 0x80, which is white. Top row 0x00 0x7F gives nine black pixels, because the top
        // bit of 0x7F is 0. The remaining bits and the 0xFF padding are ignored.
        b.rows = cat(Row({0xAA, 0x80, 0, 0}), Row({0x00, 0x7F, 0xFF, 0xFF}));  // bottom row, then top row
        std::vector<uint32_t> top(9, black), bottom = {white, black, white, black, white, black, white, black, white};
        std::vector<uint32_t> all = top;
        all.insert(all.end(), bottom.begin(), bottom.end());
        cases.push_back({"1 bpp width 9", b, all, 0});
    }
    {  // 4 bits, odd width 3: the last pixel is the high nibble of the second byte
        Bmp b;
        b.width = 3, b.height = 1, b.bitCount = 4, b.palette = {0, 0xFF0000, 0x0000FF};
        b.coloursUsed = 3;
        // 0x12 gives indices 1 (red) and 2 (blue). The high nibble of 0x2F gives 2 (blue), and its
        // low nibble lies past the width.
        b.rows = Row({0x12, 0x2F, 0, 0});
        cases.push_back({"4 bpp width 3", b, {red, blue, blue}, 0});
    }
    {  // colours-used beyond the palette reads no more than 256 entries
        Bmp b;
        b.width = 2, b.height = 1, b.bitCount = 8, b.coloursUsed = 100000;
        b.palette.assign(256, 0);
        b.palette[7] = 0x123456;
        b.rows = Row({7, 0, 0, 0});
        // Index 7 reads the only non-zero entry. Index 0 is black.
        cases.push_back({"8 bpp", b, {0xFF123456, black}, 0});
    }
    {  // 24 bits, width 1: rows of 4 bytes, 3 used
        Bmp b;
        b.width = 1, b.height = 2, b.bitCount = 24;
        // Samples are stored blue, green, red, and the bottom row comes first. So the file's 01 02
        // 03 becomes the bottom pixel 0xFF030201, and each 0xEE pad byte is skipped.
        b.rows = Row({0x01, 0x02, 0x03, 0xEE, 0x11, 0x12, 0x13, 0xEE});
        cases.push_back({"24 bpp width 1", b, {0xFF131211, 0xFF030201}, 0});
    }
    {  // 32 bits with alpha 0: transparent grey after the load, alpha kept meaningful
        Bmp b;
        b.width = 2, b.height = 1, b.bitCount = 32;
        // The alpha byte is kept as it stands (0x80302010). Only alpha 0 is replaced by
        // kTransparentColour.
        b.rows = Row({0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30, 0x80});
        cases.push_back({"32 bpp", b, {kTransparentColour, 0x80302010}, 1});
    }
    for (const Case& c : cases) {
        Picture p;
        ASSERT_EQ(Load(&p, "p.bmp", c.bmp.Bytes()), 0) << c.what << " " << probe.LastCode();
        EXPECT_EQ(p.image.width, c.bmp.width) << c.what;
        EXPECT_EQ(p.image.height, c.bmp.height) << c.what;
        EXPECT_EQ(p.All(), c.expected) << c.what;
        EXPECT_EQ(p.image.hasAlpha, c.hasAlpha) << c.what;
        // A successful load leaves no code in the probe.
        EXPECT_EQ(probe.LastCode(), 0u) << c.what;
    }
}

TEST_F(ImageDecodeTest, BadAndOversizedBmpsAreRefusedByNumber) {
    // Rows are padded to a multiple of 4 bytes, so width 1 takes (3 + 3) / 4 * 4 = 4 bytes.
    // Negative sizes count as 0, so the refused sizes still build a file.
    auto bmp24 = [](int32_t w, int32_t h) {
        Bmp b;
        b.width = w, b.height = h;
        b.rows.assign(size_t(std::max(w, 0) * 3 + 3) / 4 * 4 * size_t(std::max(h, 0)), 0x40);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t code;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, Bmp b, uint32_t code) { cases.push_back({what, b.Bytes(), code}); };
    std::vector<uint8_t> notBm = bmp24(1, 1).Bytes();
    // Only the second signature byte is changed.
    notBm[1] = 'X';
    cases.push_back({"signature", notBm, kErrBmpSignature});
    Bmp offset = bmp24(1, 1);
    offset.dataOffset = 10;
    add("offset below 11", offset, kErrBmpDataOffset);
    Bmp compressed = bmp24(1, 1);
    compressed.bitCount = 8, compressed.compression = 1, compressed.palette.assign(256, 0);
    add("compressed 8 bpp", compressed, kErrBmpCompressed);
    add("8193 wide", bmp24(8193, 1), kErrImageTooLarge);
    add("8193 high", bmp24(1, 8193), kErrImageTooLarge);
    // A negative height marks a top-down BMP, which has its own code rather than the invalid-size
    // one.
    add("top-down", bmp24(1, -1), kErrBmpTopDown);
    add("width 0", bmp24(0, 1), kErrImageSizeInvalid);
    add("width -5", bmp24(-5, 1), kErrImageSizeInvalid);
    add("height 0", bmp24(1, 0), kErrImageSizeInvalid);
    Bmp bits16 = bmp24(1, 1);
    bits16.bitCount = 16;
    add("16 bpp", bits16, kErrBmpBitCount);
    std::vector<uint8_t> cut = bmp24(4, 4).Bytes();
    cut.resize(cut.size() - 1);
    cases.push_back({"last row cut", cut, kErrBmpDamaged});
    std::vector<uint8_t> far = bmp24(1, 1).Bytes();
    // Byte 13 is the high byte of the little-endian data offset that starts at byte 10.
    far[13] = 0x40;  // pixel data 1 GiB in
    cases.push_back({"offset past the end", far, kErrBmpDamaged});
    Bmp noPalette = bmp24(8, 1);
    noPalette.bitCount = 8;
    noPalette.rows.assign(8, 0);
    noPalette.dataOffset = 54;
    std::vector<uint8_t> shortPalette = noPalette.Bytes();
    // Cutting the file to 60 bytes leaves six bytes past the 54 bytes of the file and info
    // headers, too few for the table an 8 bpp file reads.
    shortPalette.resize(60);
    cases.push_back({"palette past the end", shortPalette, kErrBmpDamaged});
    cases.push_back({"headers cut", std::vector<uint8_t>{'B', 'M', 0, 0}, kErrBmpDamaged});

    for (const Case& c : cases) {
        Picture p;
        EXPECT_EQ(Load(&p, "bad.bmp", c.bytes), -1) << c.what;
        EXPECT_EQ(probe.LastCode(), c.code) << c.what;
        EXPECT_EQ(g_QuitRequested, 1) << c.what;
        EXPECT_EQ(p.image.pixels, nullptr) << c.what;  // nothing allocated before the refusal
    }
    Picture p;
    // Width 8192 is accepted. The last column still reads the 0x40 fill as grey.
    ASSERT_EQ(Load(&p, "wide.bmp", bmp24(8192, 1).Bytes()), 0);
    EXPECT_EQ(p.image.width, 8192);
    EXPECT_EQ(p.At(8191, 0), 0xFF404040u);
}

TEST_F(ImageDecodeTest, NoNameOrAnUnknownNameGivesOneTransparentPixel) {
    // An empty name, a name without an extension and a missing file all succeed with a 1 x 1
    // transparent picture. hasAlpha is reset even when it was set before the call.
    for (const char* name : {"", "nothing", "nothing.png"}) {
        Picture p;
        p.image.hasAlpha = 1;
        probe.Clear();
        EXPECT_EQ(LoadLayerImage(&p.image, name), 0) << name;
        EXPECT_EQ(p.image.width, 1);
        EXPECT_EQ(p.image.height, 1);
        EXPECT_EQ(p.At(0, 0), kTransparentColour) << name;
        EXPECT_EQ(p.image.hasAlpha, 0);
        EXPECT_EQ(probe.LastCode(), 0u) << name;
    }
}

TEST_F(ImageDecodeTest, PngColourTypesExpandToBgra) {
    // A palette with tRNS: alpha kept, yet not counted as alpha; transparent becomes grey.
    Png pal;
    pal.width = 3, pal.colourType = PNG_COLOR_TYPE_PALETTE;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Entry 0 has alpha 0 and entry 1 has alpha 128. Entry 2 has no tRNS value, so it stays
    // opaque.
    pal.trns = {0, 128};
    pal.rows = {0, 1, 2};
    Picture p;
    ASSERT_EQ(Load(&p, "pal.png", pal.Bytes()), 0) << probe.LastCode();
    EXPECT_EQ(p.All(), (std::vector<uint32_t>{kTransparentColour, 0x8000FF00, 0xFF0000FF}));
    EXPECT_EQ(p.image.hasAlpha, 0);

    Png grey1;  // 1-bit grey: B=G=R, opaque
    grey1.width = 9, grey1.bitDepth = 1, grey1.colourType = PNG_COLOR_TYPE_GRAY;
    // The bits 1010 0000 and then the top bit of 0x80 make pixels 0, 2 and 8 white and pixel 1
    // black.
    grey1.rows = {0xA0, 0x80};
    Picture g;
    ASSERT_EQ(Load(&g, "g1.png", grey1.Bytes()), 0);
    EXPECT_EQ(g.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(g.At(1, 0), 0xFF000000u);
    EXPECT_EQ(g.At(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(g.At(8, 0), 0xFFFFFFFFu);

    Png deep;  // 16 bits per sample: the high bytes
    deep.width = 1, deep.bitDepth = 16, deep.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The samples are R 0x12FF, G 0x3400, B 0x5680 and A 0x9A01. Keeping the high bytes gives
    // 0x9A123456.
    deep.rows = {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0x9A, 0x01};
    Picture d;
    ASSERT_EQ(Load(&d, "d.png", deep.Bytes()), 0);
    EXPECT_EQ(d.At(0, 0), 0x9A123456u);
    EXPECT_EQ(d.image.hasAlpha, 1);
}

// The load skips the transparent-pixel pass for a PNG that says it is opaque: only pictures
// without an alpha channel or a transparency chunk, and then every alpha is 255.
TEST_F(ImageDecodeTest, PngsWithoutAlphaOrTransparencyAreOpaque) {
    struct Case {
        int colourType, bitDepth;
        std::vector<uint8_t> trns;
        bool opaque;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_RGB, 8, {}, true},          {PNG_COLOR_TYPE_RGB, 16, {}, true},
        {PNG_COLOR_TYPE_GRAY, 8, {}, true},         {PNG_COLOR_TYPE_GRAY, 2, {}, true},
        {PNG_COLOR_TYPE_PALETTE, 8, {}, true},      {PNG_COLOR_TYPE_PALETTE, 8, {0}, false},
        {PNG_COLOR_TYPE_PALETTE, 4, {255}, false},  {PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, false},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, false},
    };
    for (const Case& c : cases) {
        Png png;
        png.width = 3, png.height = 2, png.colourType = c.colourType, png.bitDepth = c.bitDepth;
        if (c.colourType == PNG_COLOR_TYPE_PALETTE) png.palette = {{10, 20, 30}, {40, 50, 60}};
        png.trns = c.trns;
        // Palette and plain grey images have one sample per pixel.
        const int channels = c.colourType == PNG_COLOR_TYPE_RGB ? 3 : c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                             : c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
        // Row bytes are rounded up from bits. For example, 2-bit grey needs 3 × 2 = 6 bits, which
        // is 1 byte, and 16-bit RGB needs 144 bits, which is 18 bytes.
        png.rows.assign(size_t{2} * ((size_t{3} * channels * c.bitDepth + 7) / 8), 0);
        const std::vector<uint8_t> bytes = png.Bytes();
        Picture p;
        // The flag starts as the opposite of the expected answer, so the check proves that the
        // call wrote it.
        bool opaque = !c.opaque;
        ASSERT_EQ(DecodePngBytesOpaque(&p.image, bytes.data(), bytes.size(), "x.png", &opaque), 0)
            << c.colourType << "/" << c.bitDepth;
        EXPECT_EQ(opaque, c.opaque) << c.colourType << "/" << c.bitDepth;
        // Only an opaque answer constrains the pixels: every alpha must then be 255.
        for (uint32_t pixel : p.All()) EXPECT_EQ(pixel >> 24, opaque ? 0xFFu : pixel >> 24);
    }
    // A file that fails says nothing about its pixels.
    const std::vector<uint8_t> broken(40, 0x89);
    Picture p;
    bool opaque = true;
    EXPECT_NE(DecodePngBytesOpaque(&p.image, broken.data(), broken.size(), "x.png", &opaque), 0);
    EXPECT_FALSE(opaque);
    probe.Clear();
}

TEST_F(ImageDecodeTest, InterlacedAndNeutralGammaPngsEqualThePlainFile) {
    Png plain;
    plain.width = 7, plain.height = 5, plain.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The bytes vary per sample, alpha included, so the comparisons cover partly transparent
    // pixels.
    for (uint32_t i = 0; i < plain.width * plain.height * 4; ++i) plain.rows.push_back(static_cast<uint8_t>(i * 37 + 11));
    Png interlaced = plain;
    interlaced.interlaced = true;
    Png gamma = plain;
    // 0.45455 is the usual neutral file gamma, so the decoded pixels must not change.
    gamma.gamma = 0.45455;
    Picture a, b, c;
    ASSERT_EQ(Load(&a, "a.png", plain.Bytes()), 0);
    ASSERT_EQ(Load(&b, "b.png", interlaced.Bytes()), 0) << probe.LastCode();
    ASSERT_EQ(Load(&c, "c.png", gamma.Bytes()), 0);
    EXPECT_EQ(a.All(), b.All());
    EXPECT_EQ(a.All(), c.All());
    EXPECT_NE(a.At(0, 0), 0u);
}

TEST_F(ImageDecodeTest, JpegGreyAndColourMatchLibjpeg) {
    const uint32_t w = 13, h = 9;
    std::vector<uint8_t> grey, rgb;
    for (uint32_t i = 0; i < w * h; ++i) {
        grey.push_back(static_cast<uint8_t>(i * 7));
        for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<uint8_t>(i * (k + 3) + k * 50));
    }
    Picture g;
    ASSERT_EQ(Load(&g, "g.jpg", picfiles::Jpeg(w, h, 1, grey)), 0);
    std::vector<uint8_t> ref;
    uint32_t rw, rh;
    int comps;
    ASSERT_TRUE(picfiles::DecodeJpegReference(picfiles::Jpeg(w, h, 1, grey), &ref, &rw, &rh, &comps));
    // Grey samples are copied into red, green and blue with opaque alpha. For example, 0x40
    // becomes 0xFF404040.
    for (uint32_t i = 0; i < w * h; ++i) ASSERT_EQ(g.image.pixels[i], 0xFF000000u | ref[i] * 0x010101u) << i;

    const std::vector<uint8_t> colour = picfiles::Jpeg(w, h, 3, rgb);
    Picture c;
    ASSERT_EQ(Load(&c, "c.jpg", colour), 0);
    ASSERT_TRUE(picfiles::DecodeJpegReference(colour, &ref, &rw, &rh, &comps));
    ASSERT_EQ(comps, 3);
    for (uint32_t i = 0; i < w * h; ++i)
        ASSERT_EQ(c.image.pixels[i], 0xFF000000u | ref[3 * i] << 16 | ref[3 * i + 1] << 8 | ref[3 * i + 2]) << i;
    EXPECT_EQ(c.image.hasAlpha, 0);
}

TEST_F(ImageDecodeTest, TruncatedFilesFailByNumberOrGiveAWholePicture) {
    std::vector<uint8_t> rgb(64 * 48 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13);
    Png png;
    png.width = 64, png.height = 48;
    png.rows = rgb;
    const std::vector<uint8_t> files[] = {png.Bytes(), picfiles::Jpeg(64, 48, 3, rgb)};
    const char* names[] = {"t.png", "t.jpg"};
    const uint32_t codes[] = {kErrPngDamaged, kErrJpegDecode};
    for (int k = 0; k < 2; ++k) {
        // The cut lengths are: nothing, the PNG signature alone, a little past it, half the file,
        // and all but three bytes.
        for (size_t keep : {size_t(0), size_t(8), size_t(40), files[k].size() / 2, files[k].size() - 3}) {
            Picture p;
            std::vector<uint8_t> cut(files[k].begin(), files[k].begin() + keep);
            int32_t r = Load(&p, names[k], cut);
            // A decoder may refuse a cut file, or it may fill in the missing rows. Either is
            // accepted, but a success must give the full 64 x 48 size with no code recorded.
            if (r != 0) {
                EXPECT_EQ(probe.LastCode(), codes[k]) << names[k] << " " << keep;
            } else {
                EXPECT_EQ(p.image.width, 64);
                EXPECT_EQ(p.image.height, 48);
                EXPECT_EQ(probe.LastCode(), 0u);
            }
        }
    }
    // Photoshop files are recognised only to be refused.
    game.Write("x.psd", std::vector<uint8_t>{'8', 'B', 'P', 'S'});
    probe.Clear();
    // RejectPsdImage is called directly with a loose-file source of PSD type. It returns -1 with
    // kErrPsdImage.
    ResourceSource psdSource{};
    psdSource.kind = kSourceLooseFile;
    psdSource.fileType = kFilePsd;
    Picture psd;
    EXPECT_EQ(RejectPsdImage(&psdSource, &psd.image, "x.psd"), -1);
    EXPECT_EQ(probe.LastCode(), kErrPsdImage);
}

TEST_F(ImageDecodeTest, PngAndJpegSizesAboveTheLimitAreRefused) {
    Png wide;
    wide.width = 8193, wide.bitDepth = 1, wide.colourType = PNG_COLOR_TYPE_GRAY;
    // A 1-bit row of 8193 pixels takes (8193 + 7) / 8 = 1025 bytes.
    wide.rows.assign((8193 + 7) / 8, 0);
    Picture p;
    EXPECT_EQ(Load(&p, "w.png", wide.Bytes()), -1);
    EXPECT_EQ(probe.LastCode(), kErrImageTooLarge);
    std::vector<uint8_t> grey(8193 * 8, 0);
    Picture j;
    EXPECT_EQ(Load(&j, "w.jpg", picfiles::Jpeg(8193, 8, 1, grey)), -1);
    EXPECT_EQ(probe.LastCode(), kErrImageTooLarge);  // the dialog shows the first report of a run
    EXPECT_EQ(j.image.pixels, nullptr);
}

// The libraries' own test images, where the setup unpacked them.
std::vector<fs::path> LibraryImages(const char* folder, const char* extension) {
    std::vector<fs::path> files;
    const char* home = std::getenv("HOME");
    // Looks in the dependency cache under HOME, or /root when HOME is unset.
    fs::path root = fs::path(home ? home : "/root") / ".cache/velkor-deps/src";
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing. Such a folder
    // gives an empty or shorter list, which the tests treat as a skip.
    if (!fs::exists(root, ec)) return files;
    for (const auto& package : fs::directory_iterator(root, ec)) {
        fs::path dir = package.path() / folder;
        if (!fs::is_directory(dir, ec)) continue;
        for (const auto& f : fs::recursive_directory_iterator(dir, ec))
            if (f.is_regular_file() && f.path().extension() == extension) files.push_back(f.path());
    }
    // Sorting gives a stable order across runs, and within the pair map later files replace
    // earlier ones of the same name.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ImageDecodeTest, LibraryTestPngsDecodeOrFailByNumber) {
    std::vector<fs::path> files = LibraryImages("contrib/pngsuite", ".png");
    std::vector<fs::path> more = LibraryImages("contrib/testpngs", ".png");
    files.insert(files.end(), more.begin(), more.end());
    if (files.empty()) GTEST_SKIP() << "libpng's test images are not unpacked";
    std::map<std::string, fs::path> suite;  // by file name, for the interlaced pairs
    for (const fs::path& f : files) {
        const std::vector<uint8_t> bytes = ReadAll(f);
        Picture p;
        probe.Clear();
        // Starting false means a failed or unsure decode never triggers the all-opaque check.
        bool opaque = false;
        int32_t r = DecodePngBytesOpaque(&p.image, bytes.data(), bytes.size(), "x.png", &opaque);
        const std::string name = f.filename().string();
        if (opaque) {
            // what lets the load skip the transparent-pixel pass
            for (uint32_t pixel : p.All()) ASSERT_EQ(pixel >> 24, 0xFFu) << f;
        }
        if (r != 0) {
            EXPECT_NE(probe.LastCode(), 0u) << f;
            // PngSuite's damaged files start with "x"; every other file there is valid.
            if (f.parent_path().filename() == "pngsuite") {
                EXPECT_EQ(name[0], 'x') << f;
            }
            continue;
        }
        EXPECT_EQ(probe.LastCode(), 0u) << f;
        // Only PngSuite files are kept for pairing, keyed by bare file name.
        if (f.string().find("pngsuite") != std::string::npos) suite[name] = f;
    }
    // PngSuite's "i" files are the others interlaced, saved without their gAMA chunk: compared
    // with that chunk taken out of both.
    auto decodeWithoutGamma = [](const fs::path& f) {
        std::vector<uint8_t> bytes = ReadAll(f);
        // A PNG starts with an 8-byte signature, and each chunk is a 4-byte big-endian length, a
        // 4-byte type, the data and a 4-byte CRC, 12 + length bytes in all. After a gAMA chunk is
        // erased, at stays put, so the next chunk is read at the same place.
        for (size_t at = 8; at + 12 <= bytes.size();) {
            const uint32_t length = uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
            if (std::string(bytes.begin() + at + 4, bytes.begin() + at + 8) == "gAMA") {
                bytes.erase(bytes.begin() + at, bytes.begin() + at + 12 + length);
                continue;
            }
            at += 12 + length;
        }
        Picture p;
        EXPECT_EQ(DecodePngBytes(&p.image, bytes.data(), bytes.size(), "x.png"), 0) << f;
        return p.All();
    };
    int pairs = 0;
    for (const auto& [name, path] : suite) {
        // A name starting with i pairs with the same name without that first letter, when both are
        // in the suite.
        if (name[0] != 'i') continue;
        auto plain = suite.find(name.substr(1));
        if (plain == suite.end()) continue;
        EXPECT_EQ(decodeWithoutGamma(path), decodeWithoutGamma(plain->second)) << name;
        ++pairs;
    }
    // More than five pairs must match, so a pairing that silently finds nothing fails.
    EXPECT_GT(pairs, 5);
}

TEST_F(ImageDecodeTest, LibraryTestJpegsAndBmpsDecodeLikeLibjpegOrFailByNumber) {
    std::vector<fs::path> jpegs = LibraryImages("testimages", ".jpg");
    if (jpegs.empty()) GTEST_SKIP() << "libjpeg-turbo's test images are not unpacked";
    for (const fs::path& f : jpegs) {
        const std::vector<uint8_t> bytes = ReadAll(f);
        Picture p;
        probe.Clear();
        int32_t r = DecodeJpegBytes(&p.image, bytes.data(), bytes.size(), "x.jpg");
        std::vector<uint8_t> ref;
        uint32_t w = 0, h = 0;
        int comps = 0;
        const bool reference = picfiles::DecodeJpegReference(bytes, &ref, &w, &h, &comps);
        // The decoder must succeed exactly when the reference decoder does. Pixels are then
        // compared exactly, with grey copied into all three colours.
        EXPECT_EQ(r == 0, reference) << f;
        if (r != 0 || !reference) continue;
        ASSERT_EQ(uint32_t(p.image.width), w);
        ASSERT_EQ(uint32_t(p.image.height), h);
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            const uint8_t* s = &ref[i * comps];
            uint32_t want = comps == 3 ? 0xFF000000u | s[0] << 16 | s[1] << 8 | s[2] : 0xFF000000u | s[0] * 0x010101u;
            ASSERT_EQ(p.image.pixels[i], want) << f << " pixel " << i;
        }
    }
    for (const fs::path& f : LibraryImages("testimages", ".bmp")) {
        const std::vector<uint8_t> bytes = ReadAll(f);
        Picture p;
        probe.Clear();
        // BMP test images have no reference decoder. A refusal must record a code, and a success
        // must give a positive width.
        if (DecodeBmpBytes(&p.image, bytes.data(), bytes.size(), "x.bmp") != 0) {
            EXPECT_NE(probe.LastCode(), 0u) << f;
        } else {
            EXPECT_GT(p.image.width, 0) << f;
        }
    }
}

}  // namespace
