/*
 * Checks ReadNumberText against a table of texts, each case giving the kind it returns and, for
 * the integer and real kinds, the value it writes through the matching output pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/number_text.h"

namespace {

TEST(NumberTextTest, ReadsTextsAsTheExpressionConversionDoes) {
    struct Case {
        std::string text;
        NumberTextKind result;
        int64_t integer;
        double real;
    };
    // Hex needs a lowercase 0x and one to sixteen digits; a leading minus, an inner space or a
    // multibyte character makes the whole text not a number.
    const Case cases[] = {
        {"0x10", kNumberTextInteger, 16, 0},
        {"0x1f", kNumberTextInteger, 31, 0},
        {"0xFFFFFFFFFFFFFFFF", kNumberTextInteger, -1, 0},  // sixteen digits with the top bit: negative
        {"0x1G", kNumberTextInteger, 1, 0},                 // the digits up to the first other byte
        {"0x", kNumberTextBadHex, 0, 0},
        {"0x" + std::string(17, 'F'), kNumberTextBadHex, 0, 0},
        {"0X1F", kNumberTextInteger, 0, 0},  // capital X: a decimal text without leading digits
        {"12abc", kNumberTextInteger, 12, 0},
        {"", kNumberTextInteger, 0, 0},
        {"1.5", kNumberTextReal, 0, 1.5},
        {"1.9", kNumberTextReal, 0, 1.9},
        {"-5", kNumberTextNotANumber, 0, 0},
        {"1 2", kNumberTextNotANumber, 0, 0},
        {"1あ", kNumberTextNotANumber, 0, 0},
        {"99999999999999999999", kNumberTextInteger, INT64_MAX, 0},  // saturates
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, and only the output that matches the returned kind is
        // compared, so nothing is asserted about a value the reader was not meant to write.
        int64_t integer = 99;
        double real = 99;
        EXPECT_EQ(ReadNumberText(c.text.c_str(), &integer, &real), c.result) << c.text;
        if (c.result == kNumberTextInteger) {
            EXPECT_EQ(integer, c.integer) << c.text;
        } else if (c.result == kNumberTextReal) {
            EXPECT_DOUBLE_EQ(real, c.real) << c.text;
        }
    }
}

}  // namespace
