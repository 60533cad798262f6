// The picture writers encode straight from the layer's B, G, R, A rows.
#include "layers/image/picture_writers.h"

#include <png.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/run_state.h"
#include "layers/layer_image.h"

namespace {

// This message is shown in a system-modal box whenever a picture file cannot be created.
constexpr char kFileCreateError[] = "File Create Error.";
// 14 bytes of file header plus the 40-byte info header give 54, where the pixel rows start.
constexpr uint32_t kBmpHeadersSize = 54;
constexpr uint32_t kBmpInfoSize = 40;
// Stored in the PNG's gAMA chunk as about 0.4545.
constexpr double kPngGamma = 1.0 / 2.2;

FILE* CreatePictureFile(const char* path) {
    FILE* file = g_Host->OpenFile(path, "wb");
    if (!file) ShowModalBox(kFileCreateError, nullptr, kBoxSystemModal, 0);
    return file;
}

// Writes little-endian: the low byte comes first. Put32 writes the low half, then the high half.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// Closes the file and keeps it only when everything reached it.
int32_t Finish(FILE* file, const char* path, bool whole) {
    // A failing close also counts as incomplete, so data lost at close still removes the file.
    if (std::fclose(file) != 0) whole = false;
    if (!whole) g_Host->RemoveFile(path);
    return whole ? 0 : -1;
}

bool UsablePicture(const LayerImage* image) {
    return image && image->width > 0 && image->height > 0 && image->pixels;
}

// manager must stay the first member: libjpeg hands back info->err, which is cast straight to
// JpegError.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
};

// error_exit must not return to libjpeg, so it jumps back to the setjmp in WriteJpegFile.
[[noreturn]] void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }

}  // namespace

int32_t WriteBmpFile(const LayerImage* image, const char* path) {
    FILE* file = CreatePictureFile(path);
    if (!file) return -1;
    // The file already exists at this point, so an unusable picture still goes through Finish,
    // which removes it.
    if (!UsablePicture(image)) return Finish(file, path, false);
    const auto width = static_cast<uint32_t>(image->width), height = static_cast<uint32_t>(image->height);
    // Each row is padded to a multiple of 4 bytes. Width 5 gives 15, and (15+3)&~3 gives 16.
    const uint32_t rowBytes = (width * 3 + 3) & ~3u;
    const size_t size = kBmpHeadersSize + static_cast<size_t>(rowBytes) * height;
    auto* body = static_cast<uint8_t*>(std::calloc(1, size));
    if (!body) return Finish(file, path, false);
    body[0] = 'B';
    body[1] = 'M';
    // Fields at byte offsets 2, 10, 14, 18, 22, 26 and 28. Compression and the later fields stay 0
    // from calloc. A positive height means the rows are stored bottom-up.
    Put32(body + 2, static_cast<uint32_t>(size));
    Put32(body + 10, kBmpHeadersSize);
    Put32(body + 14, kBmpInfoSize);
    Put32(body + 18, width);
    Put32(body + 22, height);
    Put16(body + 26, 1);
    Put16(body + 28, 24);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image->pixels);
    for (uint32_t y = 0; y < height; ++y) {
        // File row 0 is the picture's last row. Copying 3 of each 4 bytes keeps B, G and R in
        // order and drops A.
        const uint8_t* from = pixels + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* to = body + kBmpHeadersSize + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    }
    const bool whole = std::fwrite(body, 1, size, file) == size;
    std::free(body);
    return Finish(file, path, whole);
}

int32_t WritePngFile(LayerImage* image, const char* path, int32_t level) {
    FILE* file = CreatePictureFile(path);
    if (!file) return -1;
    if (!UsablePicture(image)) return Finish(file, path, false);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Finish(file, path, false);
    }
    // Any libpng error after this point lands here. The struct is destroyed and the file removed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Finish(file, path, false);
    }
    png_init_io(png, file);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, kPngGamma);
    png_write_info(png, info);
    // Set after the header is written. It tells libpng the rows arrive as B, G, R, A.
    png_set_bgr(png);
    const auto width = static_cast<size_t>(image->width);
    // This changes the layer's own alpha bytes in memory, not only the written file.
    if (!image->hasAlpha) {
        auto* bytes = reinterpret_cast<uint8_t*>(image->pixels);
        for (size_t i = 0; i < width * static_cast<size_t>(image->height); ++i) bytes[i * 4 + 3] = 255;
    }
    for (int32_t y = 0; y < image->height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(image->pixels + static_cast<size_t>(y) * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    const bool whole = std::fflush(file) == 0 && !std::ferror(file);
    if (Finish(file, path, whole) != 0) return -1;
    // Only a complete write reaches this point. It then answers 1 instead of 0 while a quit is
    // requested.
    return g_QuitRequested ? 1 : 0;
}

int32_t WriteJpegFile(const LayerImage* image, const char* path, int32_t quality) {
    FILE* file = CreatePictureFile(path);
    if (!file) return -1;
    if (!UsablePicture(image)) return Finish(file, path, false);
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    // Set before the jump point: the row buffer must be freed whatever the error.
    uint8_t* volatile row = nullptr;
    if (setjmp(error.back)) {
        std::free(row);
        jpeg_destroy_compress(&info);
        Finish(file, path, false);
        // A libjpeg error or a failed row allocation ends here with -2, whatever Finish returns.
        return -2;
    }
    jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(struct jpeg_compress_struct));
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image->width);
    info.image_height = static_cast<JDIMENSION>(image->height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Defaults are chosen from in_color_space, so the colour space must be set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(image->width) * 3));
    // A failed allocation goes through the same error exit, so it also yields -2.
    if (!row) std::longjmp(error.back, 1);
    jpeg_start_compress(&info, TRUE);
    const auto* pixels = reinterpret_cast<const uint8_t*>(image->pixels);
    while (info.next_scanline < info.image_height) {
        const uint8_t* from = pixels + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(image->width) * 4;
        for (int32_t x = 0; x < image->width; ++x) {
            // Each layer pixel is stored as B, G, R, A, so R sits at byte offset 2.
            row[x * 3] = from[x * 4 + 2];
            row[x * 3 + 1] = from[x * 4 + 1];
            row[x * 3 + 2] = from[x * 4];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::free(row);
    jpeg_destroy_compress(&info);
    const bool whole = std::fflush(file) == 0 && !std::ferror(file);
    return Finish(file, path, whole);
}
