// Thread state texts from save data: any text either restores a thread whose every depth fits
// its 64-entry stacks and whose script exists, or is refused and changes nothing. A restored
// thread encodes to a text that restores the same state again.
//
// An input whose first byte is odd gets the magic in front of the rest, so that mutations reach
// the fields behind it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/script/compiled_tables.h"
#include "engine/base/run_state.h"
#include "engine/script/thread_state.h"
#include "engine/script/vm.h"

namespace {

char g_Names[3][16] = {"main.vks", "a.txt", "Sub\\B.TXT"};
char* g_NameTable[3] = {g_Names[0], g_Names[1], g_Names[2]};

bool DepthsFit(const ThreadContext& c) {
    if (c.blockDepth < 0 || c.blockDepth >= kStackDepth || c.callDepth < 0 || c.callDepth >= kStackDepth ||
        c.loopDepth < 0 || c.loopDepth >= kStackDepth)
        return false;
    for (int i = 0; i < c.blockDepth; ++i)
        if (c.blockSavedLoopDepth[i] >= kStackDepth) return false;
    for (int i = 0; i < c.callDepth; ++i)
        if (c.callSavedBlockDepth[i] >= kStackDepth || c.callSavedLoopDepth[i] >= kStackDepth ||
            c.returnScript[i] >= g_ScriptCount)
            return false;
    for (int i = 0; i < c.loopDepth; ++i)
        if (c.loopSavedBlockDepth[i] >= kStackDepth) return false;
    return c.scriptNumber < g_ScriptCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    g_ScriptFileNames = g_NameTable;
    g_ScriptCount = 3;
    std::string text;
    if (data[0] & 1) text.assign(reinterpret_cast<const char*>(ThreadStateMagic), sizeof ThreadStateMagic);
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));

    static ThreadContext before, ctx, again;
    std::memset(&before, 0, sizeof before);
    before.pc = 77;
    ctx = before;
    g_QuitRequested = 0;
    int32_t n = DecodeThreadState(text.c_str(), &ctx);
    if (n < 0 || static_cast<size_t>(n) > text.size()) __builtin_trap();
    if (n == 0) {
        if (std::memcmp(&ctx, &before, sizeof ctx) != 0) __builtin_trap();  // refused: unchanged
        return 0;
    }
    if (!DepthsFit(ctx)) __builtin_trap();

    static char encoded[kThreadStateMaxLength + 1];
    int32_t m = EncodeThreadState(encoded, kThreadStateMaxLength, &ctx);
    if (m < 0) __builtin_trap();
    encoded[m] = 0;
    std::memset(&again, 0, sizeof again);
    if (DecodeThreadState(encoded, &again) != m) __builtin_trap();
    static char twice[kThreadStateMaxLength + 1];
    if (EncodeThreadState(twice, kThreadStateMaxLength, &again) != m || std::memcmp(encoded, twice, m) != 0)
        __builtin_trap();
    return 0;
}
