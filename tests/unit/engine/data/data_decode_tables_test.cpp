/*
 * Checks Crc32 and the decode tables that InitDataDecodeTables builds. Crc32 must agree with
 * zlib's crc32 for every length from 0 to 67. NameLengthTable must use each byte value exactly
 * once, and ScriptDataKey must hold the CRC of a fixed word.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"

TEST(Crc32, KnownValuesAndAgreementWithZlib) {
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32("abc", 3), 0x352441C2u);
    // The standard CRC-32 check input and value.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    unsigned char bytes[67];
    for (int i = 0; i < 67; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    for (uint32_t n = 0; n <= 67; ++n)  // every tail length after the four-byte steps
        EXPECT_EQ(Crc32(bytes, n), static_cast<uint32_t>(crc32(0, bytes, n))) << n;
}

TEST(DataDecodeTables, NameLengthPermutationAndScriptKey) {
    ASSERT_EQ(InitDataDecodeTables(), 0);
    int seen[256] = {};
    // Counting how often each value appears shows the table is a permutation of 0 to 255.
    for (int i = 0; i < 256; ++i) seen[NameLengthTable[i]]++;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(seen[i], 1) << i;
    EXPECT_EQ(NameLengthTable[3], 200);
    EXPECT_EQ(NameLengthTable[200], 3);
    EXPECT_EQ(NameLengthTable[127], 254);
    EXPECT_EQ(NameLengthTable[4], 4);
    // The key holds this CRC high byte first: byte 0 is the top byte and byte 3 the lowest.
    uint32_t key = Crc32("velkor", 6);
    EXPECT_EQ(ScriptDataKey[0], key >> 24);
    EXPECT_EQ(ScriptDataKey[3], key & 0xFF);
    // The bytes the README gives the tools.
    const uint8_t documented[4] = {0x54, 0x77, 0xBC, 0x40};
    EXPECT_EQ(std::memcmp(ScriptDataKey, documented, 4), 0);
}
