// Scripts in the compiler's source form, compiled with the project's command definitions and
// error texts, loaded as a game's files are and started in the thread "SYSTEM".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/script/compiled_tables.h"
#include "engine/data/formats.h"
#include "engine/base/named_tree.h"
#include "engine/script/script_loader.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "tests/unit/compiled_fixture.h"
#include "vm_fixture.h"

namespace vmtest {

class CompiledVmTest : public VmTest {
protected:
    void TearDown() override {
        FreeEndedThreads();
        ReleaseCompiledTables();
        ResetRunState();
        VmTest::TearDown();
    }

    // Compiles the scripts (script 0 first) and starts the thread "SYSTEM" at SYSTEM_START. With
    // `onlyFirstBody` the other scripts' bodies are left unloaded, as when their files are missing.
    ThreadContext* StartProject(std::vector<std::pair<std::string, std::string>> scripts, bool onlyFirstBody = false) {
        return StartFiles(vktest::Compile(std::move(scripts)), onlyFirstBody);
    }
    ThreadContext* StartFiles(const vkc::FileSet& files, bool onlyFirstBody = false) {
        FreeEndedThreads();
        ReleaseCompiledTables();
        ClearThreads();
        g_QuitRequested = 0;
        ResetErrorState();
        host.errorDialogs.clear();
        host.boxes.clear();
        InitDataDecodeTables();
        InstallArrayAssignTable();
        for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
        EXPECT_EQ(vktest::LoadCompiledProject(files, !onlyFirstBody), "");
        if (onlyFirstBody) {
            const std::vector<uint8_t>& body = files.at(vktest::BodyName(0));
            EXPECT_EQ(ReadScriptBody(0, vktest::MallocCopy(body), static_cast<uint32_t>(body.size())), 1);
        }
        const int32_t label = FindLabel("SYSTEM_START", 12);
        EXPECT_GE(label, 0);
        NamedNode* node = AddThread(Root(), "SYSTEM", 100);
        ThreadContext* ctx = Ctx(node);
        ctx->isSystem = 1;
        if (label >= 0) {
            EXPECT_EQ(BindThreadToScript(ctx, g_LabelTable[label].scriptNumber), 0);
            ctx->pc = g_LabelTable[label].target;
        }
        return ctx;
    }
    ThreadContext* Start(const std::string& body) { return StartProject({{"main.vks", "*SYSTEM_START\n" + body}}); }

    // Runs up to `count` passes, fewer when the run ends.
    void Passes(int count) {
        for (int i = 0; i < count && !g_QuitRequested; ++i) Pass();
    }

    // The code of the last numbered report, 0 when there was none: error texts from the
    // project's error file start with the code when tests tag them.
    uint32_t LastCode() {
        if (host.errorDialogs.empty()) return 0;
        const std::string& text = host.errorDialogs.back();
        size_t at = text.rfind("<<");
        return at == std::string::npos ? 1 : static_cast<uint32_t>(std::stoul(text.substr(at + 2)));
    }
    // Gives every listed code the text "<<code>> %s", so that a dialog names its code and its
    // first argument.
    void TagCodes(std::initializer_list<uint32_t> codes) {
        tags_.clear();
        tags_.reserve(codes.size());
        for (uint32_t code : codes) {
            tags_.push_back("<<" + std::to_string(code) + ">> %s");
            bool replaced = false;
            for (uint32_t i = 0; i < ErrorMessageTable.count; ++i) {
                if (ErrorMessageTable.codes[i] == code) {
                    ErrorMessageTable.texts[i] = tags_.back().c_str();
                    replaced = true;
                }
            }
            if (!replaced && ErrorMessageTable.count < 256) {
                ErrorMessageTable.codes[ErrorMessageTable.count] = code;
                ErrorMessageTable.texts[ErrorMessageTable.count++] = tags_.back().c_str();
            }
        }
    }

    // Script variable `number`'s element as a number or a text.
    static int64_t IntVar(uint32_t number, int32_t index = 0) { return GetIntElement(number, index); }
    static double RealVar(uint32_t number, int32_t index = 0) { return GetFloatElement(number, index); }
    static std::string TextVar(uint32_t number, int32_t index = 0) {
        const char* text = GetStringElement(number, index);
        return text ? text : "<none>";
    }

    // The thread at `path` from the thread root, NULL when there is none.
    static NamedNode* Thread(const char* path) { return FindNodeByPath(g_ThreadRoot, path, 0); }

private:
    std::vector<std::string> tags_;
};

}  // namespace vmtest
