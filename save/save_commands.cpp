// The save-data commands: stage and write, load, and drop the staging.
#include <cstdlib>
#include <cstring>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "program/frame_step.h"
#include "save/save_commands.h"
#include "save/save_data.h"

namespace {


// Sort key given to the replacement layer when it is inserted into its group.
constexpr int64_t kNewLayerSortKey = 1;

// The argument table checks the slot too; a damaged table must still not index outside.
bool SlotInRange(uint8_t slot, uint32_t id, int64_t value) {
    // Slots run from 1 to kSaveSlots; callers subtract 1 for the staging arrays.
    if (value >= 1 && value <= kSaveSlots) return true;
    ReportErrorAtLine(kErrArgOutOfRange, 1, CommandNameTable[slot], ArgumentNameTable[slot][id],
                      static_cast<long long>(value), 1, kSaveSlots);
    return false;
}

bool WholeArray(uint32_t id) {
    // A position of 0 means the argument was not given, so it counts as no whole-array reference.
    const int p = ArgPos(id);
    return p && g_ArgRefWhole[p];
}

// Puts a new layer of the same name with the checked picture in the old one's place; the
// picture is owned by the layer afterwards (or freed).
int32_t ReplaceLayer(NamedNode* old, const char* normalised, int32_t width, int32_t height, uint32_t* pixels) {
    // Dirty marks go up from the old node while it still exists; after FreeLayer it is not used
    // again.
    PropagateDirtyToParents(old);
    FreeLayer(old);
    // The group is found again from the normalised path, because the old node is gone.
    NamedNode* group = ResolveGroupPath(normalised, g_LayerRoot);
    const char* slash = std::strrchr(normalised, '/');
    const char* name = slash ? slash + 1 : normalised;
    NamedNode* node = group ? CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), false) : nullptr;
    if (!node) {
        std::free(pixels);
        return -1;  // reported by the walk or the allocation
    }
    InsertChildSorted(group, node, kNewLayerSortKey);
    LayerImage* image = GetOrCreateLayerImage(node);
    if (!image) {
        std::free(pixels);
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    // Any pixels the image already holds are freed before it takes ownership of `pixels`.
    std::free(image->pixels);
    image->width = width;
    image->height = height;
    image->pixels = pixels;
    ResetFramePacingClock();
    return 0;
}

}  // namespace

// Normalises `path` against the current layer folder ("" when there is none) into `normalised`,
// then looks it up under the layer root. A missing node and a node without a picture are both
// reported as a missing layer. If normalising fails, null is returned without a report here.
NamedNode* FindCommandLayer(const char* path, const char* command, char* normalised) {
    if (NormalizeEnginePath(normalised, path, g_CurrentLayerDir ? g_CurrentLayerDir : "", 0) != 0) return nullptr;
    NamedNode* node = g_LayerRoot ? FindNodeByPath(g_LayerRoot, normalised, 0) : nullptr;
    if (!node || !node->payload) {
        ReportErrorAtLine(kErrSharedLayerMissing, 1, command, normalised);
        return nullptr;
    }
    return node;
}

// Checks run in order: the layer, the save path, the slot. Then the entry is staged, and the file
// argument writes every staged entry. With neither slot nor file, only the checks run.
int32_t CmdWriteSaveData() {
    if (DecodeCommandArgs(kCmdWritesave) != 0) return -1;
    const char* command = CommandNameTable[kCmdWritesave];
    const LayerImage* layer = nullptr;
    if (HasArg(kArgWritesaveLayer)) {
        char normalised[kEnginePathSize];
        NamedNode* node = FindCommandLayer(ArgString(kArgWritesaveLayer), command, normalised);
        if (!node) return -1;
        layer = static_cast<const LayerImage*>(node->payload);
    }
    const ArgVariable ref = ArgRef(kArgWritesaveVar);
    const bool whole = WholeArray(kArgWritesaveVar);
    char path[kSavePathSize];
    const bool toFile = HasArg(kArgWritesaveFile);
    if (toFile && BuildSavePath(path, ArgString(kArgWritesaveFile), command) != 0) return -1;

    if (HasArg(kArgWritesaveSlot)) {
        const int64_t slot = ArgInt(kArgWritesaveSlot);
        if (!SlotInRange(kCmdWritesave, kArgWritesaveSlot, slot)) return -1;
        const auto s = static_cast<int32_t>(slot) - 1;
        // A slot that still holds a staged entry is refused until the staging is dropped.
        if (g_SaveStaging.counts[s] > 0) {
            ReportErrorAtLine(kErrSaveSlotStaged, 1, command, ArgumentNameTable[kCmdWritesave][kArgWritesaveSlot],
                              static_cast<long long>(slot));
            return -1;
        }
        const bool image = layer != nullptr;
        const uint64_t size = GetSaveEntrySize(ref.number, image, ref.index, whole, layer);
        // A failed staging has shown its box; writing the file without the entry would lose it.
        if (StageSaveEntry(s, image, ref.number, ref.index, whole, layer, size) != 0) return -1;
    }
    // Without a file argument the entry stays staged for a later write.
    if (!toFile) return 0;
    return WriteStagedSaveFile(path, command);
}

// The file and slot are always read. The slot's body goes into the variable, or, when a layer is
// named, the saved picture replaces that layer.
int32_t CmdLoadSaveData() {
    if (DecodeCommandArgs(kCmdLoadsave) != 0) return -1;
    const char* command = CommandNameTable[kCmdLoadsave];
    char normalised[kEnginePathSize];
    NamedNode* node = nullptr;
    if (HasArg(kArgLoadsaveLayer)) {
        node = FindCommandLayer(ArgString(kArgLoadsaveLayer), command, normalised);
        if (!node) return -1;
    }
    char path[kSavePathSize];
    if (BuildSavePath(path, ArgString(kArgLoadsaveFile), command) != 0) return -1;
    const ArgVariable ref = ArgRef(kArgLoadsaveVar);
    const bool whole = WholeArray(kArgLoadsaveVar);
    const int64_t slot = ArgInt(kArgLoadsaveSlot);
    if (!SlotInRange(kCmdLoadsave, kArgLoadsaveSlot, slot)) return -1;

    SaveBody body;
    const int32_t read = ReadSaveBody(path, static_cast<uint32_t>(slot), command,
                                      ArgumentNameTable[kCmdLoadsave][kArgLoadsaveFile],
                                      ArgumentNameTable[kCmdLoadsave][kArgLoadsaveSlot], &body);
    // A positive read result ends the command with 0 and changes nothing; a negative one ends it
    // with -1.
    if (read != 0) return read > 0 ? 0 : -1;
    if (!node) {
        const int32_t stored = StoreSavedVariable(body, ref.number, ref.index, whole, command);
        std::free(body.bytes);
        return stored;
    }
    int32_t width, height;
    uint32_t* pixels;
    // The pixels belong to the caller from here and are handed on to ReplaceLayer, which owns or
    // frees them.
    const int32_t taken = TakeSavedPicture(body, path, &width, &height, &pixels);
    std::free(body.bytes);
    if (taken != 0) return -1;
    return ReplaceLayer(node, normalised, width, height, pixels);
}

int32_t CmdDiscardStagedSaveData() {
    // Passes -1 as the slot; the command always succeeds.
    FreeStagedSaveEntry(-1);
    return 0;
}
