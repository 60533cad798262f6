// Save data: staging, the file writer that never leaves a half-written save, and the reader.
#include "save/save_data.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/run_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/layer_image.h"

// The staged entries shared by every save command; a slot counts as staged while its count is
// above zero, and the file writer frees all of them only after a write succeeds.
SaveStaging g_SaveStaging;

namespace {

constexpr int kCompressLevel = 1;
// The most dimensions a body records; DimCount clamps a variable's own count to this range, and
// StoreSavedVariable refuses a larger saved count.
constexpr int kMaxDims = 8;
// The slots of the declaring commands, whose names 102120 shows.
constexpr uint8_t kCmdDimInt = 36;
constexpr uint8_t kCmdDimReal = 20;
constexpr uint8_t kCmdDimStr = 75;
constexpr char kTempSuffix[] = ".tmp";
// No staged entry may need more: a body must fit the 32-bit sizes of the file.
constexpr uint64_t kMaxEntrySize = 0x7FFFFFFFu;
// zlib never expands a body by more than this factor, so a larger rawSize is a lie.
constexpr uint64_t kMaxInflateRatio = 1032;

const char kCompressErrorText[] = "Compress Error.";
const char kLoadMemoryText[] = "[Load]メモリ不足エラーです。";
const char kLoadErrorText[] = "Load Error.";

void PlainBox(const char* text) { ShowModalBox(text, nullptr, kBoxSystemModal, 0); }

// Decodes a little-endian word byte by byte, so the result does not depend on the host's byte
// order or on alignment.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A growing byte buffer for bodies; refuses to pass its capacity.
struct Writer {
    // data is a scratch block of capacity bytes owned by the caller, and size is how much has been
    // written so far.
    uint8_t* data;
    size_t size, capacity;
    // Once set, the body is incomplete; StageSaveEntry checks it and drops the slot instead of
    // compressing a short body.
    bool overflow = false;
    // A write that would pass capacity is skipped whole, so the bytes before size are never
    // corrupted.
    void Bytes(const void* p, size_t n) {
        if (size + n > capacity) {
            overflow = true;  // a computed value changed its length since it was measured
            return;
        }
        if (n) std::memcpy(data + size, p, n);
        size += n;
    }
    void U32(uint32_t v) {
        uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        Bytes(b, 4);
    }
};

// A missing element reads as an empty text, and the length is capped at kMaxStringElementText.
// GetSaveEntrySize and BuildVariableBody both measure through here, so their lengths agree while
// the texts stay unchanged.
const char* TextOf(uint32_t variable, int32_t index, uint32_t* length) {
    const char* text = GetStringElement(variable, index);
    if (!text) text = "";
    *length = static_cast<uint32_t>(strnlen(text, kMaxStringElementText));
    return text;
}

// A single element counts 1. For an array it is the product of the first kMaxDims dimensions,
// capped at the variable's element count: dims 3 and 4 with 10 elements give 10.
int64_t ElementCount(const VariableRecord* v, bool whole) {
    if (!whole) return 1;
    int64_t count = 1;
    for (int d = 0; d < v->dimCount && d < kMaxDims; ++d) count *= v->dims[d];
    return count < v->elementCount ? count : v->elementCount;
}

int DimCount(const VariableRecord* v) { return v->dimCount < 0 ? 0 : (v->dimCount > kMaxDims ? kMaxDims : v->dimCount); }

// Writes type, dimension count, dimensions, data length and data, and returns the body's size. A
// single element records no dimensions, which is what StoreSavedVariable expects when whole is
// false.
size_t BuildVariableBody(Writer* w, uint32_t variable, int32_t index, bool whole) {
    const VariableRecord* v = FindVariable(variable);
    const uint8_t type = v ? v->type : 0;
    w->U32(type);
    const int dims = (v && whole) ? DimCount(v) : 0;
    w->U32(static_cast<uint32_t>(dims));
    for (int d = 0; d < dims; ++d) w->U32(v->dims[d]);
    // A missing variable or an unknown type ends after type and dimensions, with no data-length
    // word; GetSaveEntrySize counts 20 + head bytes for this case.
    if (type < 1 || type > 3) return w->size;
    const int64_t count = ElementCount(v, whole);
    const int32_t first = whole ? 0 : index;
    if (type == 3) {
        // The data length of a text body is only known after the texts are written, so a zero word
        // holds its place and is patched afterwards.
        const size_t at = w->size;
        w->U32(0);
        for (int64_t i = 0; i < count; ++i) {
            uint32_t length;
            const char* text = TextOf(variable, first + static_cast<int32_t>(i), &length);
            w->U32(length);
            w->Bytes(text, length);
        }
        // Each text is a length word and its bytes: "ab" and "" give 4 + 2 + 4 + 0 = 10.
        const auto dataLength = static_cast<uint32_t>(w->size - at - 4);
        // After an overflow, at may lie past the written bytes, so the patch is skipped;
        // StageSaveEntry discards the body anyway.
        if (!w->overflow) PatchStagedU32(w->data, static_cast<uint32_t>(at), dataLength);
    } else {
        // Integers and reals are both 8 bytes, stored in host order as memcpy leaves them.
        w->U32(static_cast<uint32_t>(count * 8));
        for (int64_t i = 0; i < count; ++i) {
            const auto e = first + static_cast<int32_t>(i);
            if (type == 1) {
                const int64_t value = GetIntElement(variable, e);
                w->Bytes(&value, 8);
            } else {
                const double value = GetFloatElement(variable, e);
                w->Bytes(&value, 8);
            }
        }
    }
    return w->size;
}

// The stored record holds the size alone: the rest of an in-memory record is addresses and
// state that mean nothing in another run.
size_t BuildPictureBody(Writer* w, const LayerImage* layer) {
    // Four bytes per pixel: a 2 x 3 layer has 24 pixel bytes.
    const uint32_t pixelBytes = static_cast<uint32_t>(layer->width) * 4u * static_cast<uint32_t>(layer->height);
    w->U32(kSavedRecordSize);
    w->U32(pixelBytes);
    // Only width and height are filled in; every other byte of the stored record is zero.
    uint8_t record[kSavedRecordSize] = {};
    std::memcpy(record + kSavedRecordWidthAt, &layer->width, 4);
    std::memcpy(record + kSavedRecordHeightAt, &layer->height, 4);
    w->Bytes(record, sizeof record);
    // The same rule as PictureUsable applies, so StageSaveEntry never reaches this without pixels.
    if (layer->pixels) w->Bytes(layer->pixels, pixelBytes);
    return w->size;
}

// The picture rule of every layer: 1 to 8192 pixels each side. Saves keep to it both ways, so
// that no buffer is sized from a side that was not checked and no save the engine wrote is
// refused when it is read.
bool SavedPictureSize(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

bool PictureUsable(const LayerImage* layer) {
    return layer && layer->pixels && SavedPictureSize(layer->width, layer->height);
}

}  // namespace

// Writes value little-endian at offset; the caller must own offset + 4 bytes.
void PatchStagedU32(uint8_t* buffer, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t WriteBytes(FILE* file, const void* data, size_t n) {
    return std::fwrite(data, 1, n, file) == n ? 0 : -1;
}

int32_t WriteU32(FILE* file, uint32_t value) {
    uint8_t b[4];
    PatchStagedU32(b, 0, value);
    return WriteBytes(file, b, 4);
}

void CreateSaveFolder(const char* name) {
    // The compiler may report the project folder without its closing separator.
    const size_t length = strnlen(g_ProjectFolder, sizeof g_ProjectFolder);
    // joined ends up true only when the last character, not counting a Shift JIS second byte, is
    // '\' or '/'. "C:\game" gives false, so a separator is added before name.
    bool joined = true;  // an empty folder needs no separator
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(g_ProjectFolder[i]);
        joined = c == '\\' || c == '/';
        if (IsSjisLeadByte(c) && i + 1 < length) ++i, joined = false;  // its second byte may be 0x5C
    }
    char path[kHostPathSize * 2];
    // The buffer holds twice kHostPathSize, and snprintf truncates rather than overruns.
    std::snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(length), g_ProjectFolder, joined ? "" : "\\", name);
    g_Host->CreateFolder(path);
}

void FreeStagedSaveEntry(int32_t slot) {
    // -1 walks all kSaveSlots slots; any other number outside 0 to kSaveSlots - 1 is ignored.
    if (slot == -1) {
        for (int32_t s = 0; s < kSaveSlots; ++s) FreeStagedSaveEntry(s);
        return;
    }
    // A slot with count 0 is left alone, which is why the failure paths of StageSaveEntry set the
    // count to 1 before calling this.
    if (slot < 0 || slot >= kSaveSlots || g_SaveStaging.counts[slot] == 0) return;
    std::free(g_SaveStaging.buffers[slot]);
    g_SaveStaging.buffers[slot] = nullptr;
    g_SaveStaging.counts[slot] = 0;
}

// The sizes follow BuildVariableBody plus the 12-byte staged head. A single integer or real is 4 +
// 4 + 4 + 8 + 12 = 32, a single text 28 + length, and an unknown type 8 + 12 = 20. A whole array
// adds 4 bytes per dimension (head).
uint64_t GetSaveEntrySize(uint32_t variable, bool image, int32_t index, bool whole, const LayerImage* layer) {
    if (image) {
        // Without a layer only the heads are counted; StageSaveEntry then refuses the picture
        // anyway.
        if (!layer) return kStagedHeadSize + kSavedPictureHead;
        // 1540 is kStagedHeadSize + kSavedPictureHead (12 + 1528). Negative sides count as 0, so
        // the product cannot go negative.
        return 1540 + static_cast<uint64_t>(layer->width > 0 ? layer->width : 0) * 4u *
                          static_cast<uint64_t>(layer->height > 0 ? layer->height : 0);
    }
    const VariableRecord* v = FindVariable(variable);
    const uint8_t type = v ? v->type : 0;
    if (!whole) {
        if (type == 1 || type == 2) return 32;
        if (type == 3) {
            uint32_t length;
            TextOf(variable, index, &length);
            return 28 + static_cast<uint64_t>(length);
        }
        return 20;
    }
    const uint64_t head = 4u * static_cast<uint64_t>(DimCount(v));
    // 24 is the type, dimension-count and data-length words plus the staged head, and 8 bytes
    // follow per element: a 3 x 4 integer array gives 24 + 8 + 96 = 128.
    if (type == 1 || type == 2) return 24 + head + 8u * static_cast<uint64_t>(ElementCount(v, true));
    if (type == 3) {
        uint64_t sum = 0;
        const int64_t count = ElementCount(v, true);
        // Each text adds its length word and bytes, summed in 64 bits so that many long texts
        // cannot wrap.
        for (int64_t i = 0; i < count; ++i) {
            uint32_t length;
            TextOf(variable, static_cast<int32_t>(i), &length);
            sum += 4u + length;
        }
        return 24 + head + sum;
    }
    return 20 + head;
}

int32_t StageSaveEntry(int32_t slot, bool image, uint32_t variable, int32_t index, bool whole,
                       const LayerImage* layer, uint64_t entrySize) {
    // entrySize must cover at least the staged head and stay under kMaxEntrySize, so every later
    // 32-bit size fits.
    if (slot < 0 || slot >= kSaveSlots || entrySize < kStagedHeadSize || entrySize > kMaxEntrySize ||
        (image && !PictureUsable(layer))) {
        PlainBox(kCompressErrorText);
        return -1;
    }
    const uint64_t rawCapacity = entrySize - kStagedHeadSize;
    // The staged capacity is entrySize x 1.5, but zlib may need more for a tiny or random body.
    uint64_t capacity = entrySize * 15 / 10;
    const uint64_t bound = kStagedHeadSize + compressBound(static_cast<uLong>(rawCapacity));
    if (capacity < bound) capacity = bound;
    // scratch receives the uncompressed body, which excludes the staged head.
    auto* scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rawCapacity)));
    auto* grown = static_cast<uint8_t*>(std::realloc(g_SaveStaging.buffers[slot], static_cast<size_t>(capacity)));
    // realloc keeps the old block when it fails, so the slot's pointer is only replaced on
    // success.
    if (grown) g_SaveStaging.buffers[slot] = grown;
    if (!scratch || !grown) {
        std::free(scratch);
        FreeStagedSaveEntry(slot);
        PlainBox(kCompressErrorText);
        return -1;
    }
    Writer w{scratch, 0, static_cast<size_t>(rawCapacity)};
    const size_t rawSize = image ? BuildPictureBody(&w, layer) : BuildVariableBody(&w, variable, index, whole);
    if (w.overflow) {
        std::free(scratch);
        g_SaveStaging.counts[slot] = 1;  // so that the buffer is freed
        FreeStagedSaveEntry(slot);
        PlainBox(kCompressErrorText);
        return -1;
    }

    // The staged head is kind, format and two zero bytes, then the compressed size at 4 and the
    // raw size at 8; the zlib stream follows at 12.
    uint8_t* head = g_SaveStaging.buffers[slot];
    head[0] = image ? kSaveKindPicture : kSaveKindVariable;
    head[1] = kSaveFormat;
    head[2] = head[3] = 0;
    // compress2 reads streamLength as the room available and returns it as the stream's real
    // length.
    uLongf streamLength = static_cast<uLongf>(capacity - kStagedHeadSize);
    const int z = compress2(head + kStagedHeadSize, &streamLength, scratch, static_cast<uLong>(rawSize), kCompressLevel);
    std::free(scratch);
    if (z != Z_OK) {
        g_SaveStaging.counts[slot] = 1;  // so that the buffer is freed
        FreeStagedSaveEntry(slot);
        PlainBox(kCompressErrorText);
        return -1;
    }
    PatchStagedU32(head, 4, static_cast<uint32_t>(streamLength));
    PatchStagedU32(head, 8, static_cast<uint32_t>(rawSize));
    // The entry is staged from here on, and WriteStagedSaveFile copies exactly this many bytes
    // after the slot word.
    g_SaveStaging.counts[slot] = kStagedHeadSize + static_cast<uint32_t>(streamLength);
    return 0;
}

int32_t BuildSavePath(char* path, const char* name, const char* command) {
    // Lowered first: a report names the file as it would be written.
    std::string whole(name);
    LowerFileNameInPlace(whole.data());
    const size_t length = whole.size();
    // The limit is checked after lowering, on the name without folder or suffix; "save\" and ".sd"
    // are added within kSavePathSize.
    if (length > kSaveNameMax) {
        ReportErrorAtLine(kErrSaveNameTooLong, 1, command, whole.c_str());
        return -1;
    }
    const char* lowered = whole.c_str();
    // LowerFileNameInPlace steps over second bytes: a '\' left is a real separator.
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(lowered[i]);
        if (IsSjisLeadByte(c)) {
            // A lead byte at the very end is not paired, so the loop never reads past the
            // terminator.
            if (lowered[i + 1]) ++i;
            continue;
        }
        if (c == '\\') {
            ReportErrorAtLine(kErrSaveNameHasFolder, 1, command, lowered);
            return -1;
        }
    }
    const bool hasSuffix = EndsWith(lowered, ".sd") != 0;
    // "Slot1" becomes "save\slot1.sd", and "a.sd" becomes "save\a.sd".
    std::snprintf(path, kSavePathSize, "%s%s%s", kSaveFolder, lowered, hasSuffix ? "" : ".sd");
    return 0;
}

namespace {

void ReportWriteFailure(const char* command, const char* path, int error) {
    // An errno outside the table, or one without text, is reported with an empty text.
    const char* text = (error >= 0 && error < kErrnoTexts && ErrnoTextTable[error]) ? ErrnoTextTable[error] : "";
    ReportErrorAtLine(kErrSaveNotWritten, 1, command, path, error, text);
}

// The old file, whole in memory; size 0 when there is none.
struct OldSave {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ~OldSave() { std::free(bytes); }
};

// 0 read (or missing: size 0), -1 after a report.
int32_t ReadOldSave(const char* path, const char* command, OldSave* old) {
    FILE* file = g_Host->OpenFile(path, "rb");
    // A file that cannot be opened counts as no old save, so the first write creates one.
    if (!file) return 0;
    int32_t result = 0;
    long length = -1;
    // The file's length comes from seeking to its end; any failure here is reported with errno as
    // a write failure.
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        ReportWriteFailure(command, path, errno);
        result = -1;
    } else if (static_cast<unsigned long>(length) < kSaveEntriesOffset) {
        // Too short for the table; a short file that starts right is still a damaged save.
        uint8_t head[8] = {};
        // The first 8 bytes decide which error a too-short file gets: bad magic, bad version, or
        // damaged.
        const size_t got = std::fread(head, 1, sizeof head, file);
        if (got < 4 || std::memcmp(head, kSaveMagic, 4) != 0) ReportErrorAtLineNoArgs(kErrSaveBadMagic, 1);
        else if (got < 8 || ReadU32(head + 4) != kSaveVersion) ReportErrorAtLineNoArgs(kErrSaveBadVersion, 1);
        else ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        result = -1;
    } else {
        old->size = static_cast<size_t>(length);
        old->bytes = static_cast<uint8_t*>(std::malloc(old->size + 128));
        if (!old->bytes) {
            ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
            result = -1;
        } else if (std::fread(old->bytes, 1, old->size, file) != old->size) {
            ReportWriteFailure(command, path, errno);
            result = -1;
        } else if (std::memcmp(old->bytes, kSaveMagic, 4) != 0) {
            ReportErrorAtLineNoArgs(kErrSaveBadMagic, 1);
            result = -1;
        } else if (ReadU32(old->bytes + 4) != kSaveVersion) {
            ReportErrorAtLineNoArgs(kErrSaveBadVersion, 1);
            result = -1;
        }
    }
    std::fclose(file);
    return result;
}

// s is one-based here, while the staging arrays are zero-based.
bool Staged(int s) { return g_SaveStaging.counts[s - 1] > 0; }

// Zeros written in place of the slot table; the real table is written over them once every offset
// is known.
const uint8_t kNoTable[4 * kSaveSlots] = {};

// Writes slot s's staged entry at the stream's position and records its offset.
int32_t PutStaged(FILE* file, int s, uint32_t* table, uint64_t* at) {
    // Offsets are stored as 32-bit words, so a file that would place an entry past 4 GB is
    // refused.
    if (*at > UINT32_MAX) return -1;
    table[s - 1] = static_cast<uint32_t>(*at);
    // The slot word comes first, then the staged head and stream, which together make one entry as
    // the file layout describes it.
    if (WriteU32(file, static_cast<uint32_t>(s)) != 0 ||
        WriteBytes(file, g_SaveStaging.buffers[s - 1], g_SaveStaging.counts[s - 1]) != 0)
        return -1;
    *at += 4u + g_SaveStaging.counts[s - 1];
    return 0;
}

// The new file's contents into `file`: 0, -1 after a write failure, -2 for a damaged old file.
int32_t WriteNewSave(FILE* file, const OldSave& old) {
    // table collects the final offset of every slot, and count is the number of entries in the
    // file.
    uint32_t table[kSaveSlots] = {};
    uint32_t count = 0;
    uint8_t head[kSaveTableOffset] = {};
    std::memcpy(head, kSaveMagic, 4);
    PatchStagedU32(head, 4, kSaveVersion);
    bool rewrite = false;
    if (old.size) {
        // An old file supplies its own head and count, and its table provides the starting
        // offsets.
        std::memcpy(head, old.bytes, sizeof head);
        count = ReadU32(old.bytes + 8);
        for (int s = 1; s <= kSaveSlots; ++s) {
            table[s - 1] = ReadU32(old.bytes + kSaveTableOffset + 4 * (s - 1));
            // Replacing a slot that already has an entry forces a full rewrite; otherwise new
            // entries are only appended.
            if (table[s - 1] && Staged(s)) rewrite = true;
        }
    }
    uint64_t at = kSaveEntriesOffset;
    // The head and a zero table go first so that entries start at kSaveEntriesOffset (4112).
    if (WriteBytes(file, head, sizeof head) != 0 || WriteBytes(file, kNoTable, sizeof kNoTable) != 0) return -1;
    // Slots written in place by a rewrite; the staging itself is only dropped once the file is
    // safely replaced, so that a failed write loses nothing.
    bool done[kSaveSlots] = {};
    if (old.size && !rewrite) {
        // Append: the old entries stay byte for byte where they were.
        const size_t entries = old.size - kSaveEntriesOffset;
        if (WriteBytes(file, old.bytes + kSaveEntriesOffset, entries) != 0) return -1;
        at += entries;
    } else if (rewrite) {
        // Each old entry is copied or replaced in file order, and every slot's offset is
        // recomputed because a replacement may change the length.
        uint64_t pos = kSaveEntriesOffset;
        while (pos < old.size) {
            // An entry's length is its 16-byte head plus the compressed size stored at byte 8. A
            // truncated or out-of-range entry makes the old file damaged (-2) and stops the write.
            if (old.size - pos < kSaveEntryHeadSize) return -2;
            const uint8_t* entry = old.bytes + pos;
            const uint32_t s = ReadU32(entry);
            const uint64_t length = kSaveEntryHeadSize + static_cast<uint64_t>(ReadU32(entry + 8));
            if (s < 1 || s > static_cast<uint32_t>(kSaveSlots) || length > old.size - pos) return -2;
            // A staged slot takes the old entry's place in the order; done keeps it from being
            // appended a second time.
            if (Staged(static_cast<int>(s))) {
                if (PutStaged(file, static_cast<int>(s), table, &at) != 0) return -1;
                done[s - 1] = true;
            } else {
                if (at > UINT32_MAX) return -1;
                table[s - 1] = static_cast<uint32_t>(at);
                if (WriteBytes(file, entry, static_cast<size_t>(length)) != 0) return -1;
                at += length;
            }
            pos += length;
        }
    }
    // Only entries for slots new to the file are counted, because a replaced entry keeps its place
    // in count.
    uint32_t appended = 0;
    for (int s = 1; s <= kSaveSlots; ++s) {
        if (!Staged(s) || done[s - 1]) continue;
        if (PutStaged(file, s, table, &at) != 0) return -1;
        ++appended;
    }
    // The count, the capacity and the table are written over the placeholders from byte 8, once
    // all entries are down.
    if (std::fseek(file, 8, SEEK_SET) != 0 || WriteU32(file, count + appended) != 0 ||
        WriteU32(file, kSaveSlots) != 0 || WriteBytes(file, table, sizeof table) != 0)  // little-endian hosts only
        return -1;
    return 0;
}

}  // namespace

// The new file is built as path + ".tmp" and only put in place after it has been flushed and
// closed, so a failure at any step leaves the old file and the staging untouched.
int32_t WriteStagedSaveFile(const char* path, const char* command) {
    OldSave old;
    if (ReadOldSave(path, command, &old) != 0) return -1;
    // Only a missing or empty old file makes the folder; if it already exists the call changes
    // nothing.
    if (!old.size) CreateSaveFolder(kSaveFolder);

    char temp[kSavePathSize + sizeof kTempSuffix];
    std::snprintf(temp, sizeof temp, "%s%s", path, kTempSuffix);
    FILE* file = g_Host->OpenFile(temp, "wb");
    if (!file) {
        ReportWriteFailure(command, path, errno);
        return -1;
    }
    // errno is cleared so that a failure which sets no errno can be told apart and reported as
    // EIO.
    errno = 0;
    int32_t written = WriteNewSave(file, old);
    int error = errno;
    // Each step runs only if all earlier ones succeeded, and the first failure's errno is kept.
    if (written == 0 && !g_Host->FlushFile(file)) written = -1, error = errno;
    if (std::fclose(file) != 0 && written == 0) written = -1, error = errno;
    if (written == 0 && !g_Host->PutFileInPlace(temp, path)) written = -1, error = errno;
    if (written != 0) {
        // The partial temp file is removed, and a damaged old file gets its own report instead of
        // a write failure.
        g_Host->RemoveFile(temp);
        if (written == -2) ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        else ReportWriteFailure(command, path, error ? error : EIO);
        return -1;
    }
    // The staging is dropped only here, after the new file is in place.
    FreeStagedSaveEntry(-1);
    return 0;
}

int32_t ReadSaveBody(const char* path, uint32_t slot, const char* command, const char* argName0,
                     const char* argName1, SaveBody* body) {
    *body = SaveBody{};
    // A slot outside 1 to 1024 is reported as empty and answers 1, like an empty table entry.
    if (slot < 1 || slot > static_cast<uint32_t>(kSaveSlots)) {
        ReportErrorAtLine(kErrSaveSlotEmpty, 1, command, argName1);
        return 1;
    }
    FILE* file = g_Host->OpenFile(path, "rb");
    if (!file) {
        ReportErrorAtLine(kErrSaveNotOpened, 1, command, argName0, path);
        return -1;
    }
    // One 16 KB stdio buffer is allocated on the first call and reused by every later one; if it
    // cannot be had, the default buffering stays.
    static char* readBuffer = static_cast<char*>(std::malloc(16384));
    if (readBuffer) std::setvbuf(file, readBuffer, _IOFBF, 16384);

    // Closes the file on every return below.
    struct Closer {
        FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    long fileSize = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (got < 4 || std::memcmp(head, kSaveMagic, 4) != 0) {
        ReportErrorAtLineNoArgs(kErrSaveBadMagic, 1);
        return -1;
    }
    if (got < 8 || ReadU32(head + 4) != kSaveVersion) {
        ReportErrorAtLineNoArgs(kErrSaveBadVersion, 1);
        return -1;
    }
    uint8_t word[4];
    // Slot n's offset word is at 12 + 4 x n: slot 1 reads byte 16, the start of the table.
    if (fileSize < static_cast<long>(kSaveEntriesOffset) || std::fseek(file, 12 + 4 * static_cast<long>(slot), SEEK_SET) != 0 ||
        std::fread(word, 1, 4, file) != 4) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    const uint32_t offset = ReadU32(word);
    // An empty slot answers 1, so a caller can tell it from a damaged file.
    if (offset == 0) {
        ReportErrorAtLine(kErrSaveSlotEmpty, 1, command, argName1);
        return 1;
    }
    uint8_t entry[kSaveEntryHeadSize];
    const auto size = static_cast<uint64_t>(fileSize);
    // The offset must point into the entry area with a whole 16-byte head left before the end of
    // the file.
    if (offset < kSaveEntriesOffset || offset > size || size - offset < kSaveEntryHeadSize ||
        std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(entry, 1, sizeof entry, file) != sizeof entry) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    // The sizes are at 8 and 12 of the entry head, after the slot word and the kind, format and
    // padding bytes.
    const uint32_t compressedSize = ReadU32(entry + 8);
    const uint32_t rawSize = ReadU32(entry + 12);
    if (compressedSize > size - offset - kSaveEntryHeadSize ||
        rawSize > static_cast<uint64_t>(compressedSize) * kMaxInflateRatio + 64) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    // A zero size still gets one byte, so a null return means only that memory ran out.
    auto* raw = static_cast<uint8_t*>(std::malloc(rawSize ? rawSize : 1));
    auto* stream = static_cast<uint8_t*>(std::malloc(compressedSize ? compressedSize : 1));
    if (!raw || !stream) {
        std::free(raw);
        std::free(stream);
        PlainBox(kLoadMemoryText);
        return -1;
    }
    if (std::fread(stream, 1, compressedSize, file) != compressedSize) {
        std::free(raw);
        std::free(stream);
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    // uncompress must yield exactly the recorded raw size; a shorter result counts as a load error
    // too.
    uLongf inflated = rawSize;
    const int z = uncompress(raw, &inflated, stream, compressedSize);
    std::free(stream);
    if (z != Z_OK || inflated != rawSize) {
        std::free(raw);
        PlainBox(kLoadErrorText);
        return -1;
    }
    // The kind byte is at 4, just after the slot word; the caller owns and frees bytes.
    body->kind = entry[4];
    body->bytes = raw;
    body->size = rawSize;
    return 0;
}

int32_t StoreSavedVariable(const SaveBody& body, uint32_t variable, int32_t index, bool whole, const char* command) {
    if (body.kind != kSaveKindVariable) {
        ReportErrorAtLineNoArgs(kErrSaveImageIntoVariable, 1);
        return -1;
    }
    const uint8_t* p = body.bytes;
    uint64_t left = body.size;
    // Reads one word while at least 4 bytes are left, moving p and reducing left.
    auto take = [&](uint32_t* v) {
        if (left < 4) return false;
        *v = ReadU32(p);
        p += 4;
        left -= 4;
        return true;
    };
    uint32_t type, dimCount;
    if (!take(&type) || !take(&dimCount)) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    const VariableRecord* v = FindVariable(variable);
    const uint8_t ownType = v ? v->type : 0;
    // A type that differs from the variable's is refused. When both types are valid, the report
    // names the command that declares the variable's type; when the variable is missing or has an
    // unknown type, it answers -1 with no report.
    if (type != ownType) {
        if (type < 1 || type > 3) {
            ReportErrorAtLineNoArgs(kErrDamagedData, 1);
        } else if (ownType >= 1 && ownType <= 3) {
            const uint8_t declarer = ownType == 1 ? kCmdDimInt : (ownType == 2 ? kCmdDimReal : kCmdDimStr);
            ReportErrorAtLine(kErrSaveTypeDiffers, 1, command, CommandNameTable[declarer]);
        }
        return -1;
    }
    // Reaching here means the saved type matched a valid own type, so v is not null from here on.
    if (type < 1 || type > 3 || dimCount > static_cast<uint32_t>(kMaxDims)) {
        ReportErrorAtLineNoArgs(kErrDamagedData, 1);
        return -1;
    }
    uint32_t dims[kMaxDims];
    uint32_t dataLength;
    for (uint32_t d = 0; d < dimCount; ++d)
        if (!take(&dims[d])) {
            ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
            return -1;
        }
    if (!take(&dataLength)) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    if (dataLength > kSaveMaxDataLength) {
        ReportErrorAtLineNoArgs(kErrSaveTooLarge, 1);
        return -1;
    }
    // A whole array must match the variable's dimensions exactly, while a single element must
    // carry none.
    if (whole) {
        if (dimCount != static_cast<uint32_t>(DimCount(v))) {
            ReportErrorAtLineNoArgs(kErrSaveDimCountDiffers, 1);
            return -1;
        }
        for (uint32_t d = 0; d < dimCount; ++d)
            if (dims[d] != v->dims[d]) {
                ReportErrorAtLineNoArgs(kErrSaveDimDiffers, 1);
                return -1;
            }
    } else if (dimCount > 0) {
        ReportErrorAtLineNoArgs(kErrSaveDimCountDiffers, 1);
        return -1;
    }
    // The element count is the product of the saved dimensions, or 1 for a single element.
    uint64_t count = 1;
    for (uint32_t d = 0; d < dimCount; ++d) count *= dims[d];
    const int32_t first = whole ? 0 : index;
    // room is how many elements exist from first to the end: with 10 elements and index 7 it is 3,
    // and an index out of range gives 0.
    const int64_t room = (first >= 0 && first < v->elementCount) ? v->elementCount - first : 0;
    if (dataLength > left || count > static_cast<uint64_t>(room)) {
        ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
        return -1;
    }
    if (type != 3) {
        // Numbers need exactly 8 bytes per element: 12 elements need 96.
        if (dataLength != count * 8) {
            ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
            return -1;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const auto e = first + static_cast<int32_t>(i);
            if (type == 1) {
                int64_t value;
                std::memcpy(&value, p + 8 * i, 8);
                SetIntElement(variable, e, value);
            } else {
                double value;
                std::memcpy(&value, p + 8 * i, 8);
                SetFloatElement(variable, e, value);
            }
        }
        return 0;
    }
    // Texts: checked whole before any element changes.
    left = dataLength;
    const uint8_t* q = p;
    // The first pass checks each text's length word and bytes against dataLength without changing
    // anything, so a damaged body leaves the variable as it was.
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t length;
        if (!take(&length) || length > left) {
            ReportErrorAtLineNoArgs(kErrSaveDamaged, 1);
            return -1;
        }
        p += length;
        left -= length;
    }
    // The second pass reads again from the start of the data, now known to be in bounds.
    p = q;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t length = ReadU32(p);
        SetStringElementN(variable, first + static_cast<int32_t>(i), reinterpret_cast<const char*>(p + 4), length);
        p += 4u + length;
    }
    return 0;
}

int32_t TakeSavedPicture(const SaveBody& body, const char* fileName, int32_t* width, int32_t* height,
                         uint32_t** pixels) {
    if (body.kind != kSaveKindPicture) {
        ReportErrorAtLineNoArgs(kErrSaveVariableIntoLayer, 1);
        return -1;
    }
    // The body must hold at least the two words and the record, and the first word must name the
    // record size this code writes.
    if (body.size < kSavedPictureHead || ReadU32(body.bytes) != kSavedRecordSize) {
        ReportErrorAtLineNoArgs(kErrSaveBadPicture, 1);
        return -1;
    }
    const uint32_t pixelBytes = ReadU32(body.bytes + 4);
    int32_t w, h;
    // Width and height are read from the record at its fixed offsets, past the two leading words.
    std::memcpy(&w, body.bytes + 8 + kSavedRecordWidthAt, 4);
    std::memcpy(&h, body.bytes + 8 + kSavedRecordHeightAt, 4);
    // Sides outside 1 to 8192 or a pixel count that disagrees with them are refused before any
    // buffer is sized; 8192 x 4 x 8192 still fits in 32 bits.
    if (!SavedPictureSize(w, h) || pixelBytes != static_cast<uint32_t>(w) * 4u * static_cast<uint32_t>(h) ||
        pixelBytes > body.size - kSavedPictureHead) {
        ReportErrorAtLineNoArgs(kErrSaveBadPicture, 1);
        return -1;
    }
    // The buffer is one row larger plus 4 bytes, and calloc zeroes that spare space. A 2 x 3
    // picture gets 2 x 4 x 4 + 4 = 36 bytes, of which 24 are copied.
    const size_t bufferSize = static_cast<size_t>(w) * 4u * (static_cast<size_t>(h) + 1u) + 4u;
    auto* buffer = static_cast<uint32_t*>(std::calloc(1, bufferSize));
    if (!buffer) {
        ReportError(kErrFileOutOfMemory, 1, fileName);
        return -1;
    }
    std::memcpy(buffer, body.bytes + kSavedPictureHead, pixelBytes);
    *width = w;
    *height = h;
    *pixels = buffer;
    return 0;
}
