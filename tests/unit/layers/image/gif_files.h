// Small GIF files made in the tests: the blocks written by hand, image data from a plain LZW
// encoder or from codes chosen one by one.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace giffiles {

using Bytes = std::vector<uint8_t>;
using Rgb = std::vector<uint8_t>;  // red, green, blue per entry

// LZW codes packed least significant bit first, each as wide as a decoder reading them expects:
// one bit more once the next entry would not fit.
class CodeWriter {
public:
    explicit CodeWriter(int codeSize) : codeSize_(codeSize) { Reset(); }
    int Clear() const { return 1 << codeSize_; }
    int End() const { return Clear() + 1; }
    // The entry that the next code adds (a decoder defines it when it reads the code after).
    int NextEntry() const { return next_; }

    void Put(int code) {
        acc_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
        if (code == Clear()) return Reset();
        if (next_ < 4096) ++next_;
        if (next_ > (1 << width_) && width_ < 12) ++width_;
    }
    // The packed codes in data sub-blocks of at most 255 bytes and the terminator.
    Bytes SubBlocks() const {
        Bytes data = bytes_;
        if (bits_ > 0) data.push_back(static_cast<uint8_t>(acc_));
        Bytes out;
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t n = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + at, data.begin() + at + n);
        }
        out.push_back(0);
        return out;
    }

private:
    void Reset() {
        width_ = codeSize_ + 1;
        next_ = Clear() + 2;
    }
    int codeSize_, width_ = 0, next_ = 0;
    uint32_t acc_ = 0;
    int bits_ = 0;
    Bytes bytes_;
};

// A plain LZW encoder: a clear code first, another whenever the table is full, the end code last.
inline Bytes Lzw(int codeSize, const Bytes& indices) {
    CodeWriter w(codeSize);
    w.Put(w.Clear());
    std::map<std::pair<int, uint8_t>, int> table;
    int current = -1;
    for (uint8_t k : indices) {
        if (current < 0) {
            current = k;
            continue;
        }
        auto found = table.find({current, k});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        const int entry = w.NextEntry();
        w.Put(current);
        if (entry < 4096) {
            table[{current, k}] = entry;
        } else {
            w.Put(w.Clear());
            table.clear();
        }
        current = k;
    }
    if (current >= 0) w.Put(current);
    w.Put(w.End());
    return w.SubBlocks();
}

struct Image {
    uint16_t left = 0, top = 0, width = 1, height = 1;
    bool interlaced = false;
    Rgb localTable;  // 2^n entries or none
    uint8_t codeSize = 2;
    Bytes data;  // the image data's sub-blocks and terminator
};

inline uint8_t TableSizeBits(const Rgb& table) {
    uint8_t n = 0;
    while ((size_t{6} << n) < table.size()) ++n;
    return n;
}

// Blocks appended one by one behind the header and the global table.
struct Gif {
    Bytes bytes;

    Gif(uint16_t width, uint16_t height, const Rgb& globalTable) {
        bytes = {'G', 'I', 'F', '8', '9', 'a'};
        U16(width), U16(height);
        bytes.push_back(globalTable.empty() ? 0 : static_cast<uint8_t>(0x80 | TableSizeBits(globalTable)));
        bytes.push_back(0), bytes.push_back(0);
        Raw(globalTable);
    }
    Gif& U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v)), bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Gif& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Gif& Control(bool transparent, uint8_t index, uint16_t delay = 0, uint8_t disposal = 0) {
        Raw({0x21, 0xF9, 4, static_cast<uint8_t>((disposal << 2) | (transparent ? 1 : 0))});
        U16(delay);
        return Raw({index, 0});
    }
    Gif& Looping(uint16_t count) {
        Raw({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
        U16(count);
        return Raw({0});
    }
    Gif& Add(const Image& im) {
        bytes.push_back(0x2C);
        U16(im.left), U16(im.top), U16(im.width), U16(im.height);
        uint8_t flags = im.interlaced ? 0x40 : 0;
        if (!im.localTable.empty()) flags |= 0x80 | TableSizeBits(im.localTable);
        bytes.push_back(flags);
        Raw(im.localTable);
        bytes.push_back(im.codeSize);
        return Raw(im.data);
    }
    Bytes End() {
        bytes.push_back(0x3B);
        return bytes;
    }
};

// Rows reordered as an interlaced image stores them.
inline Bytes Interlace(const Bytes& indices, int width, int height) {
    Bytes out;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = start[pass]; r < height; r += step[pass])
            out.insert(out.end(), indices.begin() + r * width, indices.begin() + (r + 1) * width);
    return out;
}

}  // namespace giffiles
