// The body of the picture decoder targets: any bytes decode into a whole picture or end in a
// failure, and every pixel of a picture was written (the sanitizers see each one read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "tests/fuzz/memory_host.h"

// `failureAllowed` says whether a failing result is one the decoder may give for these bytes.
template <class FailureAllowed>
int FuzzPictureDecoder(DecodePictureBytes decode, const char* name, const uint8_t* data, size_t size,
                       FailureAllowed failureAllowed) {
    UseMemoryHost(nullptr, 0);
    LayerImage image{};
    const int32_t result = decode(&image, data, size, name);
    if (result == 0) {
        if (!image.pixels || image.width < 1 || image.height < 1 || image.width > kMaxPictureSide ||
            image.height > kMaxPictureSide)
            __builtin_trap();
        uint32_t sum = 0;
        const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        for (size_t i = 0; i < count; ++i) sum += image.pixels[i];
        // A branch on the sum makes every pixel a value the program depends on.
        if (sum == 0x12345678u) image.hasAlpha ^= 1;
    } else if (!failureAllowed(result)) {
        __builtin_trap();
    }
    std::free(image.pixels);
    FreeGifFrames(&image);
    return 0;
}
