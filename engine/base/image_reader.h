// Bounded little-endian reads from a file image: every read says whether it fitted, so a count
// or length taken from the file can never lead outside it.
#pragma once

#include <cstdint>
#include <cstring>

struct ImageReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;

    uint32_t Left() const { return size - pos; }
    bool Seek(uint32_t offset) {
        if (offset > size) return false;
        pos = offset;
        return true;
    }
    bool Skip(uint64_t n) {
        if (n > Left()) return false;
        pos += static_cast<uint32_t>(n);
        return true;
    }
    bool U8(uint8_t* v) {
        if (Left() < 1) return false;
        *v = data[pos++];
        return true;
    }
    bool U16(uint16_t* v) {
        if (Left() < 2) return false;
        *v = static_cast<uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool U32(uint32_t* v) {
        if (Left() < 4) return false;
        *v = ReadU32(data + pos);
        pos += 4;
        return true;
    }
    // The address of the next n bytes.
    bool Bytes(uint64_t n, const uint8_t** p) {
        if (n > Left()) return false;
        *p = data + pos;
        pos += static_cast<uint32_t>(n);
        return true;
    }
    // A NUL-terminated text that ends inside the image.
    bool Text(const char** s) {
        if (Left() == 0) return false;
        const void* end = std::memchr(data + pos, 0, Left());
        if (!end) return false;
        *s = reinterpret_cast<const char*>(data + pos);
        pos = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data) + 1;
        return true;
    }

    static uint32_t ReadU32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
};
