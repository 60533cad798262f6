// GIF pictures from outside: any bytes decode into a whole picture or end in a failure, and every
// pixel of a picture was written (the sanitizers see each one read).
#include "tests/fuzz/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A failure without a report of its own is reported by the loader.
    return FuzzPictureDecoder(DecodeGifBytes, "fuzz.gif", data, size, [](int32_t) { return true; });
}
