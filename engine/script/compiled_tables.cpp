/*
 * Loads the compiled project files into global tables: error texts, command and argument
 * descriptions, the variable table, the script list, labels, variable definitions and the project
 * configuration. Each public Load function goes through LoadAndRead, which loads a whole file and
 * hands its image to the matching Read function. Readers check the image with ImageReader first
 * and replace the existing tables only when it fits. The error text and command images are kept
 * because the tables point into them; the other readers copy what they need and free the image.
 * ReleaseCompiledTables frees everything these readers installed.
 */
#include "engine/script/compiled_tables.h"

#include <cstdlib>
#include <cstring>

#include "display/window/engine_window.h"
#include "engine/data/formats.h"
#include "engine/script/script_commands.h"
#include "engine/data/data_file.h"
#include "engine/base/errors.h"
#include "engine/base/image_reader.h"
#include "engine/script/script_loader.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/data/resource_resolver.h"
#include "media/sound/sound.h"


// Filled by ReadCommandTable; the name pointers point into g_CommandImage.
const char* CommandNameTable[kCommandSlots];
const char* ArgumentNameTable[kCommandSlots][kArgIds];
uint8_t ArgumentKindTable[kCommandSlots][kArgIds];
uint8_t ArgumentCheckTable[kCommandSlots][kArgIds];
uint32_t g_CommandDefinitionCount;
const char* ErrnoTextTable[kErrnoTexts];

// Copied from the label file's header, with entry 0 forced to 0.
uint32_t LabelBucketTable[256];
uint32_t g_LabelCount;
LabelRecord* g_LabelTable;

uint32_t g_ScriptCount;
char** g_ScriptFileNames;
ScriptRecord** g_ScriptTable;

// The last header word of the variable table file, kept as it was read.
uint32_t g_CompiledDataWord;
uint8_t* g_VariableDefinitions;
uint32_t g_VariableDefinitionsSize;

char g_WindowTitle[kWindowTitleTextSize];

namespace {

constexpr char kCommandFile[] = "vkbin\\vkc.vkb";
constexpr char kErrorTextFile[] = "vkbin\\vke.vkb";
constexpr char kVariableTableFile[] = "vkbin\\vkt.vkb";
constexpr char kScriptListFile[] = "vkbin\\vkt_list.vkb";
constexpr char kLabelFile[] = "vkbin\\vkl.vkb";
constexpr char kProjectConfigFile[] = "vkbin\\vkcfg.vkb";
constexpr char kVariableFile[] = "vkbin\\vkv.vkb";

// Variable numbers are 16 bits wide in every place that names one.
constexpr uint32_t kMaxVariableNumber = 0xFFFF;
// ReadLabelTable refuses any label whose block or loop depth reaches this.
constexpr int kLabelDepthLimit = 64;

// The images that the kept tables point into.
uint8_t* g_ErrorTextImage;
// The command table names point into this image, so it may be freed only after ClearCommandTables
// has reset them to kEmpty.
uint8_t* g_CommandImage;
// The variable table this reader made, and its size: only that is ever freed here.
VariableRecord** g_OwnVariableTable;
// One zeroed record per entry of g_OwnVariableTable; g_VariableRecordCount counts both.
VariableRecord* g_VariableRecordBlock;
uint32_t g_VariableRecordCount;

// Placeholder for cleared table entries, so readers of the tables see "" and never null.
const char kEmpty[] = "";

void ReportDamaged(const char* file) { ReportError(kErrDamagedFile, 1, file); }

// Loads a whole compiled file and hands it to its reader; `failed` when LoadDataFile fails (it
// has reported what it should).
int32_t LoadAndRead(const char* name, uint8_t report, int32_t failed, int32_t (*read)(uint8_t*, uint32_t)) {
    // The reader takes ownership of source.data, and either keeps the image or frees it.
    ResourceSource source{};
    if (LoadDataFile(&source, name, report, 1) != 0) return failed;
    return read(source.data, source.size);
}

// The records of vkc.vkb, walked once to check them and once more to keep them.
bool WalkCommandRecords(ImageReader& r, uint32_t count, bool keep) {
    // A first pass with keep false proves every read fits before any table changes. A second pass
    // with keep true stores pointers into the image. Slots at or beyond kCommandSlots and ids at
    // or beyond kArgIds are still read, so that the records after them stay aligned.
    for (uint32_t slot = 0; slot < count; ++slot) {
        const char* name;
        uint8_t argCount;
        if (!r.Text(&name) || !r.U8(&argCount)) return false;
        bool kept = keep && slot < kCommandSlots;
        if (kept) CommandNameTable[slot] = name;
        for (uint32_t id = 0; id < argCount; ++id) {
            const char* argName;
            uint8_t kind, check;
            if (!r.Text(&argName) || !r.U8(&kind) || !r.U8(&check)) return false;
            if (kept && id < kArgIds) {
                ArgumentNameTable[slot][id] = argName;
                ArgumentKindTable[slot][id] = kind;
                ArgumentCheckTable[slot][id] = check;
            }
        }
    }
    // After the command records come kErrnoTexts texts, then a byte map of InputIdMap's size.
    for (int i = 0; i < kErrnoTexts; ++i) {
        const char* text;
        if (!r.Text(&text)) return false;
        if (keep) ErrnoTextTable[i] = text;
    }
    const uint8_t* map;
    if (!r.Bytes(sizeof InputIdMap, &map)) return false;
    if (keep) std::memcpy(InputIdMap, map, sizeof InputIdMap);
    return true;
}

void ClearCommandTables() {
    for (int slot = 0; slot < kCommandSlots; ++slot) {
        CommandNameTable[slot] = kEmpty;
        for (int id = 0; id < kArgIds; ++id) {
            ArgumentNameTable[slot][id] = kEmpty;
            ArgumentKindTable[slot][id] = kArgNone;
            ArgumentCheckTable[slot][id] = 0;
        }
    }
    for (const char*& t : ErrnoTextTable) t = kEmpty;
    g_CommandDefinitionCount = 0;
}

void ReleaseVariableStorage() {
    for (uint32_t n = 0; n < g_VariableRecordCount; ++n) FreeVariableStorage(&g_VariableRecordBlock[n]);
    // A table that was installed in g_VariableTable from elsewhere is left in place; only a
    // pointer to this reader's own table is cleared.
    if (g_VariableTable == g_OwnVariableTable) {
        g_VariableTable = nullptr;
        g_VariableCount = 0;
    }
    std::free(g_VariableRecordBlock);
    std::free(g_OwnVariableTable);
    g_OwnVariableTable = nullptr;
    g_VariableRecordBlock = nullptr;
    g_VariableRecordCount = 0;
}

void ReleaseScriptList() {
    ReleaseScriptTable();
    // The null check matters because ReadScriptFileNames sets g_ScriptCount before it allocates
    // the name array, and that allocation can fail.
    if (g_ScriptFileNames)
        for (uint32_t i = 0; i < g_ScriptCount; ++i) std::free(g_ScriptFileNames[i]);
    std::free(g_ScriptFileNames);
    std::free(g_ScriptTable);
    g_ScriptFileNames = nullptr;
    g_ScriptTable = nullptr;
    g_ScriptCount = 0;
}

void ReleaseLabels() {
    for (uint32_t i = 0; i < g_LabelCount; ++i) std::free(g_LabelTable[i].name);
    std::free(g_LabelTable);
    g_LabelTable = nullptr;
    g_LabelCount = 0;
}

// The texture holds the frame in one piece: the next power of two from 256, 4096 beyond 2048.
uint32_t FrameTextureSize(int32_t gameSize) {
    // Example: a game size of 640 gives 1024, 200 gives 256, and 2049 falls through to 4096.
    for (uint32_t s = 256; s <= 2048; s *= 2)
        if (static_cast<int64_t>(s) >= gameSize) return s;
    return 4096;
}


}  // namespace

void ReleaseCompiledTables() {
    ReleaseScriptList();
    ReleaseLabels();
    ReleaseVariableStorage();
    std::free(g_VariableDefinitions);
    g_VariableDefinitions = nullptr;
    g_VariableDefinitionsSize = 0;
    ClearCommandTables();
    // Cleared before it is freed, so no table keeps a pointer into a freed image; the same order
    // applies to the error texts below.
    std::free(g_CommandImage);
    g_CommandImage = nullptr;
    ErrorMessageTable = {};
    std::free(g_ErrorTextImage);
    g_ErrorTextImage = nullptr;
}

int32_t ReadErrorMessages(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint32_t count = 0;
    // The count is read at offset 8 and the records start at 16. Records beyond the first 256 are
    // neither checked nor kept.
    bool fits = r.Seek(8) && r.U32(&count) && r.Seek(16);
    uint32_t keep = count < 256 ? count : 256;
    for (uint32_t i = 0; fits && i < keep; ++i) {
        uint32_t code;
        const char* text;
        fits = r.U32(&code) && r.Text(&text);
    }
    if (!fits) {
        std::free(image);
        ReportDamaged(kErrorTextFile);
        return -1;
    }
    // The old image is freed only once the new one has passed the check.
    std::free(g_ErrorTextImage);
    g_ErrorTextImage = image;
    ErrorMessageTable = {};
    // Slots past `keep` read as the empty text.
    for (const char*& t : ErrorMessageTable.texts) t = kEmpty;
    r.Seek(16);
    for (uint32_t i = 0; i < keep; ++i) {
        r.U32(&ErrorMessageTable.codes[i]);
        r.Text(&ErrorMessageTable.texts[i]);
    }
    ErrorMessageTable.count = keep;
    return 0;
}

int32_t LoadErrorMessages() { return LoadAndRead(kErrorTextFile, 1, -1, ReadErrorMessages); }

int32_t ReadCommandTable(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint32_t count = 0;
    if (!r.Seek(8) || !r.U32(&count) || !r.Seek(16) || !WalkCommandRecords(r, count, false)) {
        std::free(image);
        ReportDamaged(kCommandFile);
        return -1;
    }
    ClearCommandTables();
    std::free(g_CommandImage);
    g_CommandImage = image;
    r.Seek(16);
    WalkCommandRecords(r, count, true);
    // Records beyond the table's slots are walked for the texts behind them, never kept.
    g_CommandDefinitionCount = count < kCommandSlots ? count : kCommandSlots;
    InstallCommandHandlers();
    return 0;
}

int32_t LoadCommandTable() { return LoadAndRead(kCommandFile, 1, -1, ReadCommandTable); }

int32_t ReadVariableTable(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint32_t version = 0, count = 0, word = 0;
    // The header holds a version at offset 4, a count at 8 and a word at 12. Nothing keeps
    // pointers into the image, so it is freed at once.
    bool fits = r.Seek(4) && r.U32(&version) && r.U32(&count) && r.U32(&word);
    std::free(image);
    if (!fits) {
        ReportDamaged(kVariableTableFile);
        return -1;
    }
    if (version != kDataVersion) {
        ReportErrorNoArgs(kErrVariableTableVersion, 1);
        return -1;
    }
    if (count > kMaxVariableNumber) {
        ReportDamaged(kVariableTableFile);
        return -1;
    }
    ReleaseVariableStorage();
    g_CompiledDataWord = word;
    // Variable numbers 0 to count each get a record. Because count is at most 0xFFFF, entries
    // cannot overflow.
    uint32_t entries = count + 1;
    g_OwnVariableTable = static_cast<VariableRecord**>(std::calloc(entries, sizeof(VariableRecord*)));
    g_VariableRecordBlock = static_cast<VariableRecord*>(std::calloc(entries, sizeof(VariableRecord)));
    if (!g_OwnVariableTable || !g_VariableRecordBlock) {
        ReleaseVariableStorage();
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    for (uint32_t n = 0; n < entries; ++n) g_OwnVariableTable[n] = &g_VariableRecordBlock[n];
    g_VariableRecordCount = entries;
    g_VariableTable = g_OwnVariableTable;
    g_VariableCount = entries;
    return 0;
}

int32_t LoadVariableTable() { return LoadAndRead(kVariableTableFile, 1, -1, ReadVariableTable); }

int32_t AllocScriptTable() {
    std::free(g_ScriptTable);
    // One spare entry, so that an empty list still has a table.
    g_ScriptTable = static_cast<ScriptRecord**>(std::calloc(g_ScriptCount + 1u, sizeof(ScriptRecord*)));
    if (!g_ScriptTable) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    return 0;
}

int32_t ReadScriptFileNames(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint32_t count = 0;
    // Every entry takes at least its two words, which bounds what the count may ask for.
    bool fits = r.Seek(8) && r.U32(&count) && count <= r.Left() / 8;
    if (!fits) {
        std::free(image);
        ReportDamaged(kScriptListFile);
        return 1;
    }
    // The old list is released only after the header check has passed.
    ReleaseScriptList();
    g_ScriptCount = count;
    int32_t result = 0;
    if (AllocScriptTable() != 0) {
        result = 1;
    } else if (!(g_ScriptFileNames = static_cast<char**>(std::calloc(count + 1u, sizeof(char*))))) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        result = 1;
    }
    for (uint32_t i = 0; result == 0 && i < count; ++i) {
        uint32_t number, length;
        const uint8_t* name;
        if (!r.U32(&number) || !r.U32(&length)) {
            ReportDamaged(kScriptListFile);
            result = 1;
        } else if (number >= count) {
            ReportErrorNoArgs(kErrScriptNumberRange, 1);
            result = 1;
        } else if (!r.Bytes(length, &name)) {
            ReportDamaged(kScriptListFile);
            result = 1;
        } else {
            char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
            if (!copy) {
                ReportErrorNoArgs(kErrOutOfMemory, 1);
                result = 1;
                break;
            }
            std::memcpy(copy, name, length);
            copy[length] = 0;
            std::free(g_ScriptFileNames[number]);
            g_ScriptFileNames[number] = copy;
            // Skips up to 16 bytes after each name, fewer when the image ends sooner.
            r.Skip(r.Left() < 16 ? r.Left() : 16);
        }
    }
    // The names are copies, so the image is no longer needed.
    std::free(image);
    return result;
}

int32_t LoadScriptFileNames() { return LoadAndRead(kScriptListFile, 1, 1, ReadScriptFileNames); }

int32_t ReadVariableFile(uint8_t* image, uint32_t size) {
    std::free(g_VariableDefinitions);
    // The image is kept whole. Unlike most loaders, this one and the script list return 1 on
    // failure.
    g_VariableDefinitions = image;
    g_VariableDefinitionsSize = size;
    return 0;
}

int32_t LoadVariableFile() { return LoadAndRead(kVariableFile, 1, 1, ReadVariableFile); }

int32_t ReadLabelTable(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint32_t count = 0;
    // The count is read at offset 8, followed by 256 bucket words.
    uint32_t buckets[256];
    bool fits = r.Seek(8) && r.U32(&count);
    for (uint32_t& b : buckets) fits = fits && r.U32(&b);
    // A label record takes at least 13 bytes.
    if (!fits || count > r.Left() / 13) {
        std::free(image);
        ReportDamaged(kLabelFile);
        return 1;
    }
    ReleaseLabels();
    // count is at most Left() / 13, so count + 1 cannot overflow.
    g_LabelTable = static_cast<LabelRecord*>(std::calloc(count + 1u, sizeof(LabelRecord)));
    if (!g_LabelTable) {
        std::free(image);
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    std::memcpy(LabelBucketTable, buckets, sizeof buckets);
    LabelBucketTable[0] = 0;
    int32_t result = 0;
    uint32_t read = 0;
    for (; read < count; ++read) {
        LabelRecord& label = g_LabelTable[read];
        uint8_t length;
        const uint8_t* name;
        if (!r.U8(&length) || !r.Bytes(length, &name) || !r.U32(&label.nameHash) || !r.U32(&label.target) ||
            !r.U16(&label.scriptNumber) || !r.U8(&label.blockDepth) || !r.U8(&label.loopDepth)) {
            ReportDamaged(kLabelFile);
            result = 1;
            break;
        }
        // calloc of length + 1 leaves the terminating zero after the copied name.
        label.name = static_cast<char*>(std::calloc(length + 1u, 1));
        if (!label.name) {
            ReportErrorNoArgs(kErrOutOfMemory, 1);
            result = 1;
            break;
        }
        std::memcpy(label.name, name, length);
        // A label outside the script list, or deeper than the thread stacks, cannot be entered.
        if (label.scriptNumber >= g_ScriptCount || label.blockDepth >= kLabelDepthLimit ||
            label.loopDepth >= kLabelDepthLimit) {
            ReportError(kErrBadLabel, 1, label.name);
            // Counts the refused record, so that ReleaseLabels also frees its name.
            ++read;
            result = 1;
            break;
        }
    }
    g_LabelCount = read;
    // Any failure releases the whole label table rather than leaving part of it installed.
    if (result != 0) ReleaseLabels();
    std::free(image);
    return result;
}

// Passes 0 as the report flag, where every other loader here passes 1.
int32_t LoadLabelTable() { return LoadAndRead(kLabelFile, 0, -1, ReadLabelTable); }

int32_t ReadProjectConfig(uint8_t* image, uint32_t size) {
    ImageReader r{image, size};
    uint16_t titleLength = 0;
    const uint8_t* title = nullptr;
    // Reading the title proves the image reaches past offset 66, so the fixed fields at offsets 16
    // to 59 read below need no separate checks.
    if (!r.Seek(64) || !r.U16(&titleLength) || !r.Bytes(titleLength, &title)) {
        std::free(image);
        ReportDamaged(kProjectConfigFile);
        return 1;
    }
    auto i32 = [&](uint32_t offset) { return static_cast<int32_t>(ImageReader::ReadU32(image + offset)); };
    auto low = [&](uint32_t offset) { return image[offset]; };

    std::memcpy(ImageExtensionOrder, image + 28, sizeof ImageExtensionOrder);
    std::memcpy(SoundExtensionOrder, image + 36, sizeof SoundExtensionOrder);

    int32_t width = i32(16), height = i32(20);
    // A width and height both 0 mean the desktop size; otherwise the width must be 128 to 8192 and
    // the height 16 to 8192.
    if (width == 0 && height == 0) {
        width = g_DesktopWidth;
        height = g_DesktopHeight;
    } else if (width < 128 || width > 8192 || height < 16 || height > 8192) {
        std::free(image);
        ReportErrorNoArgs(kErrBadProjectConfig, 1);
        return 1;
    }
    // Start-up makes the window records before it reads the configuration.
    if (WindowRecord* main = g_WindowRecords[0]) {
        main->width = width;
        main->height = height;
        main->shown = static_cast<int8_t>(low(24));
    }

    // The title ends at its first zero byte or at titleLength. Example: titleLength 10 with a zero
    // at byte 5 gives textLength 5.
    const void* end = titleLength ? std::memchr(title, 0, titleLength) : nullptr;
    size_t textLength = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - title) : titleLength;
    if (textLength > kMaxWindowTitleText) {
        std::free(image);
        ReportErrorNoArgs(kErrTitleTooLong, 1);
        return 1;
    }
    if (textLength == 0) {
        // An empty title becomes a single space.
        std::strcpy(g_WindowTitle, " ");
    } else {
        std::memcpy(g_WindowTitle, title, textLength);
        g_WindowTitle[textLength] = 0;
    }

    int32_t frameThread = i32(40);
    if (frameThread < 0 || frameThread > 1) {
        std::free(image);
        ReportErrorNoArgs(kErrBadProjectConfig, 1);
        return 1;
    }
    g_UseFrameThread = static_cast<uint8_t>(frameThread);
    g_DebugMode = low(44);
    g_SoundEnabled = low(48);
    g_WindowResizable = low(52);
    g_MainWindowFramed = low(56);
    // Freed only after the last field is read; the title has already been copied.
    std::free(image);

    // Only texture sizes that are still 0 are derived from the frame size.
    if (g_FrameTextureWidth == 0) g_FrameTextureWidth = FrameTextureSize(width);
    if (g_FrameTextureHeight == 0) g_FrameTextureHeight = FrameTextureSize(height);
    return 0;
}

int32_t LoadProjectConfig() { return LoadAndRead(kProjectConfigFile, 1, -1, ReadProjectConfig); }
