// A host for the fuzz targets: one file, "fuzz.vkp" in the game folder, served from memory.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"

class MemoryHost : public HeadlessHost {
public:
    const uint8_t* bytes = nullptr;
    size_t size = 0;

    FILE* OpenFile(const char* path, const char* mode) override {
        std::string p(path);
        if (size == 0 || p.size() < 8 || p.compare(p.size() - 8, 8, "fuzz.vkp") != 0 || mode[0] != 'r') return nullptr;
        return fmemopen(const_cast<uint8_t*>(bytes), size, "r");
    }
    void ListFiles(const char* folder, const char*, void (*found)(void*, const char*), void* context) override {
        if (std::strcmp(folder, ".") == 0) found(context, "fuzz.vkp");
    }
    void ListFolders(const char*, void (*)(void*, const char*), void*) override {}
    void ErrorDialog(const char*) override {}
};

// Installs the host for one input and clears what the last input left in the engine.
inline MemoryHost& UseMemoryHost(const uint8_t* data, size_t size) {
    static MemoryHost host;
    host.bytes = data;
    host.size = size;
    g_Host = &host;
    ResetRunState();
    ResetErrorState();
    return host;
}
