// Shared set-up for the virtual machine tests: a fake clock, a thread tree, the evaluator and
// command definitions, and scripts built in memory (tests/support/vm_script.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/window_input.h"
#include "engine/script/command_args.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "tests/support/vm_script.h"

namespace vmtest {

// The fake clock.
using TestHost = FakeClockHost;

// Cursor positions and message pumps that tests can script.
class TestWindowDevice : public HeadlessWindowDevice {
public:
    bool PumpMessages() override {
        ++pumps;
        if (onPump) onPump(pumps);
        return !quitMessage;
    }
    void CursorScreenPos(int32_t* x, int32_t* y) override {
        if (!cursorTrail.empty()) {
            cursorX = cursorTrail.front().first;
            cursorY = cursorTrail.front().second;
            cursorTrail.pop_front();
        }
        *x = cursorX;
        *y = cursorY;
    }
    int pumps = 0;
    std::function<void(int)> onPump;
    std::deque<std::pair<int32_t, int32_t>> cursorTrail;
};

// Names of the threads whose Log instruction ran, in order.
inline std::vector<std::string>& RunLog() {
    static std::vector<std::string> log;
    return log;
}
// Logs and yields; the thread runs the same instruction again in its next turn.
inline int32_t LogEachPass() {
    RunLog().push_back(g_CurrentThreadNode->name);
    g_CurrentContext->pc = g_CurrentInstruction;
    return 1;
}
inline int32_t LogAndGoOn() {
    RunLog().push_back(g_CurrentThreadNode->name);
    return 0;
}

class VmTest : public ::testing::Test {
public:
    // A thread (or group) under `parent`, bound to `script` when one is given.
    static NamedNode* AddThread(NamedNode* parent, const char* name, int64_t key, const Script* script = nullptr,
                                bool group = false) {
        NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        InsertChildSorted(parent, node, key);
        ThreadContext* ctx = CreateThreadContext(node);
        if (script) script->Bind(ctx);
        return node;
    }

protected:
    void SetUp() override {
        savedHost_ = g_Host;
        g_Host = &host;
        savedWindowDevice_ = g_WindowDevice;
        g_WindowDevice = &window;
        host.now = 100000;
        ResetRunState();
        ResetErrorState();
        ResetVmState();
        ErrorMessageTable = {};
        InstallExpressionOperators(true);
        FillExpressionEvaluatorTable();
        InstallCommandHandlers();
        defs.Install();
        mainWindow = WindowRecord{};
        mainWindow.width = 640;
        mainWindow.height = 480;
        mainWindow.active = 1;
        mainWindow.shown = 1;
        ResetWindowInputState();
        ResetMenuState();
        g_WindowRecords[0] = &mainWindow;
        root_ = CreateNamedNode("", 0, true);
        CreateThreadContext(root_);
        g_ThreadRoot = root_;
        RunLog().clear();
    }
    void TearDown() override {
        FreeEndedThreads();  // those ended outside a pass
        FreeThreadTree(root_);
        g_ThreadRoot = nullptr;
        ResetWindowInputState();
        ResetMenuState();
        ResetVmState();
        CommandDefinitions::Uninstall();
        ErrorMessageTable = {};
        g_Host = savedHost_;
        g_WindowDevice = savedWindowDevice_;
    }

    NamedNode* Root() { return root_; }
    // Script clock k as scripts read it.
    static uint32_t ScriptClock(int k) { return static_cast<uint32_t>(GetSystemIntVariable(1, k + 1)); }
    void ClearThreads() {
        while (NamedNode* c = root_->firstChild) {
            UnlinkNode(c);
            FreeThreadTree(c);
        }
    }

    static ThreadContext* Ctx(NamedNode* node) { return static_cast<ThreadContext*>(node->payload); }

    // One script pass, as the frame step runs it.
    void Pass() {
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
    }

    // Registers an error text so that reports show their arguments.
    static void SetErrorText(uint32_t code, const char* text) {
        uint32_t n = ErrorMessageTable.count++;
        ErrorMessageTable.codes[n] = code;
        ErrorMessageTable.texts[n] = text;
    }
    std::string LastDialog() { return host.errorDialogs.empty() ? "" : host.errorDialogs.back(); }

    TestHost host;
    TestWindowDevice window;
    CommandDefinitions defs;
    WindowRecord mainWindow;

private:
    Host* savedHost_ = nullptr;
    WindowDevice* savedWindowDevice_ = nullptr;
    NamedNode* root_ = nullptr;
};

}  // namespace vmtest
