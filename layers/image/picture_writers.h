// Writing a layer's picture to a BMP, PNG or JPEG file.
#pragma once

#include <cstdint>

struct LayerImage;

constexpr int kPngDefaultLevel = 5;
constexpr int kPngMaxLevel = 9;
constexpr int kJpegDefaultQuality = 90;
constexpr int kJpegMinQuality = 1;
constexpr int kJpegMaxQuality = 100;

// 0 written; -1 when the file cannot be created (after the "File Create Error." box) or the
// encoder failed (-2 for a libjpeg error); a PNG answers 1 when the engine is quitting. A file
// that could not be written whole is removed.
int32_t WriteBmpFile(const LayerImage* image, const char* path);
// Without alpha the layer's own pixels get alpha 255 first.
int32_t WritePngFile(LayerImage* image, const char* path, int32_t level);
int32_t WriteJpegFile(const LayerImage* image, const char* path, int32_t quality);
