/*
 * Checks ReadNumberText against a table of texts, each case giving the result kind expected and,
 * for integer or real results, the value it must write through the matching out-pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/variable_commands.h"

namespace {

TEST(NumberTextTest, ReadsTextsAsTheExpressionConversionDoes) {
    struct Case {
        std::string text;
        NumberTextResult result;
        int64_t integer;
        double real;
    };
    const Case cases[] = {
        {"0x10", kNumberInteger, 16, 0},
        {"0x1f", kNumberInteger, 31, 0},
        {"0xFFFFFFFFFFFFFFFF", kNumberInteger, -1, 0},  // sixteen digits with the top bit: negative
        {"0x1G", kNumberInteger, 1, 0},                 // the digits up to the first other byte
        {"0x", kNumberBadHex, 0, 0},
        {"0x" + std::string(17, 'F'), kNumberBadHex, 0, 0},
        {"0X1F", kNumberInteger, 0, 0},  // capital X: a decimal text without leading digits
        {"12abc", kNumberInteger, 12, 0},
        {"", kNumberInteger, 0, 0},
        {"1.5", kNumberReal, 0, 1.5},
        {"1.9", kNumberReal, 0, 1.9},
        {"-5", kNumberNotNumber, 0, 0},
        {"1 2", kNumberNotNumber, 0, 0},
        {"1あ", kNumberNotNumber, 0, 0},
        {"99999999999999999999", kNumberInteger, static_cast<int64_t>(7766279631452241919ull), 0},  // wraps
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, so a case expecting 0 shows the reader wrote the value rather
        // than leaving it.
        int64_t integer = 99;
        double real = 99;
        EXPECT_EQ(ReadNumberText(c.text.c_str(), &integer, &real), c.result) << c.text;
        // Only the out-value matching the result is checked; bad-hex and not-a-number results
        // check neither.
        if (c.result == kNumberInteger) {
            EXPECT_EQ(integer, c.integer) << c.text;
        } else if (c.result == kNumberReal) {
            EXPECT_DOUBLE_EQ(real, c.real) << c.text;
        }
    }
}

}  // namespace
