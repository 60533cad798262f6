/*
 * Computes the CRC with a 256-entry table built at compile time from the reflected polynomial
 * 0xEDB88320, feeding four bytes per step of the main loop and the rest one at a time.
 */
#include <cstring>

#include "engine/base/crc32.h"

namespace {

struct CrcTable {
    uint32_t v[256];
};

constexpr CrcTable BuildCrcTable() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr CrcTable kCrcTable = BuildCrcTable();

}  // namespace

uint32_t Crc32(const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Starts from all ones and inverts at the end; an empty input leaves 0xFFFFFFFF, which inverts
    // to 0.
    uint32_t c = 0xFFFFFFFFu;
    for (; length >= 4; length -= 4, p += 4) {
        c = kCrcTable.v[(c ^ p[0]) & 0xFF] ^ (c >> 8);
        c = kCrcTable.v[(c ^ p[1]) & 0xFF] ^ (c >> 8);
        c = kCrcTable.v[(c ^ p[2]) & 0xFF] ^ (c >> 8);
        c = kCrcTable.v[(c ^ p[3]) & 0xFF] ^ (c >> 8);
    }
    for (; length; --length, ++p) c = kCrcTable.v[(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}
