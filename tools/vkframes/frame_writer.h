// Writing frame archives: JPEG frames, each optionally followed by a grey JPEG alpha plane,
// scrambled with the engine's key (engine/data/formats.h) so that what is written the engine reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vkframes {

// One frame: R, G, B samples and, when the archive carries alpha, one grey sample per pixel.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
};

struct ArchiveOptions {
    uint32_t alphaMode = 0;  // 0: frames only; nonzero: an alpha plane behind every frame (1 also marks the layer)
    uint32_t extra[3] = {0, 0, 0};
    int quality = 90;
};

// A baseline JPEG of `components` (1 grey, 3 RGB) samples per pixel at `quality`.
std::vector<uint8_t> EncodeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& samples,
                                int quality);

// The archive from streams already encoded: `alphas` empty, or one stream per frame (an empty
// one stored with size 0). False with `error` set when the counts differ or the file would pass
// 4 GiB.
bool BuildArchiveFromStreams(const std::vector<std::vector<uint8_t>>& frames,
                             const std::vector<std::vector<uint8_t>>& alphas, const ArchiveOptions& options,
                             std::vector<uint8_t>* archive, std::string* error);

// Encodes the frames (their alpha planes when the options ask for alpha) and builds the archive.
// False with `error` set for a frame whose samples do not fit its size.
bool BuildArchive(const std::vector<Frame>& frames, const ArchiveOptions& options, std::vector<uint8_t>* archive,
                  std::string* error);

// Binary PPM (P6, maxval 255) and PGM (P5) files, the command's inputs.
bool ReadNetpbm(const std::string& path, bool grey, uint32_t* width, uint32_t* height, std::vector<uint8_t>* samples,
                std::string* error);

}  // namespace vkframes
