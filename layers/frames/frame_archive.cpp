#include "layers/frames/frame_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "layers/compose/composition.h"
#include "layers/image/image_load.h"
#include "layers/image/jpeg_source.h"
#include "layers/layer_image.h"

uint8_t* g_FrameArchiveData;
FrameArchiveHeader g_FrameArchive;

namespace {

constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr int kRowsPerRead = 16;
constexpr size_t kRowSlack = 16;
constexpr size_t kShownNameSize = 261;

// The one decompressor of the run, made at the first frame and again after a failed decode.
struct FrameDecoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegMemorySource source;
};
FrameDecoder* g_FrameDecoder;
// The archive's name, for the reports of a frame that cannot be held.
char g_FrameArchiveName[kShownNameSize];
// A picture reallocated for the frame being decoded: cleared if the decode fails, so that no
// row shows what the heap held before.
LayerImage* g_FreshPicture;

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Frame i's streams; a stored size of 0 or less means none.
struct FrameStreams {
    uint32_t offset;
    uint32_t frameSize;
    uint32_t alphaSize;
};

FrameStreams StreamsOf(const uint8_t* data, int32_t count, int32_t i) {
    const uint8_t* tables = data + kFrameArchiveHeaderSize;
    const size_t n = static_cast<size_t>(count);
    const auto nonNegative = [](uint32_t v) { return static_cast<int32_t>(v) > 0 ? v : 0u; };
    return {ReadLe32(tables + 4 * size_t(i)), nonNegative(ReadLe32(tables + 4 * (n + i))),
            nonNegative(ReadLe32(tables + 4 * (2 * n + i)))};
}

// Every stream lies behind the tables and inside the file.
bool TablesFit(const uint8_t* data, uint32_t size, int32_t count) {
    if (count < 1) return true;
    const uint64_t tablesEnd = kFrameArchiveHeaderSize + uint64_t{12} * static_cast<uint64_t>(count);
    if (tablesEnd > size) return false;
    for (int32_t i = 0; i < count; ++i) {
        const FrameStreams s = StreamsOf(data, count, i);
        const uint64_t length = uint64_t{s.frameSize} + s.alphaSize;
        if (length == 0) continue;
        if (s.offset < tablesEnd || s.offset + length > size) return false;
    }
    return true;
}

void ShowName(const char* name) {
    const size_t n = SjisClampLength(name, std::strlen(name), kShownNameSize - 1);
    std::memcpy(g_FrameArchiveName, name, n);
    g_FrameArchiveName[n] = 0;
}

void DestroyFrameDecoder() {
    if (!g_FrameDecoder) return;
    jpeg_destroy_decompress(&g_FrameDecoder->cinfo);
    std::free(g_FrameDecoder);
    g_FrameDecoder = nullptr;
}

// The record with its error manager and source; the caller creates the decompressor in it once
// its jump point is set. NULL without memory.
FrameDecoder* NewFrameDecoder() {
    auto* d = static_cast<FrameDecoder*>(std::calloc(1, sizeof(FrameDecoder)));
    if (!d) return nullptr;
    d->cinfo.err = InitJpegErrorManager(&d->error);
    InitJpegMemorySource(&d->source);
    return d;
}

// The stream ran out if libjpeg asked for data again after its first fill: what it then got was
// the refill of the whole stream, never the rest of a picture.
bool StreamRanOut(const FrameDecoder* d) { return d->source.refills > 1; }

// The node's picture at the frame's size: marks the old and the new rectangle changed when the
// size changes. False after a reported failure.
bool FitPicture(NamedNode* node, LayerImage* image, JDIMENSION width, JDIMENSION height) {
    if (image->pixels && static_cast<JDIMENSION>(image->width) == width &&
        static_cast<JDIMENSION>(image->height) == height)
        return true;
    PropagateDirtyToParents(node);
    uint32_t* pixels = ReallocFramePixels(nullptr, width, height);
    if (!pixels) return false;
    std::free(image->pixels);
    image->pixels = pixels;
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    g_FreshPicture = image;
    PropagateDirtyToParents(node);
    return true;
}

// Colour and grey frames come out of libjpeg-turbo as B, G, R, A (alpha 255) straight into the
// picture rows; other colour spaces go through a row of samples.
int32_t ReadFrameRows(j_decompress_ptr cinfo, LayerImage* image) {
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    uint32_t* pixels = image->pixels;
    if (cinfo->out_color_space == JCS_EXT_BGRA) {
        JSAMPROW rows[kRowsPerRead];
        while (cinfo->output_scanline < height) {
            const JDIMENSION first = cinfo->output_scanline;
            const int count = static_cast<int>(std::min<JDIMENSION>(kRowsPerRead, height - first));
            for (int k = 0; k < count; ++k) rows[k] = reinterpret_cast<JSAMPROW>(pixels + size_t{first + k} * width);
            if (jpeg_read_scanlines(cinfo, rows, static_cast<JDIMENSION>(count)) == 0) return -2;
        }
        return 0;
    }
    const int components = cinfo->output_components;
    JSAMPROW row = static_cast<JSAMPROW>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, size_t{width} * components + kRowSlack));
    while (cinfo->output_scanline < height) {
        uint32_t* out = pixels + size_t{cinfo->output_scanline} * width;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return -2;
        ConvertJpegRow(row, components, width, out);
    }
    return 0;
}

// Grey values become the alpha bytes of the rows and columns that the picture has.
int32_t ReadAlphaRows(j_decompress_ptr cinfo, LayerImage* image) {
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    const size_t columns = std::min<size_t>(width, static_cast<size_t>(image->width));
    const JDIMENSION pictureRows = static_cast<JDIMENSION>(image->height);
    JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  width + static_cast<JDIMENSION>(kRowSlack), kRowsPerRead);
    while (cinfo->output_scanline < height) {
        const JDIMENSION first = cinfo->output_scanline;
        const JDIMENSION count = jpeg_read_scanlines(cinfo, rows, kRowsPerRead);
        if (count == 0) return -2;
        for (JDIMENSION k = 0; k < count && first + k < pictureRows; ++k) {
            uint32_t* out = image->pixels + size_t{first + k} * static_cast<size_t>(image->width);
            const uint8_t* grey = rows[k];
            for (size_t x = 0; x < columns; ++x) out[x] = (out[x] & kColourMask) | uint32_t{grey[x]} << 24;
        }
    }
    return 0;
}

enum class StreamKind { kFrame, kAlpha };

int32_t ClearFreshPictureOnFailure(int32_t result) {
    if (result != 0 && g_FreshPicture)
        std::memset(g_FreshPicture->pixels, 0, size_t(g_FreshPicture->width) * size_t(g_FreshPicture->height) * 4);
    g_FreshPicture = nullptr;
    return result;
}

// A libjpeg error long-jumps back to the setjmp of these two functions, which then only return:
// nothing of their frames is used after the jump.
bool CreateDecompressor(FrameDecoder* d) {
    if (setjmp(d->error.jump)) return false;
    jpeg_create_decompress(&d->cinfo);
    return true;
}

int32_t RunFrameDecode(const uint8_t* stream, uint32_t size, NamedNode* node, LayerImage* image, StreamKind kind) {
    if (setjmp(g_FrameDecoder->error.jump)) return -2;
    j_decompress_ptr cinfo = &g_FrameDecoder->cinfo;
    SetJpegMemoryStream(&g_FrameDecoder->source, stream, size);
    cinfo->src = &g_FrameDecoder->source.base;
    jpeg_read_header(cinfo, TRUE);

    int32_t result = 0;
    if (kind == StreamKind::kFrame) {
        // Sized before start-up, which would size its buffers by the picture.
        if (!FitPicture(node, image, cinfo->image_width, cinfo->image_height)) {
            jpeg_abort_decompress(cinfo);
            return -1;
        }
        if (cinfo->out_color_space == JCS_RGB || cinfo->out_color_space == JCS_GRAYSCALE)
            cinfo->out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(cinfo);
        result = ReadFrameRows(cinfo, image);
    } else {
        if (cinfo->num_components != 1) {
            jpeg_abort_decompress(cinfo);
            return 0;
        }
        jpeg_start_decompress(cinfo);
        result = ReadAlphaRows(cinfo, image);
    }
    if (result != 0) {
        jpeg_abort_decompress(cinfo);
        return result;
    }
    jpeg_finish_decompress(cinfo);
    return StreamRanOut(g_FrameDecoder) ? -2 : 0;
}

// One stream into the node's picture with the run's decompressor: 0, -1 or -2.
int32_t DecodeFrameStream(const uint8_t* stream, uint32_t size, NamedNode* node, StreamKind kind) {
    LayerImage* image = ImageOf(node);
    // libjpeg reads a byte after every refill: a refill must bring at least one.
    if (!image || size == 0) return -2;
    if (kind == StreamKind::kAlpha && !image->pixels) return 0;
    if (!g_FrameDecoder) {
        g_FrameDecoder = NewFrameDecoder();
        if (!g_FrameDecoder) return -2;
        if (!CreateDecompressor(g_FrameDecoder)) {
            std::free(g_FrameDecoder);
            g_FrameDecoder = nullptr;
            return -2;
        }
    }
    const int32_t result = RunFrameDecode(stream, size, node, image, kind);
    // After a failure the decompressor's state is not trusted: the next stream gets a new one.
    if (result == -2) DestroyFrameDecoder();
    return result;
}

}  // namespace

uint32_t* ReallocFramePixels(uint32_t* old, int64_t width, int64_t height) {
    return AllocPictureBuffer(old, width, height, g_FrameArchiveName, kErrFileOutOfMemory);
}

int32_t DecodeFrameJpeg(const uint8_t* stream, uint32_t size, NamedNode* node) {
    g_FreshPicture = nullptr;
    return ClearFreshPictureOnFailure(DecodeFrameStream(stream, size, node, StreamKind::kFrame));
}

int32_t DecodeFrameAlpha(const uint8_t* stream, uint32_t size, NamedNode* node) {
    return DecodeFrameStream(stream, size, node, StreamKind::kAlpha);
}

void FreeFrameArchive() {
    std::free(g_FrameArchiveData);
    g_FrameArchiveData = nullptr;
    g_FrameArchive = {};
}

int32_t LoadFrameArchive(const char* name) {
    FreeFrameArchive();
    ResourceSource source{};
    if (LoadDataFile(&source, name, 1, 1) != 0) {
        ReportErrorAtLine(kErrFileNotRead, 1, name);
        return -1;
    }
    // The tables are outside data: all of them are checked before any stream is touched.
    const int32_t count = source.size >= kFrameArchiveHeaderSize
                              ? static_cast<int32_t>(ReadLe32(source.data + kFrameArchiveCountPos))
                              : 0;
    if (source.size < kFrameArchiveHeaderSize || !TablesFit(source.data, source.size, count)) {
        std::free(source.data);
        ReportErrorAtLine(kErrFileNotRead, 1, name);
        return -1;
    }
    g_FrameArchiveData = source.data;
    ShowName(name);
    const uint8_t* header = source.data;
    g_FrameArchive.size = source.size;
    g_FrameArchive.frameCount = count;
    g_FrameArchive.alphaMode = ReadLe32(header + kFrameArchiveAlphaModePos);
    g_FrameArchive.extra1 = ReadLe32(header + kFrameArchiveExtraPos);
    g_FrameArchive.extra2 = ReadLe32(header + kFrameArchiveExtraPos + 4);
    g_FrameArchive.extra3 = ReadLe32(header + kFrameArchiveExtraPos + 8);
    for (int32_t i = 0; i < count; ++i) {
        const FrameStreams s = StreamsOf(source.data, count, i);
        ScrambleFrameStream(source.data + s.offset, s.frameSize);
        ScrambleFrameStream(source.data + s.offset + s.frameSize, s.alphaSize);
    }
    return 0;
}

void ShowArchiveFrame(NamedNode* node, int64_t frame) {
    LayerImage* image = ImageOf(node);
    if (!g_FrameArchiveData || g_FrameArchive.frameCount < 1 || !image) return;
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(frame, 0, g_FrameArchive.frameCount - 1));
    const FrameStreams s = StreamsOf(g_FrameArchiveData, g_FrameArchive.frameCount, n);
    image->hasAlpha = g_FrameArchive.alphaMode == kFrameArchiveAlphaMarked;
    const uint8_t* stream = g_FrameArchiveData + s.offset;
    if (DecodeFrameJpeg(stream, s.frameSize, node) == 0 && g_FrameArchive.alphaMode != 0 && s.alphaSize > 0)
        DecodeFrameAlpha(stream + s.frameSize, s.alphaSize, node);
    PropagateDirtyToParents(node);
}
