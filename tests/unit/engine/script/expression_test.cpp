/*
 * Unit tests for the script expression evaluator. Each test builds opcode bytes, either from
 * assembler text with Asm or with the ExprCode builder, and runs them through the fixture's Int,
 * Real and Text helpers or through the evaluator entry points directly. It then compares the
 * result, the error number that TakeError reads and clears, and the global g_VariableReference
 * that evaluation leaves for the calling command. The fixture fills a scoped variable table with
 * arrays, scalars and system variables, and the tests read these by number. Tests that switch
 * declaration mode or load mode switch them back before returning, so the tests after them see the
 * default state.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/expression_stack.h"
#include "tests/unit/eval_fixture.h"

namespace {

// A quiet NaN, fed in through F literals to check how each stack treats a real that is not a
// number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets a fresh table holding the same variables, so the expected values below can be
// worked out from this setup alone.
class ExpressionTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        // 1000: integer [3][4] holding 10 * flat index; 1001: real [3][4] holding index + 0.5.
        vars.Int(1000, {3, 4});
        vars.Real(1001, {3, 4});
        // The flat index i runs over all 12 = 3 * 4 elements in row-major order. For example,
        // element [2][1] is i = 9, so it holds 90 in 1000 and 9.5 in 1001; the subscript tests
        // check these values.
        for (int i = 0; i < 12; ++i) {
            SetIntElement(1000, i, 10 * i);
            SetFloatElement(1001, i, i + 0.5);
        }
        // These scalars (text "hello", integer 42, real -2.75) are what the H1002, H1003 and H1004
        // cases read.
        vars.Text(1002, {}, "hello");
        vars.Int(1003, {}, 42);
        vars.Real(1004, {}, -2.75);
        // The tests expect H49 to read 999, H10 to read 3.141592653589793 and subscript 65 of 92
        // to read "A"; these values come from the fixture's registration.
        vars.System(49, 1);
        vars.System(10, 2);
        vars.System(92, 3, 256);
    }
    // The table is sized 1010, so variable numbers 1010 and above lie outside it; the declaration
    // and damaged-code tests rely on this for error 108010.
    ScopedVariableTable vars{1010};
};

// One row runs the same code on the integer stack (integer) and the real stack (real).
struct ArithmeticCase {
    const char* code;
    int64_t integer;  // EvalExprInt
    double real;      // EvalExprFloat
};

TEST_F(ExpressionTest, EveryOperatorInIntegerAndRealArithmetic) {
    const ArithmeticCase cases[] = {
        {"L7 L2 +", 9, 9.0},
        {"L7 L2 -", 5, 5.0},
        {"L7 L2 *", 14, 14.0},
        {"L7 L2 /", 3, 3.5},
        {"L-7 L2 /", -3, -3.5},
        // remainder and the bitwise operators keep the left operand in real arithmetic
        {"L7 L2 %", 1, 7.0},
        {"L-7 L2 %", -1, -7.0},
        {"L7 L-2 %", 1, 7.0},
        {"L6 L3 A", 2, 6.0},
        {"L6 L3 O", 7, 6.0},
        {"L6 L3 ^", 5, 6.0},
        {"L7 L2 =", 0, 0.0},
        {"L7 L7 =", 1, 1.0},
        {"L7 L2 !", 1, 1.0},
        {"L7 L7 !", 0, 0.0},
        {"L7 L2 >", 1, 1.0},
        {"L2 L7 >", 0, 0.0},
        {"L7 L2 <", 0, 0.0},
        {"L2 L7 <", 1, 1.0},
        {"L7 L7 Z", 1, 1.0},
        {"L6 L7 Z", 0, 0.0},
        {"L7 L7 S", 1, 1.0},
        {"L8 L7 S", 0, 0.0},
        {"L7 L0 &", 0, 0.0},
        {"L7 L-1 &", 1, 1.0},
        {"L0 L0 |", 0, 0.0},
        {"L0 L3 |", 1, 1.0},
        {"L7 R", -7, -7.0},
        {"L7 L2 ,", 7, 7.0},
        {"B-5 W300 I70000 + +", 70295, 70295.0},
        // real literals are truncated on the integer stack
        {"F2.5 L2 *", 4, 5.0},
        {"F-2.9 R", 2, 2.9},
        {"F7.9 L2 %", 1, 7.9},
        {"F1.5 F1.5 =", 1, 1.0},
        {"F0.5 F0.25 >", 0, 1.0},
        {"F0.5 L0 |", 0, 1.0},
    };
    for (const ArithmeticCase& c : cases) {
        // The code is assembled once, so both stacks run identical bytes; every row must also
        // report no error.
        ExprCode code = Asm(c.code);
        EXPECT_EQ(Int(code), c.integer) << c.code;
        EXPECT_EQ(Real(code), c.real) << c.code;
        EXPECT_EQ(TakeError(), 0u) << c.code;
    }
}

// Division by zero gives 0 on both stacks with no error. The integer remainder by zero is 0, while
// the real remainder keeps the left operand, 7.0. Integer overflow wraps: kMax + 1 = kMin, kMax *
// 2 = -2, and kMin / -1 stays kMin. The real stack converts the same operands to double and gets
// the unwrapped values, such as 2^63 for kMin / -1.
TEST_F(ExpressionTest, DivisionAndRemainderByZeroAndAtTheIntegerLimits) {
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        ExprCode code;
        int64_t integer;
        double real;
    };
    // A negative zero or a NaN divisor is handled like zero, so the sign of zero never leaks into
    // the result.
    const Case cases[] = {
        {Asm("L7 L0 /"), 0, 0.0},
        {Asm("L7 L0 %"), 0, 7.0},
        {Asm("F7 F0 /"), 0, 0.0},
        {Asm("F7 F-0 /"), 0, 0.0},
        {ExprCode().L(7).F(kNaN).Op('/'), 0, 0.0},
        {ExprCode().L(kMin).L(-1).Op('/'), kMin, 9223372036854775808.0},
        {ExprCode().L(kMin).L(-1).Op('%'), 0, -9223372036854775808.0},
        {ExprCode().L(kMax).L(1).Op('+'), kMin, 9223372036854775808.0},
        {ExprCode().L(kMin).L(1).Op('-'), kMax, -9223372036854775808.0},
        {ExprCode().L(kMax).L(2).Op('*'), -2, 18446744073709551614.0},
        {ExprCode().L(kMin).Op('R'), kMin, 9223372036854775808.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Int(c.code), c.integer);
        EXPECT_EQ(Real(c.code), c.real);
    }
    // A single check after the loop: no case in the table may leave an error.
    EXPECT_EQ(TakeError(), 0u);
}

TEST_F(ExpressionTest, RealsThatAreNotNumbers) {
    struct Case {
        char op;
        double result;
    };
    // unordered: = holds, ! fails, > and >= fail, < and <= hold; a NaN counts as false
    const Case cases[] = {{'=', 1.0}, {'!', 0.0}, {'>', 0.0}, {'Z', 0.0}, {'<', 1.0},
                          {'S', 1.0}, {'&', 0.0}, {'|', 1.0}};
    for (const Case& c : cases) {
        // NaN is tried as the left and as the right operand. With 1 as the other side, ! yields 0
        // and | yields 1 only because 1 is true.
        EXPECT_EQ(Real(ExprCode().F(kNaN).L(1).Op(c.op)), c.result) << c.op;
        EXPECT_EQ(Real(ExprCode().L(1).F(kNaN).Op(c.op)), c.result) << c.op;
    }
    // With 0 as the other operand, | yields 0, which shows the NaN itself counts as false.
    EXPECT_EQ(Real(ExprCode().F(kNaN).L(0).Op('|')), 0.0);
}

// The rule truncates toward zero, maps NaN to 0 and saturates at the int64 limits. 2^63 lies just
// past int64 max, so it clamps to max, while -2^63 is exactly int64 min.
TEST_F(ExpressionTest, RealResultsBecomeIntegersByOneRule) {
    struct Case {
        double value;
        int64_t expected;
    };
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {kNaN, 0},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
        {INFINITY, std::numeric_limits<int64_t>::max()},
        {9223372036854775808.0, std::numeric_limits<int64_t>::max()},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) {
        ExprCode code = ExprCode().F(c.value);
        // The same conversion must hold for EvalExprFloatToInt and for an F literal pushed onto
        // the integer stack.
        EXPECT_EQ(EvalExprFloatToInt(code.data(), code.size()), c.expected) << c.value;
        EXPECT_EQ(Int(code), c.expected) << c.value;  // a real literal on the integer stack
    }
}

TEST_F(ExpressionTest, StringConcatenationAndComparison) {
    // An empty literal is neutral in concatenation, and H1002 splices in the variable's text.
    EXPECT_EQ(Text(Asm("M'ab' M'cde' +")), "abcde");
    EXPECT_EQ(Text(Asm("M'ab' M'' + M'c' +")), "abc");
    EXPECT_EQ(Text(Asm("M'x' H1002 + M'!' +")), "xhello!");
    struct Case {
        const char* code;
        int64_t result;
    };
    const Case cases[] = {
        {"M'abc' M'abc' =", 1}, {"M'abc' M'abd' =", 0}, {"M'abc' M'ab' =", 0}, {"M'' M'' =", 1},
        {"M'abc' M'abc' !", 0}, {"M'abc' M'abd' !", 1}, {"M'ab' M'c' + M'abc' =", 1},
    };
    // = and ! on strings leave a number on both stacks, so Text returns its "<untouched>" marker,
    // meaning no string result was written.
    for (const Case& c : cases) {
        ExprCode code = Asm(c.code);
        EXPECT_EQ(Int(code), c.result) << c.code;
        // written on both stacks: real arithmetic reads the same answer
        EXPECT_EQ(Real(code), static_cast<double>(c.result)) << c.code;
        EXPECT_EQ(Text(code), "<untouched>") << c.code;
    }
    EXPECT_EQ(TakeError(), 0u);
}

TEST_F(ExpressionTest, NumbersAndStringsDoNotMix) {
    // The last case puts a string among the subscripts. Only the error is checked, not the value
    // that comes back.
    const char* cases[] = {"M'a' L1 +", "L1 M'a' +", "M'a' L1 =", "L1 M'a' !", "V1000 M'1' L1 )"};
    for (const char* c : cases) {
        Int(Asm(c));
        EXPECT_EQ(TakeError(), 160010u) << c;
    }
}

TEST_F(ExpressionTest, ConversionToString) {
    EXPECT_EQ(Text(Asm("L-42 s")), "-42");
    // Passing true reads through real arithmetic, so the literal keeps its fraction and prints
    // with six decimals.
    EXPECT_EQ(Text(Asm("F1.5 s"), true), "1.500000");
    EXPECT_EQ(Text(Asm("F1.5 s")), "1");  // the integer stack holds the truncated literal
    EXPECT_EQ(Text(Asm("L12 s M'px' +")), "12px");
    // s applied to a string passes the string through unchanged.
    EXPECT_EQ(Text(Asm("M'keep' s")), "keep");
    // a number result leaves the caller's buffer alone and yields length 0
    EXPECT_EQ(Text(Asm("L5")), "<untouched>");
    EXPECT_EQ(Text(Asm("F5"), true), "<untouched>");
}

// Hexadecimal needs a lower-case 0x and wraps at 64 bits, so 0xffffffffffffffff gives -1. Trailing
// characters that are not digits are ignored. A decimal fraction truncates on the integer stack
// (1.9 gives 1). A value too large saturates at int64 max. A leading minus, an inner space or a
// trailing double-byte pair reports 108210.
TEST_F(ExpressionTest, ConversionToNumber) {
    struct Case {
        const char* text;
        int64_t integer;
        double real;
        uint32_t error;
    };
    const Case cases[] = {
        {"0x1F", 31, 31.0, 0},
        {"0xffffffffffffffff", -1, -1.0, 0},
        {"0x8000000000000000", std::numeric_limits<int64_t>::min(), -9223372036854775808.0, 0},
        {"0x1Fzz", 31, 31.0, 0},
        {"0X1F", 0, 0.0, 0},  // passes the scan; no leading digit
        {"12abc", 12, 12.0, 0},
        {"1.9", 1, 1.9, 0},
        {"1.5e2", 150, 150.0, 0},
        {".5", 0, 0.5, 0},
        {"abc.5", 0, 0.0, 0},
        {"0X1.8p1.", 0, 0.0, 0},  // never a hexadecimal real
        {"99999999999999999999", std::numeric_limits<int64_t>::max(), 9223372036854775807.0, 0},
        {"", 0, 0.0, 0},
        {"-5", 0, 0.0, 108210},
        {"1 2", 0, 0.0, 108210},
        {"5\x82\xa0", 0, 0.0, 108210},
    };
    for (const Case& c : cases) {
        // The text becomes a single-quoted literal, and i converts it.
        ExprCode code = ExprCode().Str(c.text, '\'').Op('i');
        int64_t i = Int(code);
        EXPECT_EQ(TakeError(), c.error) << c.text;
        double d = Real(code);
        EXPECT_EQ(TakeError(), c.error) << c.text;
        // For cases that report an error, only the error matters; the values are not compared.
        if (c.error) continue;
        EXPECT_EQ(i, c.integer) << c.text;
        EXPECT_EQ(d, c.real) << c.text;
    }
}

TEST_F(ExpressionTest, HexadecimalTextsOutsideTheFormFailWithoutAReport) {
    // These cases are a bare prefix, a digit that is not hexadecimal, and 17 hex digits, one more
    // than fits 64 bits. Each yields 0 and records no error number.
    for (const char* text : {"0x", "0xg", "0x11111111111111111"}) {
        ExprCode code = ExprCode().Str(text).Op('i');
        EXPECT_EQ(Int(code), 0) << text;
        EXPECT_EQ(TakeError(), 0u) << text;
    }
    ExprCode code = ExprCode().Str("0x").Op('i');
    // Even without a report, the run itself fails, as the -1 from RunExpression shows.
    EXPECT_EQ(RunExpression(code.data(), code.size()), -1);
}

TEST_F(ExpressionTest, ConversionToNumberNeedsAString) {
    Int(Asm("L5 i"));
    EXPECT_EQ(TakeError(), 160011u);
}

// An unknown escape keeps only its character (\q gives q). The bytes \x95 and \x81 start a pair,
// so the byte after them is copied as is, even if it is a backslash or the delimiter.
TEST_F(ExpressionTest, StringLiteralEscapesAndDoubleByteCharacters) {
    struct Case {
        std::string raw;  // operand between the delimiters
        char delimiter;
        std::string text;
    };
    const Case cases[] = {
        {"a\\qb", '"', "aqb"},
        {"a\\\\b", '"', "a\\b"},
        {"a\\nb", '"', "a\nb"},
        {"a\\tb", '"', "a\tb"},
        {"ab\\", '"', "ab"},  // a backslash right before the delimiter ends the literal
        {"\x95\\x", '"', "\x95\\x"},        // the second byte of a pair is never an escape
        {"\x81@x", '@', "\x81@x"},          // nor the delimiter
        {"ab\"cd", '\'', "ab\"cd"},
    };
    // Str wraps raw in the given delimiter, so the evaluator sees the literal exactly as written
    // in the row.
    for (const Case& c : cases) EXPECT_EQ(Text(ExprCode().Str(c.raw, c.delimiter)), c.text) << c.raw;

    // the literal ends at the first delimiter even when the operand goes on
    EXPECT_EQ(Text(ExprCode().Record('M', "\"ab\"cd", 6)), "ab");
}

TEST_F(ExpressionTest, StringLiteralsAreBoundedByTheirOperandAndTheSlot) {
    // no closing delimiter: the operand ends the text; a lead byte without its pair is dropped
    EXPECT_EQ(Text(ExprCode().Record('M', "\"abc", 4)), "abc");
    // The lead byte \x82 has no second byte inside the operand, so it is dropped rather than kept
    // as half a character.
    EXPECT_EQ(Text(ExprCode().Record('M', "\"ab\x82", 4)), "ab");

    std::string big(5000, 'x');
    // A string slot holds at most 4095 bytes of text, so 5000 bytes are cut to 4095.
    EXPECT_EQ(Text(ExprCode().Str(big)), std::string(4095, 'x'));
    // a double-byte character that would end past byte 4095 is left out whole
    std::string pairs = std::string(4094, 'x') + "\x82\xa0";
    // 4094 bytes plus a 2-byte pair would end at byte 4096, so the whole pair is left out.
    EXPECT_EQ(Text(ExprCode().Str(pairs)), std::string(4094, 'x'));
    // concatenation stops at the slot too, between characters
    std::string left(4000, 'a'), right = std::string(94, 'b') + "\x82\xa0\x82\xa0";
    // 4000 + 94 = 4094 bytes fit, but the next pair would again pass 4095, so the result stops at
    // the b run, not halfway through a pair.
    EXPECT_EQ(Text(ExprCode().Str(left).Str(right).Op('+')), left + std::string(94, 'b'));
    EXPECT_EQ(TakeError(), 0u);
}

TEST_F(ExpressionTest, VariablesOfEachTypeOnBothStacks) {
    EXPECT_EQ(Int(Asm("H1003 L1 +")), 43);
    // An integer variable read by real arithmetic divides exactly: 42 / 2 = 21.0.
    EXPECT_EQ(Real(Asm("H1003 L2 /")), 21.0);
    // A real variable on the integer stack truncates: -2.75 becomes -2.
    EXPECT_EQ(Int(Asm("H1004")), -2);
    EXPECT_EQ(Real(Asm("H1004")), -2.75);
    EXPECT_EQ(Text(Asm("H1002")), "hello");
    EXPECT_EQ(Int(Asm("H49")), 999);
    EXPECT_EQ(Real(Asm("H10")), 3.141592653589793);
    EXPECT_EQ(Int(Asm("H10")), 3);
    EXPECT_EQ(Text(Asm("V92 L65 )")), "A");

    // an element may hold far more than a slot: it arrives cut at 4095 bytes
    SetStringElement(1002, 0, std::string(10000, 'q').c_str());
    EXPECT_EQ(Text(Asm("H1002")), std::string(4095, 'q'));
    EXPECT_EQ(TakeError(), 0u);
}

// The element index is row * 4 + column for the 3 by 4 array 1000, so [2][1] = 9 and holds 90. A
// subscript out of range reports 107010. A subscript after the last dimension must be 0.
// Subscripts left out count as 0, so [2] is index 8. In the last case the inner V1000[0][1] = 10,
// divided by 10 gives 1, so the outer element is [1][2] = 6, holding 60.
TEST_F(ExpressionTest, SubscriptsAddressRowMajorElements) {
    struct Case {
        const char* code;
        int64_t integer;
        int64_t index;
        uint32_t error;
    };
    const Case cases[] = {
        {"V1000 L2 L1 )", 90, 9, 0},
        {"V1000 L0 L0 )", 0, 0, 0},
        {"V1000 L2 L3 )", 110, 11, 0},
        {"V1000 L1 L1 L1 + )", 60, 6, 0},
        {"V1000 L3 L0 )", 0, -1, 107010},
        {"V1000 L0 L4 )", 0, -1, 107010},
        {"V1000 L-1 L0 )", 0, -1, 107010},
        {"V1000 L0 L0 L1 )", 0, -1, 107010},  // a subscript beyond the dimensions must be 0
        {"V1000 L0 L0 L0 )", 0, 0, 0},
        {"V1000 L2 )", 80, 8, 0},  // missing subscripts count as 0
        {"V1003 L0 )", 42, 0, 0},
        {"V1000 V1000 L0 L1 ) L10 / L2 )", 60, 6, 0},  // a subscript read through another one
    };
    for (const Case& c : cases) {
        // -1 is reset before each case so that a stale index from the previous case cannot pass
        // the check.
        g_VariableReference.elementIndex = -1;
        EXPECT_EQ(Int(Asm(c.code)), c.integer) << c.code;
        EXPECT_EQ(TakeError(), c.error) << c.code;
        if (!c.error) {
            EXPECT_EQ(g_VariableReference.elementIndex, c.index) << c.code;
        }
    }
    // After a read, the reference keeps the number, the count and the subscripts in the order they
    // were written.
    Int(Asm("V1000 L2 L1 )"));
    EXPECT_EQ(g_VariableReference.variableNumber, 1000u);
    EXPECT_EQ(g_VariableReference.subscriptCount, 2);
    EXPECT_EQ(g_VariableReference.subscripts[0], 2);
    EXPECT_EQ(g_VariableReference.subscripts[1], 1);
}

// Subscripts are always integers: 5 / 2 becomes 2, giving [2][1] = 9 and 9.5. F2.9 truncates to 2,
// giving [2][3] = 11, and 11.5 + 0.25 = 11.75.
TEST_F(ExpressionTest, SubscriptsOfARealExpressionAreIntegers) {
    // 5 / 2 inside the subscript is 2, not 2.5; the element then arrives as a real
    EXPECT_EQ(Real(Asm("V1001 L5 L2 / L1 )")), 9.5);
    EXPECT_EQ(Real(Asm("V1001 F2.9 L3 ) F0.25 +")), 11.75);
    // The element [1][1] = 50 becomes the right operand of a real remainder, which keeps the left
    // operand, 7.0. The reference still records index 5.
    EXPECT_EQ(Real(Asm("L7 V1000 L1 L1 ) %")), 7.0);
    EXPECT_EQ(g_VariableReference.elementIndex, 5);
}

TEST_F(ExpressionTest, DeclarationModeReadsDimensionsWithoutBounds) {
    // In declaration mode the subscripts are recorded as dimensions without a bounds check, so 10
    // and 20 pass on a 3 by 4 array.
    g_VariableReference.declarationMode = 1;
    Int(Asm("V1000 L10 L20 )"));
    EXPECT_EQ(TakeError(), 0u);
    EXPECT_EQ(g_VariableReference.variableNumber, 1000u);
    EXPECT_EQ(g_VariableReference.subscriptCount, 2);
    EXPECT_EQ(g_VariableReference.subscripts[0], 10);
    EXPECT_EQ(g_VariableReference.subscripts[1], 20);

    // a scalar declaration pushes nothing
    EXPECT_EQ(Int(Asm("H1003")), 0);
    EXPECT_EQ(g_VariableReference.variableNumber, 1003u);
    EXPECT_EQ(g_VariableReference.subscriptCount, 0);

    // dimensions computed from variables still read them
    Int(Asm("V1000 H1003 L2 * V1000 L0 L1 ) )"));
    EXPECT_EQ(g_VariableReference.subscriptCount, 2);
    EXPECT_EQ(g_VariableReference.subscripts[0], 84);
    EXPECT_EQ(g_VariableReference.subscripts[1], 10);

    // the number itself is still checked: the declaring command goes on to use it
    Int(Asm("V1010 L1 )"));
    EXPECT_EQ(TakeError(), 108010u);
    // Declaration mode is switched back off so that later tests run in normal mode.
    g_VariableReference.declarationMode = 0;
}

TEST_F(ExpressionTest, ReferencesLeftForTheCommand) {
    // The v opcode refers to the whole array and raises wholeArray; the next evaluation clears it
    // again.
    Int(Asm("v1000"));
    EXPECT_EQ(g_VariableReference.wholeArray, 1);
    EXPECT_EQ(g_VariableReference.variableNumber, 1000u);
    Int(Asm("H1003"));
    EXPECT_EQ(g_VariableReference.wholeArray, 0);  // cleared by every evaluation

    struct Case {
        const char* code;
        uint8_t prefixKind;
    };
    // The backtick prefix gives kind 1, # gives kind 2, and $ or no variable at all gives 0.
    const Case cases[] = {{"H`1003", 1}, {"H#1003", 2}, {"H$1003", 0}, {"V`1000 L0 L0 )", 1},
                          {"v#1000", 2}, {"L1", 0}};
    for (const Case& c : cases) {
        // The 9 is a value no opcode writes, so a case passes only if evaluation really stored the
        // kind.
        g_VariableReference.prefixKind = 9;
        Int(Asm(c.code));
        EXPECT_EQ(g_VariableReference.prefixKind, c.prefixKind) << c.code;
    }
    // the number and index stay until the next variable opcode
    Int(Asm("V1000 L1 L2 )"));
    Int(Asm("L5"));
    EXPECT_EQ(g_VariableReference.variableNumber, 1000u);
    // [1][2] = 6 survives the L5 evaluation, which contains no variable opcode.
    EXPECT_EQ(g_VariableReference.elementIndex, 6);
}

TEST_F(ExpressionTest, LoadModeRefusesVariablesQuietly) {
    // With false installed (load mode), variable opcodes fail the run and raise g_EvalError to 1,
    // but record no error number. Literal arithmetic still evaluates.
    InstallExpressionOperators(false);
    for (const char* code : {"H1003", "V1000 L0 L0 )", "v1000"}) {
        g_EvalError = 0;
        ExprCode c = Asm(code);
        EXPECT_EQ(RunExpression(c.data(), c.size()), -1) << code;
        EXPECT_EQ(g_EvalError, 1) << code;
        EXPECT_EQ(TakeError(), 0u) << code;
    }
    g_EvalError = 0;
    EXPECT_EQ(Int(Asm("L2 L3 *")), 6);
    EXPECT_EQ(g_EvalError, 0);
    InstallExpressionOperators(true);
}

// deep opens 128 subscripted variables, one inside another. wide pushes 256 values before opening
// one. full pushes 1025 bytes, and strings pushes 1024 literals. Each of these limits must end the
// run with its own error number, as the table below lists.
TEST_F(ExpressionTest, DamagedCodeEndsTheEvaluationWithANumberedError) {
    ExprCode deep;
    for (int i = 0; i < 128; ++i) deep.V(1000);
    ExprCode wide;
    for (int i = 0; i < 256; ++i) wide.B(0);
    wide.V(1000);
    ExprCode full;
    for (int i = 0; i < 1025; ++i) full.B(1);
    ExprCode strings;
    for (int i = 0; i < 1024; ++i) strings.Str("s");
    struct Case {
        const char* name;
        ExprCode code;
        uint32_t error;
        // cut removes bytes from the end, so a valid record can be made to end early.
        int32_t cut = 0;  // bytes taken off the end
    };
    const Case cases[] = {
        {"cut header", Asm("B1 B2 +"), 900031, 2},
        {"operand past the end", ExprCode().L(1), 900031, 1},
        {"B with two bytes", ExprCode().Record('B', "\x01\x02", 2), 900031},
        {"H with two bytes", ExprCode().Record('H', "$\xe8", 2), 900031},
        {"operator with an operand", ExprCode().B(1).B(2).Record('+', "x", 1), 900031},
        {"empty literal", ExprCode().Record('M', nullptr, 0), 900031},
        {"unknown opcode", ExprCode().Op('x'), 900030},
        {"opcode zero", ExprCode().Op(0), 900030},
        {"nothing to add", ExprCode().Op('+'), 900033},
        {"one operand", ExprCode().B(1).Op('*'), 900033},
        {"nothing to negate", ExprCode().Op('R'), 900033},
        {"close without open", Asm("L1 )"), 900035},
        {"placeholder consumed", Asm("L1 V1000 + )"), 900033},
        {"nine subscripts", Asm("V1000 B0 B0 B0 B0 B0 B0 B0 B0 B0 )"), 107011},
        {"too deep", deep, 107012},
        {"opened above 255", wide, 107012},
        {"stack full", full, 900032},
        {"string slots used up", strings, 900034},
        {"variable past the table", Asm("H1010"), 108010},
        {"subscripted past the table", Asm("V65535 L0 )"), 108010},
        {"whole array past the table", Asm("v1010"), 108010},
    };
    for (const Case& c : cases) {
        // run from a heap copy of exactly the bytes given, so that reading past them is caught
        size_t length = c.code.bytes.size() - static_cast<size_t>(c.cut);
        uint8_t* heap = new uint8_t[length];
        std::memcpy(heap, c.code.data(), length);
        EXPECT_EQ(RunExpression(heap, static_cast<int32_t>(length)), -1) << c.name;
        delete[] heap;
        EXPECT_EQ(TakeError(), c.error) << c.name;
    }
}

TEST_F(ExpressionTest, EvaluatorTableByResultAndExpressionType) {
    // The table is indexed by expression type 1 to 4. Types 1 and 3 use the integer evaluators and
    // types 2 and 4 the real ones. Only type 4 converts to string through EvalExprString2, and
    // every type assigns to a real through EvalExprFloat.
    const ExpressionEvaluatorTableType& t = ExpressionEvaluatorTable;
    EvalIntFn ints[] = {EvalExprInt, EvalExprFloatToInt, EvalExprInt, EvalExprFloatToInt};
    EvalFloatFn reals[] = {EvalExprIntToFloat, EvalExprFloat, EvalExprIntToFloat, EvalExprFloat};
    EvalStringFn strings[] = {EvalExprString, EvalExprString, EvalExprString, EvalExprString2};
    for (int type = 1; type <= 4; ++type) {
        EXPECT_EQ(t.toInt[type], ints[type - 1]) << type;
        EXPECT_EQ(t.toFloat[type], reals[type - 1]) << type;
        EXPECT_EQ(t.toFloatAssign[type], EvalExprFloat) << type;
        EXPECT_EQ(t.toString[type], strings[type - 1]) << type;
    }
}

TEST_F(ExpressionTest, AnEmptyExpressionYieldsZero) {
    // A value is left behind first, so the null call must yield 0 rather than the stale 77.
    Int(Asm("L77"));
    EXPECT_EQ(EvalExprInt(nullptr, 0), 0);
    Real(Asm("F7.5"));
    EXPECT_EQ(EvalExprFloat(nullptr, 0), 0.0);
}

// Integer code of one operand, or two and an operator, is read without the evaluator's stack:
// the value, the errors and the reference left for the command must be the evaluator's own, and
// code of any other form must go to the evaluator.
TEST_F(ExpressionTest, DirectIntegerReadsAreTheEvaluatorsOwn) {
    // 1005 is a one-dimensional array of 5 elements holding 100 to 104, so subscripts 5 and -1
    // fall outside it.
    vars.Int(1005, {5});
    for (int i = 0; i < 5; ++i) SetIntElement(1005, i, 100 + i);
    vars.System(50, 1, 11);  // the call parameters
    vars.System(54, 1, 11);  // the return values
    // At call depth 2, the slots set here are the ones the V50 B3 ) and V54 B1 ) cases subscript.
    auto ctx = std::make_unique<ThreadContext>();
    ctx->callDepth = 2;
    ctx->callInt[2][3] = 77;
    ctx->returnInt[2][1] = -5;
    g_CurrentContext = ctx.get();
    struct Case {
        const char* code;
        bool direct;
    };
    const Case cases[] = {
        // literals, as integer arithmetic pushes them
        {"B-5", true}, {"W-300", true}, {"I70000", true}, {"L-9", true}, {"F-2.75", true}, {"F1e300", true},
        // plain variables: integer, real, system, with prefixes; texts and missing records go on
        {"H1003", true}, {"H`1003", true}, {"H#1004", true}, {"H49", true}, {"H10", true}, {"H1002", false},
        {"H1009", false}, {"H2000", false},
        // one literal subscript of a variable of at most one dimension
        {"V1005 B3 )", true}, {"V#1005 I4 )", true}, {"V1003 B0 )", true}, {"V50 B3 )", true}, {"V54 B1 )", true},
        {"V1005 B5 )", false}, {"V1005 B-1 )", false}, {"V1003 B1 )", false}, {"V1000 B1 )", false},
        {"V1005 H1003 )", false}, {"V1002 B0 )", false}, {"V2000 B0 )", false},
        // two operands and an operator
        {"H1003 B0 /", true}, {"H1003 B0 %", true}, {"L-9223372036854775807 B1 -", true},
        {"L-9223372036854775807 L-1 -", true}, {"L-9223372036854775807 L-1 /", true}, {"L3037000500 L3037000500 *", true},
        {"V50 B3 ) V54 B1 ) +", true}, {"V1005 B1 ) H`1003 -", true}, {"H#1004 V1005 B2 ) *", true},
        // anything else
        {"H1003 H1002 +", false}, {"L1 L2 L3 + +", false}, {"H1003 R", false}, {"B1 B2 ,", false},
        {"H1003 B2", false}, {"M\"7\"", false}, {"v1000", false}, {"", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // every operator on operands that tell its result apart: equal, lower, higher, zero
    static std::vector<std::string> binaries;
    // 6 pairs times 16 operators make 96 cases. The pairs give equal (42, 42), lower, higher and
    // zero divisor operands, plus a negative dividend.
    for (const char* pair : {"H1003 B42 ", "B2 B3 ", "B3 B2 ", "B-7 B0 ", "B0 B-7 ", "B-7 B2 "})
        for (char op : std::string("+-*/%=!><ZSAO^&|")) binaries.push_back(pair + std::string(1, op));
    for (const std::string& b : binaries) all.push_back({b.c_str(), true});
    // The sentinel writes values no evaluation leaves behind, so any field a path fails to write,
    // or writes differently, shows up in the comparison.
    auto sentinel = [] {
        g_VariableReference.variableNumber = 7;
        g_VariableReference.elementIndex = 9;
        g_VariableReference.prefixKind = 9;
        g_VariableReference.wholeArray = 1;
        g_VariableReference.subscriptCount = 5;
        g_VariableReference.subscripts[0] = 3;
    };
    for (const Case& c : all) {
        const ExprCode code = Asm(c.code);
        sentinel();
        g_ExpressionStack.mode = 1;
        // The expected value, reference and error come from the full evaluator, read from the
        // first integer stack slot.
        RunExpression(code.data(), code.size());
        const int64_t want = g_ExpressionStack.ints[0];
        const VariableReference left = g_VariableReference;
        const uint32_t error = TakeError();

        sentinel();
        int64_t got = 0;
        // EvalDirectInt returns whether it handled the code itself. When it did, the value, the
        // error and every reference field must match the evaluator's run.
        EXPECT_EQ(EvalDirectInt(code.data(), code.size(), &got), c.direct) << c.code;
        if (c.direct) {
            EXPECT_EQ(got, want) << c.code;
            EXPECT_EQ(error, 0u) << c.code;
            EXPECT_EQ(g_VariableReference.variableNumber, left.variableNumber) << c.code;
            EXPECT_EQ(g_VariableReference.elementIndex, left.elementIndex) << c.code;
            EXPECT_EQ(g_VariableReference.prefixKind, left.prefixKind) << c.code;
            EXPECT_EQ(g_VariableReference.wholeArray, left.wholeArray) << c.code;
            EXPECT_EQ(g_VariableReference.subscriptCount, left.subscriptCount) << c.code;
            EXPECT_EQ(g_VariableReference.subscripts[0], left.subscripts[0]) << c.code;
        }
        // The direct path must record no error of its own, whether or not it took the code.
        EXPECT_EQ(TakeError(), 0u) << c.code;
        sentinel();
        // The fixture's Int path must agree with the raw run on both the value and the error.
        EXPECT_EQ(Int(code), want) << c.code;
        EXPECT_EQ(TakeError(), error) << c.code;
        EXPECT_EQ(g_VariableReference.elementIndex, left.elementIndex) << c.code;
    }

    // Neither in declaration mode nor in load mode is anything read directly.
    const ExprCode plain = Asm("H1003");
    int64_t v;
    // In declaration mode even a plain variable is refused by the direct path.
    g_VariableReference.declarationMode = 1;
    EXPECT_FALSE(EvalDirectInt(plain.data(), plain.size(), &v));
    g_VariableReference.declarationMode = 0;
    InstallExpressionOperators(false);
    EXPECT_FALSE(EvalDirectInt(plain.data(), plain.size(), &v));
    const ExprCode literal = Asm("B1 B2 +");
    // In load mode, code made only of literals is still read directly: 1 + 2 = 3.
    EXPECT_TRUE(EvalDirectInt(literal.data(), literal.size(), &v));
    EXPECT_EQ(v, 3);
    InstallExpressionOperators(true);
}

}  // namespace
