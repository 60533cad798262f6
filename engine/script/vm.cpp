#include "engine/script/vm.h"

#include <cstdlib>

#include "display/window/engine_window.h"
#include "display/window/window_device.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_commands.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "layers/text/message_text.h"

CommandHandler CommandHandlerTable[kCommandSlots];

ThreadContext* g_CurrentContext;
NamedNode* g_CurrentThreadNode;
uint32_t g_CurrentInstruction;
uint8_t g_LastCommandResult;
uint64_t g_FrameCounter;
uint8_t g_Paused;
uint8_t g_RunWhileInactive = 1;
uint32_t g_PauseStartTime;
uint8_t g_ScriptClockRunning[4] = {1, 1, 1, 1};
uint32_t g_ScriptClockStopTime[4];
uint8_t g_BlockScreenSaver = 1;
uint32_t g_RunThreadsAgain;
uint64_t g_DebugCommandCount;
uint8_t g_DebugCornerBits;

namespace {

int32_t RunScriptThreadsOf(NamedNode* node);

// Ended threads waiting to be freed, chained through their (detached) nextSibling links.
NamedNode* g_EndedThreads;
int g_PassDepth;

bool MainWindowActive() { return g_WindowRecords[0] && g_WindowRecords[0]->active == 1; }

// The clock wraps after 49.7 days; a wait ends when the signed distance to its time is reached.
bool WaitTimeReached(uint32_t until) { return static_cast<int32_t>(g_Host->TimeMs() - until) >= 0; }

// In debug mode, touching all four screen corners with the mouse offers a way out of a script
// that no longer reacts.
void SampleDebugCorners() {
    int32_t x, y;
    g_WindowDevice->CursorScreenPos(&x, &y);
    const int32_t right = g_DesktopWidth - 9, bottom = g_DesktopHeight - 9;
    if (x <= 8 && y <= 8) g_DebugCornerBits |= 1;
    else if (x <= 8 && y >= bottom) g_DebugCornerBits |= 2;
    else if (x >= right && y <= 8) g_DebugCornerBits |= 4;
    else if (x >= right && y >= bottom) g_DebugCornerBits |= 8;
    if (g_DebugCornerBits != 15) return;
    g_DebugCornerBits = 0;
    int answer = ShowModalBox("マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？",
                                        "[デバッグ機能]", kBoxYesNo | kBoxIconInformation, kBoxOwnerMain);
    if (answer == kBoxAnswerYes) g_QuitRequested = 1;
}

// Runs the thread's commands until one yields or the run is quitting.
void RunThreadTurn(ThreadContext* ctx) {
    g_LastCommandResult = 0;
    // A context that no script was bound to yet (the system thread before boot) has nothing to run.
    if (!ctx->handlerTables) return;
    while (!g_QuitRequested && g_LastCommandResult == 0) {
        uint32_t i = ctx->pc;
        if (i >= ctx->commandCount) {
            // Compiled code ends every thread with a jump or an end; running off the end means
            // damaged or mismatched script data, and there is no table entry to call.
            g_CurrentInstruction = ctx->commandCount ? ctx->commandCount - 1 : 0;
            ReportErrorAtLine(kErrPastScriptEnd, 1, g_CurrentThreadNode ? g_CurrentThreadNode->name : "");
            return;
        }
        ctx->pc = i + 1;
        g_CurrentInstruction = i;
        const int table = (g_RunWhileInactive || !g_Paused) ? 1 : 0;
        g_LastCommandResult = static_cast<uint8_t>(ctx->handlerTables[table][i]());
        if (g_DebugMode && (++g_DebugCommandCount & 1023) == 0) SampleDebugCorners();
    }
}

}  // namespace

void FreeThreadTree(NamedNode* node) {
    for (NamedNode* c = node->firstChild; c;) {
        NamedNode* next = c->nextSibling;
        FreeThreadTree(c);
        c = next;
    }
    if (auto* ctx = static_cast<ThreadContext*>(node->payload)) {
        for (int level = 0; level < kStackDepth; ++level) {
            for (int s = 0; s < kParamSlots; ++s) {
                std::free(ctx->callString[level][s]);
                std::free(ctx->returnString[level][s]);
            }
        }
        for (char* text : ctx->threadString) std::free(text);
        std::free(ctx);
    }
    if (g_CurrentThreadNode == node) {
        g_CurrentThreadNode = nullptr;
        g_CurrentContext = nullptr;
    }
    std::free(node->name);
    std::free(node);
}

void EndThread(NamedNode* node) {
    if (!node || !UnlinkNode(node)) return;
    node->nextSibling = g_EndedThreads;
    g_EndedThreads = node;
}

void FreeEndedThreads() {
    while (NamedNode* node = g_EndedThreads) {
        g_EndedThreads = node->nextSibling;
        FreeThreadTree(node);
    }
}

int32_t RunScriptThreads(NamedNode* node) {
    ++g_PassDepth;
    RunScriptThreadsOf(node);
    if (--g_PassDepth == 0) FreeEndedThreads();
    return 0;
}

namespace {

int32_t RunScriptThreadsOf(NamedNode* node) {
    // From the top down, as an index counted down from the child count would go: a thread that
    // a command starts, ends or moves shifts what is visited the way it shifts that index. The
    // walk keeps its place through the links, so a pass stays linear in the threads.
    ChildWalk walk;
    BeginChildWalk(&walk, node);
    while (NamedNode* child = NextChild(&walk)) {
        auto* ctx = static_cast<ThreadContext*>(child->payload);
        if (!ctx || !(ctx->runFlag1 & ctx->runFlag2)) continue;
        if (child->isGroup) {
            RunScriptThreadsOf(child);
            continue;
        }
        g_CurrentContext = ctx;
        g_CurrentThreadNode = child;
        if (ctx->lastRunFrame == g_FrameCounter) continue;
        ctx->lastRunFrame = g_FrameCounter;
        UpdateMessageText(ctx);
        if (ctx->waitingForText) continue;
        if (ctx->waitFrames) --ctx->waitFrames;
        if (ctx->waitUntil && WaitTimeReached(ctx->waitUntil)) ctx->waitUntil = 0;
        if (ctx->waitFrames || ctx->waitUntil) continue;
        RunThreadTurn(ctx);
    }
    EndChildWalk(&walk);
    return 0;
}

}  // namespace

ThreadContext* CreateThreadContext(NamedNode* node) {
    if (!node) return nullptr;
    auto* ctx = static_cast<ThreadContext*>(std::calloc(1, sizeof(ThreadContext)));
    if (!ctx) {
        ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
        return nullptr;
    }
    ctx->runFlag1 = 1;
    ctx->runFlag2 = 1;
    node->payload = ctx;
    return ctx;
}

int32_t CmdUnknown() {
    ReportErrorAtLineNoArgs(kErrUnknownCommand, 1);
    return -1;
}

int32_t ReturnZero() { return 0; }

void BeginPause() {
    g_Paused = 1;
    g_PauseStartTime = g_Host->TimeMs();
}

void EndPause() {
    const uint32_t paused = g_Host->TimeMs() - g_PauseStartTime;
    for (int k = 0; k < 4; ++k)
        if (g_ScriptClockRunning[k]) g_ScriptClockBase[k] += paused;
    g_Paused = 0;
    g_PauseStartTime = 0;
}

void UpdateInactivePause() {
    if (g_RunWhileInactive) {
        g_Paused = 0;
        return;
    }
    if (!g_WindowRecords[0]) return;
    if (!MainWindowActive()) {
        if (g_Paused == 0) BeginPause();
    } else if (g_Paused == 1) {
        EndPause();
    }
}

int32_t RunCommandWithPause() {
    while (g_Paused == 1) {
        UpdateInactivePause();
        if (!g_WindowDevice->PumpMessages()) g_RunMainLoop = 0;
        if (!g_RunMainLoop || g_QuitRequested) return 1;
        g_Host->SleepMs(10);
    }
    // Not paused any more, so the handler table proper: the wrapper would only come back here.
    return g_CurrentContext->handlerTables[1][g_CurrentInstruction]();
}

int32_t CmdSetPauseOptions() {
    if (DecodeCommandArgs(kCmdPauseoptions)) return -1;
    if (uint8_t p = g_ArgPosition[kArgPauseoptionsScreensaver]) g_BlockScreenSaver = static_cast<uint8_t>(g_ArgIntValue[p]);
    if (uint8_t p = g_ArgPosition[kArgPauseoptionsRuninactive]; p && MainWindowActive())
        g_RunWhileInactive = static_cast<uint8_t>(g_ArgIntValue[p]);
    for (int k = 0; k < 4; ++k) {
        const uint8_t p = g_ArgPosition[kArgPauseoptionsClock1 + k];
        if (!p) continue;
        const int8_t v = static_cast<int8_t>(g_ArgIntValue[p]);
        const uint32_t now = g_Host->TimeMs();
        if (g_ScriptClockRunning[k] == 1 && v == 0) {
            g_ScriptClockRunning[k] = 0;
            g_ScriptClockStopTime[k] = now;
        } else if (g_ScriptClockRunning[k] == 0 && v == 1) {
            g_ScriptClockRunning[k] = 1;
            g_ScriptClockBase[k] += now - g_ScriptClockStopTime[k];
            g_ScriptClockStopTime[k] = 0;
        }
    }
    return 0;
}

int32_t CmdWait() {
    if (DecodeCommandArgs(kCmdWait)) return -1;
    ThreadContext* ctx = g_CurrentContext;
    if (uint8_t p = g_ArgPosition[kArgWaitFrames]; p && g_ArgIntValue[p]) {
        ctx->waitFrames = static_cast<uint32_t>(g_ArgIntValue[p]);
        return -1;
    }
    if (uint8_t p = g_ArgPosition[kArgWaitMs]; p && g_ArgIntValue[p]) {
        const uint32_t until = g_Host->TimeMs() + static_cast<uint32_t>(g_ArgIntValue[p]);
        // 0 means "no wait": a wait that ends exactly at the wrap ends one millisecond later.
        ctx->waitUntil = until ? until : 1;
        return -1;
    }
    return 0;
}

// The current script's file name and line when a script thread is running, else false.
bool CurrentScriptPosition(const char** file, int32_t* line) {
    const ThreadContext* ctx = g_CurrentContext;
    if (!ctx || !ctx->handlerTables || !g_ScriptFileNames) return false;
    const char* name = nullptr;
    if (ctx->scriptNumber < g_ScriptCount) name = g_ScriptFileNames[ctx->scriptNumber];
    *file = name ? name : "";
    *line = 0;
    if (ctx->lineTable && g_CurrentInstruction < ctx->commandCount)
        *line = static_cast<int32_t>(ctx->lineTable[g_CurrentInstruction]);
    return true;
}

void ResetVmState() {
    g_CurrentContext = nullptr;
    g_CurrentThreadNode = nullptr;
    g_CurrentInstruction = 0;
    g_LastCommandResult = 0;
    g_FrameCounter = 0;
    g_Paused = 0;
    g_RunWhileInactive = 1;
    g_PauseStartTime = 0;
    for (int k = 0; k < 4; ++k) {
        g_ScriptClockRunning[k] = 1;
        g_ScriptClockStopTime[k] = 0;
    }
    g_BlockScreenSaver = 1;
    g_DebugMode = 0;
    g_DebugCommandCount = 0;
    g_DebugCornerBits = 0;
}
