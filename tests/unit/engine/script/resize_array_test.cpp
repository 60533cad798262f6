/*
 * Exercises ResizeArrayVariable on one-dimensional integer, real and text variables kept in a
 * ScopedVariableTable, reading elements back through the element getters and setters. The
 * ErrorProbe captures the error codes the resize raises, so each test checks both the return value
 * (0 when done, -1 when refused) and the code that was reported. Text elements are tracked with
 * capacities, so shrinking must free dropped strings and growing must leave usable empty ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/variable_commands.h"
#include "engine/script/variables.h"
#include "error_probe.h"
#include "tests/support/variable_table.h"

namespace {

class ResizeArrayTest : public ::testing::Test {
protected:
    // The probe listens for the three codes these tests compare against; it is installed before
    // any resize runs.
    void SetUp() override { probe.Install({100010, 101100, 101110}); }
    ScopedVariableTable vars{1010};
    ErrorProbe probe;
};

TEST_F(ResizeArrayTest, NumbersKeepTheirFirstElementsAndGrowWithZeros) {
    // Creates an integer array of 3 with every element 7; the call returns 0 on success.
    ASSERT_EQ(vars.Int(1000, {3}, 7), 0);
    SetIntElement(1000, 1, 8);
    EXPECT_EQ(ResizeArrayVariable(1000, 5), 0);
    EXPECT_EQ(vars.Record(1000).dims[0], 5u);
    EXPECT_EQ(vars.Record(1000).elementCount, 5);
    // Growing from 3 to 5 keeps {7, 8, 7} and zeroes the two new elements.
    const int64_t grown[] = {7, 8, 7, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetIntElement(1000, i), grown[i]) << i;
    EXPECT_EQ(ResizeArrayVariable(1000, 2), 0);
    EXPECT_EQ(vars.Record(1000).elementCount, 2);
    EXPECT_EQ(GetIntElement(1000, 1), 8);
    // After shrinking to 2 the old element 2 is past elementCount, so it reads 0 and not the 7 it
    // held.
    EXPECT_EQ(GetIntElement(1000, 2), 0);  // now out of range

    ASSERT_EQ(vars.Real(1001, {1}, 2.5), 0);
    EXPECT_EQ(ResizeArrayVariable(1001, 3), 0);
    EXPECT_EQ(GetFloatElement(1001, 0), 2.5);
    EXPECT_EQ(GetFloatElement(1001, 2), 0.0);
}

TEST_F(ResizeArrayTest, TextsAreMovedFreedAndNewOnesEmpty) {
    // Three texts of "abc"; element 2 then gets its own string so the shrink to 2 has a distinct
    // allocation to release.
    ASSERT_EQ(vars.Text(1002, {3}, "abc"), 0);
    SetStringElement(1002, 2, "last");
    EXPECT_EQ(ResizeArrayVariable(1002, 2), 0);  // "last" is freed (the sanitizer sees a leak else)
    EXPECT_STREQ(GetStringElement(1002, 1), "abc");
    EXPECT_EQ(ResizeArrayVariable(1002, 4), 0);
    EXPECT_STREQ(GetStringElement(1002, 0), "abc");
    // A new text element reads empty with capacity 1, room for the terminator only, so a longer
    // text must grow it.
    EXPECT_STREQ(GetStringElement(1002, 3), "");
    EXPECT_EQ(vars.Record(1002).stringCapacities[3], 1);
    EXPECT_EQ(SetStringElement(1002, 3, "grows from capacity one"), 0);
    EXPECT_STREQ(GetStringElement(1002, 3), "grows from capacity one");
}

TEST_F(ResizeArrayTest, RefusedSizesLeaveTheVariableAsItWas) {
    ASSERT_EQ(vars.Int(1003, {4}, 1), 0);
    struct Case {
        int32_t size;
        uint32_t code;
    };
    // Sizes above 4000000 report 101100 and sizes of zero or below report 101110.
    const Case cases[] = {{4000001, 101100}, {INT32_MAX, 101100}, {0, 101110}, {-3, 101110}};
    for (const Case& c : cases) {
        probe.Clear();
        EXPECT_EQ(ResizeArrayVariable(1003, c.size), -1) << c.size;
        EXPECT_EQ(probe.LastCode(), c.code) << c.size;
        // A refused size changes nothing: dims, elementCount and the last element are still those
        // of the 4-element array.
        EXPECT_EQ(vars.Record(1003).dims[0], 4u);
        EXPECT_EQ(vars.Record(1003).elementCount, 4);
        EXPECT_EQ(GetIntElement(1003, 3), 1);
    }
    // The largest size allowed is taken.
    probe.Clear();
    EXPECT_EQ(ResizeArrayVariable(1003, 4000000), 0);
    // Index 3999999 is the last of the new size and reads 0, like every element added by growth.
    EXPECT_EQ(GetIntElement(1003, 3999999), 0);
    // A variable without a type is left alone.
    EXPECT_EQ(ResizeArrayVariable(1004, 10), 0);
    // Variable 1004 has no type, so the resize returns 0 yet its elementCount stays 0.
    EXPECT_EQ(vars.Record(1004).elementCount, 0);
}

}  // namespace
