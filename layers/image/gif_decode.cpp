// GIF pictures, decoded by the engine itself: the block grammar of GIF87a and GIF89a and the
// LZW decoder of GIF89a's Appendix F, with its decode stack carried from row to row.
#include "layers/image/gif_decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/errors.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"

namespace {

constexpr uint8_t kImageDescriptor = 0x2C, kExtension = 0x21, kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9, kComment = 0xFE, kPlainText = 0x01, kApplication = 0xFF;
constexpr uint8_t kColourTableFlag = 0x80, kInterlaceFlag = 0x40, kTableSizeBits = 0x07;
constexpr uint8_t kDisposalBits = 0x1C, kTransparentFlag = 0x01;
constexpr int kDisposalShift = 2;
constexpr size_t kSignatureSize = 6;
// The plain-text header: size byte, four u16 and four bytes.
constexpr size_t kPlainTextHeader = 13;
// The looping extension is read as a fixed block: size byte and the 11-byte application name,
// then the sub-block size and its id byte, before the loop count and the terminator.
constexpr size_t kLoopCountAt = 14;

constexpr int32_t kMaxCodes = 4096;  // 12-bit codes
constexpr int32_t kMaxCodeWidth = 12;
constexpr int32_t kMinCodeSize = 2, kMaxCodeSize = 8;
constexpr int32_t kNoCode = 4098;
// A chain is walked at most kMaxCodes steps; the index it ends on and the first index pushed
// for a code that is still being defined come on top.
constexpr int32_t kStackSize = kMaxCodes + 2;
constexpr int32_t kSubBlockSize = 256;

struct GifStream {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Reads past the end give zeros and stay at the end.
uint8_t GifReadByte(GifStream* s) { return s->pos < s->size ? s->data[s->pos++] : 0; }

uint16_t GifReadU16(GifStream* s) {
    const uint16_t low = GifReadByte(s);
    return static_cast<uint16_t>(low | (GifReadByte(s) << 8));
}

void GifReadBytes(GifStream* s, uint8_t* destination, size_t n) {
    const size_t copied = std::min(n, s->size - s->pos);
    std::memcpy(destination, s->data + s->pos, copied);
    std::memset(destination + copied, 0, n - copied);
    s->pos += copied;
}

void GifSkipBytes(GifStream* s, size_t n) { s->pos += std::min(n, s->size - s->pos); }

// Data sub-blocks up to and with the empty one that ends them.
void SkipDataSubBlocks(GifStream* s) {
    for (uint8_t n; (n = GifReadByte(s)) != 0;) GifSkipBytes(s, n);
}

// A colour table of 2^(size bits + 1) entries over the first entries of the palette.
void ReadColourTable(GifStream* s, uint8_t (*palette)[3], uint8_t flags) {
    GifReadBytes(s, palette[0], size_t{3} << ((flags & kTableSizeBits) + 1));
}

struct GifDecoderState {
    GifStream* stream;
    int32_t codeSize, clearCode, endCode, nextFree, codeWidth, widthLimit, lastCode, stackCount;
    int32_t bitCount;
    uint32_t bitBuffer;
    bool endOfData;
    int32_t subPos, subLen;
    uint8_t subBlock[kSubBlockSize];
    uint8_t stack[kStackSize];
    uint8_t suffix[kMaxCodes];
    int32_t prefix[kMaxCodes];
};

void ResetCodeTable(GifDecoderState* st) {
    std::fill(st->prefix, st->prefix + kMaxCodes, kNoCode);
    st->nextFree = st->endCode + 1;
    st->codeWidth = st->codeSize + 1;
    st->widthLimit = 1 << st->codeWidth;
    st->lastCode = kNoCode;
}

void InitDecoder(GifDecoderState* st, GifStream* stream, int32_t codeSize) {
    std::memset(st, 0, sizeof *st);
    st->stream = stream;
    st->codeSize = codeSize;
    st->clearCode = 1 << codeSize;
    st->endCode = st->clearCode + 1;
    ResetCodeTable(st);
}

// The next byte of the image data's sub-blocks; 0 once the terminating empty sub-block is read.
uint8_t GifBufferedInput(GifDecoderState* st) {
    if (st->endOfData) return 0;
    if (st->subPos < st->subLen) return st->subBlock[st->subPos++];
    const uint8_t n = GifReadByte(st->stream);
    st->subPos = 0;
    st->subLen = 0;
    if (n == 0) {
        st->endOfData = true;
        return 0;
    }
    GifReadBytes(st->stream, st->subBlock, n);
    st->subLen = n;
    st->subPos = 1;
    return st->subBlock[0];
}

int32_t GifDecompressInput(GifDecoderState* st) {
    while (st->bitCount < st->codeWidth) {
        st->bitBuffer |= uint32_t{GifBufferedInput(st)} << st->bitCount;
        st->bitCount += 8;
    }
    const int32_t code = static_cast<int32_t>(st->bitBuffer & ((1u << st->codeWidth) - 1));
    st->bitBuffer >>= st->codeWidth;
    st->bitCount -= st->codeWidth;
    // Entry nextFree - 2 is defined by the code after this one; once entry 4095 is, the table
    // is full and stays so until a clear code.
    if (st->nextFree < kMaxCodes + 2) ++st->nextFree;
    if (st->nextFree > st->widthLimit && st->codeWidth < kMaxCodeWidth) {
        st->widthLimit <<= 1;
        ++st->codeWidth;
    }
    return code;
}

// The first index of a code's string.
int32_t GifGetPrefixChar(const int32_t* prefix, int32_t code, int32_t clearCode) {
    for (int32_t steps = 0; code > clearCode && code < kMaxCodes && steps < kMaxCodes; ++steps) code = prefix[code];
    return code;
}

// Decodes `length` indices into the row. Damaged data stops the row early; the rest of it keeps
// what it held.
void GifDecompressLine(GifDecoderState* st, uint8_t* row, int32_t length) {
    int32_t i = 0;
    while (st->stackCount > 0 && i < length) row[i++] = st->stack[--st->stackCount];
    while (i < length) {
        // Past the data every code is 0, the index 0: the rest of the frame is index 0.
        if (st->endOfData && st->bitBuffer == 0) {
            std::memset(row + i, 0, static_cast<size_t>(length - i));
            return;
        }
        const int32_t code = GifDecompressInput(st);
        if (code == st->endCode) {
            // Taken in place of the row's last index, which keeps what it held.
            if (i != length - 1) return;
            ++i;
            continue;
        }
        if (code == st->clearCode) {
            ResetCodeTable(st);
            continue;
        }
        if (code < st->clearCode) {
            row[i++] = static_cast<uint8_t>(code);
        } else {
            int32_t walk = code;
            if (st->prefix[code] == kNoCode) {
                // Only the entry being defined may be used before its definition: the last
                // code's string followed by that string's first index.
                if (code != st->nextFree - 2 || st->lastCode == kNoCode) return;
                st->stack[st->stackCount++] =
                    static_cast<uint8_t>(GifGetPrefixChar(st->prefix, st->lastCode, st->clearCode));
                walk = st->lastCode;
            }
            for (int32_t steps = 0; walk > st->clearCode; ++steps) {
                if (walk >= kMaxCodes || steps == kMaxCodes) {
                    st->stackCount = 0;
                    return;
                }
                st->stack[st->stackCount++] = st->suffix[walk];
                walk = st->prefix[walk];
            }
            st->stack[st->stackCount++] = static_cast<uint8_t>(walk);
            while (st->stackCount > 0 && i < length) row[i++] = st->stack[--st->stackCount];
        }
        const int32_t entry = st->nextFree - 2;
        if (st->lastCode != kNoCode && entry < kMaxCodes) {
            st->prefix[entry] = st->lastCode;
            st->suffix[entry] =
                static_cast<uint8_t>(GifGetPrefixChar(st->prefix, code == entry ? st->lastCode : code, st->clearCode));
        }
        st->lastCode = code;
    }
}

// Steps over the rest of the image data, up to its terminating empty sub-block.
void GifSkipSubBlocks(GifDecoderState* st) {
    if (st->endOfData) return;
    SkipDataSubBlocks(st->stream);
    st->endOfData = true;
}

void DecodeFrameRows(GifDecoderState* st, uint8_t* indices, int32_t width, int32_t height, bool interlaced) {
    const auto row = [&](int32_t r) { return indices + static_cast<size_t>(r) * static_cast<size_t>(width); };
    if (!interlaced) {
        for (int32_t r = 0; r < height; ++r) GifDecompressLine(st, row(r), width);
        return;
    }
    static constexpr int32_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t r = kPassStart[pass]; r < height; r += kPassStep[pass]) GifDecompressLine(st, row(r), width);
}

// The graphic control values in force, and the loop count.
struct GifControl {
    int32_t disposal = 0, transparent = 0, delay = 0, transparentIndex = 0, loopCount = 1;
};

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

struct GifParse {
    GifStream stream;
    GifFrame** frames;
    uint8_t palette[256][3] = {};
    GifControl control;
    int32_t frameNumber = 0;
    // Frames 0 to stored - 1 are in the list; once a frame is left out, so are all later ones.
    int32_t stored = 0;
    size_t budget = kGifFrameBudget;
    std::unique_ptr<GifDecoderState, FreeMemory> decoder;
};

int32_t ReadImageBlock(GifParse* p) {
    GifStream* s = &p->stream;
    const int32_t left = GifReadU16(s), top = GifReadU16(s), width = GifReadU16(s), height = GifReadU16(s);
    const uint8_t flags = GifReadByte(s);
    // A local table stays in force for the later frames, over the entries it covers.
    if (flags & kColourTableFlag) ReadColourTable(s, p->palette, flags);
    const int32_t codeSize = GifReadByte(s);
    if (width > kMaxPictureSide || height > kMaxPictureSide || codeSize < kMinCodeSize || codeSize > kMaxCodeSize)
        return -1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int32_t number = p->frameNumber++;
    if (p->stored != number || number >= kGifFrameSlots || count > p->budget) {
        SkipDataSubBlocks(s);
        return 0;
    }
    if (!p->decoder) {
        p->decoder.reset(static_cast<GifDecoderState*>(std::malloc(sizeof(GifDecoderState))));
        if (!p->decoder) return -1;
    }
    auto* frame = static_cast<GifFrame*>(std::realloc(p->frames[number], sizeof(GifFrame) + count));
    if (!frame) return -1;
    p->frames[number] = frame;
    // Rows that the data cuts short keep index 0.
    std::memset(frame, 0, sizeof(GifFrame) + count);
    frame->left = left;
    frame->top = top;
    frame->width = width;
    frame->height = height;
    frame->disposal = p->control.disposal;
    frame->transparent = p->control.transparent;
    frame->delay = p->control.delay;
    frame->transparentIndex = p->control.transparentIndex;
    frame->loopCount = p->control.loopCount;
    std::memcpy(frame->palette, p->palette, sizeof frame->palette);

    GifDecoderState* st = p->decoder.get();
    InitDecoder(st, s, codeSize);
    DecodeFrameRows(st, GifFrameIndices(frame), width, height, (flags & kInterlaceFlag) != 0);
    GifSkipSubBlocks(st);
    p->budget -= count;
    ++p->stored;
    return 0;
}

// An extension's data as the engine reads it: one data sub-block at most, then its terminator.
void SkipOneSubBlock(GifStream* s) {
    const uint8_t n = GifReadByte(s);
    if (n > 0) GifSkipBytes(s, size_t{n} + 1);
}

int32_t ReadExtension(GifParse* p) {
    GifStream* s = &p->stream;
    switch (GifReadByte(s)) {
    case kGraphicControl: {
        GifReadByte(s);  // block size
        const uint8_t flags = GifReadByte(s);
        p->control.disposal = (flags & kDisposalBits) >> kDisposalShift;
        p->control.transparent = flags & kTransparentFlag;
        p->control.delay = GifReadU16(s);
        p->control.transparentIndex = GifReadByte(s);
        GifReadByte(s);  // terminator
        return 0;
    }
    case kComment:
        SkipOneSubBlock(s);
        return 0;
    case kPlainText:
        GifSkipBytes(s, kPlainTextHeader);
        SkipOneSubBlock(s);
        return 0;
    case kApplication:
        // Every application extension is taken for the looping one.
        GifSkipBytes(s, kLoopCountAt);
        p->control.loopCount = GifReadU16(s);
        GifReadByte(s);  // terminator
        return 0;
    default:
        return -1;
    }
}

int32_t ReadBlocks(GifParse* p) {
    for (;;) {
        const uint8_t introducer = GifReadByte(&p->stream);
        int32_t result;
        if (introducer == kTrailer) return 0;
        if (introducer == kImageDescriptor) result = ReadImageBlock(p);
        else if (introducer == kExtension) result = ReadExtension(p);
        else result = -1;
        if (result != 0) return result;
    }
}

// Frame 0 clipped to the picture; the rest of the picture is transparent.
void DrawFirstFrame(uint32_t* pixels, int32_t width, int32_t height, GifFrame* frame) {
    std::fill(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    if (!frame || frame->left >= width || frame->top >= height) return;
    const uint8_t* indices = GifFrameIndices(frame);
    const int32_t columns = std::min(frame->width, width - frame->left);
    const int32_t rows = std::min(frame->height, height - frame->top);
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* src = indices + static_cast<size_t>(r) * static_cast<size_t>(frame->width);
        uint32_t* dst = pixels + static_cast<size_t>(frame->top + r) * static_cast<size_t>(width) + frame->left;
        for (int32_t x = 0; x < columns; ++x) {
            const uint8_t i = src[x];
            const uint32_t alpha = frame->transparent && i == frame->transparentIndex ? 0u : 0xFFu;
            const uint8_t* rgb = frame->palette[i];
            dst[x] = (alpha << 24) | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
        }
    }
}

}  // namespace

void FreeGifFrames(LayerImage* image) {
    if (!image->gifFrames) return;
    for (int32_t k = 0; k < kGifFrameSlots; ++k) std::free(image->gifFrames[k]);
    std::free(image->gifFrames);
    image->gifFrames = nullptr;
}

int32_t DecodeGifBytes(LayerImage* image, const uint8_t* data, size_t size, const char* name) {
    GifParse p;
    p.stream = {data, size, 0};
    GifStream* s = &p.stream;
    GifSkipBytes(s, kSignatureSize);  // not checked
    const int32_t screenWidth = GifReadU16(s), screenHeight = GifReadU16(s);
    const uint8_t flags = GifReadByte(s);
    GifSkipBytes(s, 2);  // background index and aspect ratio
    if (flags & kColourTableFlag) ReadColourTable(s, p.palette, flags);
    if (screenWidth > kMaxPictureSide || screenHeight > kMaxPictureSide) {
        ReportErrorAtLine(kErrImageTooLarge, 1, name);
        return -1;
    }
    if (!image->gifFrames) {
        image->gifFrames = static_cast<GifFrame**>(std::calloc(kGifFrameSlots, sizeof(GifFrame*)));
        if (!image->gifFrames) return -1;
    }
    p.frames = image->gifFrames;
    const int32_t result = ReadBlocks(&p);
    // The list holds the frames of this file only.
    for (int32_t k = p.stored; k < kGifFrameSlots; ++k) {
        std::free(p.frames[k]);
        p.frames[k] = nullptr;
    }
    if (result != 0) return result;

    uint32_t* pixels = AllocPixelBuffer(image->pixels, screenWidth, screenHeight, name);
    if (!pixels) return 1;
    image->pixels = pixels;
    image->width = screenWidth;
    image->height = screenHeight;
    if (p.control.transparent) image->hasAlpha = 1;
    DrawFirstFrame(pixels, screenWidth, screenHeight, p.frames[0]);
    return 0;
}

int32_t DecodeGifImage(ResourceSource* source, LayerImage* image, const char* resolvedName) {
    return DecodeLoadedFile(source, image, resolvedName, DecodeGifBytes, 1);
}
