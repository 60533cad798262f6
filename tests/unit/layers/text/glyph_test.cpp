// The font list, the slots' canvases and the glyph blits on the fake glyph source, and the font
// command and query in compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/error_codes.h"
#include "tests/unit/layers/text/text_fixture.h"

namespace texttest {
namespace {

// Pixels read as 0xAARRGGBB: red is the byte 16 bits up, blue the lowest byte, and Alpha takes the
// top byte.
constexpr int kRed = 16;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint32_t Alpha(uint32_t p) { return p >> 24; }
uint32_t Channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// A glyph source that inks every canvas pixel for which `ink` says so.
template <class F>
HeadlessFontDevice::GlyphSource Pattern(F ink) {
    // The returned source ignores the character and its second argument and inks each pixel of the
    // side by side canvas for which ink(x, y) is true, so each test sets the coverage exactly.
    return [ink](const std::string&, int32_t, uint8_t* bits, int32_t side) {
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (ink(x, y)) HeadlessFontDevice::Ink(bits, side, x, y);
    };
}

class GlyphTest : public TextTest {};

TEST_F(GlyphTest, DefaultFaceIsTheFirstPresentOfTheList) {
    struct Case {
        std::vector<std::string> faces;
        std::string selected;
    };
    // Each case lacks the face that the case before it picked. That shows a preference order among
    // three faces, and with none of them present the face at index 0 is used.
    const Case cases[] = {
        {{"Arial", "標準明朝", "ＭＳ 明朝", "標準ゴシック", "ＭＳ ゴシック"}, "ＭＳ ゴシック"},
        {{"Arial", "ＭＳ 明朝", "標準ゴシック"}, "標準ゴシック"},
        {{"Arial", "標準明朝"}, "標準明朝"},
        {{"Arial", "Tahoma"}, "Arial"},  // none present: index 0
    };
    for (const Case& c : cases) {
        // The face list is rebuilt from scratch for each case, so nothing from the previous case
        // survives.
        device().faces.clear();
        for (const std::string& f : c.faces) device().faces.push_back({f, true, kPitchFixed});
        EnumerateSystemFonts();
        ASSERT_EQ(GetFontCount(), static_cast<int32_t>(c.faces.size()));
        // Enumeration gives every slot the same default face and makes slot 0 current.
        for (int slot = 0; slot < kFontSlots; ++slot) EXPECT_EQ(GetFontName(g_FontSlotFont[slot]), c.selected);
        EXPECT_EQ(g_CurrentFontSlot, 0);
    }
}

TEST_F(GlyphTest, ListedFacesKeepTheirScriptAndPitch) {
    device().faces = {{"A", true, kPitchDefault}, {"B", false, kPitchFixed}, {"C", true, kPitchVariable},
                      {"D", false, kPitchUndefined}};
    EnumerateSystemFonts();
    // Default and variable pitch read as 1, fixed pitch as 0 and undefined pitch as 255. Faces
    // listed with true report 0 from IsFontNonJapanese, and faces listed with false report 1.
    const uint8_t pitch[] = {1, 0, 1, 255};
    const uint8_t script[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FontList.pitchFlags[i], pitch[i]) << i;
        EXPECT_EQ(IsFontNonJapanese(static_cast<uint32_t>(i)), script[i]) << i;
    }
    // A name hit returns 1 and moves the selection to index 2.
    EXPECT_EQ(SelectFontByName("C"), 1);
    EXPECT_EQ(GetSelectedFontIndex(), 2u);
    EXPECT_EQ(SelectFontByName("c"), 0);  // exact names only
    // Index 4 is past the last of the four faces, so the call returns 0 and the selection stays at
    // 2.
    EXPECT_EQ(SelectFontIndex(4), 0);
    EXPECT_EQ(GetSelectedFontIndex(), 2u);
}

TEST_F(GlyphTest, AdvanceAndExtentFollowThePitch) {
    struct Case {
        uint8_t pitch;
        const char* character;
        int32_t inkColumn;  // rightmost ink column of the canvas, -1: no ink
        int32_t advance, extent;
    };
    // For a 20-pixel cell, fixed pitch advances 10 for a one-byte character and 20 for a two-byte
    // one, with extent 20 either way. With variable pitch, ink at canvas column 39 gives an
    // advance of 13, and an uninked space gives 4 for both values. Undefined pitch gives 4
    // whatever is inked.
    const Case cases[] = {
        {kPitchFixed, "A", 0, 10, 20},          {kPitchFixed, "あ", 0, 20, 20},
        {kPitchVariable, "A", 39, 13, 20},      {kPitchVariable, "あ", 100, 20, 20},
        {kPitchVariable, " ", -1, 4, 4},        {kPitchUndefined, "あ", 50, 4, 4},
    };
    for (const Case& c : cases) {
        device().faces = {{"F", true, c.pitch}};
        EnumerateSystemFonts();
        // Ink in the canvas' first row: a proportional extent then reaches the whole cell.
        const int32_t column = c.inkColumn;
        // Only canvas pixel (inkColumn, 0) is inked, so the rightmost ink column is the only thing
        // that varies between cases.
        device().glyph = Pattern([column](int32_t x, int32_t y) { return x == column && y == 0; });
        int32_t advance = -1, extent = -1;
        // After the character come width 20, height 20, bold 0 and antialias 1.
        RasterizeGlyph(c.character, 20, 20, 0, 1, &advance, &extent);
        EXPECT_EQ(advance, c.advance) << int(c.pitch) << " " << c.character;
        EXPECT_EQ(extent, c.extent) << int(c.pitch) << " " << c.character;
        // The canvas is 128 square and the font 80 high, four times the 20-pixel cell.
        EXPECT_EQ(device().canvases[0].side, 128);  // width 20
        EXPECT_EQ(device().canvases[0].fontHeight, 80);
    }
}

TEST_F(GlyphTest, TheSameCharacterIsRasterisedOnce) {
    int32_t advance = 0, extent = 0;
    // Drawing the same character twice at the same size and style calls the glyph source once, yet
    // the cached call still reports the advance of 20.
    RasterizeGlyph("あ", 20, 20, 0, 1, &advance, &extent);
    RasterizeGlyph("あ", 20, 20, 0, 1, &advance, &extent);
    EXPECT_EQ(device().drawn, (std::vector<std::string>{"あ"}));
    EXPECT_EQ(advance, 20);
    RasterizeGlyph("い", 20, 20, 0, 1, &advance, &extent);
    // Changing the width or the bold flag each causes a fresh drawing, three drawings of い and
    // three canvases in all, and bold asks for weight 700.
    RasterizeGlyph("い", 24, 20, 0, 1, &advance, &extent);  // a new canvas
    RasterizeGlyph("い", 24, 20, 1, 1, &advance, &extent);  // bold: a new font
    EXPECT_EQ(device().drawn, (std::vector<std::string>{"あ", "い", "い", "い"}));
    EXPECT_EQ(device().canvasesMade, 3);
    EXPECT_EQ(device().canvases[0].weight, 700);
    // One-bit glyphs are drawn at the cell's width.
    RasterizeGlyph("い", 24, 20, 1, 0, &advance, &extent);
    EXPECT_EQ(device().canvases[0].fontHeight, 24);
}

TEST_F(GlyphTest, FailedCanvasOrFontIsReportedAndDrawsNothing) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 30, 30, 0x11223344);
    for (int32_t failure : {int32_t{kCanvasFailed}, int32_t{kCanvasFontFailed}}) {
        // Error state, dialogs and the quit flag are reset on each pass so each failure is judged
        // on its own. InitTextTables drops any canvas already made, so the configured failure is
        // actually hit.
        TagCodes({kErrOutOfMemory, kErrFontNotCreated});
        ResetErrorState();
        host.errorDialogs.clear();
        g_QuitRequested = 0;
        device().failCanvas = failure;
        InitTextTables();
        // A failed draw returns an advance of 0.
        EXPECT_EQ(DrawGlyph("あ", 0xFFFFFF, 0xFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, layer), 0);
        // A failed canvas shows the out-of-memory message in a dialog, and a failed font reports
        // kErrFontNotCreated. Both request quit, leave the layer's pixels unchanged and draw no
        // glyph.
        if (failure == kCanvasFailed) EXPECT_NE(LastDialog().find("メモリ不足です。"), std::string::npos) << LastDialog();
        else EXPECT_EQ(LastCode(), kErrFontNotCreated);
        EXPECT_EQ(g_QuitRequested, 1);
        EXPECT_EQ(Pixel(layer, 5, 5), 0x11223344u);
        EXPECT_TRUE(device().drawn.empty());
    }
    // The failure is not remembered: once the canvas succeeds again, the next draw returns the
    // full advance of 20.
    device().failCanvas = kCanvasMade;  // tried again at the next use
    EXPECT_EQ(DrawGlyph("あ", 0xFFFFFF, 0xFFFFFF, 20, 20, 0, 1, 0, 0, 0, 0, layer), 20);
}

TEST_F(GlyphTest, GradientRunsFromTheTopColourToTheBottomColour) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 8, 8, 0);
    device().glyph = Pattern([](int32_t, int32_t) { return true; });
    for (int32_t antialias : {1, 0}) {
        // After the colours come width 4, height 5, bold 0, antialias, edge 0, position (1, 1) and
        // option 0.
        DrawGlyph("あ", 0xFF0000, 0x0000FF, 4, 5, 0, antialias, 0, 1, 1, 0, layer);
        // Red steps down over the five rows from the top colour's 255 to the bottom colour's 0,
        // and blue rises as 255 minus red, in both antialias modes.
        const uint32_t red[] = {255, 192, 128, 64, 0};
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(Channel(Pixel(layer, 2, 1 + r), kRed), red[r]) << antialias << " row " << r;
            EXPECT_EQ(Channel(Pixel(layer, 2, 1 + r), 0), 255 - red[r]) << antialias << " row " << r;
            EXPECT_EQ(Alpha(Pixel(layer, 2, 1 + r)), 255u);
        }
    }
    // One row, and a bottom colour of -1, take the top colour.
    DrawGlyph("あ", 0x123456, 0x0000FF, 4, 1, 0, 1, 0, 0, 7, 0, layer);
    DrawGlyph("あ", 0x654321, 0xFFFFFFFFu, 4, 3, 0, 1, 0, 4, 0, 0, layer);
    // The one-row cell at (0, 7) takes 0x123456, not blue. The three-row cell at (4, 0), with
    // bottom 0xFFFFFFFF, takes 0x654321 on every row.
    EXPECT_EQ(Pixel(layer, 1, 7), 0xFF123456u);
    EXPECT_EQ(Pixel(layer, 5, 2), 0xFF654321u);
    // Drawing sets the layer's hasAlpha flag.
    EXPECT_EQ(ImageOf(layer)->hasAlpha, 1);
}

TEST_F(GlyphTest, CoverageOfEachFourByFourBlockGivesTheAlpha) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 4, 2, 0x80402010);
    // Cell pixel 0 fully inked, pixel 1 half (its left two canvas columns), pixel 2 a quarter
    // (one canvas row), pixel 3 none.
    device().glyph = Pattern([](int32_t x, int32_t y) { return x < 6 || (x >= 8 && x < 12 && y % 4 == 0); });
    struct Case {
        int32_t option;
        uint32_t pixels[4];
    };
    const Case cases[] = {
        // Option 0: the cell replaces the pixels, transparent where there is no ink.
        {0, {0xFFFF0000u, 0x80FF0000u, 0x40FF0000u, 0x00FF0000u}},
        // Option 1: drawn over 0x80402010. Alpha 128 + a - (128 (a + 1) >> 8); each channel
        // d + (c - d)(a + 1) / (alpha' + 1).
        {1, {0xFFFF0000u, 0xC0BF0B06u, 0xA08D140Au, 0x80412010u}},
    };
    for (const Case& c : cases) {
        // Every case starts from 0x80402010 because option 1 blends with what is already there.
        for (int i = 0; i < 4 * 2; ++i) ImageOf(layer)->pixels[i] = 0x80402010;
        DrawGlyph("あ", 0xFF0000, 0xFF0000, 4, 2, 0, 1, 0, 0, 0, c.option, layer);
        // Worked for pixel 1 (a = 128): alpha is 128 + 128 - (128 * 129 >> 8) = 192, and red is
        // 0x40 + 191 * 129 / 193 = 0xBF. Pixel 3 (a = 0) keeps alpha 128, and its red moves only
        // from 0x40 to 0x41.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(layer, x, 0), c.pixels[x]) << c.option << " x " << x;
    }
}

TEST_F(GlyphTest, OneBitGlyphsInkOrBlackenTheCell) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 4, 2, 0x11223344);
    // Even canvas columns are inked. The checks below find cell columns 0 and 2 inked and columns
    // 1 and 3 not.
    device().glyph = Pattern([](int32_t x, int32_t) { return x % 2 == 0; });
    DrawGlyph("あ", 0x00FF00, 0x00FF00, 4, 2, 0, 0, 0, 0, 0, 1, layer);
    EXPECT_EQ(Pixel(layer, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(layer, 1, 1), 0x11223344u);  // option 1: only ink is written
    DrawGlyph("あ", 0x00FF00, 0x00FF00, 4, 2, 0, 0, 0, 0, 0, 0, layer);
    EXPECT_EQ(Pixel(layer, 2, 1), 0xFF00FF00u);
    EXPECT_EQ(Pixel(layer, 3, 1), kOpaqueBlack);  // option 0: the rest opaque black
}

TEST_F(GlyphTest, CellsOutsideThePictureDrawNothingButAdvance) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 40, 40, 0x11223344);
    struct Case {
        int32_t x, y, w, h;
    };
    // Each case either pushes the cell one pixel out of the 40 by 40 picture on one side (an x or
    // y of -1, or 21 + 20 > 40) or gives it zero width or height.
    for (Case c : {Case{-1, 0, 20, 20}, Case{0, -1, 20, 20}, Case{21, 0, 20, 20}, Case{0, 21, 20, 20}, Case{0, 0, 0, 20},
                   Case{0, 0, 20, 0}}) {
        const int32_t advance = DrawGlyph("あ", 0xFFFFFF, 0xFFFFFF, c.w, c.h, 0, 1, 0, c.x, c.y, 0, layer);
        // The advance is still the cell width, 0 in the zero-width case, and every pixel stays
        // 0x11223344.
        EXPECT_EQ(advance, c.w) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        for (int i = 0; i < 40 * 40; ++i) ASSERT_EQ(ImageOf(layer)->pixels[i], 0x11223344u) << c.x << "," << c.y;
    }
    // The last cell that fits.
    DrawGlyph("あ", 0xFFFFFF, 0xFFFFFF, 20, 20, 0, 1, 0, 20, 20, 0, layer);
    EXPECT_EQ(Pixel(layer, 39, 39), 0xFFFFFFFFu);
}

TEST_F(GlyphTest, AnEdgeDrawsTheGlyphAtNinePlaces) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 12, 12, 0);
    device().glyph = Pattern([](int32_t x, int32_t y) { return x < 4 && y < 4; });  // cell pixel (0, 0)
    // Edge 2 is drawn at position (4, 4) with option 1, and the call still returns the cell width,
    // 4.
    EXPECT_EQ(DrawGlyph("あ", 0xFFFFFF, 0xFFFFFF, 4, 4, 0, 1, 2, 4, 4, 1, layer), 4);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The single inked cell pixel appears offset by -2, 0 and +2 on each axis, at x and y
            // of 2, 4 and 6, and nowhere else.
            const bool inked = (x == 2 || x == 4 || x == 6) && (y == 2 || y == 4 || y == 6);
            EXPECT_EQ(Alpha(Pixel(layer, x, y)), inked ? 255u : 0u) << x << "," << y;
        }
    }
}

TEST_F(GlyphTest, WideFlatAndEmptyCellsDoNotFault) {
    NamedNode* layer = LayerTreeScope::Plain("W0/g", 1, 256, 4, 0);
    device().glyph = Pattern([](int32_t, int32_t) { return true; });
    for (int32_t antialias : {1, 0}) {
        // The cells are 200 by 1, 256 by 2 (the layer's full width), and zero width, each drawn in
        // both antialias modes.
        DrawGlyph("あ", 0xFFFFFF, 0x000000, 200, 1, 0, antialias, 0, 0, 0, 0, layer);
        DrawGlyph("あ", 0xFFFFFF, 0x000000, 256, 2, 0, antialias, 0, 0, 1, 0, layer);
        DrawGlyph("あ", 0xFFFFFF, 0x000000, 0, 2, 0, antialias, 0, 0, 1, 0, layer);
        EXPECT_EQ(Pixel(layer, 199, 0), 0xFFFFFFFFu) << antialias;  // one row: the top colour
        // The 256-wide cell at y 1 has its bottom row at y 2, which takes the opaque black bottom
        // colour.
        EXPECT_EQ(Pixel(layer, 255, 2), 0xFF000000u) << antialias;
    }
}

// The font command and query.
TEST_F(GlyphTest, FontCommandCombinesWithTheTextObjectsValues) {
    Run("setfont top_colour=0xF80000 bottom_colour=0x100000 width=30\n"
        "setfont top_colour+=0x100000 bottom_colour-=0x200000 width*=100 height/=0 bold=1 option=1 antialias=0\n"
        "endprogram\n",
        2);
    // Worked: top 0xF80000 + 0x100000 = 0x1080000 reads back as 0xFFFFFF, and bottom 0x100000 -
    // 0x200000 reads back as 0. Width 30 * 100 = 3000 reads back as 256, and height /= 0 leaves 20
    // with no error.
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(text().colorTop, 0xFFFFFFu);
    EXPECT_EQ(text().colorBottom, 0u);
    EXPECT_EQ(text().charWidth, 256);
    EXPECT_EQ(text().charHeight, 20);
    EXPECT_EQ(text().bold, 1);
    EXPECT_EQ(text().slotOption, 1);
    EXPECT_EQ(text().antialias, 0);
    // The same values land in slot 0's tables.
    EXPECT_EQ(g_FontSlotColorTop[0], 0xFFFFFFu);
    EXPECT_EQ(g_FontSlotWidth[0], 256);
    EXPECT_EQ(g_FontSlotOption[0], 1);
}

TEST_F(GlyphTest, OtherSlotsStartFromSlotZerosValuesAndLeaveIt) {
    Run("setfont width=30\n"
        "setfont slot=3 width+=2 top_colour=0x123456\n"
        "queryfont out=n width\n"
        "endprogram\n",
        2);
    // Slot 3 starts from slot 0's width of 30, so width+=2 gives 32. Slot 0 keeps 30 and its white
    // top colour, the query reads slot 0, and slot 0 stays current after the command.
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(g_FontSlotWidth[3], 32);
    EXPECT_EQ(g_FontSlotColorTop[3], 0x123456u);
    EXPECT_EQ(text().charWidth, 30);
    EXPECT_EQ(text().colorTop, 0xFFFFFFu);
    EXPECT_EQ(IntVar(1000), 30);
    EXPECT_EQ(g_CurrentFontSlot, 0);
}

TEST_F(GlyphTest, FontNumbersAndSlotsOutOfRangeAreRefused) {
    struct Case {
        std::string script;
        uint32_t code;
        std::string face;  // of slot 0 afterwards
    };
    // Font numbers count from 1 over the three listed faces, so 0 and 4 are errors. An unknown
    // face name changes nothing and raises no error, and slots 8 and -1 are refused.
    const Case cases[] = {
        {"setfont font=1", 0, "ＭＳ ゴシック"},
        {"setfont font=3", 0, "Arial"},
        {"setfont face=\"ＭＳ Ｐゴシック\"", 0, "ＭＳ Ｐゴシック"},
        {"setfont face=\"nothing\"", 0, "ＭＳ ゴシック"},
        {"setfont font=0", kErrArgBelowMinimum, "ＭＳ ゴシック"},
        {"setfont font=4", kErrFontNumberTooLarge, "ＭＳ ゴシック"},
        {"setfont slot=8 font=2", kErrArgOutOfRange, "ＭＳ ゴシック"},
        {"setfont slot=-1 font=2", kErrArgOutOfRange, "ＭＳ ゴシック"},
    };
    for (const Case& c : cases) {
        // Enumerating again puts every slot back on the default face, so each case starts from the
        // same state.
        EnumerateSystemFonts();
        Run(c.script + "\nendprogram\n", 2);
        EXPECT_EQ(LastCode(), c.code) << c.script;
        EXPECT_EQ(GetFontName(g_FontSlotFont[0]), c.face) << c.script;
        EXPECT_EQ(g_CurrentFontSlot, 0) << c.script;
    }
}

TEST_F(GlyphTest, FontQueryAnswersTheFirstQuestionGiven) {
    struct Case {
        std::string args;
        int64_t value;
    };
    // n is set to 99 first, so each value shows what the query wrote. Width 24 answers before
    // height, count=1 gives the three faces, and the fixed-pitch advance of "A" is half of 24. A
    // query with no question still writes 0.
    const Case cases[] = {
        {"width height", 24},       {"height", 20},        {"bottom_colour", -1},    {"count=1", 3},
        {"count=0", 0},   {"slot", 0},           {"advance text=\"A\"", 12}, {"extent text=\"あ\"", 20},
        {"nonjapanese=1 font=3", 1}, {"nonjapanese=1", 0}, {"bold", 0},             {"", 0},
    };
    for (const Case& c : cases) {
        Run("setfont width=24\nn = 99\nqueryfont out=n " + c.args + "\nendprogram\n", 2);
        EXPECT_EQ(LastCode(), 0u) << c.args;
        EXPECT_EQ(IntVar(1000), c.value) << c.args;
    }
    // face=1 with font=2 writes the name of font 2 into a text variable.
    Run("queryfont out=s face=1 font=2\nendprogram\n", 2);
    EXPECT_EQ(TextVar(1001), "ＭＳ Ｐゴシック");
    for (const char* args : {"font=0 width", "font=4 face=1"}) {
        Run(std::string("queryfont out=n ") + args + "\nendprogram\n", 2);
        // A font number outside 1 to 3 is refused even when another question comes with it.
        EXPECT_EQ(LastCode(), std::string(args).find("=0") != std::string::npos ? kErrArgBelowMinimum : kErrFontNumberTooLarge)
            << args;
    }
}

TEST_F(GlyphTest, AWideFlatCellFromTheFontCommandIsDrawn) {
    // The layer is 256 wide and 8 high, so with 200-wide, 1-high cells only one cell fits on a
    // line.
    NamedNode* layer = LayerTreeScope::Plain("W0/msg", 1, 256, 8, 0);
    Run("setfont width=200 height=1 antialias=0\n"
        "textctl layer=\"msg\" endwait=0 endnewpage=0\n"
        "> あ\n"
        "endtext\n"
        "endprogram\n",
        3);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(g_QuitRequested, 1);
    // No room for a second cell on the line: the glyph opens the next one.
    EXPECT_EQ(Pixel(layer, 10, 1), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace texttest
