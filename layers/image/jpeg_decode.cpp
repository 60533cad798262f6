// JPEG pictures through libjpeg (6b interface) from the loaded bytes, with a long-jump error exit.
#include "layers/image/jpeg_source.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"

namespace {

// Alpha 255 in the top byte of a pixel.
constexpr uint32_t kOpaque = 0xFF000000u;
// Multiplying a grey sample by this copies it into the three low bytes: for example, 0x40 becomes
// 0x404040.
constexpr uint32_t kGreyToBgr = 0x010101u;
constexpr size_t kRowSlack = 16;
// The two-byte end-of-image marker handed to libjpeg once the refill limit is passed.
const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

// Kept on the heap and reached through a pointer across the setjmp. The created and allocated
// flags tell DecodeJpegBytes what to undo after a long jump.
struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager error{};
    JpegMemorySource* source = nullptr;
    LayerImage* image = nullptr;
    const char* name = nullptr;
    bool created = false;
    bool allocated = false;
};

// Nothing is left buffered, so libjpeg's first read calls JpegFillFromMemory, which counts as
// refill 1.
void JpegSourceReset(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<JpegMemorySource*>(cinfo->src);
    s->base.next_input_byte = s->data;
    s->base.bytes_in_buffer = 0;
}

void JpegSourceTerm(j_decompress_ptr) {}
void JpegSilentMessage(j_common_ptr) {}

}  // namespace

// Each call rewinds to the first byte of the stream. With kMaxJpegRefills at 8, calls 1 to 8 get
// the stream, and call 9 and any later call get only the end-of-image marker.
boolean JpegFillFromMemory(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<JpegMemorySource*>(cinfo->src);
    if (++s->refills > kMaxJpegRefills) {
        s->base.next_input_byte = kEndOfImage;
        s->base.bytes_in_buffer = sizeof kEndOfImage;
        return TRUE;
    }
    s->base.next_input_byte = s->data;
    s->base.bytes_in_buffer = s->size;
    return TRUE;
}

// A skip within the buffer just advances the pointer: with 10 bytes buffered, skipping 4 leaves 6.
void JpegSkipInMemory(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* s = cinfo->src;
    // A skip past the end leaves nothing buffered: the next read refills from the start.
    const size_t n = static_cast<size_t>(count);
    if (n >= s->bytes_in_buffer) {
        s->next_input_byte += s->bytes_in_buffer;
        s->bytes_in_buffer = 0;
        return;
    }
    s->next_input_byte += n;
    s->bytes_in_buffer -= n;
}

void ConvertJpegRow(const uint8_t* row, int components, JDIMENSION width, uint32_t* out) {
    if (components == 3) {
        for (JDIMENSION x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            // Samples R=0x12, G=0x34, B=0x56 give 0xFF123456, with R in bits 16-23 and B in the
            // lowest byte.
            out[x] = kOpaque | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    } else {
        // The first sample of each pixel is read at x*components, so extra components are stepped
        // over.
        for (JDIMENSION x = 0; x < width; ++x) out[x] = kOpaque | row[size_t{x} * components] * kGreyToBgr;
    }
}

// Never returns to libjpeg; setjmp in RunJpegDecode then yields nonzero, and the decode returns
// -2.
void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1); }

void InitJpegMemorySource(JpegMemorySource* source) {
    source->base.init_source = JpegSourceReset;
    source->base.fill_input_buffer = JpegFillFromMemory;
    source->base.skip_input_data = JpegSkipInMemory;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = JpegSourceTerm;
}

// With bytes_in_buffer at 0 and the refill count at 0, the first read goes through the fill
// callback from the start of the stream.
void SetJpegMemoryStream(JpegMemorySource* source, const uint8_t* data, size_t size) {
    source->data = data;
    source->size = size;
    source->refills = 0;
    source->base.next_input_byte = data;
    source->base.bytes_in_buffer = 0;
}

// Library errors jump back through JpegErrorExit instead of ending the program, and warnings are
// dropped.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager* error) {
    jpeg_error_mgr* base = jpeg_std_error(&error->base);
    error->base.error_exit = JpegErrorExit;
    error->base.output_message = JpegSilentMessage;
    return base;
}

namespace {

// 0, -2 (library failure) or -3 (size or memory).
int32_t RunJpegDecode(JpegDecode* job) {
    j_decompress_ptr cinfo = &job->cinfo;
    // Any libjpeg error raised below, in header reading, start-up or scanline reading, lands here
    // with -2.
    if (setjmp(job->error.jump)) return -2;
    jpeg_create_decompress(cinfo);
    job->created = true;
    cinfo->src = &job->source->base;

    jpeg_read_header(cinfo, TRUE);
    // Refused before start-up, which would size its buffers by the picture.
    if (cinfo->image_width > static_cast<JDIMENSION>(kMaxPictureSide) ||
        cinfo->image_height > static_cast<JDIMENSION>(kMaxPictureSide)) {
        ReportErrorAtLine(kErrImageTooLarge, 1, job->name);
        return -3;
    }
    // libjpeg-turbo writes B, G, R, A (alpha 255) itself for colour and grey pictures: the same
    // bytes as the conversion below.
    const bool direct = cinfo->out_color_space == JCS_RGB || cinfo->out_color_space == JCS_GRAYSCALE;
    if (direct) cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    const JDIMENSION width = cinfo->output_width, height = cinfo->output_height;
    // Checked again because the buffer is sized by the output dimensions, not by the header's.
    if (width > static_cast<JDIMENSION>(kMaxPictureSide) || height > static_cast<JDIMENSION>(kMaxPictureSide)) {
        ReportErrorAtLine(kErrImageTooLarge, 1, job->name);
        return -3;
    }
    const int components = cinfo->output_components;
    JSAMPROW row = nullptr;
    // The conversion row is needed only when libjpeg cannot write BGRA itself; it lives in the
    // image pool, which the library frees.
    if (!direct)
        row = static_cast<JSAMPROW>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                             size_t{width} * components + kRowSlack));
    uint32_t* pixels = AllocPixelBuffer(job->image->pixels, width, height, job->name);
    if (!pixels) return -3;
    job->image->pixels = pixels;
    job->image->width = static_cast<int32_t>(width);
    job->image->height = static_cast<int32_t>(height);
    // From here on, a failure makes DecodeJpegBytes clear the new buffer.
    job->allocated = true;

    while (cinfo->output_scanline < height) {
        // Each read advances output_scanline by one, so row y starts y*width pixels into the
        // buffer.
        uint32_t* out = pixels + size_t{cinfo->output_scanline} * width;
        JSAMPROW target = direct ? reinterpret_cast<JSAMPROW>(out) : row;
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1) return -2;
        if (!direct) ConvertJpegRow(row, components, width, out);
    }
    jpeg_finish_decompress(cinfo);
    return 0;
}

}  // namespace

int32_t DecodeJpegBytes(LayerImage* image, const uint8_t* data, size_t size, const char* name) {
    // libjpeg reads a byte after every refill: a refill must bring at least one.
    if (size == 0) return -2;
    auto* source = static_cast<JpegMemorySource*>(std::calloc(1, sizeof(JpegMemorySource)));
    if (!source) return -2;
    InitJpegMemorySource(source);
    SetJpegMemoryStream(source, data, size);

    auto* job = new JpegDecode;
    job->source = source;
    job->image = image;
    job->name = name;
    job->cinfo.err = InitJpegErrorManager(&job->error);
    const int32_t result = RunJpegDecode(job);
    // Destroying also releases libjpeg's pools, including the conversion row.
    if (job->created) jpeg_destroy_decompress(&job->cinfo);
    if (result != 0 && job->allocated)
        std::memset(image->pixels, 0, size_t(image->width) * size_t(image->height) * 4);
    delete job;
    std::free(source);
    return result;
}

int32_t DecodeJpegImage(ResourceSource* source, LayerImage* image, const char* resolvedName) {
    // A file that cannot be loaded gives -1, the JPEG code for "not loaded".
    return DecodeLoadedFile(source, image, resolvedName, DecodeJpegBytes, -1);
}
