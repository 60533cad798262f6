// vkframes: writes a frame archive from PPM frames and PGM alpha planes.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/vkframes/frame_writer.h"
#include "tools/vkpack/pack_writer.h"
#include "textcodec/text_codec.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vkframes [--alpha-mode N] [--quality Q] [--extra A B C] <out> <frame.ppm>[:<alpha.pgm>]...\n"
                 "  every frame a binary PPM; with an alpha mode other than 0 each frame names its\n"
                 "  alpha plane, a binary PGM of the same size (mode 1 also marks the layer as having alpha)\n");
    // 2 marks bad arguments; failures while reading or writing return 1.
    return 2;
}

// long long: a long holds only 32 bits on Windows.
bool ParseNumber(const char* text, long long min, long long max, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text, &end, 0);
    return end && *end == 0 && *value >= min && *value <= max;
}

}  // namespace

int main(int argc, char** argv) {
    textcodec::UseUtf8Console();
    vkframes::ArchiveOptions options;
    int i = 1;
    long long v = 0;
    // Options come only before the output path; an unknown option or a missing or out-of-range
    // value prints the usage.
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (!std::strcmp(argv[i], "--alpha-mode") && i + 1 < argc && ParseNumber(argv[i + 1], 0, 0xFFFFFFFFLL, &v)) {
            options.alphaMode = static_cast<uint32_t>(v);
            ++i;
        } else if (!std::strcmp(argv[i], "--quality") && i + 1 < argc && ParseNumber(argv[i + 1], 1, 100, &v)) {
            options.quality = static_cast<int>(v);
            ++i;
        } else if (!std::strcmp(argv[i], "--extra") && i + 3 < argc) {
            for (int k = 0; k < 3; ++k) {
                if (!ParseNumber(argv[i + 1 + k], 0, 0xFFFFFFFFLL, &v)) return Usage();
                options.extra[k] = static_cast<uint32_t>(v);
            }
            i += 3;
        } else {
            return Usage();
        }
    }
    // Needs the output path and at least one frame.
    if (argc - i < 2) return Usage();
    const std::string out = argv[i++];
    std::vector<vkframes::Frame> frames;
    std::string error;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        // frame[:alpha]; a Windows path's drive letter ("C:\\...") is no separator.
        const bool drive = arg.size() > 2 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':' &&
                           (arg[2] == '\\' || arg[2] == '/');
        // Example: "C:\a.ppm:C:\b.pgm" has a drive, so the search starts at 2 and finds the colon
        // at 8, giving frame "C:\a.ppm" and alpha "C:\b.pgm".
        const size_t colon = arg.find(':', drive ? 2 : 0);
        vkframes::Frame f;
        // Without a colon substr takes the whole argument; with alpha mode 0 anything after a
        // colon is ignored.
        bool ok = vkframes::ReadNetpbm(arg.substr(0, colon), false, &f.width, &f.height, &f.rgb, &error);
        if (ok && options.alphaMode) {
            uint32_t w = 0, h = 0;
            if (colon == std::string::npos) {
                error = arg + ": no alpha plane (frame.ppm:alpha.pgm)";
                ok = false;
            } else if ((ok = vkframes::ReadNetpbm(arg.substr(colon + 1), true, &w, &h, &f.alpha, &error)) &&
                       (w != f.width || h != f.height)) {
                error = arg + ": the alpha plane's size differs from the frame's";
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "vkframes: %s\n", error.c_str());
            return 1;
        }
        frames.push_back(std::move(f));
    }
    std::vector<uint8_t> archive;
    // The whole archive is built in memory and only then written, so an error in any frame writes
    // nothing.
    if (!vkframes::BuildArchive(frames, options, &archive, &error) || !vkpack::WriteWholeFile(out, archive, &error)) {
        std::fprintf(stderr, "vkframes: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
