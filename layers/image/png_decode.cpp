// PNG pictures through libpng, read from the loaded bytes into B, G, R, A rows.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "engine/data/data_file.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"

namespace {

// The gamma of the screen that files with a gAMA chunk are corrected to: the single-precision
// 2.2 as a double.
constexpr double kScreenGamma = static_cast<double>(2.2f);
constexpr png_byte kOpaqueFiller = 0xFF;
constexpr size_t kSignatureSize = 8;
constexpr size_t kChunkOverhead = 12;  // length, type and CRC
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr uint8_t kEndChunk[4] = {'I', 'E', 'N', 'D'};

struct PngMemoryInput {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Everything one decode touches, outside the function that holds the jump point so that no
// local changed after setjmp is read after the jump.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    PngMemoryInput input{};
    LayerImage* image = nullptr;
    const char* name = nullptr;
    bool reported = false;
    bool allocated = false;
    bool opaque = false;  // every alpha filled in as 255
};

// Whether every chunk up to IEND lies inside the bytes. libpng reads all of them, so a file
// that fails here fails there too, but only after allocating (and clearing) what a damaged
// length asks for.
bool ChunksFit(const uint8_t* data, size_t size) {
    size_t at = kSignatureSize;
    while (size >= kChunkOverhead && at <= size - kChunkOverhead) {
        const uint32_t length = (uint32_t{data[at]} << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        if (length > kMaxChunkLength || length > size - at - kChunkOverhead) return false;
        if (std::memcmp(data + at + 4, kEndChunk, sizeof kEndChunk) == 0) return true;
        at += kChunkOverhead + length;
    }
    return false;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// 0 decoded; 1 failed (reported when `job->reported`).
int32_t RunPngDecode(PngDecode* job) {
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return 1;

    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (width > static_cast<png_uint_32>(kMaxPictureSide) || height > static_cast<png_uint_32>(kMaxPictureSide)) {
        ReportErrorAtLine(kErrImageTooLarge, 1, job->name);
        job->reported = true;
        return 1;
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // Only the types with an alpha channel count as having alpha, even when tRNS gave one.
    if (colourType != PNG_COLOR_TYPE_GRAY_ALPHA && colourType != PNG_COLOR_TYPE_RGB_ALPHA) {
        png_set_filler(png, kOpaqueFiller, PNG_FILLER_AFTER);
        job->image->hasAlpha = 0;
        // Without a transparency chunk the filler is every pixel's alpha.
        job->opaque = !png_get_valid(png, info, PNG_INFO_tRNS);
    } else {
        job->image->hasAlpha = 1;
    }
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, kScreenGamma, fileGamma);
    // Before the update, or libpng reads an interlaced file's rows as if they were not.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected row size");

    uint32_t* pixels = AllocPixelBuffer(job->image->pixels, width, height, job->name);
    if (!pixels) {
        job->reported = true;
        return 1;
    }
    job->image->pixels = pixels;
    job->allocated = true;
    job->image->width = static_cast<int32_t>(width);
    job->image->height = static_cast<int32_t>(height);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(pixels + size_t{y} * width), nullptr);
    png_read_end(png, job->endInfo);
    return 0;
}

}  // namespace

void PngReadFromMemory(png_structp png, png_bytep destination, png_size_t length) {
    auto* input = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
    if (length > input->size - input->offset) png_error(png, "read past the end of the file");
    std::memcpy(destination, input->data + input->offset, length);
    input->offset += length;
}

int32_t DecodePngBytes(LayerImage* image, const uint8_t* data, size_t size, const char* name) {
    return DecodePngBytesOpaque(image, data, size, name, nullptr);
}

int32_t DecodePngBytesOpaque(LayerImage* image, const uint8_t* data, size_t size, const char* name, bool* opaque) {
    if (opaque) *opaque = false;
    PngDecode job;
    job.image = image;
    job.name = name;
    job.input = {data, size, 0};
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (job.info) job.endInfo = png_create_info_struct(job.png);
    if (!job.endInfo) {
        png_destroy_read_struct(job.png ? &job.png : nullptr, job.info ? &job.info : nullptr, nullptr);
        ReportErrorNoArgs(kErrPngInit, 1);
        return 1;
    }
    png_set_read_fn(job.png, &job.input, PngReadFromMemory);
    const int32_t result = ChunksFit(data, size) ? RunPngDecode(&job) : 1;
    png_destroy_read_struct(&job.png, &job.info, &job.endInfo);
    if (result != 0 && job.allocated) {
        // Rows the damaged file never delivered would show whatever the heap held.
        std::memset(image->pixels, 0, size_t(image->width) * size_t(image->height) * 4);
    }
    if (result != 0 && !job.reported) ReportErrorAtLine(kErrPngDamaged, 1, name);
    if (opaque) *opaque = result == 0 && job.opaque;
    return result;
}

int32_t DecodePngImage(ResourceSource* source, LayerImage* image, const char* resolvedName, bool* opaque) {
    if (opaque) *opaque = false;
    if (LoadDataFile(source, resolvedName, 1, 0) != 0) return 1;
    const int32_t result = DecodePngBytesOpaque(image, source->data, source->size, resolvedName, opaque);
    std::free(source->data);
    source->data = nullptr;
    return result;
}
