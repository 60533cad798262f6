// bridgeprobe: the data-file start-up of the engine on its own, for checking the compiler
// hand-over under Wine before a whole engine boots. Run in a game folder, it indexes the
// packs, runs the compiler unless a pack makes the game packaged, and prints what it got.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/data/compiler_bridge.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "engine/base/run_state.h"
#include "engine/base/win32/text_win32.h"
#include "../probe_output.h"

int main() {
    wchar_t folder[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", WideToSjis(folder).c_str());
    InitDataDecodeTables();
    if (BuildPackIndex() != 0) {
        std::printf("index failed\n");
        return 1;
    }
    int32_t compiler = g_IsPackaged ? 0 : RunScriptCompiler();
    std::printf("packaged=%d compiler=%d files=%u\n", g_IsPackaged, compiler, g_CompilerFileCount);
    for (uint32_t i = 0; i < g_CompilerFileCount; ++i)
        std::printf("file %s %u\n", g_CompilerFiles[i]->name, g_CompilerFiles[i]->size);
    std::printf("project=%s\n", g_ProjectFolder);
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::printf("current=%s\n", WideToSjis(folder).c_str());
    ResourceSource s{};
    int32_t loaded = LoadDataFile(&s, "vkbin\\vkcfg.vkb", 0, 1);
    std::printf("vkcfg=%d kind=%d %.*s\n", loaded, s.kind, loaded == 0 ? static_cast<int>(s.size) : 0,
                loaded == 0 ? reinterpret_cast<char*>(s.data) : "");
    std::free(s.data);
    // Its end seen even when Wine loses the exit code.
    std::printf("%s\n", probe_output::kProgramEndLine);
    return 0;
}
