// The script virtual machine: thread contexts, the command handler table and the VM state.
#pragma once

#include <cstdint>

struct NamedNode;
struct ArgumentRecord;

// A command handler decodes its own arguments; only the low byte of its result counts:
// 0 goes on with the thread's next instruction, nonzero ends the thread's turn (-1 after an error).
using CommandHandler = int32_t (*)();

constexpr int kCommandSlots = 100;
constexpr int kStackDepth = 64;
constexpr int kParamSlots = 11;

// The execution state of one script thread (payload of a thread-tree node), zero-filled at creation.
struct ThreadContext {
    uint64_t lastRunFrame;
    uint8_t isSystem;
    uint8_t waitingForText;
    int8_t blockDepth;
    uint8_t blockSavedLoopDepth[kStackDepth];
    uint32_t blockHead[kStackDepth];
    uint32_t blockExit[kStackDepth];
    uint8_t blockExtra;
    int8_t callDepth;
    uint8_t callSavedBlockDepth[kStackDepth];
    uint8_t callSavedLoopDepth[kStackDepth];
    uint32_t returnPc[kStackDepth];
    uint16_t returnScript[kStackDepth];
    int8_t loopDepth;
    uint8_t loopSavedBlockDepth[kStackDepth];
    uint32_t loopBodyStart[kStackDepth];
    uint32_t loopEnd[kStackDepth];
    int64_t loopCounter[kStackDepth];
    int64_t loopLimit[kStackDepth];
    uint8_t loopExtra;
    int64_t callInt[kStackDepth][kParamSlots];
    double callFloat[kStackDepth][kParamSlots];
    char* callString[kStackDepth][kParamSlots];
    int64_t returnInt[kStackDepth][kParamSlots];
    double returnFloat[kStackDepth][kParamSlots];
    char* returnString[kStackDepth][kParamSlots];
    // Per level, by kind (integer, real, text): bit s set when slot s may hold something other
    // than 0, 0.0 or the empty text, so that a call or a return clears only those.
    uint16_t callHeld[kStackDepth][3];
    uint16_t returnHeld[kStackDepth][3];
    int64_t threadInt[kParamSlots];
    double threadFloat[kParamSlots];
    char* threadString[kParamSlots];
    uint32_t textBlockKey[2];
    uint8_t runFlag1, runFlag2;
    uint32_t waitFrames;
    uint32_t waitUntil;
    uint32_t pc;
    // Copies of the current script's ScriptRecord fields.
    CommandHandler* const* handlerTables;  // [0] wrapper table, [1] handler table
    const uint8_t* argCounts;
    const ArgumentRecord* const* argRecords;
    const uint8_t* dataSection;
    const uint32_t* lineTable;
    uint32_t commandCount;  // instructions of the current script: bounds pc
    uint16_t scriptNumber;
};

// The system variables that read the current call level's parameters and return values and the
// thread's parameters, by kind: integer, real, text.
constexpr uint32_t kSysCallInt = 50, kSysCallReal = 51, kSysCallString = 52;
constexpr uint32_t kSysReturnInt = 54, kSysReturnReal = 55, kSysReturnString = 56;
constexpr uint32_t kSysThreadInt = 58, kSysThreadReal = 59, kSysThreadString = 60;

extern CommandHandler CommandHandlerTable[kCommandSlots];

// A zero-filled context with both run flags set, hung on `node`; NULL for a NULL node or after
// reporting an allocation failure.
ThreadContext* CreateThreadContext(NamedNode* node);

// Ends a thread: unlinks its node from the thread tree and keeps it for FreeEndedThreads, since
// the thread's own turn may still be running on its context. A thread already ended is left
// alone.
void EndThread(NamedNode* node);
// Frees every ended thread's node and context. RunScriptThreads calls it when its outermost
// pass is over; nothing may run on an ended thread by then.
void FreeEndedThreads();
// Frees a thread's node and context and every node under it: an ended thread, or a whole tree
// when it is torn down.
void FreeThreadTree(NamedNode* node);

extern ThreadContext* g_CurrentContext;

// Call parameters and return values live per call level and slot; a slot outside 0..10 or a
// level outside the stack reads as nothing.
template <class T>
T AtCallLevel(T (ThreadContext::*table)[kStackDepth][kParamSlots], int64_t index, T none) {
    const ThreadContext* c = g_CurrentContext;
    if (!c || c->callDepth < 0 || c->callDepth >= kStackDepth || index < 0 || index >= kParamSlots) return none;
    return (c->*table)[c->callDepth][index];
}
extern NamedNode* g_CurrentThreadNode;
extern uint32_t g_CurrentInstruction;
extern uint8_t g_LastCommandResult;
extern uint64_t g_FrameCounter;
extern uint8_t g_Paused;
extern uint8_t g_RunWhileInactive;
extern uint32_t g_PauseStartTime;
extern uint8_t g_ScriptClockRunning[4];
extern uint32_t g_ScriptClockStopTime[4];
extern uint8_t g_BlockScreenSaver;
// Set by a command that wants the threads run again in the same frame (a thread started with
// "again"); the frame step repeats its pass while it is set.
extern uint32_t g_RunThreadsAgain;
extern uint64_t g_DebugCommandCount;
extern uint8_t g_DebugCornerBits;

// Back to the machine of a fresh run: no current thread, no pause, every script clock running,
// debug counters cleared.
void ResetVmState();

// One pass over node's children, highest sort key first; always 0 (a quit shows in g_QuitRequested).
int32_t RunScriptThreads(NamedNode* node);

// The pause while the main window is inactive and running while inactive is off.
void UpdateInactivePause();
void BeginPause();
void EndPause();
// Entry of every instruction in a script's wrapper table: holds the instruction while paused.
int32_t RunCommandWithPause();

int32_t CmdUnknown();
// A handler that does nothing and goes on; also the expression separator ','.
int32_t ReturnZero();
int32_t CmdSetPauseOptions();
int32_t CmdWait();
