// Compiled game data from outside: the table readers, the variable definitions and script bodies.
//
// The first input byte chooses what the rest is taken for: 0 error texts, 1 command table,
// 2 variable table, 3 script list, 4 labels, 5 project configuration, 6 variable definitions
// (the second byte picks the local scope), anything else a script body (the second byte picks
// the script). Bodies are given plain: the target scrambles each section as the compiler does,
// so that mutations act on the records themselves. Between inputs the tables of a small
// compiled game are restored.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/script/compiled_tables.h"
#include "engine/data/formats.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "vkc/vkc.h"

namespace {

vkc::FileSet g_Game;

const char kGame[] =
    "global int score = 1\n"
    "global str names[3] = \"a\"\n"
    "local real speed = 0.5\n"
    "*SYSTEM_START\n"
    "if score > 0 && names[1] == \"a\"\n"
    "    loop 3\n"
    "        score += 1\n"
    "    end\n"
    "elif score < 0\n"
    "    call *SUB(1, 2.5, \"x\")\n"
    "else\n"
    "    > text {score}\n"
    "    endtext\n"
    "end\n"
    "goto *SYSTEM_START\n"
    "*SUB\n"
    "dim int grid[2][2] = 0\n"
    "return sys_callint[1]\n";

int32_t Restore(int32_t (*read)(uint8_t*, uint32_t), const char* name) {
    const std::vector<uint8_t>& v = g_Game.at(name);
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(v.size()));
    std::memcpy(copy, v.data(), v.size());
    return read(copy, static_cast<uint32_t>(v.size()));
}

void RestoreGame() {
    Restore(ReadErrorMessages, "vkbin\\vke.vkb");
    Restore(ReadCommandTable, "vkbin\\vkc.vkb");
    Restore(ReadVariableTable, "vkbin\\vkt.vkb");
    Restore(ReadScriptFileNames, "vkbin\\vkt_list.vkb");
    Restore(ReadVariableFile, "vkbin\\vkv.vkb");
    Restore(ReadLabelTable, "vkbin\\vkl.vkb");
}

uint8_t* Copy(const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    return copy;
}

// Scrambles the sections that the header describes, as far as they lie inside the image.
void ScrambleBody(uint8_t* image, size_t size) {
    if (size < 32) return;
    size_t at = 32;
    for (int s = 0; s < 4 && at < size; ++s) {
        uint32_t length;
        std::memcpy(&length, image + 12 + 4 * s, 4);
        size_t n = length < size - at ? length : size - at;
        vkc::ScrambleSection(image + at, n);
        at += n;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // What start-up has done by the time the boot reads the tables.
    InitDataDecodeTables();
    InstallExpressionOperators(true);
    CreateWindowRecords();
    vkc::Compiler compiler;
    compiler.AddScript("main.vks", kGame);
    compiler.AddScript("second.vks", "nop\n");
    if (!compiler.Compile(&g_Game)) {
        std::fputs(compiler.Errors().c_str(), stderr);
        std::abort();
    }
    RestoreGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    uint8_t mode = data[0], pick = data[1];
    const uint8_t* rest = data + 2;
    uint32_t n = static_cast<uint32_t>(size - 2);
    switch (mode) {
        case 0: ReadErrorMessages(Copy(rest, n), n); break;
        case 1: ReadCommandTable(Copy(rest, n), n); break;
        case 2: ReadVariableTable(Copy(rest, n), n); break;
        case 3: ReadScriptFileNames(Copy(rest, n), n); break;
        case 4: ReadLabelTable(Copy(rest, n), n); break;
        case 5: ReadProjectConfig(Copy(rest, n), n); break;
        case 6:
            ReadVariableFile(Copy(rest, n), n);
            InitVariables(-1);
            InitVariables(pick % 3);
            break;
        default: {
            uint8_t* body = Copy(rest, n);
            ScrambleBody(body, n);
            uint16_t script = static_cast<uint16_t>(g_ScriptCount ? pick % (g_ScriptCount + 1) : pick);
            ReadScriptBody(script, body, n);
            break;
        }
    }
    ReleaseScriptTable();
    if (mode <= 6) RestoreGame();
    return 0;
}
