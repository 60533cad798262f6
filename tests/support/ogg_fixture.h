// Ogg Vorbis fixtures made in memory: an encoder for test signals and a straight decode to
// compare the engine's streaming with.
#pragma once

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace oggfixture {

using Bytes = std::vector<uint8_t>;

// One Ogg Vorbis stream of `mono` copied to every channel.
inline Bytes EncodeOgg(const std::vector<float>& mono, uint16_t channels, uint32_t rate, float quality = 0.6f,
                       int serial = 1) {
    // Stays empty when the encoder cannot be set up for this channel count, rate and quality, so
    // an empty result means failure.
    Bytes out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) return out;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing straight after the three header packets puts them on pages of their own, ahead of
    // any audio page.
    ogg_page page;
    auto emit = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) emit();
    size_t at = 0;
    // Samples go in 1024 frames at a time; 2500 samples go in as 1024, 1024 and 452, then one more
    // pass with n of 0.
    constexpr size_t kStep = 1024;
    for (;;) {
        // `at` never passes mono.size(), so this subtraction cannot wrap; it gives 0 once every
        // sample is in.
        const size_t n = std::min(kStep, mono.size() - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            // Each channel receives the same mono samples.
            for (uint16_t c = 0; c < channels; ++c) std::memcpy(buffer[c], mono.data() + at, n * sizeof(float));
        }
        // Writing 0 frames tells the encoder the stream has ended, and it then releases its last
        // blocks; the loop breaks only after this pass drains them.
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        at += n;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With no packet given here, the packets come out through vorbis_bitrate_flushpacket
            // instead.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) emit();
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&os, &page)) emit();
    // The encoder state is released in the reverse order of its setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

struct MemoryOgg {
    const Bytes* data;
    size_t pos;
};

// The whole stream as a straight ov_read gives it.
inline Bytes DecodeOgg(const Bytes& ogg) {
    // The callbacks reach this cursor through the datasource pointer, so it must outlive every ov_
    // call below.
    MemoryOgg m{&ogg, 0};
    ov_callbacks cb = {
        [](void* p, size_t s, size_t n, void* src) -> size_t {
            auto* m = static_cast<MemoryOgg*>(src);
            // A read is clamped to the bytes left, and at the end it returns 0, which vorbisfile
            // takes as end of stream.
            const size_t k = std::min(s * n, m->data->size() - m->pos);
            std::memcpy(p, m->data->data() + m->pos, k);
            m->pos += k;
            return k;
        },
        [](void* src, ogg_int64_t off, int whence) -> int {
            auto* m = static_cast<MemoryOgg*>(src);
            // The new position is `off` counted from the start, from the current position or from
            // the end.
            const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data->size();
            m->pos = static_cast<size_t>(base + off);
            return 0;
        },
        nullptr,
        [](void* src) -> long { return static_cast<long>(static_cast<MemoryOgg*>(src)->pos); }};
    OggVorbis_File vf;
    Bytes out;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) < 0) return out;
    // Little-endian, 16-bit, signed samples; reading stops at 0 for the end or a negative value
    // for an error.
    char buffer[4096];
    int section = 0;
    for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;)
        out.insert(out.end(), buffer, buffer + got);
    ov_clear(&vf);
    return out;
}

}  // namespace oggfixture
