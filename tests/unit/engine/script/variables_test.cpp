/*
 * Tests the variable table through direct calls: the size check, declarations made with the
 * ScopedVariableTable helpers, the typed element getters and setters, and the compound assignment
 * functions in ArrayAssignTable. Each test declares numbers from 1000 in the fixture's table, then
 * reads back elements and record fields. Errors are taken and cleared with TakeError, so an
 * expected 0 also proves that no error was left pending. Calls out of range or on the wrong type
 * return -1 and leave storage as it was.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/unit/eval_fixture.h"

namespace {

class VariablesTest : public EvalTest {
protected:
    ScopedVariableTable vars{1010};
};

TEST_F(VariablesTest, SizeChecks) {
    struct Case {
        std::initializer_list<uint32_t> dims;
        int32_t result;
        int64_t elements;
        uint32_t error;
    };
    // {} is a scalar of one element. 4,000,001 is over the limit, a zero in any dimension gives
    // 101110, and 65536^4 = 2^64 would wrap 64 bits.
    const Case cases[] = {
        {{}, 0, 1, 0},
        {{3, 4}, 0, 12, 0},
        {{2000, 2000}, 0, 4000000, 0},
        {{4000001}, -1, 0, 101100},
        {{0}, -1, 0, 101110},
        {{3, 0, 5}, -1, 0, 101110},
        {{65536, 65536, 65536, 65536}, -1, 0, 101100},  // the product would overflow 64 bits
        {{4294967295u, 4294967295u, 4294967295u}, -1, 0, 101100},
    };
    for (const Case& c : cases) {
        vars.Shape(1000, c.dims);
        // The count is zeroed first so that a refused size shows as 0; only a successful check
        // stores the product.
        vars.Record(1000).elementCount = 0;
        EXPECT_EQ(CheckVariableSize(1000), c.result);
        EXPECT_EQ(vars.Record(1000).elementCount, c.elements);
        EXPECT_EQ(TakeError(), c.error);
    }
}

TEST_F(VariablesTest, DeclarationsFillEveryElement) {
    ASSERT_EQ(vars.Int(1000, {3, 4}, -7), 0);
    ASSERT_EQ(vars.Real(1001, {2}, 2.5), 0);
    ASSERT_EQ(vars.Text(1002, {3}, "ab"), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(GetIntElement(1000, i), -7);
    EXPECT_EQ(GetFloatElement(1001, 1), 2.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(GetStringElement(1002, i), "ab");
        // Capacity 3 is the two bytes of "ab" plus the terminator.
        EXPECT_EQ(vars.Record(1002).stringCapacities[i], 3);
    }
    // every element owns its text
    SetStringElement(1002, 0, "changed");
    EXPECT_STREQ(GetStringElement(1002, 1), "ab");
    // declaring again resets the elements
    SetIntElement(1000, 5, 99);
    ASSERT_EQ(vars.Int(1000, {3, 4}, 1), 0);
    EXPECT_EQ(GetIntElement(1000, 5), 1);
}

TEST_F(VariablesTest, ChangingTypeKeepsOnlyTheNewStorage) {
    ASSERT_EQ(vars.Int(1000, {10}, 3), 0);
    ASSERT_EQ(vars.Text(1000, {4}, "x"), 0);
    VariableRecord& r = vars.Record(1000);
    // Redeclaring with another type frees the old storage, and reads of the old kind then give 0
    // or nullptr.
    EXPECT_EQ(r.intValues, nullptr);
    EXPECT_EQ(r.elementCount, 4);
    EXPECT_EQ(GetIntElement(1000, 0), 0);
    EXPECT_STREQ(GetStringElement(1000, 3), "x");
    ASSERT_EQ(vars.Real(1000, {2}, 1.5), 0);
    EXPECT_EQ(r.stringValues, nullptr);
    EXPECT_EQ(GetStringElement(1000, 0), nullptr);
    EXPECT_EQ(GetFloatElement(1000, 1), 1.5);
}

TEST_F(VariablesTest, AFailedDeclarationLeavesNoElementBeyondTheStorage) {
    ASSERT_EQ(vars.Int(1000, {10}, 5), 0);
    // too large: the count stays that of the storage the record still has
    EXPECT_EQ(vars.Int(1000, {5000000}, 1), -1);
    EXPECT_EQ(TakeError(), 101100u);
    // The count stays 10 so that access stays within the storage still held: index 9 reads 5 and
    // index 10 reads 0.
    EXPECT_EQ(vars.Record(1000).elementCount, 10);
    EXPECT_EQ(GetIntElement(1000, 9), 5);
    EXPECT_EQ(GetIntElement(1000, 10), 0);
    // a failed change of type: the new type has no storage, so every element is out of range
    EXPECT_EQ(vars.Real(1000, {0}, 1.0), -1);
    EXPECT_EQ(TakeError(), 101110u);
    EXPECT_EQ(GetFloatElement(1000, 0), 0.0);
    EXPECT_EQ(SetFloatElement(1000, 0, 2.0), -1);
    Int(Asm("H1000"));
    EXPECT_EQ(TakeError(), 0u);
}

TEST_F(VariablesTest, AccessorsOutOfRangeChangeNothing) {
    ASSERT_EQ(vars.Int(1000, {3}, 1), 0);
    ASSERT_EQ(vars.Real(1001, {3}, 1.0), 0);
    ASSERT_EQ(vars.Text(1002, {3}, "t"), 0);
    for (int32_t index : {-1, 3, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(GetIntElement(1000, index), 0) << index;
        EXPECT_EQ(GetFloatElement(1001, index), 0.0) << index;
        EXPECT_EQ(GetStringElement(1002, index), nullptr) << index;
        EXPECT_EQ(SetIntElement(1000, index, 5), -1) << index;
        EXPECT_EQ(SetFloatElement(1001, index, 5.0), -1) << index;
        EXPECT_EQ(SetStringElement(1002, index, "x"), -1) << index;
        EXPECT_EQ(SetStringElementN(1002, index, "x", 1), -1) << index;
    }
    // numbers beyond the table
    EXPECT_EQ(GetIntElement(5000, 0), 0);
    EXPECT_EQ(SetIntElement(5000, 0, 1), -1);
    EXPECT_EQ(GetStringElement(5000, 0), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetIntElement(1000, i), 1);
        EXPECT_EQ(GetFloatElement(1001, i), 1.0);
        EXPECT_STREQ(GetStringElement(1002, i), "t");
    }
    EXPECT_EQ(TakeError(), 0u);
}

TEST_F(VariablesTest, SettersConvertNumbersAndRefuseTheWrongKind) {
    ASSERT_EQ(vars.Int(1000, {2}), 0);
    ASSERT_EQ(vars.Real(1001, {2}), 0);
    ASSERT_EQ(vars.Text(1002, {2}), 0);
    // A setter of the other numeric kind converts the value: -3 stored into a real reads -3.0.
    EXPECT_EQ(SetIntElement(1001, 0, -3), 0);
    EXPECT_EQ(GetFloatElement(1001, 0), -3.0);
    struct Case {
        double value;
        int64_t stored;
    };
    // Reals stored into an integer truncate toward zero, NaN becomes 0, and values beyond the
    // range saturate at the int64 maximum.
    const Case truncations[] = {{2.9, 2}, {-2.9, -2}, {NAN, 0}, {1e300, std::numeric_limits<int64_t>::max()}};
    for (const Case& c : truncations) {
        EXPECT_EQ(SetFloatElement(1000, 1, c.value), 0);
        EXPECT_EQ(GetIntElement(1000, 1), c.stored) << c.value;
    }
    EXPECT_EQ(SetIntElement(1002, 0, 1), -1);
    EXPECT_EQ(TakeError(), 101140u);
    EXPECT_EQ(SetFloatElement(1002, 0, 1.0), -1);
    EXPECT_EQ(TakeError(), 101140u);
    EXPECT_EQ(SetStringElement(1000, 0, "x"), -1);
    EXPECT_EQ(TakeError(), 101140u);
    // A refused setter leaves the element at its declared 0.
    EXPECT_EQ(GetIntElement(1000, 0), 0);
}

TEST_F(VariablesTest, StringElementsGrowToExactlyTheirText) {
    ASSERT_EQ(vars.Text(1002, {2}, "abc"), 0);
    VariableRecord& r = vars.Record(1002);
    EXPECT_EQ(SetStringElement(1002, 0, "a"), 0);
    // Capacity 4 comes from "abc" plus the terminator. Growth sets exactly length + 1, which is 9
    // for "abcdefgh".
    EXPECT_EQ(r.stringCapacities[0], 4);  // shorter texts keep the buffer
    EXPECT_EQ(SetStringElement(1002, 0, "abcdefgh"), 0);
    EXPECT_EQ(r.stringCapacities[0], 9);
    EXPECT_STREQ(GetStringElement(1002, 0), "abcdefgh");
    // The N form copies all 5 bytes given, the embedded zero included, and adds a terminator.
    EXPECT_EQ(SetStringElementN(1002, 1, "xyz\0w", 5), 0);
    EXPECT_EQ(std::memcmp(GetStringElement(1002, 1), "xyz\0w\0", 6), 0);
    // an element's own text, or part of it, may be stored back into it
    EXPECT_EQ(SetStringElement(1002, 0, GetStringElement(1002, 0) + 3), 0);
    EXPECT_STREQ(GetStringElement(1002, 0), "defgh");

    // the capacity is 16 bits: longer texts are cut at 65,534 bytes, between characters
    std::string big(70000, 'z');
    EXPECT_EQ(SetStringElement(1002, 0, big.c_str()), 0);
    EXPECT_EQ(std::strlen(GetStringElement(1002, 0)), 65534u);
    EXPECT_EQ(r.stringCapacities[0], 65535);
    // 65533 single bytes plus a two-byte character would end at byte 65535, past the 65534 limit,
    // so the character is dropped whole.
    std::string pairs = std::string(65533, 'z') + "\x82\xa0";
    EXPECT_EQ(SetStringElement(1002, 1, pairs.c_str()), 0);
    EXPECT_EQ(std::strlen(GetStringElement(1002, 1)), 65533u);
    ASSERT_EQ(vars.Text(1003, {1}, big), 0);
    EXPECT_EQ(std::strlen(GetStringElement(1003, 0)), 65534u);
}

TEST_F(VariablesTest, IntegerCompoundAssignments) {
    const int64_t kMin = std::numeric_limits<int64_t>::min();
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int op;
        int64_t element, value, result;
    };
    // Op indices: 0 assigns, 1 adds, 2 subtracts, 3 multiplies, 4 divides, 5 takes the remainder,
    // and 6 to 8 are and, or and xor. Division or remainder by 0 leaves the element, and division
    // truncates toward zero (-9 / 2 = -4). Overflow wraps, so kMax + 1 is kMin, kMin / -1 stays
    // kMin and kMin % -1 is 0.
    const Case cases[] = {
        {0, 5, 9, 9},     {1, 5, 9, 14},   {2, 5, 9, -4},  {3, 5, 9, 45},     {4, 9, 2, 4},
        {4, -9, 2, -4},   {4, 9, 0, 9},    {5, 9, 4, 1},   {5, -9, 4, -1},    {5, 9, 0, 9},
        {6, 6, 3, 2},     {7, 6, 3, 7},    {8, 6, 3, 5},   {1, kMax, 1, kMin}, {3, kMax, 2, -2},
        {4, kMin, -1, kMin}, {5, kMin, -1, 0}, {2, kMin, 1, kMax},
    };
    ASSERT_EQ(vars.Int(1000, {2}), 0);
    for (const Case& c : cases) {
        SetIntElement(1000, 1, c.element);
        EXPECT_EQ(ArrayAssignTable.intOps[c.op](1000, 1, c.value), 0);
        EXPECT_EQ(GetIntElement(1000, 1), c.result) << c.op << " " << c.element << " " << c.value;
    }
}

TEST_F(VariablesTest, RealCompoundAssignments) {
    struct Case {
        int op;
        double element, value, result;
    };
    // Division by 0 or by NaN leaves the element. 0.4 truncates to 0, so that remainder also
    // leaves 7.9. A NaN element truncates to 0, so 0 | 1 gives 1.
    const Case cases[] = {
        {0, 1.5, 2.25, 2.25}, {1, 1.5, 2.25, 3.75}, {2, 1.5, 2.25, -0.75}, {3, 1.5, 2.0, 3.0},
        {4, 3.0, 2.0, 1.5},   {4, 3.0, 0.0, 3.0},   {4, 3.0, NAN, 3.0},
        // the remainder and the bitwise ones work on truncated integers
        {5, 7.9, 2.5, 1.0},   {5, -7.9, 2.5, -1.0}, {5, 7.9, 0.0, 7.9},     {5, 7.9, 0.4, 7.9},
        {5, 7.9, NAN, 7.9},   {6, 6.7, 3.2, 2.0},   {7, 6.7, 3.2, 7.0},     {8, 6.7, 3.2, 5.0},
        {7, NAN, 1.0, 1.0},
    };
    ASSERT_EQ(vars.Real(1001, {2}), 0);
    for (const Case& c : cases) {
        SetFloatElement(1001, 1, c.element);
        EXPECT_EQ(ArrayAssignTable.floatOps[c.op](1001, 1, c.value), 0);
        EXPECT_EQ(GetFloatElement(1001, 1), c.result) << c.op << " " << c.element << " " << c.value;
    }
}

TEST_F(VariablesTest, CompoundAssignmentsOutOfRangeOrOnAnotherTypeChangeNothing) {
    ASSERT_EQ(vars.Int(1000, {2}, 4), 0);
    ASSERT_EQ(vars.Real(1001, {2}, 4.0), 0);
    // For each of the 9 ops, indices -1 and 2 lie outside the two elements, and a function of the
    // wrong kind is refused; each returns -1 and leaves the values untouched.
    for (int op = 0; op < 9; ++op) {
        for (int32_t index : {-1, 2}) {
            EXPECT_EQ(ArrayAssignTable.intOps[op](1000, index, 1), -1);
            EXPECT_EQ(ArrayAssignTable.floatOps[op](1001, index, 1.0), -1);
        }
        EXPECT_EQ(ArrayAssignTable.intOps[op](1001, 0, 1), -1);
        EXPECT_EQ(ArrayAssignTable.floatOps[op](1000, 0, 1.0), -1);
    }
    EXPECT_EQ(GetIntElement(1000, 0), 4);
    EXPECT_EQ(GetFloatElement(1001, 0), 4.0);
}

}  // namespace
