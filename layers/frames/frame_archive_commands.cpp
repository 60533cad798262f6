// The frame-archive commands: load an archive and show a frame in a layer, free it, query it.
#include <string>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/frames/frame_archive.h"
#include "layers/layer_commands.h"

namespace {

// The plain layer at `path`, looked up as the message text finds its target; NULL after a
// reported failure.
NamedNode* FindTargetLayer(const char* given) {
    char path[kEnginePathSize];
    if (NormalizeEnginePath(path, given, g_CurrentLayerDir ? g_CurrentLayerDir : "", 0) < 0) return nullptr;
    // No tree when start-up could not make its root: every layer is missing.
    if (g_LayerRoot && !ResolveGroupPath(path, g_LayerRoot)) return nullptr;
    NamedNode* node = g_LayerRoot ? FindNodeByPath(g_LayerRoot, path, 0) : nullptr;
    if (!node) ReportErrorAtLine(kErrSharedLayerMissing, 1, CommandNameTable[kCmdFramearchive], path);
    return node;
}

}  // namespace

int32_t CmdFrameArchive() {
    if (DecodeCommandArgs(kCmdFramearchive) != 0) return -1;
    NamedNode* target = nullptr;
    if (HasArg(kArgFramearchiveLayer)) {
        target = FindTargetLayer(ArgString(kArgFramearchiveLayer));
        if (!target) return -1;
    }
    if (HasArg(kArgFramearchiveFile)) {
        char name[kEnginePathSize];
        if (NormalizeDataName(name, ArgString(kArgFramearchiveFile)) < 0) return -1;
        // A failed load is reported; the command still goes on to the frame (which then shows
        // nothing).
        LoadFrameArchive(name);
    }
    if (HasArg(kArgFramearchiveFrame) && target) ShowArchiveFrame(target, ArgInt(kArgFramearchiveFrame));
    return 0;
}

int32_t CmdFreeFrameArchive() {
    FreeFrameArchive();
    return 0;
}

int32_t CmdGetFrameArchiveInfo() {
    if (DecodeCommandArgs(kCmdFramearchiveinfo) != 0) return -1;
    const ArgVariable out = ArgRef(kArgFramearchiveinfoOut);
    const struct {
        uint32_t id;
        int64_t value;
    } choices[] = {
        {kArgFramearchiveinfoCount, g_FrameArchive.frameCount},
        {kArgFramearchiveinfoExtra1, g_FrameArchive.extra1},
        {kArgFramearchiveinfoExtra2, g_FrameArchive.extra2},
        {kArgFramearchiveinfoExtra3, g_FrameArchive.extra3},
    };
    for (const auto& c : choices) {
        if (!HasArg(c.id)) continue;
        SetIntElement(out.number, out.index, c.value);
        break;
    }
    return 0;
}
