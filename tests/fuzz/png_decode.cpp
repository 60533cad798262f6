// PNG pictures from outside: any bytes decode into a whole picture or end in a numbered error,
// and every pixel of a picture was written (the sanitizers see each one read).
#include "tests/fuzz/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureDecoder(DecodePngBytes, "fuzz.png", data, size,
                              [](int32_t) { return g_ErrorDialogShown != 0; });  // a failure must report
}
