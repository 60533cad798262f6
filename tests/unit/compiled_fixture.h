// Helpers for tests that load compiled data: byte images of vkbin files, the numbered error a
// test caused, and a compiled project loaded into the engine's tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/script/script_loader.h"
#include "engine/base/run_state.h"
#include "vkc/vkc.h"

namespace vktest {

// A little-endian image under construction.
struct ByteImage {
    std::vector<uint8_t> v;
    ByteImage& U8(uint32_t x) {
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    ByteImage& U16(uint32_t x) { return U8(x).U8(x >> 8); }
    ByteImage& U32(uint32_t x) { return U16(x).U16(x >> 16); }
    ByteImage& Raw(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    ByteImage& Text(const std::string& s) { return Raw(s).U8(0); }
    // The four magic bytes of a file ("VKE\0" included).
    ByteImage& Magic(const char (&m)[5]) { return Raw(std::string(m, 4)); }
    ByteImage& Zeros(size_t n) {
        v.resize(v.size() + n);
        return *this;
    }
    void PutU32(size_t offset, uint32_t x) {
        for (int k = 0; k < 4; ++k) v[offset + k] = static_cast<uint8_t>(x >> (8 * k));
    }
};

// The readers take a malloc'ed image and own it from then on.
inline uint8_t* MallocCopy(const std::vector<uint8_t>& bytes) {
    uint8_t* p = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Error texts that start with their own code, so a test can tell which error was reported.
inline void TagErrorCodes(std::initializer_list<uint32_t> codes) {
    static std::vector<std::string> texts;
    texts.clear();
    texts.reserve(codes.size());
    ErrorMessageTable = {};
    for (uint32_t code : codes) {
        texts.push_back("E" + std::to_string(code) + " %s");
        ErrorMessageTable.codes[ErrorMessageTable.count] = code;
        ErrorMessageTable.texts[ErrorMessageTable.count] = texts.back().c_str();
        ++ErrorMessageTable.count;
    }
}

// Forgets earlier reports so that the next one shows.
inline void ResetReports() {
    g_QuitRequested = 0;
    ResetErrorState();
    DefaultHeadlessHost().errorDialogs.clear();
}

// The code of the tagged error reported since ResetReports (0 for none).
inline uint32_t ReportedCode() {
    const auto& dialogs = DefaultHeadlessHost().errorDialogs;
    if (dialogs.empty()) return 0;
    size_t at = dialogs.back().find('E');
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::strtoul(dialogs.back().c_str() + at + 1, nullptr, 10));
}

// A main window record of the test's own for the project configuration to fill; the one that
// was there before comes back afterwards.
struct TestMainWindow {
    WindowRecord record{};
    WindowRecord* saved = g_WindowRecords[0];
    TestMainWindow() { g_WindowRecords[0] = &record; }
    ~TestMainWindow() { g_WindowRecords[0] = saved; }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;
};

// Base of the tests that load compiled data: whatever a test loaded is released after it, so that
// no table outlives its test.
class CompiledDataTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseCompiledTables(); }
};

inline std::string BodyName(uint32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "vkbin\\vkt%05u.vkb", n);
    return name;
}

// Loads a compiled project into the engine's tables in the order of the boot, from the images
// instead of files; with `bodies`, every script body as well. Returns the first step that
// failed, or "" when everything loaded.
inline std::string LoadCompiledProject(const vkc::FileSet& files, bool bodies = true) {
    // Start-up has installed the expression operators by the time the boot runs.
    InstallExpressionOperators(true);
    auto image = [&](const char* name) { return MallocCopy(files.at(name)); };
    auto size = [&](const char* name) { return static_cast<uint32_t>(files.at(name).size()); };
    struct Step {
        const char* file;
        int32_t (*read)(uint8_t*, uint32_t);
    };
    const Step steps[] = {
        {"vkbin\\vkcfg.vkb", ReadProjectConfig},   {"vkbin\\vke.vkb", ReadErrorMessages},
        {"vkbin\\vkc.vkb", ReadCommandTable},      {"vkbin\\vkt.vkb", ReadVariableTable},
        {"vkbin\\vkt_list.vkb", ReadScriptFileNames}, {"vkbin\\vkv.vkb", ReadVariableFile},
    };
    for (const Step& s : steps)
        if (s.read(image(s.file), size(s.file)) != 0) return s.file;
    if (InitVariables(-1) != 0) return "InitVariables";
    if (ReadLabelTable(image("vkbin\\vkl.vkb"), size("vkbin\\vkl.vkb")) != 0) return "vkbin\\vkl.vkb";
    for (uint32_t n = 0; bodies && n < g_ScriptCount; ++n) {
        std::string name = BodyName(n);
        if (ReadScriptBody(static_cast<uint16_t>(n), MallocCopy(files.at(name)), size(name.c_str())) != 1) return name;
    }
    return "";
}

// Compiles scripts into a file set; fails the test with the compiler's messages.
inline vkc::FileSet Compile(std::vector<std::pair<std::string, std::string>> scripts,
                            vkc::ProjectConfig config = {}) {
    vkc::Compiler c;
    c.Config() = config;
    // Test sources are compiled as code page 932, like the engine's texts.
    for (auto& s : scripts) c.AddScript(s.first, s.second, vkc::Encoding::kShiftJis);
    vkc::FileSet files;
    EXPECT_TRUE(c.Compile(&files)) << c.Errors();
    return files;
}

}  // namespace vktest
