// Loading one pack entry, stored or zlib, with its repair record: the entry is the one whose
// directory record comes first, read from the file's own bytes (pack writer output as seeds).
#include <cstdlib>
#include <cstring>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "memory_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseMemoryHost(data, size);
    InitDataDecodeTables();
    if (size < 37) return 0;
    static char path[] = "fuzz.vkp";
    g_PackPaths[0] = path;
    g_PackCount = 1;
    g_IsPackaged = 1;
    ResourceSource s{};
    s.kind = kSourcePackEntry;
    s.entryTailPos = 32 + 5 + NameLengthTable[255 - data[36]] + 1;
    if (LoadDataFile(&s, "entry", 1, 0) == 0) std::free(s.data);
    ClosePackFiles();  // the next input is another file
    g_PackPaths[0] = nullptr;
    g_PackCount = 0;
    return 0;
}
