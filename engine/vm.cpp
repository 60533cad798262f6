/*
 * Defines the command handler table and the VM's shared globals. The nonzero initialisers start a
 * run with every script clock running, running while inactive on and the screen saver blocked.
 */
#include "engine/vm.h"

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
uint8_t g_DebugMode;
uint64_t g_DebugCommandCount;
uint8_t g_DebugCornerBits;
