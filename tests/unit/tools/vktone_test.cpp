// vktone, the demo's sound maker: its music must loop in time and without a click at the seam,
// and both files must open as the engine opens sounds.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/sound/sound.h"
#include "media/sound/sound_tree.h"
#include "vktone/tone.h"

namespace {

constexpr long kLoopFrames = 4 * vktone::kRate;  // four bars of four quarter-second notes

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

TEST(Vktone, MusicLoopsInTimeWithoutAJumpAtTheSeamAndWithoutClipping) {
    const vktone::Stereo s = vktone::Compose();
    ASSERT_EQ(s.left.size(), static_cast<size_t>(kLoopFrames));
    ASSERT_EQ(s.right.size(), s.left.size());
    float peak = 0, jump = 0;
    for (size_t i = 0; i < s.left.size(); ++i) {
        peak = std::fmax(peak, std::fmax(std::fabs(s.left[i]), std::fabs(s.right[i])));
        if (i) jump = std::fmax(jump, std::fabs(s.left[i] - s.left[i - 1]));
    }
    const float seam = std::fabs(s.left.front() - s.left.back());
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 1.0f);
    // Going from the last sample to the first is no bigger a step than any inside the piece.
    EXPECT_LE(seam, jump);
}

TEST(Vktone, OggDecodesToTheWholeLoopAndTheClickIsAPcmWave) {
    const std::string ogg = TempPath("-music.ogg"), wav = TempPath("-click.wav");
    ASSERT_TRUE(vktone::WriteOgg(ogg.c_str(), vktone::Compose()));
    ASSERT_TRUE(vktone::WriteClickWav(wav.c_str()));

    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(ogg.c_str(), &vf), 0);
    const vorbis_info* info = ov_info(&vf, -1);
    EXPECT_EQ(info->channels, 2);
    EXPECT_EQ(info->rate, vktone::kRate);
    // Exactly the loop's length: a looping stream would drift out of time otherwise.
    EXPECT_EQ(ov_pcm_total(&vf, -1), kLoopFrames);
    ov_clear(&vf);

    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint8_t *format = nullptr, *data = nullptr;
    uint32_t dataSize = 0;
    ASSERT_EQ(FindWaveChunks(image.data(), static_cast<uint32_t>(image.size()), &format, &data, &dataSize), 1);
    EXPECT_EQ(static_cast<uint16_t>(format[0] | format[1] << 8), kWaveFormatPcm);
    EXPECT_EQ(dataSize, static_cast<uint32_t>(image.size() - (data - image.data())));
    EXPECT_GT(dataSize, 0u);
    std::remove(ogg.c_str());
    std::remove(wav.c_str());
}

}  // namespace
