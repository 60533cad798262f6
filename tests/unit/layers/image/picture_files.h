// Small picture files made in the tests: BMP by hand, PNG and JPEG by the libraries' writers;
// the layer image they are loaded into.
#pragma once

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "tools/vkframes/frame_writer.h"

namespace picfiles {

// A layer image that owns its pixels and GIF frames, freed after each use.
struct Picture {
    // The image is zero-initialised, so pixels starts null, and std::free of null does nothing.
    LayerImage image{};
    Picture() {
        image.width = 1;
        image.height = 1;
    }
    // Pixels are released with std::free, so whatever fills image.pixels must allocate them in a
    // way std::free accepts. The GIF frames go through FreeGifFrames.
    ~Picture() {
        std::free(image.pixels);
        FreeGifFrames(&image);
    }
    // Row-major index y * width + x, with no bounds check.
    uint32_t At(int x, int y) const { return image.pixels[y * image.width + x]; }
    std::vector<uint32_t> All() const {
        // The size_t cast keeps width * height from being computed in int.
        return std::vector<uint32_t>(image.pixels, image.pixels + size_t(image.width) * image.height);
    }
};

// A BMP with a 14-byte file header and a 40-byte info header, 54 bytes before any palette. Header
// fields not set below stay 0.
struct Bmp {
    int32_t width = 1, height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // written at offset 54
    std::vector<uint8_t> rows;      // stored rows, bottom-up, padded
    int64_t dataOffset = -1;        // -1: right behind the palette

    // The total file size is written last, once the palette, padding and rows are in place.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> v(54, 0);
        auto put32 = [&](size_t at, uint32_t x) {
            // Little-endian, low byte first, as BMP stores its fields.
            for (int k = 0; k < 4; ++k) v[at + k] = static_cast<uint8_t>(x >> (8 * k));
        };
        v[0] = 'B', v[1] = 'M';
        // The default offset is 54 plus 4 bytes per palette entry, for example 62 for two colours.
        const uint32_t offset = dataOffset >= 0 ? static_cast<uint32_t>(dataOffset) : 54 + 4 * static_cast<uint32_t>(palette.size());
        put32(10, offset);
        // 40 is the info header's own size.
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        // One colour plane.
        v[26] = 1;
        v[28] = static_cast<uint8_t>(bitCount), v[29] = static_cast<uint8_t>(bitCount >> 8);
        put32(30, compression);
        put32(46, coloursUsed);
        for (uint32_t c : palette) {
            v.resize(v.size() + 4);
            put32(v.size() - 4, c);
        }
        // A larger offset leaves zero bytes between the palette and the rows. A smaller one cannot
        // move the rows: they still follow the palette, while the header names the earlier offset.
        if (v.size() < offset) v.resize(offset);
        v.insert(v.end(), rows.begin(), rows.end());
        put32(2, static_cast<uint32_t>(v.size()));
        return v;
    }
};

// A PNG written by libpng into memory from the fields below.
struct Png {
    uint32_t width = 1, height = 1;
    int bitDepth = 8, colourType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> trns;  // palette alpha
    double gamma = 0;           // 0: no gAMA chunk
    std::vector<uint8_t> rows;  // packed as the colour type and depth say, big-endian 16-bit

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Any libpng error during writing aborts the process.
        if (setjmp(png_jmpbuf(png))) std::abort();
        // The write callback appends each piece of output to out; no flush function is set.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                o->insert(o->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, width, height, bitDepth, colourType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
        if (gamma > 0) png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        // rows must hold height rows of equal length, since the row length is the total divided by
        // height. Height must therefore not be 0.
        const size_t rowBytes = rows.size() / height;
        std::vector<png_bytep> pointers(height);
        // libpng takes non-const row pointers, hence the const_cast.
        for (uint32_t y = 0; y < height; ++y) pointers[y] = const_cast<uint8_t*>(rows.data()) + y * rowBytes;
        // With Adam7 set, png_write_image writes the interlace passes itself from the same full
        // rows.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }
};

// A JPEG of `components` (1 grey, 3 colour) samples per pixel at `quality`.
inline std::vector<uint8_t> Jpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                                 int quality = 90) {
    return vkframes::EncodeJpeg(width, height, components, samples, quality);
}

// libjpeg's own decode in its default output colour space: samples and the component count.
inline bool DecodeJpegReference(const std::vector<uint8_t>& file, std::vector<uint8_t>* samples, uint32_t* width,
                                uint32_t* height, int* components) {
    // jpeg_error_mgr is Err's first member, so the error pointer libjpeg hands back can be cast to
    // Err to reach the jmp_buf.
    struct Err {
        jpeg_error_mgr base;
        jmp_buf jump;
    } err{};
    jpeg_decompress_struct d{};
    d.err = jpeg_std_error(&err.base);
    // libjpeg's fatal errors jump back to the setjmp below instead of exiting.
    err.base.error_exit = [](j_common_ptr p) { longjmp(reinterpret_cast<Err*>(p->err)->jump, 1); };
    // Warnings and messages are dropped.
    err.base.output_message = [](j_common_ptr) {};
    // A decode error destroys the decompressor and returns false. The outputs may already be
    // partly written by then.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    // TRUE demands an image, not tables only.
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    *width = d.output_width;
    *height = d.output_height;
    *components = d.output_components;
    // One buffer of width * height * components bytes, filled top to bottom.
    samples->assign(size_t{d.output_width} * d.output_height * d.output_components, 0);
    while (d.output_scanline < d.output_height) {
        // Each call reads the scanline at output_scanline into its place in the buffer.
        JSAMPROW row = samples->data() + size_t{d.output_scanline} * d.output_width * d.output_components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

}  // namespace picfiles
