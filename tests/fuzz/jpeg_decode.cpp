// JPEG pictures from outside: any bytes decode into a whole picture or end in a numbered error,
// and every pixel of a picture was written (the sanitizers see each one read).
#include "tests/fuzz/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder(DecodeJpegBytes, "fuzz.jpeg", data, size,
                              [](int32_t r) { return r == -2 || r == -3; });
}
