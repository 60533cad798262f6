// The demo's generated sounds: a short piece that loops without a seam, and a click.
#pragma once

#include <vector>

namespace vktone {

constexpr int kRate = 44100;

// Samples in -1..1, one vector per channel.
struct Stereo {
    std::vector<float> left, right;
};

Stereo Compose();
// Ogg Vorbis, quality 0.3; the same samples always give the same file.
bool WriteOgg(const char* path, const Stereo& samples);
// Mono 16-bit PCM WAV.
bool WriteClickWav(const char* path);

}  // namespace vktone
