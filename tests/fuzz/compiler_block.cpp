// What a compiler leaves in the two mappings: the 512-byte handshake, then the file block.
#include <vector>

#include "engine/data/compiler_bridge.h"
#include "engine/data/data_file.h"
#include "engine/data/resource_resolver.h"
#include "memory_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseMemoryHost(data, 0);
    if (size < kHandshakeSize) return 0;
    AcceptCompilerOutput(data, data + kHandshakeSize, static_cast<uint32_t>(size - kHandshakeSize));
    // Every received file is read whole, through the loader as the engine would.
    for (uint32_t i = 0; i < g_CompilerFileCount; ++i) {
        ResourceSource s{};
        if (LoadDataFile(&s, g_CompilerFiles[i]->name, 0, 1) == 0) std::free(s.data);
    }
    ReleaseCompilerFiles();
    return 0;
}
