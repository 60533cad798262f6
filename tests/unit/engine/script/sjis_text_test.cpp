#include <gtest/gtest.h>

#include <string>

#include "engine/script/sjis_text.h"

namespace {

struct RangeCase {
    const char* text;
    int64_t start, length;
    SjisRangeResult result;
    const char* run;  // the characters found, when the result is kRangeOk
};

TEST(SjisTextTest, RangesCountDoubleByteCharactersAsOne) {
    EXPECT_EQ(SjisCharCount("aあbい"), 4u);
    EXPECT_EQ(SjisCharCount(""), 0u);
    const RangeCase cases[] = {
        {"aあbい", 2, 2, kRangeOk, "あb"},
        {"aあbい", 2, 3, kRangeOk, "あbい"},
        {"aあbい", 4, 1, kRangeOk, "い"},
        {"aあbい", 0, 1, kRangeOk, "a"},    // at or below 1: the first character
        {"aあbい", -9, 1, kRangeOk, "a"},
        {"aあbい", 3, 0, kRangeOk, ""},     // no length: an empty run
        {"aあbい", 3, -2, kRangeOk, ""},
        {"aあbい", 5, 1, kRangeStartBeyondEnd, nullptr},
        {"aあbい", 5, 0, kRangeStartBeyondEnd, nullptr},
        {"aあbい", 2, 4, kRangeLengthBeyondEnd, nullptr},
        {"", 1, 0, kRangeStartBeyondEnd, nullptr},
    };
    for (const RangeCase& c : cases) {
        size_t offset = 99, bytes = 99;
        SjisRangeResult r = SjisFindRange(c.text, c.start, c.length, &offset, &bytes);
        EXPECT_EQ(r, c.result) << c.start << "," << c.length;
        if (r == kRangeOk) {
            EXPECT_EQ(std::string(c.text + offset, bytes), c.run);
        }
    }
}

TEST(SjisTextTest, WidthConversions) {
    struct Case {
        const char* narrow;
        const char* wide;
    };
    const Case toWide[] = {
        {"Ab1 !", "Ａｂ１　！"},
        {"ｱｲｰｶﾞ", "アイーカ゛"},
        {"\"'\\~`", "”’￥￣｀"},
        {"漢a字", "漢ａ字"},
        {"\x80\xA0\xFD", "\x80\xA0\xFD"},  // single bytes without a wide form stay
    };
    char out[64];
    for (const Case& c : toWide) {
        EXPECT_EQ(SjisToFullWidth(c.narrow, out, sizeof out), std::string(c.wide).size());
        EXPECT_STREQ(out, c.wide);
    }
    const Case toNarrow[] = {
        {"Ab1 !", "Ａｂ１　！"},
        {"ｱｲｰｶﾞ", "アイーカ゛"},
        {"漢a字ガ", "漢ａ字ガ"},   // no single-byte form: copied
        {"\"\"''\\~", "“”‘’＼～"},  // the other quotation marks, backslash and tilde
    };
    for (const Case& c : toNarrow) {
        EXPECT_EQ(SjisToHalfWidth(c.wide, out, sizeof out), std::string(c.narrow).size());
        EXPECT_STREQ(out, c.narrow);
    }
    // Every single byte with a wide form comes back to itself.
    for (int c = 1; c < 256; ++c) {
        char in[2] = {static_cast<char>(c), 0}, wide[8], back[8];
        if (SjisToFullWidth(in, wide, sizeof wide) != 2) continue;
        SjisToHalfWidth(wide, back, sizeof back);
        EXPECT_STREQ(back, in) << c;
    }
}

TEST(SjisTextTest, ConversionsStopAtTheBufferBetweenCharacters) {
    std::string longText(4095, 'a');
    std::string out(4096, '\x7F');
    // Widening doubles the length: 2047 characters fit in 4095 bytes, not a half one more.
    EXPECT_EQ(SjisToFullWidth(longText.c_str(), out.data(), 4096), 4094u);
    EXPECT_EQ(out[4094], 0);
    EXPECT_EQ(static_cast<uint8_t>(out[4092]), 0x82);
    // A double-byte character that does not fit whole is left out.
    char small[4];
    EXPECT_EQ(SjisToHalfWidth("aあい", small, sizeof small), 3u);
    EXPECT_STREQ(small, "aあ");
    EXPECT_EQ(SjisToHalfWidth("abあ", small, sizeof small), 2u);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(SjisCopyClamped(small, sizeof small, "abあ", 4), 2u);
    EXPECT_STREQ(small, "ab");
}

TEST(SjisTextTest, CaseConversionStepsOverDoubleByteCharacters) {
    // "\x83\x61" and "\x83\x41" are double-byte characters whose second bytes are letters.
    struct Case {
        void (*fn)(char*);
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {UpperCaseSjis, "az\x83\x61Qｱａ", "AZ\x83\x61Qｱａ"},
        {LowerCaseSjis, "AZ\x83\x41qＡ", "az\x83\x41qＡ"},
        {UpperCaseCp932, "az\x83\x61ａｚ漢", "AZ\x83\x61ＡＺ漢"},
        {LowerCaseCp932, "AZ\x83\x41ＡＺ", "az\x83\x41ａｚ"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        c.fn(s.data());
        EXPECT_EQ(s, c.out) << c.in;
    }
}

}  // namespace
