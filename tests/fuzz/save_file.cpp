// Save files from outside (players share and edit them): loading a slot into a variable or a
// picture, and rewriting a file over a hostile old one.
//
// The first input byte chooses the target: 0 an integer element, 1 a whole integer array,
// 2 a whole string array, 3 a real, 4 a picture, anything else a rewrite of slot 1 over the
// file; the second byte is the slot. The rest is the file "save\fuzz.sd".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "program/startup.h"
#include "save/save_data.h"

namespace {

// Reads the save from memory; writes go nowhere and always "succeed", so that the rewrite walks
// the whole old file.
class SaveHost : public HeadlessHost {
public:
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    FILE* OpenFile(const char* path, const char* mode) override {
        std::string p(path);
        if (mode[0] == 'w') return std::fopen("/dev/null", "wb");
        if (size == 0 || p != "save\\fuzz.sd") return nullptr;
        return fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
    }
    bool FlushFile(FILE*) override { return true; }
    bool PutFileInPlace(const char*, const char*) override { return true; }
    bool RemoveFile(const char*) override { return true; }
    bool CreateFolder(const char*) override { return false; }
    int ShowMessageBox(const char*, const char*, uint32_t, int) override { return kBoxAnswerOk; }
    void ErrorDialog(const char*) override {}
};

constexpr uint32_t kInts = 1000, kTexts = 1001, kReal = 1002, kVariables = 1003;

void MakeVariables() {
    static bool made = false;
    if (made) return;
    made = true;
    g_VariableCount = kVariables;
    g_VariableTable = static_cast<VariableRecord**>(std::calloc(kVariables, sizeof(VariableRecord*)));
    for (uint32_t n = kInts; n < kVariables; ++n)
        g_VariableTable[n] = static_cast<VariableRecord*>(std::calloc(1, sizeof(VariableRecord)));
    g_VariableTable[kInts]->dimCount = 2;
    g_VariableTable[kInts]->dims[0] = 3;
    g_VariableTable[kInts]->dims[1] = 4;
    AllocIntVariable(kInts, 0);
    g_VariableTable[kTexts]->dimCount = 1;
    g_VariableTable[kTexts]->dims[0] = 5;
    AllocStringVariable(kTexts, "", 0);
    AllocFloatVariable(kReal, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SaveHost host;
    if (size < 2) return 0;
    host.bytes = data + 2;
    host.size = size - 2;
    g_Host = &host;
    ResetRunState();
    ResetErrorState();
    MakeVariables();
    const uint8_t target = data[0];
    const uint32_t slot = data[1] % 4 + 1;
    if (target > 4) {
        StageSaveEntry(0, false, kTexts, 0, true, nullptr, GetSaveEntrySize(kTexts, false, 0, true, nullptr));
        WriteStagedSaveFile("save\\fuzz.sd", "fuzz");
        FreeStagedSaveEntry(-1);
        return 0;
    }
    SaveBody body;
    if (ReadSaveBody("save\\fuzz.sd", slot, "fuzz", "file", "slot", &body) != 0) return 0;
    if (target == 4) {
        int32_t w, h;
        uint32_t* pixels;
        if (TakeSavedPicture(body, "fuzz", &w, &h, &pixels) == 0) std::free(pixels);
    } else {
        const uint32_t variable = target == 0 || target == 1 ? kInts : (target == 2 ? kTexts : kReal);
        StoreSavedVariable(body, variable, target == 0 ? 5 : 0, target == 1 || target == 2, "fuzz");
    }
    std::free(body.bytes);
    return 0;
}
