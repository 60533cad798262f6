// Loading a picture file into a layer image: resolution, decoding into Bgra32 and the buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/error_codes.h"

struct LayerImage;
struct ResourceSource;

// The colour of every pixel whose alpha is 0 after a load.
constexpr uint32_t kTransparentColour = 0x00808080u;

// 0 (also for an empty name or one that names no file, which give one transparent pixel), or
// -1 after a reported failure.
int32_t LoadLayerImage(LayerImage* image, const char* name);

// Each loads the source's bytes and decodes them into the image. BMP: 0 or -1; PNG: 0 or 1;
// JPEG: 0, -1 (not loaded), -2 (library failure) or -3 (size or memory).
int32_t DecodeBmpImage(ResourceSource* source, LayerImage* image, const char* resolvedName);
int32_t DecodePngImage(ResourceSource* source, LayerImage* image, const char* resolvedName);
int32_t DecodeJpegImage(ResourceSource* source, LayerImage* image, const char* resolvedName);
int32_t DecodeGifImage(ResourceSource* source, LayerImage* image, const char* resolvedName);
int32_t RejectPsdImage(ResourceSource* source, LayerImage* image, const char* resolvedName);

// The decoders proper, over bytes already in memory (the file loaders above and the fuzzers).
using DecodePictureBytes = int32_t (*)(LayerImage*, const uint8_t*, size_t, const char*);
int32_t DecodeBmpBytes(LayerImage* image, const uint8_t* data, size_t size, const char* resolvedName);
int32_t DecodePngBytes(LayerImage* image, const uint8_t* data, size_t size, const char* resolvedName);
int32_t DecodeJpegBytes(LayerImage* image, const uint8_t* data, size_t size, const char* resolvedName);
// 0, or non-zero after a failure: the screen size and the picture's memory are reported here,
// the rest is left to the caller (kErrGifDecode).
int32_t DecodeGifBytes(LayerImage* image, const uint8_t* data, size_t size, const char* resolvedName);

// The file loaders' common form: loads the source's bytes (reported on failure), decodes them
// and frees them. `notLoaded` is the decoder's result for a file that could not be loaded.
int32_t DecodeLoadedFile(ResourceSource* source, LayerImage* image, const char* resolvedName,
                         DecodePictureBytes decode, int32_t notLoaded);

// (Re)allocates a picture buffer of width * 4 * (height + 1) + 4 bytes through the allocator
// hooks, contents not cleared.
// Sizes outside 1..kMaxPictureSide are refused (kErrImageSizeInvalid, naming `shownName`); a
// failed allocation reports `noMemoryCode` with `shownName`. Both fatal; NULL then, and the old
// buffer stays as it was.
uint32_t* AllocPictureBuffer(uint32_t* old, int64_t width, int64_t height, const char* shownName,
                             ErrorCode noMemoryCode);
// The decoders' form: `fileName` non-NULL reports a failed allocation as kErrOutOfMemory,
// NULL as kErrFileOutOfMemory.
uint32_t* AllocPixelBuffer(uint32_t* old, int64_t width, int64_t height, const char* fileName);
// Bytes of a picture buffer; sizes already checked.
inline size_t PictureBufferBytes(int64_t width, int64_t height) {
    return static_cast<size_t>(width * 4 * (height + 1) + 4);
}

void NormalizeTransparentPixels(LayerImage* image);
