/*
 * Fills the product tables once and checks their edge rows: scaling by the full weight gives x
 * back, weight zero gives zero, and a few entries show how division rounds.
 */
#include <gtest/gtest.h>

#include "display/pixels/product_tables.h"

TEST(ProductTables, EdgeEntries) {
    FillProductTables();
    for (int x = -255; x <= 256; ++x) {
        // Columns are offset by 255, so column 0 holds x = -255 and 511 holds 256; entries are
        // 16-bit, so the cast recovers negatives.
        EXPECT_EQ(static_cast<int16_t>(ProductTable256[256][x + 255]), x);
        EXPECT_EQ(static_cast<int16_t>(ProductTable255[255][x + 255]), x);
        EXPECT_EQ(ProductTable256[0][x + 255], 0);
    }
    EXPECT_EQ(ProductTable255[1][0], 0xFFFF);  // -255 / 255
    EXPECT_EQ(ProductTable256[1][0], 0);       // -255 / 256 truncates toward zero
    EXPECT_EQ(static_cast<int16_t>(ProductTable256[128][0]), -127);  // 128 * -255 / 256 = -127.5
    EXPECT_EQ(ProductTable255[256][511], 257);                       // 256 * 256 / 255 = 257.003
}
