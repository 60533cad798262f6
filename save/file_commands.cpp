// The file commands: folders, copies, deletions, shell starts, preloads and pictures written from
// layers; and the questions about files.
#include "save/file_commands.h"

#include <cstring>
#include <string>

#include "display/window/engine_window.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/data/preload_cache.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/image/picture_writers.h"
#include "layers/layer_image.h"
#include "save/save_commands.h"
#include "save/save_data.h"

namespace {



// Png unless a switch picks another; of the bmp, png and jpeg switches, the last one set wins.
enum class Format { Bmp, Png, Jpeg };

// The script's name lower-cased with '\' separators.
std::string FileName(uint32_t id) {
    std::string name = ArgString(id);
    LowerFileNameInPlace(name.data());
    return name;
}

// Walks by characters, so the second byte of a two-byte Shift-JIS character is never taken as '\'.
// A lead byte in the last position is treated as a single byte.
bool EndsInSeparator(const std::string& path) {
    bool last = false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsSjisLeadByte(static_cast<uint8_t>(path[i])) && i + 1 < path.size()) {
            ++i;
            last = false;
            continue;
        }
        last = path[i] == '\\';
    }
    return last;
}

// Appends only when the name lacks the suffix: "shot" becomes "shot.png", while "shot.png" stays
// as it is.
void AddSuffix(std::string* name, const char* suffix) {
    if (!EndsWith(name->c_str(), suffix)) *name += suffix;
}

// Example: Clamp(150, 1, 100) is 100, and Clamp(-3, 0, 9) is 0.
int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

// A preload list given by a script: 1 to 4, 0 for none.
bool PreloadList(uint32_t id, int64_t* list) {
    *list = ArgInt(id);
    // Anything outside 0 to kPreloadLists is reported together with the allowed range, and the
    // command stops.
    if (*list >= 0 && *list <= kPreloadLists) return true;
    ReportErrorAtLine(kErrArgOutOfRange, 1, CommandNameTable[kCmdFileop], ArgumentNameTable[kCmdFileop][id],
                      static_cast<long long>(*list), 0, kPreloadLists);
    return false;
}

// Lists are numbered from 1 here and from 0 in g_PreloadCount. The last argument tells the cache
// whether the list already holds kPreloadListSize entries.
void Preload(int64_t list, const std::string& name, int32_t mode) {
    const auto l = static_cast<int32_t>(list - 1);
    AddFileToPreloadCache(l, g_PreloadCount[l], name.c_str(), mode,
                          g_PreloadCount[l] >= static_cast<uint32_t>(kPreloadListSize));
}

// Writes the layer named by the layer argument to `file` with its format's suffix added. The JPEG
// quality or PNG level comes from the quality argument, clamped into range. Returns -1 when the
// layer is missing or the writer fails.
int32_t SavePicture(const std::string& file, Format format) {
    char normalised[kEnginePathSize];
    NamedNode* node = FindCommandLayer(ArgString(kArgFileopLayer), CommandNameTable[kCmdFileop], normalised);
    if (!node) return -1;
    auto* image = static_cast<LayerImage*>(node->payload);
    std::string path = file;
    int32_t result;
    switch (format) {
    case Format::Bmp:
        AddSuffix(&path, ".bmp");
        result = WriteBmpFile(image, path.c_str());
        break;
    case Format::Jpeg:
        AddSuffix(&path, ".jpg");
        result = WriteJpegFile(image, path.c_str(),
                               static_cast<int32_t>(Clamp(ArgInt(kArgFileopQuality, kJpegDefaultQuality),
                                                          kJpegMinQuality, kJpegMaxQuality)));
        break;
    default:
        AddSuffix(&path, ".png");
        result = WritePngFile(image, path.c_str(),
                              static_cast<int32_t>(Clamp(ArgInt(kArgFileopQuality, kPngDefaultLevel), 0, kPngMaxLevel)));
        break;
    }
    return result != 0 ? -1 : 0;
}

// Null when the first window record is absent.
void* MainWindowHandle() { return g_WindowRecords[0] ? g_WindowRecords[0]->hwnd : nullptr; }

// Stores a number into the output element by the output variable's type; a string variable is
// refused with 101140.
void StoreNumber(ArgVariable out, int64_t value) {
    const VariableRecord* v = FindVariable(out.number);
    // A variable that cannot be found is treated as an integer variable.
    const uint8_t type = v ? v->type : 1;
    if (type == 3) ReportErrorAtLineNoArgs(kErrWrongType, 1);
    else if (type == 2) SetFloatElement(out.number, out.index, static_cast<double>(value));
    else SetIntElement(out.number, out.index, value);
}

// A data name of the question, by the resolver's rule; false after a refusal (reported).
bool DataName(uint32_t id, std::string* name) {
    char lookup[kEnginePathSize];
    if (NormalizeDataName(lookup, ArgString(id)) < 0) return false;
    *name = lookup;
    return true;
}

// Tries the bare name first, then each suffix in order: "bg" checks "bg", then "bg.bmp", and so
// on, stopping at the first hit.
bool AnyExists(const std::string& name, std::initializer_list<const char*> suffixes) {
    for (const char* suffix : suffixes)
        if (FileExists((name + suffix).c_str(), false)) return true;
    return false;
}

}  // namespace

// Creates the prefix before each '\', so "a\b\c" makes "a" and "a\b" but not "c". Two-byte
// characters are copied whole, so their second byte never counts as a separator.
void CreateFolderPath(const char* path) {
    std::string prefix;
    for (size_t i = 0; path[i]; ++i) {
        if (IsSjisLeadByte(static_cast<uint8_t>(path[i])) && path[i + 1]) {
            prefix += path[i];
            prefix += path[++i];
            continue;
        }
        if (path[i] == '\\') g_Host->CreateFolder(prefix.c_str());
        prefix += path[i];
    }
}

int32_t FileExists(const char* name, bool folder) {
    if (folder) return g_Host->PathKind(name, nullptr) == kPathFolder ? 1 : 0;
    ResourceSource source{};
    return FindDataSource(&source, name, 0) > 0 ? 1 : 0;
}

// The steps run in a fixed order: preloads, picture save, folder creation, copy, delete and shell
// start. A bad preload list or a failed picture save returns -1 before any later step runs.
int32_t CmdFileOperation() {
    if (DecodeCommandArgs(kCmdFileop) != 0) return -1;
    const std::string a = FileName(kArgFileopFile), b = FileName(kArgFileopDest);
    std::string folder = FileName(kArgFileopFolder);
    // The trailing '\' makes CreateFolderPath create the last folder too: "save\data" becomes
    // "save\data\", which creates "save" and then "save\data".
    if (!folder.empty() && !EndsInSeparator(folder)) folder += '\\';

    Format format = Format::Png;
    if (ArgInt(kArgFileopBmp) == 1) format = Format::Bmp;
    if (ArgInt(kArgFileopPng) == 1) format = Format::Png;
    if (ArgInt(kArgFileopJpeg) == 1) format = Format::Jpeg;

    int64_t list;
    if (!PreloadList(kArgFileopPreload, &list)) return -1;
    // The same file name is queued for the image preload and for the sound preload.
    if (list) Preload(list, a, kResolveImage);
    if (!PreloadList(kArgFileopPreloadsound, &list)) return -1;
    if (list) Preload(list, a, kResolveSound);

    if (HasArg(kArgFileopLayer) && SavePicture(a, format) != 0) return -1;
    if (HasArg(kArgFileopMkdir) && !folder.empty()) CreateFolderPath(folder.c_str());
    if (HasArg(kArgFileopCopy)) g_Host->CopyFileOver(a.c_str(), b.c_str());
    if (HasArg(kArgFileopDelete)) {
        // Only save-data files can be deleted this way.
        if (!a.empty()) {
            std::string saved = a;
            AddSuffix(&saved, ".sd");
            g_Host->RemoveFile(saved.c_str());
        }
        if (!folder.empty()) g_Host->RemoveFolder(folder.c_str());
    }
    const bool open = HasArg(kArgFileopOpen), run = HasArg(kArgFileopRun);
    if ((open || run) && !a.empty())
        g_Host->ShellStart(a.c_str(), ArgString(kArgFileopParams), MainWindowHandle(), !open && run);
    return 0;
}

// The kind is the last of folder, data, image and sound given, with folder as the default. Only
// the first of exists, size and program that is present gets answered.
int32_t CmdQueryFile() {
    if (DecodeCommandArgs(kCmdQueryfile) != 0) return -1;
    uint32_t kind = kArgQueryfileFolder;
    for (uint32_t id : {kArgQueryfileFolder, kArgQueryfileData, kArgQueryfileImage, kArgQueryfileSound})
        if (HasArg(id)) kind = id;
    // A folder may lie anywhere; the other names are data names.
    std::string name;
    // A folder name is only lower-cased. The other names go through the resolver, which may refuse
    // them with a report.
    if (kind == kArgQueryfileFolder) name = FileName(kind);
    else if (!DataName(kind, &name)) return -1;
    const ArgVariable out = ArgRef(kArgQueryfileOut);

    if (HasArg(kArgQueryfileExists)) {
        bool found;
        switch (kind) {
        case kArgQueryfileFolder: found = FileExists(name.c_str(), true); break;
        case kArgQueryfileImage: found = AnyExists(name, {"", ".bmp", ".png", ".jpg", ".gif", ".psd"}); break;
        case kArgQueryfileSound: found = AnyExists(name, {"", ".ogg", ".wav"}); break;
        default: found = FileExists(name.c_str(), false); break;
        }
        StoreNumber(out, found ? 1 : 0);
    } else if (HasArg(kArgQueryfileSize)) {
        uint64_t size = 0;
        // Loose files only: the size of a pack entry is not asked.
        if (kind != kArgQueryfileData || NamesDevice(name.c_str()) || g_Host->PathKind(name.c_str(), &size) != kPathFile)
            size = 0;
        SetIntElement(out.number, out.index, static_cast<int64_t>(size));
    } else if (HasArg(kArgQueryfileProgram)) {
        // A string output receives the program found, or "" for folders and device names. Numeric
        // outputs always receive 0.
        const VariableRecord* v = FindVariable(out.number);
        const uint8_t type = v ? v->type : 1;
        char program[kHostProgramSize] = "";
        if (kind != kArgQueryfileFolder && !NamesDevice(name.c_str())) g_Host->AssociatedProgram(name.c_str(), program);
        if (type == 3) SetStringElement(out.number, out.index, program);
        else if (type == 2) SetFloatElement(out.number, out.index, 0.0);
        else SetIntElement(out.number, out.index, 0);
    }
    return 0;
}
