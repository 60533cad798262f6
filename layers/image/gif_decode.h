// GIF files: every image block is decoded into a frame kept with the layer image, and frame 0
// becomes the picture.
#pragma once

#include <cstddef>
#include <cstdint>

// Slots of an image's frame list.
constexpr int32_t kGifFrameSlots = 8192;
// The frames of one file hold at most this many index bytes; later frames are parsed but not
// stored, so that a small file cannot ask for gigabytes of frames.
constexpr size_t kGifFrameBudget = size_t{256} << 20;

// The header of a frame record; its width * height colour indices follow it, rows top first.
struct GifFrame {
    int32_t left, top, width, height;
    int32_t disposal;  // bits 2-4 of the graphic control flags
    int32_t transparent;
    int32_t delay;
    int32_t transparentIndex;
    int32_t loopCount;  // from the looping extension, 1 without one
    uint8_t reserved1[28];
    uint8_t palette[256][3];  // red, green, blue: the palette in force at the image block
    uint8_t reserved2[192];
};
static_assert(sizeof(GifFrame) == 1024, "frame records keep their 1024-byte header");

inline uint8_t* GifFrameIndices(GifFrame* frame) { return reinterpret_cast<uint8_t*>(frame + 1); }
