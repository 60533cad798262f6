// Streaming a sound held in memory into a two-second playback buffer, one-second half at a
// time: Ogg Vorbis through vorbisfile, PCM WAV copied from its data chunk.
// The library's ready-made stdio callbacks are not ours to use.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/host.h"
#include "engine/base/run_state.h"
#include "engine/base/trace.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "media/sound/sound_tree.h"

namespace {

// Ogg open, WAV open, refill and seek failures, as the sound thread reports them.
constexpr int32_t kErrOggOpen = -1030;
constexpr int32_t kErrOggNotSeekable = -1040;
constexpr int32_t kErrOggChained = -1045;
constexpr int32_t kErrOggInfo = -1050;
struct BufferCodes {
    int32_t carryPresent, carryAlloc, halfPresent, halfAlloc, create;
};
constexpr BufferCodes kOggBufferCodes = {-1060, -1070, -1080, -1090, -1120};
constexpr BufferCodes kWavBufferCodes = {-10500, -10510, -10520, -10530, -10560};
constexpr int32_t kErrWavNotRiff = -10040;
constexpr int32_t kErrWavNotWave = -10050;
constexpr int32_t kErrWavNoFormat = -10060;
constexpr int32_t kErrWavNoData = -10070;
constexpr int32_t kErrWavBadChunk = -10080;
constexpr int32_t kErrWavChunks = -10090;
constexpr int32_t kErrWavNotPcm = -10200;
constexpr int32_t kErrRefillNoBuffer = -330;
constexpr int32_t kErrRefillCursor = -340;
constexpr int32_t kErrSeekOpen = -2010;
constexpr int32_t kErrSeekTime = -2020;
constexpr int32_t kErrRefillOpen = -3010;
constexpr int32_t kErrRefillSeek = -3020;
constexpr int32_t kErrRefillWrite = -3030;
constexpr int32_t kErrBufferLock = -3040;
constexpr int32_t kErrLoopSeek = -4030;
constexpr int32_t kErrOggHole = -90001;
constexpr int32_t kErrOggBadLink = -90002;

// A decoder chunk this short before the loop end counts as the end of the pass.
constexpr int64_t kMinOggChunk = 32;
// Seeks at or past the end land this far before it.
constexpr int32_t kSeekEndMarginMs = 10;
// The largest one-second block we stream (8 channels of 32-bit samples at 192 kHz).
constexpr int64_t kMaxBytesPerSecond = 8 * 4 * 192000;
constexpr uint16_t kOggBitsPerSample = 16;
constexpr uint16_t kOggExtraSize = 18;
constexpr uint32_t kRiffHeaderSize = 12;
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kMinFormatChunk = 14;
constexpr uint32_t kWaveFormatBytes = 18;  // the part of "fmt " we read, zero-filled
constexpr int kOggLittleEndian = 0, kOggWordBytes = 2, kOggSigned = 1;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

size_t OggRead(void* out, size_t size, size_t count, void* source) {
    auto* r = static_cast<SoundRecord*>(source);
    if (r->readPos < 0 || static_cast<uint32_t>(r->readPos) >= r->imageSize) return 0;
    size_t n = (count && size > SIZE_MAX / count) ? SIZE_MAX : size * count;
    n = std::min<size_t>(n, r->imageSize - static_cast<uint32_t>(r->readPos));
    std::memcpy(out, r->fileImage + r->readPos, n);
    r->readPos += static_cast<int32_t>(n);
    return n;
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    auto* r = static_cast<SoundRecord*>(source);
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = r->readPos + offset; break;
    case SEEK_END: target = r->imageSize + offset; break;
    default: return -1;
    }
    // The position never leaves the image.
    if (target < 0 || target > r->imageSize) return -1;
    r->readPos = static_cast<int32_t>(target);
    return 0;
}

int OggClose(void*) { return 1; }
long OggTell(void* source) { return static_cast<SoundRecord*>(source)->readPos; }

const ov_callbacks OggMemoryCallbacks = {OggRead, OggSeek, OggClose, OggTell};

OggVorbis_File* Decoder(void* decoder) { return static_cast<OggVorbis_File*>(decoder); }

// The record's decoder, opened on the image when there is none; NULL when it cannot be.
OggVorbis_File* OpenDecoder(SoundRecord* r) {
    if (r->oggDecoder) return Decoder(r->oggDecoder);
    auto* vf = new (std::nothrow) OggVorbis_File();
    if (!vf) return nullptr;
    r->readPos = 0;
    if (ov_open_callbacks(r, vf, nullptr, 0, OggMemoryCallbacks) < 0) {
        delete vf;
        return nullptr;
    }
    r->oggDecoder = vf;
    return vf;
}

void SetPcmFormat(SoundRecord* r, uint16_t channels, uint32_t rate, uint32_t avgBytes, uint16_t blockAlign,
                  uint16_t bits, uint16_t extraSize) {
    r->waveFormat = {kWaveFormatPcm, channels, rate, avgBytes, blockAlign, bits, extraSize};
    r->bytesPerSecond = static_cast<int64_t>(blockAlign) * rate;
    r->bufferBytes = static_cast<uint32_t>(r->bytesPerSecond * 2);
}

// A length the stream's positions can hold: the loop end in milliseconds and the decode position
// in bytes are 32-bit, and a pass end (milliseconds x bytes per second) must not overflow. In
// doubles, so that no length converts out of range; a longer one is damage.
bool LengthFits(double lengthMs, int64_t bytesPerSecond) {
    constexpr double kLimit = INT32_MAX;
    return lengthMs >= 0 && lengthMs <= kLimit && lengthMs * static_cast<double>(bytesPerSecond) / 1000 <= kLimit;
}

bool StreamableBlock(uint32_t blockAlign, uint32_t rate) {
    const int64_t perSecond = static_cast<int64_t>(blockAlign) * rate;
    return perSecond > 0 && perSecond <= kMaxBytesPerSecond;
}

int32_t MakeStreamBuffers(SoundRecord* r, const BufferCodes& codes) {
    if (r->carryBuffer) return codes.carryPresent;
    r->carryBuffer = static_cast<uint8_t*>(std::malloc(kDecodeChunk));
    if (!r->carryBuffer) return codes.carryAlloc;
    if (r->halfBuffer) return codes.halfPresent;
    r->halfBuffer = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(r->bytesPerSecond) + kDecodeChunk));
    if (!r->halfBuffer) return codes.halfAlloc;
    if (g_DirectSound) {
        r->soundBuffer = g_DirectSound->CreateBuffer(r->waveFormat, r->bufferBytes);
        if (!r->soundBuffer) return codes.create;
    }
    return 0;
}

// Start of a seek: positions at or past the end go just before it, negative ones become
// lead-in silence. The position to seek the source to, never negative.
int64_t BeginSeek(SoundRecord* r, int64_t ms) {
    if (ms >= r->lengthMs) ms = r->lengthMs - kSeekEndMarginMs;
    const int64_t block = r->waveFormat.blockAlign ? r->waveFormat.blockAlign : 1;
    if (ms < 0) {
        const int64_t silence = -ms * r->bytesPerSecond / 1000;
        r->pendingSilence = (r->pendingSilence + silence) / block * block;
    }
    r->decodedBytes = static_cast<int32_t>(ms * r->bytesPerSecond / 1000);
    return std::max<int64_t>(ms, 0);
}

// The fill loop shared by both formats: carry, lead-in silence, passes up to the loop end and
// the loop-back, silence after the last pass. `read` places at most `chunk` bytes at `out`
// and answers how many (0 at the end of the data, < 0 on failure); `loopBack` seeks to the
// loop start and answers 0 or a negative code.
template <class Read, class LoopBack>
int32_t FillHalf(SoundRecord* r, int64_t minChunk, Read read, LoopBack loopBack, int64_t* filledOut) {
    const int64_t h = r->bytesPerSecond;
    const int64_t block = r->waveFormat.blockAlign ? r->waveFormat.blockAlign : 1;
    uint8_t* out = r->halfBuffer;
    if (!out || !r->carryBuffer) return kErrRefillWrite;
    std::memcpy(out, r->carryBuffer, static_cast<size_t>(r->carryBytes));
    int64_t filled = r->carryBytes, added = 0;
    // A pass that began in an earlier half counts as having produced bytes.
    int64_t passBytes = 1;
    while (filled < h) {
        if (r->pendingSilence > 0) {
            const int64_t n = std::min(r->pendingSilence, h - filled);
            std::memset(out + filled, 0, static_cast<size_t>(n));
            r->pendingSilence -= n;
            filled += n;
            added += n;
            continue;
        }
        const int64_t pos = r->decodedBytes + added;
        const int64_t end = EffectiveLoopEndMs(r) * r->bytesPerSecond / 1000;
        const int64_t chunk = pos + kDecodeChunk < end ? kDecodeChunk : (end - pos) / block * block;
        int64_t got = 0;
        if (chunk >= minChunk && chunk > 0) got = read(out + filled, chunk);
        if (got < 0) return static_cast<int32_t>(got);
        filled += got;
        added += got;
        passBytes += got;
        if (got > 0) continue;
        if (r->decodeLoopsLeft == 1 || r->decodeLoopsLeft < 0 || passBytes == 0) {
            std::memset(out + filled, 0, static_cast<size_t>(h - filled));
            filled = h;
            break;
        }
        if (r->decodeLoopsLeft > 0) r->decodeLoopsLeft -= 1;
        if (r->loopStartMs >= EffectiveLoopEndMs(r)) r->loopStartMs = 0;
        const int32_t e = loopBack();
        if (e < 0) return e;
        added = 0;
        passBytes = 0;
    }
    r->decodedBytes += static_cast<int32_t>(added);
    r->carryBytes = static_cast<int32_t>(std::max<int64_t>(filled - h, 0));
    if (r->carryBytes > 0) std::memcpy(r->carryBuffer, out + h, static_cast<size_t>(r->carryBytes));
    *filledOut = filled;
    return 0;
}

int32_t RefillOggHalf(SoundRecord* r) {
    OggVorbis_File* vf = OpenDecoder(r);
    if (!vf) return kErrRefillOpen;
    if (ov_pcm_tell(vf) != r->sourcePos && ov_pcm_seek(vf, r->sourcePos) != 0) return kErrRefillSeek;
    const int32_t got = DecodeOggBlock(vf, r);
    if (got < 0) return got;
    if (WriteSoundBuffer(r->soundBuffer, r->writeOffset, static_cast<uint32_t>(r->bytesPerSecond), r->halfBuffer) != 0)
        return kErrRefillWrite;
    return 0;
}

int32_t RefillWavHalf(SoundRecord* r) {
    const int32_t got = CopyWavBlock(r);
    if (got < 0) return got;
    if (WriteSoundBuffer(r->soundBuffer, r->writeOffset, static_cast<uint32_t>(r->bytesPerSecond), r->halfBuffer) != 0)
        return kErrRefillWrite;
    return 0;
}

int32_t RefillOne(const NamedNode* node, SoundRecord* r) {
    if (g_QuitRequested.load()) {
        if (g_DirectSound) {
            const NamedNode* parent = node->parent;
            const bool named = parent && parent->name && parent->name[0];
            ApplySoundVolume(node, named ? (GetEffectiveVolume(parent) * 2) >> 8 : 2);
        }
        r->state = kSoundIdle;
        return 0;
    }
    const int8_t s = r->state;
    if (s < kSoundFadingIn || r->paused || g_SoundFocusPaused || r->pauseTime != 0) return 0;
    if (!r->soundBuffer) return kErrRefillNoBuffer;
    uint32_t play = 0, write = 0;
    if (!r->soundBuffer->GetCurrentPosition(&play, &write)) return kErrRefillCursor;
    // By the play cursor: Wine mixes the bytes between the play and the write cursor only when it
    // next mixes, so a half the write cursor has left may still be heard. The half written has
    // then a second less a tick before the play cursor comes back to it.
    const uint32_t h = r->bufferBytes / 2;
    if (r->lastHalf == 1 && play < h) {
        r->lastHalf = 2;
        r->writeOffset = h;
    } else if (r->lastHalf == 2 && play >= h) {
        r->lastHalf = 1;
        r->writeOffset = 0;
    } else {
        return 0;
    }
    if (TraceSoundOn())
        Trace("sound %s: refill half %u at %u ms, play %u, write %u", node->name ? node->name : "", r->lastHalf,
              g_Host->TimeMs(), play, write);
    SoundStreamWork work(r);
    return RefillHalfBuffer(r);
}

}  // namespace

const uint8_t SilentWaveTemplate[kSilentWaveSize] = {
    'R', 'I', 'F', 'F', 0x82, 0x07, 0x00, 0x00,  // 1922
    'W', 'A', 'V', 'E', 'f',  'm',  't',  ' ',  0x12, 0x00, 0x00, 0x00,  // 18
    0x01, 0x00, 0x02, 0x00,                   // PCM, 2 channels
    0x44, 0xAC, 0x00, 0x00,                   // 44100
    0x10, 0xB1, 0x02, 0x00,                   // 176400
    0x04, 0x00, 0x10, 0x00, 0x00, 0x00,       // align 4, 16 bits, no extra bytes
    'f', 'a', 'c', 't', 0x04, 0x00, 0x00, 0x00, 0xD4, 0x01, 0x00, 0x00,  // 468 frames
    'd', 'a', 't', 'a', 0x50, 0x07,           // 1872; the rest is zero
};

int64_t EffectiveLoopEndMs(const SoundRecord* r) {
    if (r->loopEndMs <= 0 || r->loopEndMs <= r->loopStartMs) return r->lengthMs;
    return r->loopEndMs;
}

void CloseOggDecoder(SoundRecord* record) {
    if (!record->oggDecoder) return;
    ov_clear(Decoder(record->oggDecoder));
    delete Decoder(record->oggDecoder);
    record->oggDecoder = nullptr;
}

int32_t OpenSoundStream(SoundRecord* record) {
    if (!g_SoundEnabled) return 0;
    switch (record->format) {
    case kSoundFormatOgg: return OpenOggSound(record);
    case kSoundFormatWav: return OpenWavSound(record);
    default: return 0;
    }
}

int32_t OpenOggSound(SoundRecord* r) {
    CloseOggDecoder(r);
    r->readPos = 0;
    OggVorbis_File vf;
    if (ov_open_callbacks(r, &vf, nullptr, 0, OggMemoryCallbacks) < 0) return kErrOggOpen;
    int32_t e = 0;
    const vorbis_info* info = nullptr;
    if (!ov_seekable(&vf)) e = kErrOggNotSeekable;
    else if (ov_streams(&vf) != 1) e = kErrOggChained;
    else if (!(info = ov_info(&vf, -1)) || info->channels <= 0 || info->rate <= 0 ||
             !StreamableBlock(static_cast<uint32_t>(info->channels) * 2, static_cast<uint32_t>(info->rate)))
        e = kErrOggInfo;
    if (e == 0) {
        const auto channels = static_cast<uint16_t>(info->channels);
        const auto rate = static_cast<uint32_t>(info->rate);
        const auto block = static_cast<uint16_t>(channels * 2);
        const double ms = std::trunc(ov_time_total(&vf, -1) * 1000);
        if (!LengthFits(ms, int64_t{block} * rate)) {
            e = kErrOggInfo;
        } else {
            r->lengthMs = static_cast<int64_t>(ms);
            r->loopEndMs = static_cast<int32_t>(r->lengthMs);
            SetPcmFormat(r, channels, rate, rate * block, block, kOggBitsPerSample, kOggExtraSize);
        }
    }
    ov_clear(&vf);
    return e ? e : MakeStreamBuffers(r, kOggBufferCodes);
}

int32_t FindWaveChunks(const uint8_t* image, uint32_t imageSize, const uint8_t** format, const uint8_t** data,
                       uint32_t* dataSize) {
    *format = nullptr;
    *data = nullptr;
    *dataSize = 0;
    if (imageSize < kRiffHeaderSize || !IsId(image, "RIFF") || !IsId(image + 8, "WAVE")) return 0;
    const uint64_t end = std::min<uint64_t>(imageSize, static_cast<uint64_t>(U32(image + 4)) + 8);
    for (uint64_t pos = kRiffHeaderSize; pos + kChunkHeaderSize <= end;) {
        const uint8_t* chunk = image + pos;
        const uint32_t size = U32(chunk + 4);
        const uint64_t body = pos + kChunkHeaderSize;
        if (!*format && IsId(chunk, "fmt ")) {
            if (size < kMinFormatChunk) return 0;
            *format = chunk + kChunkHeaderSize;
        } else if (!*data && IsId(chunk, "data")) {
            *data = chunk + kChunkHeaderSize;
            *dataSize = static_cast<uint32_t>(std::min<uint64_t>(size, imageSize - body));
        }
        if (*format && *data) return 1;
        pos = body + size + (size & 1);
    }
    return 0;
}

int32_t OpenWavSound(SoundRecord* r) {
    const uint8_t* image = r->fileImage;
    const uint32_t n = r->imageSize;
    if (!image || n < kRiffHeaderSize || !IsId(image, "RIFF")) return kErrWavNotRiff;
    if (!IsId(image + 8, "WAVE")) return kErrWavNotWave;
    const uint64_t riffEnd = std::min<uint64_t>(n, static_cast<uint64_t>(U32(image + 4)) + 8);
    // "fmt " among the form's chunks, then the chunks after it up to "data".
    uint8_t fmt[kWaveFormatBytes] = {};
    uint64_t pos = kRiffHeaderSize;
    bool haveFormat = false;
    for (; pos + kChunkHeaderSize <= riffEnd && !haveFormat;) {
        const uint32_t size = U32(image + pos + 4);
        const uint64_t body = pos + kChunkHeaderSize;
        if (IsId(image + pos, "fmt ")) {
            std::memcpy(fmt, image + body, static_cast<size_t>(std::min<uint64_t>({size, kWaveFormatBytes, riffEnd - body})));
            haveFormat = true;
        }
        pos = body + size + (size & 1);
    }
    if (!haveFormat) return kErrWavNoFormat;
    for (;;) {
        if (pos + kChunkHeaderSize > riffEnd) return kErrWavNoData;
        if (IsId(image + pos, "data")) break;
        const uint32_t size = U32(image + pos + 4);
        pos += kChunkHeaderSize + static_cast<uint64_t>(size) + (size & 1);
        if (pos > riffEnd) return kErrWavBadChunk;
    }
    const uint16_t channels = U16(fmt + 2), blockAlign = U16(fmt + 12), bits = U16(fmt + 14);
    const uint32_t rate = U32(fmt + 4), avgBytes = U32(fmt + 8);
    // Only PCM, and only a block and rate we can stream.
    if (U16(fmt) != kWaveFormatPcm || !StreamableBlock(blockAlign, rate)) return kErrWavNotPcm;
    const uint8_t *formatChunk, *data;
    uint32_t dataSize;
    if (!FindWaveChunks(image, n, &formatChunk, &data, &dataSize)) return kErrWavChunks;
    const int64_t perSecond = static_cast<int64_t>(blockAlign) * rate;
    const int64_t lengthMs = static_cast<int64_t>(dataSize) * 1000 / perSecond;
    if (!LengthFits(static_cast<double>(lengthMs), perSecond)) return kErrWavNotPcm;
    r->lengthMs = lengthMs;
    r->loopEndMs = static_cast<int32_t>(r->lengthMs);
    r->wavDataSize = dataSize;
    SetPcmFormat(r, channels, rate, avgBytes, blockAlign, bits, 0);
    const int32_t e = MakeStreamBuffers(r, kWavBufferCodes);
    if (e < 0) return e;
    r->wavData = data;
    return 0;
}

int32_t SeekSound(SoundRecord* record, int32_t ms) {
    if (record->format == kSoundFormatOgg) SeekOggSound(record, ms);
    else if (record->format == kSoundFormatWav) SeekWavPosition(record, ms);
    return 0;
}

int32_t SeekOggSound(SoundRecord* record, int32_t ms) {
    OggVorbis_File* vf = OpenDecoder(record);
    if (!vf) return kErrSeekOpen;
    return SeekOggPosition(record, ms, vf);
}

int32_t SeekOggPosition(SoundRecord* record, int32_t ms, void* decoder) {
    const int64_t at = BeginSeek(record, ms);
    OggVorbis_File* vf = Decoder(decoder);
    // The sample in integers: a time in seconds as a double lands a frame early on many rates.
    const ogg_int64_t sample = at * static_cast<int64_t>(record->waveFormat.samplesPerSec) / 1000;
    if (ov_pcm_seek(vf, sample) != 0) return kErrSeekTime;
    record->sourcePos = static_cast<int32_t>(ov_pcm_tell(vf));
    return 0;
}

int32_t SeekWavPosition(SoundRecord* record, int32_t ms) {
    const int64_t at = BeginSeek(record, ms);
    const int64_t block = record->waveFormat.blockAlign ? record->waveFormat.blockAlign : 1;
    const int64_t offset = at * record->bytesPerSecond / 1000 / block * block;
    const int64_t last = std::max<int64_t>(static_cast<int64_t>(record->wavDataSize) - block, 0);
    record->sourcePos = static_cast<int32_t>(offset < record->wavDataSize ? offset : last);
    return 0;
}

int32_t RefillSoundBuffers(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->nextSibling) {
        SoundRecord* r = SoundOf(n);
        if (r && r->state > kSoundIdle) {
            const int32_t e = RefillOne(n, r);
            if (e < 0) return e;
        }
        // A failure inside a group only ends that group's walk for this tick.
        if (n->isGroup) RefillSoundBuffers(n->firstChild);
    }
    return 0;
}

int32_t RefillHalfBuffer(SoundRecord* record) {
    switch (record->format) {
    case kSoundFormatOgg: return RefillOggHalf(record);
    case kSoundFormatWav: return RefillWavHalf(record);
    default: return 0;
    }
}

int32_t DecodeOggBlock(void* decoder, SoundRecord* r) {
    OggVorbis_File* vf = Decoder(decoder);
    auto read = [vf](uint8_t* out, int64_t chunk) -> int64_t {
        int section = 0;
        const long got = ov_read(vf, reinterpret_cast<char*>(out), static_cast<int>(chunk), kOggLittleEndian,
                                 kOggWordBytes, kOggSigned, &section);
        if (got >= 0) return got;
        return got == OV_HOLE ? kErrOggHole : got == OV_EBADLINK ? kErrOggBadLink : got;
    };
    auto loopBack = [r, vf] { return SeekOggPosition(r, r->loopStartMs, vf) != 0 ? kErrLoopSeek : 0; };
    int64_t filled = 0;
    const int32_t e = FillHalf(r, kMinOggChunk, read, loopBack, &filled);
    if (e < 0) {
        std::free(r->halfBuffer);
        r->halfBuffer = nullptr;
        CloseOggDecoder(r);
        return e;
    }
    r->sourcePos = static_cast<int32_t>(ov_pcm_tell(vf));
    return static_cast<int32_t>(filled);
}

int32_t CopyWavBlock(SoundRecord* r) {
    auto read = [r](uint8_t* out, int64_t chunk) -> int64_t {
        // Never past the data chunk, whatever the positions say.
        const int64_t left = static_cast<int64_t>(r->wavDataSize) - r->sourcePos;
        chunk = std::min(chunk, std::max<int64_t>(left, 0));
        if (chunk <= 0) return 0;
        std::memcpy(out, r->wavData + r->sourcePos, static_cast<size_t>(chunk));
        r->sourcePos += static_cast<int32_t>(chunk);
        return chunk;
    };
    auto loopBack = [r] { return SeekWavPosition(r, r->loopStartMs); };
    int64_t filled = 0;
    const int32_t e = FillHalf(r, 1, read, loopBack, &filled);
    return e < 0 ? e : static_cast<int32_t>(filled);
}

int32_t WriteSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* source) {
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (!buffer || !source || !buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes))
        return kErrBufferLock;
    const uint32_t a = std::min(firstBytes, bytes);
    if (first) std::memcpy(first, source, a);
    if (second && bytes > a) std::memcpy(second, source + a, std::min(secondBytes, bytes - a));
    buffer->Unlock(first, firstBytes, second, secondBytes);
    return 0;
}
