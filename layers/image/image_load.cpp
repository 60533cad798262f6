/*
 * Turns a picture name into a layer's 32-bit pixel buffer. LoadLayerImage resolves the name. An
 * empty name, or a resolution result of 1, gives one transparent pixel; any other found file is
 * passed to a decoder chosen by its file type. The JPEG loader goes through DecodeLoadedFile,
 * which loads the bytes, decodes them and then frees them, and buffers come from AllocPixelBuffer
 * with one spare row. After a successful load, pixels with alpha 0 are set to kTransparentColour
 * unless the format gave only opaque pixels, and the frame pacing clock is reset.
 */
#include "layers/image/image_load.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/allocation.h"
#include "engine/base/errors.h"
#include "engine/data/data_file.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "layers/layer_image.h"
#include "program/frame_step.h"

namespace {


// One transparent pixel: what a layer shows for an empty or unknown picture name.
int32_t LoadBlankPicture(LayerImage* image) {
    // The existing buffer is reallocated rather than leaked; on failure the image is left
    // untouched and -1 is returned.
    uint32_t* pixels = AllocPixelBuffer(image->pixels, 1, 1, nullptr);
    if (!pixels) return -1;
    image->pixels = pixels;
    image->hasAlpha = 0;
    image->width = 1;
    image->height = 1;
    // Alpha 0, so the pass at the end of LoadLayerImage turns this pixel into kTransparentColour.
    pixels[0] = 0;
    return 0;
}

}  // namespace

uint32_t* AllocPictureBuffer(uint32_t* old, int64_t width, int64_t height, const char* shownName,
                             ErrorCode noMemoryCode) {
    // The range check must come before PictureBufferBytes, which takes the sizes as already
    // checked.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
        ReportErrorAtLine(kErrImageSizeInvalid, 1, shownName);
        return nullptr;
    }
    const size_t bytes = PictureBufferBytes(width, height);
    auto* pixels = static_cast<uint32_t*>(old ? ReallocateMemory(old, bytes) : AllocateMemory(bytes));
    if (!pixels) {
        if (noMemoryCode == kErrOutOfMemory) ReportErrorAtLineNoArgs(noMemoryCode, 1);
        else ReportErrorAtLine(noMemoryCode, 1, shownName);
        return nullptr;
    }
    // The spare row behind the picture is never picture, but row routines may read into it.
    std::memset(pixels + width * height, 0, bytes - static_cast<size_t>(width * height) * 4);
    return pixels;
}

uint32_t* AllocPixelBuffer(uint32_t* old, int64_t width, int64_t height, const char* fileName) {
    // With a NULL fileName the report names "" and uses kErrFileOutOfMemory.
    return AllocPictureBuffer(old, width, height, fileName ? fileName : "", fileName ? kErrOutOfMemory : kErrFileOutOfMemory);
}

int32_t DecodeLoadedFile(ResourceSource* source, LayerImage* image, const char* resolvedName,
                         DecodePictureBytes decode, int32_t notLoaded) {
    // A failed load skips the decoder and returns the caller's own code for that case.
    if (LoadDataFile(source, resolvedName, 1, 0) != 0) return notLoaded;
    const int32_t result = decode(image, source->data, source->size, resolvedName);
    // The bytes are freed whatever the decoder returned, and the pointer is cleared so that the
    // source holds no stale pointer.
    std::free(source->data);
    source->data = nullptr;
    return result;
}

void NormalizeTransparentPixels(LayerImage* image) {
    // A missing or empty picture has nothing to normalise.
    if (!image->pixels || image->width <= 0 || image->height <= 0) return;
    uint32_t* p = image->pixels;
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < count; ++i)
        if ((p[i] >> 24) == 0) p[i] = kTransparentColour;
}

int32_t RejectPsdImage(ResourceSource* source, LayerImage*, const char* resolvedName) {
    // The file is loaded only to learn that it exists before the PSD report is made; the result is
    // -1 either way.
    if (LoadDataFile(source, resolvedName, 1, 0) == 0) {
        std::free(source->data);
        source->data = nullptr;
        ReportErrorAtLine(kErrPsdImage, 1, resolvedName);
    }
    return -1;
}

int32_t LoadLayerImage(LayerImage* image, const char* name) {
    int32_t result = 0;
    // A JPEG, and a PNG without alpha or transparency, comes out with every alpha 255: the pass
    // below would change nothing.
    bool opaque = false;
    if (!name || !name[0]) {
        result = LoadBlankPicture(image);
    } else {
        ResourceSource source{};
        char resolved[kResolvedNameSize] = "";
        // A negative result ends the load at once; a result of 1 falls back to the blank pixel.
        const int32_t found = ResolveResourceFile(&source, resolved, name, kResolveImage);
        if (found < 0) return -1;
        if (found == 1) {
            result = LoadBlankPicture(image);
        } else {
            image->hasAlpha = 0;
            switch (source.fileType) {
            case kFileBmp:
                result = DecodeBmpImage(&source, image, resolved) == 0 ? 0 : -1;
                break;
            case kFilePng:
                result = DecodePngImage(&source, image, resolved, &opaque) == 0 ? 0 : -1;
                break;
            case kFileJpeg:
                if (DecodeJpegImage(&source, image, resolved) != 0) {
                    ReportErrorNoArgs(kErrJpegDecode, 1);
                    result = -1;
                }
                opaque = true;
                break;
            case kFileGif:
                if (DecodeGifImage(&source, image, resolved) != 0) {
                    ReportErrorNoArgs(kErrGifDecode, 1);
                    result = -1;
                }
                break;
            case kFilePsd:
                RejectPsdImage(&source, image, resolved);
                result = -1;
                break;
            default:
                ReportError(kErrUnsupportedFileType, 1, CommandNameTable[kCmdLayer], name);
                result = -1;
                break;
            }
        }
    }
    if (result != 0) return -1;
    // A failed load returns above, so the clock is reset only after a picture was actually stored.
    if (!opaque) NormalizeTransparentPixels(image);
    ResetFramePacingClock();
    return 0;
}
