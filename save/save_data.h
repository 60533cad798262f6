// Save data: script variables and layer pictures kept in numbered slots of "save\*.sd" files.
//
// File layout (little-endian, offsets absolute):
//   0 "VKSD", 4 version 192, 8 entry count, 12 slot capacity 1024,
//   16 entry offset of slots 1..1024 (0: empty), 4112 entries back to back:
//   slot u32, kind u8 (0 variable, 1 picture), format u8 1, 2 zero bytes,
//   compressed size u32, raw size u32, zlib stream of the body.
// Entries are staged (compressed) first and written to a file in one go; every write builds the
// whole new file beside the old one and replaces it only once the new one is on the disk.
#pragma once

#include <cstdint>
#include <cstdio>

struct LayerImage;
struct NamedNode;

constexpr char kSaveMagic[4] = {'V', 'K', 'S', 'D'};
constexpr uint32_t kSaveVersion = 192;
constexpr int kSaveSlots = 1024;
constexpr uint32_t kSaveTableOffset = 16;
constexpr uint32_t kSaveEntriesOffset = kSaveTableOffset + 4 * kSaveSlots;  // 4112
constexpr uint32_t kSaveEntryHeadSize = 16;  // slot word and the staged head
constexpr uint32_t kStagedHeadSize = 12;     // kind, format, 2 zero bytes, two sizes
constexpr uint8_t kSaveKindVariable = 0;
constexpr uint8_t kSaveKindPicture = 1;
constexpr uint8_t kSaveFormat = 1;
constexpr uint32_t kSavedRecordSize = 1520;
constexpr uint32_t kSavedRecordWidthAt = 104;
constexpr uint32_t kSavedRecordHeightAt = 108;
constexpr uint32_t kSavedPictureHead = 8 + kSavedRecordSize;  // record size, pixel bytes, record
constexpr uint32_t kSaveMaxDataLength = 40000000;
constexpr size_t kSaveNameMax = 32;
constexpr char kSaveFolder[] = "save\\";

// One compressed entry per slot (by slot - 1), without its slot word. Staged when count > 0.
struct SaveStaging {
    uint8_t* buffers[kSaveSlots];
    uint32_t counts[kSaveSlots];
};
extern SaveStaging g_SaveStaging;

// A zero-based staging slot, or -1 for every slot.
void FreeStagedSaveEntry(int32_t slot);
// Raw body length plus the 12-byte staged head of a picture (`image`) or a variable element
// or array; 64 bits, since an array of long texts can pass 4 GB.
uint64_t GetSaveEntrySize(uint32_t variable, bool image, int32_t index, bool whole, const LayerImage* layer);
// Serialises and compresses the source into zero-based `slot`. 0, or -1 after the
// "Compress Error." box (nothing is staged then).
int32_t StageSaveEntry(int32_t slot, bool image, uint32_t variable, int32_t index, bool whole,
                       const LayerImage* layer, uint64_t entrySize);
void PatchStagedU32(uint8_t* buffer, uint32_t offset, uint32_t value);
// Creates g_ProjectFolder + `name`; the result does not matter (it may exist).
void CreateSaveFolder(const char* name);
// 0, or -1 when the stream refused the bytes.
int32_t WriteBytes(FILE* file, const void* data, size_t n);
int32_t WriteU32(FILE* file, uint32_t value);

// Turns a script's file name into "save\name.sd" in `path` (kSavePathSize bytes); reports
// 102160 or 102150 for `command` and answers -1 when the name cannot be a save file.
constexpr size_t kSavePathSize = sizeof kSaveFolder + kSaveNameMax + 4;
int32_t BuildSavePath(char* path, const char* name, const char* command);

// Writes every staged slot into `path` (created, appended to or rewritten) and frees the
// staging. 0, or -1 after a report; on any failure the old file is left as it was.
int32_t WriteStagedSaveFile(const char* path, const char* command);

// The inflated body of one slot's entry.
struct SaveBody {
    uint8_t kind;
    uint8_t* bytes;  // malloc'ed, rawSize bytes
    uint32_t size;
};
// Reads and inflates `slot` (1 to 1024) of `path`. 0 with the body, 1 when the slot is empty
// (102110 reported), -1 after a report or box. `argName0`/`argName1` name the file and slot.
int32_t ReadSaveBody(const char* path, uint32_t slot, const char* command, const char* argName0,
                     const char* argName1, SaveBody* body);
// Stores a variable body into the variable from `index` (whole: the whole array). 0 or -1
// after a report.
int32_t StoreSavedVariable(const SaveBody& body, uint32_t variable, int32_t index, bool whole, const char* command);
// Checks a picture body and gives its size and a new pixel buffer (width x 4 x (height + 1) + 4
// bytes, saved pixels copied). 0, or -1 after a report.
int32_t TakeSavedPicture(const SaveBody& body, const char* fileName, int32_t* width, int32_t* height,
                         uint32_t** pixels);

// The layer at a script's path, found as the layer commands find it (normalised against the
// current layer folder, no spaces); `normalised` (kEnginePathSize bytes) keeps the full path.
// NULL after a report (101250 for a missing layer).
NamedNode* FindCommandLayer(const char* path, const char* command, char* normalised);
