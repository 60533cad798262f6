// Message text in compiled scripts on the fake glyph source (a fixed-pitch face: one-byte
// characters advance 10, two-byte ones 20), with a fake clock and key states set per frame.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/base/error_codes.h"
#include "tests/unit/layers/text/text_fixture.h"

namespace texttest {
namespace {

using Drawn = std::vector<std::string>;

constexpr int32_t kClick = 1;        // the left button: an advance key
constexpr int32_t kControl = 17;     // a fast-forward key
constexpr char kQuiet[] = "textctl layer=\"msg\" endwait=0 endnewline=0 endnewpage=0\n";

class MessageTextTest : public TextTest {};

TEST_F(MessageTextTest, JapaneseLineBreakingAtTheRightMargin) {
    struct Case {
        const char* text;
        int32_t penX, penY;  // after the text
        Drawn last;          // the characters drawn last, in order
    };
    const Case cases[] = {
        // x 40: 40 + 4 * 20 + 2 >= 100.
        {"ああ「", 20, 20, {"「"}},
        {"ああい", 60, 0, {"い"}},
        {"ああA", 50, 0, {"A"}},
        // x 60: 60 + 2 * 20 + 2 >= 100.
        {"あああ。", 80, 0, {"。"}},
        {"あああっ", 80, 0, {"っ"}},
        {"あああい", 20, 20, {"い"}},
        {"あああA", 10, 20, {"A"}},
        // x 80: 80 + 20 + 2 >= 100.
        {"あああ。A", 10, 20, {"A"}},
        {"あああ。。", 20, 20, {"。"}},
        // ！？ stay together; the next character is its own.
        {"ああ！？う", 20, 20, {"！", "？", "う"}},
        {"ああ！う", 20, 20, {"！", "う"}},
        {"！？う", 60, 0, {"！", "？", "う"}},
    };
    for (const Case& c : cases) {
        LayerTreeScope::Plain("W0/msg", 1, 100, 100, 0);
        device().drawn.clear();
        InitTextTables();  // nothing cached from the last case
        text().penX = text().penY = 0;
        Run(std::string(kQuiet) + "> " + c.text + "\nendtext\nendprogram\n", 3);
        EXPECT_EQ(LastCode(), 0u) << c.text;
        EXPECT_EQ(g_QuitRequested, 1) << c.text;
        EXPECT_EQ(text().penX, c.penX) << c.text;
        EXPECT_EQ(text().penY, c.penY) << c.text;
        const Drawn& drawn = device().drawn;
        ASSERT_GE(drawn.size(), c.last.size()) << c.text;
        EXPECT_EQ(Drawn(drawn.end() - static_cast<long>(c.last.size()), drawn.end()), c.last) << c.text;
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

TEST_F(MessageTextTest, GlyphsLandInTheCellsOfTheLayout) {
    NamedNode* msg = LayerTreeScope::Plain("W0/msg", 1, 100, 100, 0);
    Run(std::string(kQuiet) + "> ああ「い\nendtext\nendprogram\n", 3);
    ASSERT_EQ(g_QuitRequested, 1);
    // ああ on the first line, 「い on the second.
    for (auto [x, y, ink] : {std::tuple{5, 5, true}, {25, 5, true}, {45, 5, false}, {5, 25, true}, {25, 25, true},
                             {45, 25, false}}) {
        EXPECT_EQ(Pixel(msg, x, y) >> 24, ink ? 255u : 0u) << x << "," << y;
    }
}

TEST_F(MessageTextTest, AFullPageDropsTheRestButTheWaitsStillRun) {
    // Three cells a line, two lines a page (the third line's 40 + 20 + 2 >= 44).
    LayerTreeScope::Plain("W0/msg", 1, 100, 44, 0);
    ThreadContext* ctx = Run("textctl layer=\"msg\" endnewpage=0\n"
                             "> あいうえおかきくけこ\n"
                             "textctl click\n"
                             "> さ\n"
                             "endtext\n"
                             "n = 1\n"
                             "endprogram\n",
                             3);
    Passes(5);
    EXPECT_EQ(device().drawn, (Drawn{"あ", "い", "う", "え", "お", "か"}));
    EXPECT_EQ(text().waitingForClick, 1);
    EXPECT_EQ(ctx->waitingForText, 1);
    PassWithKey(kClick, 1);  // the click wait of the script
    Passes(2);
    EXPECT_EQ(ctx->waitingForText, 1);  // the block's own click wait
    PassWithKey(kClick, 1);
    Passes(2);
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_EQ(IntVar(1000), 1);
    EXPECT_EQ(device().drawn.size(), 6u);
}

TEST_F(MessageTextTest, TypewriterCatchesUpWithTheClock) {
    struct Case {
        const char* text;
        uint32_t late;  // ms after the first character
        int32_t shown;
    };
    const Case cases[] = {
        {"あいうえおか", 0, 1}, {"あいうえおか", 24, 1},  {"あいうえおか", 25, 2},
        {"あいうえおか", 100, 5}, {"abcdef", 47, 4},        {"abcdef", 48, 5},  // one byte: 25 / 2 = 12
    };
    for (const Case& c : cases) {
        ASSERT_EQ(CreateTextObject(), 0);
        LayerTreeScope::Plain("W0/msg", 1, 400, 100, 0);
        host.now = 5000;
        ThreadContext* ctx = Run("textctl layer=\"msg\" delay=25\n> " + std::string(c.text) + "\nendtext\n", 1);
        EXPECT_EQ(ctx->waitingForText, 1) << c.text;
        host.now = 7000;
        Pass();  // the first character is due in the first frame
        EXPECT_EQ(text().opIndex, 1) << c.text;
        host.now = 7000 + c.late;
        Pass();
        EXPECT_EQ(text().opIndex, c.shown) << c.text << " " << c.late;
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

TEST_F(MessageTextTest, AnAdvanceKeyShowsThePageBeforeItPassesTheWait) {
    LayerTreeScope::Plain("W0/msg", 1, 400, 100, 0);
    host.now = 1000;
    ThreadContext* ctx = Run("textctl layer=\"msg\" delay=1000\n> あいうえお\nendtext\nn = 1\n", 2);
    EXPECT_EQ(text().opIndex, 1);
    PassWithKey(kClick, 1);
    EXPECT_EQ(text().opIndex, 1);  // the rest comes in the next frame
    PassWithKey(kClick, 2);        // held, not pressed again: no advance
    EXPECT_EQ(text().opIndex, 5);
    EXPECT_EQ(text().waitingForClick, 1);
    Passes(3);
    EXPECT_EQ(ctx->waitingForText, 1);
    PassWithKey(kClick, 1);
    EXPECT_EQ(text().waitingForClick, 0);
    Pass();
    EXPECT_EQ(ctx->waitingForText, 0);
    EXPECT_EQ(IntVar(1000), 1);
}

TEST_F(MessageTextTest, AHeldFastForwardKeyPassesAtMostTwoWaitsAFrame) {
    LayerTreeScope::Plain("W0/msg", 1, 400, 100, 0);
    host.now = 1000;
    ThreadContext* ctx = Run("textctl layer=\"msg\" endwait=0 endnewline=0 endnewpage=0\n"
                             "> あ\ntextctl click\n> い\ntextctl click\n> う\ntextctl click\n> え\ntextctl click\n"
                             "> お\nendtext\nn = 1\n",
                             6);
    EXPECT_EQ(ctx->waitingForText, 1);
    EXPECT_EQ(text().waitingForClick, 1);  // after あ
    // op indexes: あ 0, C 1, い 2, C 3, う 4, C 5, え 6, C 7, お 8, E 9
    PassWithKey(kControl, 5);
    EXPECT_EQ(text().opIndex, 4);  // two waits passed, い drawn at once
    PassWithKey(kControl, 6);
    EXPECT_EQ(text().opIndex, 6);
    PassWithKey(kControl, 7);
    EXPECT_EQ(text().opIndex, 8);
    PassWithKey(kControl, 8);
    EXPECT_EQ(ctx->waitingForText, 0);
    EXPECT_EQ(IntVar(1000), 1);
}

TEST_F(MessageTextTest, AClickInShownModeEndsTheTurnAndIgnoresTheRest) {
    Run("textctl showmode=1 click newline=1 endwait=0\nn = 1\n", 1);
    EXPECT_EQ(LastCode(), 0u) << LastDialog();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text().ops)), "C");
    EXPECT_EQ(text().endWait, 1u);
    EXPECT_EQ(IntVar(1000), 0);
    Pass();
    EXPECT_EQ(IntVar(1000), 1);
    // Collected only: the controls go on, the discard last of them.
    Run("textctl showmode=0 click\ntextctl click newline=1 newpage2=1 endwait=0 discard=1\n"
        "textctl click newline=1 newpage2=1\nn = 1\n", 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text().ops)), "CRp");
    EXPECT_EQ(text().endWait, 0u);
    EXPECT_EQ(IntVar(1000), 1);
}

TEST_F(MessageTextTest, ValuesAreWrittenAsTheirText) {
    struct Case {
        const char* value;
        const char* text;
        const char* ops;
    };
    const Case cases[] = {
        {"42", "42", "11"},        {"1.5", "1.500000", "11111111"}, {"-7 * 6", "-42", "111"},
        {"\"aいb\"", "aいb", "121"}, {"\"a\\tb\"", "a b", "111"},     {"str(3) + \"ん\"", "3ん", "12"},
    };
    for (const Case& c : cases) {
        Run(std::string("textctl showmode=0 discard=1\n> {") + c.value + "}\ns = sys_text\nendprogram\n", 2);
        EXPECT_EQ(LastCode(), 0u) << c.value;
        EXPECT_EQ(TextVar(1001), c.text) << c.value;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text().ops)), c.ops) << c.value;
    }
    // The ops string reads through its system variable too, and collected text is reset on the
    // next frame after the block ends.
    Run("textctl showmode=0 discard=1\n> x{1}\ns = sys_textops\nendtext\nn = 2\nendprogram\n", 3);
    EXPECT_EQ(TextVar(1001), "11");
    EXPECT_EQ(text().opCount, 0);
    EXPECT_EQ(g_QuitRequested, 1);
}

TEST_F(MessageTextTest, TextLengthLimits) {
    const std::string line(1000, 'a');
    std::string seven;  // 7000 bytes
    for (int i = 0; i < 7; ++i) seven += "> " + line + "\n";
    struct Case {
        std::string body;
        uint32_t code;
        int32_t textLength;
    };
    const Case cases[] = {
        {seven + "> " + std::string(1190, 'b') + "\n", 0, 8190},
        {seven + "> " + std::string(1191, 'b') + "\n", kErrTextTooLong, 7000},
        {"> {s}\n", 0, 1024},
        {"s += \"c\"\n> {s}\n", kErrTextValueTooLong, 0},
        {seven + "> " + std::string(165, 'b') + "\n> {s}\n", 0, 8189},
        {seven + "> " + std::string(166, 'b') + "\n> {s}\n", kErrTextTooLong, 7166},
    };
    for (const Case& c : cases) {
        Run("textctl showmode=0 discard=1\n" + c.body + "endprogram\n", 2,
            "global str s = \"" + std::string(1024, 's') + "\"\nglobal str t\n");
        EXPECT_EQ(LastCode(), c.code) << c.body.size();
        EXPECT_EQ(text().textLength, c.textLength) << c.body.size();
    }
}

TEST_F(MessageTextTest, ControlOpsBeyondTheArraysAreNotStored) {
    Run("textctl showmode=0 discard=1\nloop 8200\ntextctl newline=1\nend\n> ab\nendprogram\n", 2);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(text().opCount, kTextObjectCapacity - 1);
    EXPECT_EQ(text().ops[kTextObjectCapacity - 1], 0);
    EXPECT_EQ(text().textLength, 0);
}

TEST_F(MessageTextTest, TargetsAndQueries) {
    LayerTreeScope::Plain("W0/msg", 1, 100, 100, 0);
    struct Case {
        std::string script;
        uint32_t code;
        int64_t n;
    };
    const Case cases[] = {
        {"textctl layer=\"msg\"\ntextinfo out=n peny\ntextinfo out=n showmode endwait\n", 0, 1},
        {"textctl layer=\"nothing\"\nn = 5\n", kErrSharedLayerMissing, 0},
        {"textctl layer=\"G/msg\"\nn = 5\n", kErrGroupNotFound, 0},
    };
    for (const Case& c : cases) {
        Run(c.script + "endprogram\n", 2);
        EXPECT_EQ(LastCode(), c.code) << c.script;
        EXPECT_EQ(IntVar(1000), c.n) << c.script;
    }
    // A missing target leaves the old one in place, unmarked.
    NamedNode* msg = LayerTreeScope::Find("W0/msg");
    EXPECT_EQ(text().targetLayer, msg);
    EXPECT_EQ(ImageOf(msg)->isTextTarget, 0);
    Run("textctl layer=\"msg\" showmode=0 endnewline=0 key1=0 key5=32 delay=40\n"
        "textinfo out=n endnewline\n"
        "endprogram\n",
        2);
    EXPECT_EQ(ImageOf(msg)->isTextTarget, 1);
    EXPECT_EQ(IntVar(1000), 0);
    EXPECT_EQ(g_TextKeys[0], kNoTextKey);
    EXPECT_EQ(g_TextKeys[4], 32);
    EXPECT_EQ(text().charDelay, 40);
    EXPECT_EQ(text().showMode, 0);
}

TEST_F(MessageTextTest, EndOfBlockKeepsItsKeyAndAddsTheEndOps) {
    LayerTreeScope::Plain("W0/msg", 1, 100, 100, 0);
    ThreadContext* ctx = Run("textctl layer=\"msg\" delay=1000\n> あ\nendtext\n> い\nendtext\n", 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text().ops)), "2CRPE");
    EXPECT_EQ(ctx->textBlockKey[1], 1u);
    EXPECT_EQ(text().heights[2], 20);  // the new line of the end has its height
    Pass();
    PassWithKey(kClick, 1);
    Pass();
    // The page was cleared and the thread went on to wait for its second block.
    EXPECT_EQ(ctx->waitingForText, 1);
    EXPECT_EQ(ctx->textBlockKey[1], 2u);
    EXPECT_EQ(text().opIndex, 0);
    EXPECT_EQ(text().penX, 0);
    EXPECT_EQ(text().penY, 0);
}

}  // namespace
}  // namespace texttest
