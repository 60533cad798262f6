// Screen-saver previews from behind the executable: a picture the reader accepts has every
// padded row it will draw inside its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "program/screen_saver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    PreviewPicture picture{};
    if (ParsePreviewBitmap(copy, size, &picture)) {
        if (picture.width <= 0 || picture.height <= 0 || picture.stride < static_cast<uint32_t>(picture.width) * 3u)
            std::abort();
        const uint8_t* rows = copy + kPreviewPixelOffset;
        volatile uint32_t sum = 0;
        const uint64_t bytes = static_cast<uint64_t>(picture.stride) * static_cast<uint64_t>(picture.height);
        for (uint64_t i = 0; i < bytes; i += 97) sum = sum + rows[i];
        if (bytes) sum = sum + rows[bytes - 1];
    }
    std::free(copy);
    return 0;
}
