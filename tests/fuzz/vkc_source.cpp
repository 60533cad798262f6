// Script source text through vkc, then what it wrote through the engine's readers: whatever vkc
// compiles, the engine loads without a word.
//
// Input: byte 0 bit 0 set takes the text as Shift-JIS, else as UTF-8; the rest is the source of
// up to three scripts, separated by NUL bytes. Seeds in corpus/vkc_source.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "vkc/vkc.h"

namespace {

// Collects error dialogs instead of showing them; any report during loading counts as a refusal.
class QuietHost : public HeadlessHost {
public:
    void ErrorDialog(const char* text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

// Built once per process: loads vkc's tables and installs the host, window slot 0 and the decode
// and operator tables before any input is read.
struct World {
    QuietHost host;
    WindowRecord mainWindow{};
    vkc::Tables tables;
    World() {
        std::string error;
        if (!tables.Load(vkc::DefaultDataDir(), &error)) {
            std::fputs(error.c_str(), stderr);
            // Without the tables no input can compile, so the process stops.
            std::abort();
        }
        g_Host = &host;
        g_WindowRecords[0] = &mainWindow;
        InitDataDecodeTables();
        InstallExpressionOperators(true);
    }
};

// Prints the step and every script so the input can be reproduced, then traps.
[[noreturn]] void Refused(const std::string& step, const std::vector<std::string>& scripts) {
    std::fprintf(stderr, "vkc compiled what the engine refused at %s\n", step.c_str());
    for (const std::string& s : scripts) std::fprintf(stderr, "--- script\n%s\n", s.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 1) return 0;
    vkc::Encoding encoding = data[0] & 1 ? vkc::Encoding::kShiftJis : vkc::Encoding::kUtf8;
    std::vector<std::string> scripts(1);
    // A NUL starts a new script only while fewer than three exist, e.g. bytes 1, a, 0, b, 0, 0, c
    // give "a", "b" and a third script of a NUL and "c".
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && scripts.size() < 3) scripts.emplace_back();
        else scripts.back() += static_cast<char>(data[i]);
    }

    vkc::Compiler compiler(&world.tables);
    for (size_t n = 0; n < scripts.size(); ++n)
        compiler.AddScript("s" + std::to_string(n) + ".vks", scripts[n], encoding);
    vkc::FileSet files;
    // Source that vkc rejects is no finding; only what it accepts must load.
    if (!compiler.Compile(&files)) return 0;

    // Reports are cleared for each input, so only this input's loading is judged.
    world.host.reports.clear();
    g_Host = &world.host;
    ResetRunState();
    ResetErrorState();
    // Copies a file into its own malloc block, one byte for an empty file; a file vkc did not
    // write is itself a refusal.
    auto read = [&](const std::string& name, auto reader) {
        auto it = files.find(name);
        if (it == files.end()) Refused(name + " (not written)", scripts);
        const std::vector<uint8_t>& v = it->second;
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(v.size() ? v.size() : 1));
        std::memcpy(copy, v.data(), v.size());
        return reader(copy, static_cast<uint32_t>(v.size()));
    };
    struct Step {
        const char* file;
        int32_t (*reader)(uint8_t*, uint32_t);
    };
    // The boot's order of readers; each returns 0 on success.
    const Step steps[] = {
        {"vkbin\\vkcfg.vkb", ReadProjectConfig},      {"vkbin\\vke.vkb", ReadErrorMessages},
        {"vkbin\\vkc.vkb", ReadCommandTable},         {"vkbin\\vkt.vkb", ReadVariableTable},
        {"vkbin\\vkt_list.vkb", ReadScriptFileNames}, {"vkbin\\vkv.vkb", ReadVariableFile},
    };
    for (const Step& s : steps)
        if (read(s.file, s.reader) != 0) Refused(s.file, scripts);
    if (InitVariables(-1) != 0) Refused("the variables' start", scripts);
    if (read("vkbin\\vkl.vkb", ReadLabelTable) != 0) Refused("vkbin\\vkl.vkb", scripts);
    // One body file per script, numbered from 0 in five digits; ReadScriptBody succeeds with 1.
    for (uint16_t n = 0; n < g_ScriptCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vkbin\\vkt%05u.vkb", n);
        if (read(name, [n](uint8_t* image, uint32_t length) { return ReadScriptBody(n, image, length); }) != 1)
            Refused(name, scripts);
    }
    // A reader can report through the host and still return success; any such report is a refusal
    // too.
    if (!world.host.reports.empty()) Refused("a report: " + world.host.reports[0], scripts);
    // Frees what the readers built, so the next input starts from empty tables.
    ReleaseCompiledTables();
    return 0;
}
