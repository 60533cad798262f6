// A pack file as found beside the game: the index build, then a lookup and a load of every
// name the index holds.
#include <cstdlib>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "engine/data/resource_resolver.h"
#include "memory_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseMemoryHost(data, size);
    InitDataDecodeTables();
    g_IsPackaged = 1;  // packs open by their stored path
    if (BuildPackIndex() == 0) {
        const uint32_t count = g_PackEntryTotal < 64 ? g_PackEntryTotal : 64;
        for (uint32_t i = 0; i < count; ++i) {
            // Each indexed position lies inside the directory, which lies inside the file.
            const uint32_t at = g_PackEntryPositions[i];
            const uint32_t length = NameLengthTable[255 - data[at]];
            char name[256];
            DecodePackName(name, data + at + 1, length);
            ResourceSource s{};
            if (LoadDataFile(&s, name, 1, 1) == 0) std::free(s.data);
        }
    }
    ResetPackIndex();
    return 0;
}
