// The engine's libjpeg source manager over bytes in memory and its long-jump error exit, shared by
// the picture decoder and the frame-archive player.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>

struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// Hands libjpeg the whole stream at every request for more data.
struct JpegMemorySource {
    jpeg_source_mgr base;
    const uint8_t* data;
    size_t size;
    uint32_t refills;  // requests since the stream was set; the first one is the normal start
};

// A truncated stream gets the whole stream again at each request for more data; past this many
// requests it gets an end-of-image marker, as libjpeg's own sources give at the end of the data,
// so that a stream whose markers repeat in a cycle cannot keep the decoder reading.
constexpr uint32_t kMaxJpegRefills = 8;

boolean JpegFillFromMemory(j_decompress_ptr cinfo);
void JpegSkipInMemory(j_decompress_ptr cinfo, long count);
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo);

// One row of samples as B, G, R, A pixels: three components are R, G, B; any other count is taken
// as grey from each pixel's first sample. Alpha 255.
void ConvertJpegRow(const uint8_t* row, int components, JDIMENSION width, uint32_t* out);

// The callbacks of the source, reading nothing yet.
void InitJpegMemorySource(JpegMemorySource* source);
// Points the source at a new stream: the next request for data starts at its first byte.
void SetJpegMemoryStream(JpegMemorySource* source, const uint8_t* data, size_t size);
// The standard error manager with the long-jump exit and no messages.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager* error);
