// The demo's sounds, generated. The music is a four-bar arpeggio over a bass line whose note
// tails wrap round to its start, so that it loops without a seam.
#include "vktone/tone.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace vktone {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStep = 0.25;  // seconds per arpeggio note
// Four bars of four notes at 0.25 s make a 4-second piece, 176400 frames per channel.
constexpr int kSteps = 16;
// A fixed stream serial number: the same input always gives the same file.
constexpr int kSerial = 0x766b;

// Equal temperament: -12 gives 220 Hz, 3 gives about 523.25 Hz.
double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Adds a decaying tone at `start` seconds; samples past the end wrap to the beginning.
void AddNote(Stereo* out, double start, double hz, double seconds, double level, double pan) {
    const size_t total = out->left.size();
    const auto first = static_cast<size_t>(start * kRate);
    const auto length = static_cast<size_t>(seconds * kRate);
    // A 5 ms linear rise, 220.5 samples, then an exponential decay that reaches e^-4, about 1.8%,
    // at the note's end.
    const double attack = 0.005 * kRate;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = (i < attack ? i / attack : 1.0) * std::exp(-4.0 * t / seconds);
        // The fundamental plus 30% of the second harmonic.
        const double wave = std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t);
        const double v = level * envelope * wave;
        // The modulo folds samples past the end onto the start, which is what makes the loop
        // seamless.
        const size_t at = (first + i) % total;
        // Pan -0.3 gives gains 1.3 left and 0.7 right.
        out->left[at] += static_cast<float>(v * (1.0 - pan));
        out->right[at] += static_cast<float>(v * (1.0 + pan));
    }
}

}  // namespace

Stereo Compose() {
    Stereo s;
    const auto total = static_cast<size_t>(kSteps * kStep * kRate);
    s.left.assign(total, 0.0f);
    s.right.assign(total, 0.0f);
    // C, A minor, F, G: each bar's chord tones climbing (semitones from A4).
    const int chords[4][4] = {{-9, -5, -2, 3}, {-12, -9, -5, 0}, {-16, -12, -9, -4}, {-14, -10, -7, -2}};
    // step / 4 picks the bar and step % 4 the chord tone; odd steps lean right, even steps left.
    for (int step = 0; step < kSteps; ++step) {
        const int bar = step / 4;
        const double pan = (step % 2) ? 0.3 : -0.3;
        AddNote(&s, step * kStep, NoteHz(chords[bar][step % 4]), 0.6, 0.16, pan);
        // Each bar starts a bass note two octaves below the chord's first tone; lasting 1.2 s, the
        // last one, at 3.0 s, wraps 0.2 s onto the start.
        if (step % 4 == 0) AddNote(&s, step * kStep, NoteHz(chords[bar][0] - 24), 1.2, 0.22, 0.0);
    }
    return s;
}

bool WriteOgg(const char* path, const Stereo& s) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, kRate, 0.3f) != 0) {
        std::fclose(file);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "vktone");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    bool ok = true;
    // ok stays false after the first short write, and later pages are not written.
    auto put = [&](const ogg_page& page) {
        ok = ok && std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len) &&
             std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing puts the three header packets on their own pages, so audio begins on a fresh page.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) put(page);

    constexpr size_t kChunk = 4096;
    size_t done = 0;
    const size_t total = s.left.size();
    bool ended = false;
    while (!ended) {
        // With 176400 frames this gives 43 chunks of 4096, one of 272, then a pass with n 0.
        const size_t n = total - done < kChunk ? total - done : kChunk;
        if (n) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = s.left[done + i];
                buffer[1][i] = s.right[done + i];
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));  // 0 marks the end of the input
        done += n;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    put(page);
                    // The end-of-stream page ends the loop once the encoder has drained.
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // After the zero-length write, the loop also stops when no end-of-stream page appeared.
        if (n == 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page)) put(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // Both the fclose result and every page write must succeed.
    return std::fclose(file) == 0 && ok;
}

namespace {

void PutU16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>* b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

}  // namespace

// A 60 ms click: a noise transient over a quickly fading 1.8 kHz tone, mono 16-bit PCM.
bool WriteClickWav(const char* path) {
    // 0.06 s at 44100 Hz is 2646 frames.
    const auto frames = static_cast<uint32_t>(0.06 * kRate);
    std::vector<uint8_t> samples;
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Linear congruential step wrapping modulo 2^32; the fixed seed makes every click the
        // same.
        noise = noise * 1103515245u + 12345u;
        // Takes 15 bits, 0..32767, and maps them to -1..about 1.
        const double n = static_cast<double>((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        // The tone fades with a 12 ms time constant and the noise with 2 ms, so the noise is a
        // short attack.
        const double v = 0.5 * std::exp(-t / 0.012) * std::sin(2 * kPi * 1800 * t) + 0.3 * std::exp(-t / 0.002) * n;
        // Rounded to int16 and stored as its two's-complement bit pattern, low byte first.
        PutU16(&samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
    }
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
    // 36 counts "WAVE", the 24-byte fmt chunk and the 8-byte data chunk header.
    PutU32(&wav, 36 + static_cast<uint32_t>(samples.size()));
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) wav.push_back(static_cast<uint8_t>(c));
    PutU32(&wav, 16);
    PutU16(&wav, 1);  // PCM
    PutU16(&wav, 1);  // mono
    PutU32(&wav, kRate);
    // Byte rate is rate times 2 bytes for one 16-bit channel; the block align written next is also
    // 2.
    PutU32(&wav, kRate * 2);
    PutU16(&wav, 2);
    PutU16(&wav, 16);
    for (char c : {'d', 'a', 't', 'a'}) wav.push_back(static_cast<uint8_t>(c));
    PutU32(&wav, static_cast<uint32_t>(samples.size()));
    wav.insert(wav.end(), samples.begin(), samples.end());
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace vktone
