/*
 * Builds frame archives in memory. EncodeJpeg compresses raw samples into a JPEG stream through
 * libjpeg's memory destination. BuildArchive checks each Frame against its size, encodes it and
 * its alpha plane, and passes the streams to BuildArchiveFromStreams. That function writes a
 * header, then three tables of little-endian words (stream offsets, frame sizes, alpha sizes),
 * then the streams, each scrambled. ReadNetpbm loads the PPM and PGM inputs that the command line
 * names.
 */
#include "tools/vkframes/frame_writer.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/data/formats.h"

namespace vkframes {

namespace {

void PutLe32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*out)[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                                int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` itself; it is copied into the result and then released
    // with std::free.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
        // The row offset is computed in size_t so a large frame cannot overflow 32 bits; `samples`
        // must hold width × height × components bytes.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + size_t{c.next_scanline} * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

bool BuildArchiveFromStreams(const std::vector<std::vector<uint8_t>>& frames,
                             const std::vector<std::vector<uint8_t>>& alphas, const ArchiveOptions& options,
                             std::vector<uint8_t>* archive, std::string* error) {
    if (!alphas.empty() && alphas.size() != frames.size()) {
        *error = "one alpha stream per frame, or none";
        return false;
    }
    const size_t n = frames.size();
    // Counted in 64 bits before anything is allocated; the 12 bytes per frame are its three table
    // words.
    uint64_t total = kFrameArchiveHeaderSize + 12 * uint64_t{n};
    for (size_t i = 0; i < n; ++i) total += frames[i].size() + (alphas.empty() ? 0 : alphas[i].size());
    if (total > 0xFFFFFFFFu || n > 0x7FFFFFFFu) {
        *error = "the archive would pass 4 GiB";
        return false;
    }
    std::vector<uint8_t>& out = *archive;
    // The tables start as zeros and are filled in as each stream is appended.
    out.assign(kFrameArchiveHeaderSize + 12 * n, 0);
    std::memcpy(out.data(), kFrameArchiveMagic, sizeof kFrameArchiveMagic);
    PutLe32(&out, kFrameArchiveCountPos, static_cast<uint32_t>(n));
    PutLe32(&out, kFrameArchiveAlphaModePos, options.alphaMode);
    for (int k = 0; k < 3; ++k) PutLe32(&out, kFrameArchiveExtraPos + 4 * k, options.extra[k]);
    // Example, n = 2: offsets at the header size, sizes 8 bytes later, alpha sizes 16 bytes later,
    // and the first stream at the header size + 24.
    const size_t offsets = kFrameArchiveHeaderSize, sizes = offsets + 4 * n, alphaSizes = sizes + 4 * n;
    // Reserving the checked total means appending the streams does not reallocate.
    out.reserve(total);
    for (size_t i = 0; i < n; ++i) {
        // The offset points at the frame stream; its alpha stream, when present, follows directly
        // at offset + frame size.
        PutLe32(&out, offsets + 4 * i, static_cast<uint32_t>(out.size()));
        for (const std::vector<uint8_t>* stream : {&frames[i], alphas.empty() ? nullptr : &alphas[i]}) {
            if (!stream) continue;
            const size_t at = out.size();
            out.insert(out.end(), stream->begin(), stream->end());
            // Each stream is scrambled on its own, in place, after it is copied.
            ScrambleFrameStream(out.data() + at, static_cast<uint32_t>(stream->size()));
        }
        PutLe32(&out, sizes + 4 * i, static_cast<uint32_t>(frames[i].size()));
        PutLe32(&out, alphaSizes + 4 * i, alphas.empty() ? 0 : static_cast<uint32_t>(alphas[i].size()));
    }
    return true;
}

bool BuildArchive(const std::vector<Frame>& frames, const ArchiveOptions& options, std::vector<uint8_t>* archive,
                  std::string* error) {
    std::vector<std::vector<uint8_t>> streams, alphas;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const size_t pixels = size_t{f.width} * f.height;
        // Example: a 4×2 frame needs 24 RGB bytes and, with alpha, 8 alpha bytes; an empty frame
        // is rejected.
        if (pixels == 0 || f.rgb.size() != pixels * 3 || (options.alphaMode && f.alpha.size() != pixels)) {
            *error = "frame " + std::to_string(i) + ": the samples do not fit its size";
            return false;
        }
        streams.push_back(EncodeJpeg(f.width, f.height, 3, f.rgb, options.quality));
        if (options.alphaMode) alphas.push_back(EncodeJpeg(f.width, f.height, 1, f.alpha, options.quality));
    }
    return BuildArchiveFromStreams(streams, alphas, options, archive, error);
}

bool ReadNetpbm(const std::string& path, bool grey, uint32_t* width, uint32_t* height, std::vector<uint8_t>* samples,
                std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    uint64_t w = 0, h = 0, maxval = 0;
    // Reads the header as whitespace-separated tokens; each side is limited to 65535, so w × h × 3
    // fits easily in 64 bits.
    if (!(in >> magic >> w >> h >> maxval) || magic != (grey ? "P5" : "P6") || maxval != 255 || w == 0 || h == 0 ||
        w > 65535 || h > 65535) {
        *error = path + ": not a binary " + (grey ? "PGM" : "PPM") + " file with 8-bit samples";
        return false;
    }
    // Exactly one byte is skipped, so the samples must start right after a single whitespace byte.
    in.get();  // the one blank after the header
    samples->assign(w * h * (grey ? 1 : 3), 0);
    if (!in.read(reinterpret_cast<char*>(samples->data()), static_cast<std::streamsize>(samples->size()))) {
        *error = path + ": shorter than its size says";
        return false;
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

}  // namespace vkframes
