// libjpeg-turbo's own decode of a stream in memory, the yardstick of the JPEG benchmarks.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdint>
#include <vector>

// Decodes `stream` with `d` (made by the caller) into rows of `rowBytes` at `out`; BGRA output for
// colour and grey streams when `bgra`, else the stream's own components.
inline void PlainJpegDecode(jpeg_decompress_struct* d, const std::vector<uint8_t>& stream, bool bgra, uint8_t* out,
                            size_t rowBytes) {
    jpeg_mem_src(d, stream.data(), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(d, TRUE);
    if (bgra) d->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(d);
    while (d->output_scanline < d->output_height) {
        JSAMPROW row = out + size_t{d->output_scanline} * rowBytes;
        jpeg_read_scanlines(d, &row, 1);
    }
    jpeg_finish_decompress(d);
}
