// Windows bitmaps, decoded by the engine itself: uncompressed 1, 4, 8, 24 and 32 bits per pixel,
// stored bottom-up.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"

namespace {

// The two headers take 54 bytes, and the size check in DecodeBmpBytes needs all of them, so every
// fixed field read below (the last is 4 bytes at 46) lies inside the file.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// The palette is read from here whatever size the information header says it has.
constexpr size_t kPaletteOffset = kHeadersSize;
constexpr uint32_t kMinDataOffset = 11;
// Byte offsets from the start of the file; the information header begins at 14, so the width is
// its field at offset 4.
constexpr size_t kDataOffsetAt = 10, kWidthAt = 18, kHeightAt = 22, kBitCountAt = 28, kCompressionAt = 30,
                 kColoursUsedAt = 46;
// Set on every pixel decoded from a palette or 24-bit row, since those formats carry no alpha.
constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first so that shifting it by 24 cannot reach the sign bit of int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bytes of one stored row: rows are padded to whole 32-bit words.
size_t RowBytes(int64_t width, uint32_t bitCount) {
    // Worked examples: 1 bit and width 33 gives (33+31)/32*4 = 8 bytes; 4 bits and width 9 gives
    // 8; 24 bits and width 5 gives 15 rounded up to 16. 32-bit rows are always word-aligned.
    switch (bitCount) {
    case 1: return static_cast<size_t>((width + 31) / 32 * 4);
    case 4: return static_cast<size_t>((width + 7) / 8 * 4);
    case 8: return static_cast<size_t>((width + 3) & ~int64_t{3});
    case 24: return static_cast<size_t>((3 * width + 3) & ~int64_t{3});
    default: return static_cast<size_t>(4 * width);
    }
}

void ConvertRow(uint32_t* dst, const uint8_t* src, int32_t width, uint32_t bitCount, const uint32_t* palette) {
    switch (bitCount) {
    case 1:
        // The most significant bit is the leftmost pixel; x = 9 reads bit 6 of src[1].
        for (int32_t x = 0; x < width; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    case 4:
        // The high nibble holds the even pixel.
        for (int32_t x = 0; x < width; ++x) dst[x] = palette[(x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4];
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x) dst[x] = palette[src[x]];
        break;
    case 24:
        for (int32_t x = 0; x < width; ++x, src += 3)
            dst[x] = kOpaque | src[0] | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16);
        break;
    default:
        // 32-bit rows are copied as they are, with their own alpha byte.
        std::memcpy(dst, src, static_cast<size_t>(width) * 4);
        break;
    }
}

}  // namespace

int32_t DecodeBmpBytes(LayerImage* image, const uint8_t* data, size_t size, const char* name) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        ReportErrorAtLine(kErrBmpSignature, 1, name);
        return -1;
    }
    if (size < kHeadersSize) {
        ReportErrorAtLine(kErrBmpDamaged, 1, name);
        return -1;
    }
    const uint32_t dataOffset = Le32(data + kDataOffsetAt);
    if (dataOffset < kMinDataOffset) {
        ReportErrorAtLine(kErrBmpDataOffset, 1, name);
        return -1;
    }
    const int32_t width = static_cast<int32_t>(Le32(data + kWidthAt));
    const int32_t height = static_cast<int32_t>(Le32(data + kHeightAt));
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        ReportErrorAtLine(kErrImageTooLarge, 1, name);
        return -1;
    }
    // A negative height marks a top-down file, which is refused.
    if (height < 0) {
        ReportErrorAtLine(kErrBmpTopDown, 1, name);
        return -1;
    }
    const uint32_t bitCount = Le16(data + kBitCountAt);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
        ReportErrorAtLine(kErrBmpBitCount, 1, name);
        return -1;
    }
    if ((bitCount == 4 || bitCount == 8) && Le32(data + kCompressionAt) != 0) {
        ReportError(kErrBmpCompressed, 1, name);
        return -1;
    }

    uint32_t palette[256];
    if (bitCount <= 8) {
        // Entries the file leaves out stay opaque black; a larger count reads no more than fit.
        const uint32_t entries = 1u << bitCount;
        const uint32_t used = Le32(data + kColoursUsedAt);
        // Worked example: 8 bits with 16 colours used reads 16 entries, and entries 16 to 255 stay
        // black. A count of 300 is cut to 256.
        const uint32_t count = used == 0 ? entries : std::min(used, entries);
        if (kPaletteOffset + size_t{count} * 4 > size) {
            ReportErrorAtLine(kErrBmpDamaged, 1, name);
            return -1;
        }
        for (uint32_t i = 0; i < entries; ++i)
            palette[i] = kOpaque | (i < count ? Le32(data + kPaletteOffset + 4 * i) : 0);
    }
    // Sizes of 0 or less are refused by the allocator; the rows must lie inside the file.
    if (width >= 1 && height >= 1) {
        const size_t rowBytes = RowBytes(width, bitCount);
        // The offset is tested first so that size - dataOffset cannot wrap. Worked example: a
        // 24-bit picture 10 wide and 2 high needs 2 * 32 = 64 bytes after the offset.
        if (dataOffset > size || rowBytes * static_cast<size_t>(height) > size - dataOffset) {
            ReportErrorAtLine(kErrBmpDamaged, 1, name);
            return -1;
        }
    }
    // The image fields change only after the buffer is obtained, so a failure leaves them as they
    // were.
    uint32_t* pixels = AllocPixelBuffer(image->pixels, width, height, name);
    if (!pixels) return -1;
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    // For other bit counts hasAlpha keeps its previous value.
    if (bitCount == 32) image->hasAlpha = 1;

    const size_t rowBytes = RowBytes(width, bitCount);
    // Rows are stored bottom-up: for a height of 3, file row 0 fills picture row 2.
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* src = data + dataOffset + static_cast<size_t>(r) * rowBytes;
        ConvertRow(pixels + static_cast<size_t>(height - 1 - r) * static_cast<size_t>(width), src, width, bitCount, palette);
    }
    return 0;
}

int32_t DecodeBmpImage(ResourceSource* source, LayerImage* image, const char* resolvedName) {
    return DecodeLoadedFile(source, image, resolvedName, DecodeBmpBytes, -1);
}
