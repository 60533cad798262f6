// Command handlers of the script engine core, by the name of their command slot. Each takes no
// arguments, decodes the current instruction itself and returns 0 to go on or nonzero to end the
// thread's turn (-1 after an error).
#pragma once

#include <cstdint>

// Control flow.
int32_t CmdBlockEnter();
int32_t CmdBlockElse();
int32_t CmdBlockExit();
int32_t CmdBlockExitN();
int32_t CmdBlockRepeatN();
int32_t CmdBlockClose();
int32_t CmdLoopStart();
int32_t CmdLoopBreak();
int32_t CmdLoopContinue();
int32_t CmdLoopEnd();
int32_t CmdGotoLabel();
int32_t CmdCallLabel();
int32_t CmdReturn();
int32_t CmdLabelExists();
int32_t CmdEndProgram();

// Variables.
int32_t CmdDeclareIntVariable();
int32_t CmdDeclareFloatVariable();
int32_t CmdDeclareStringVariable();
int32_t CmdAssign();
int32_t CmdVariableUtility();
int32_t CmdGetVariableInfo();

// Threads.
int32_t CmdStartThread();
int32_t CmdEndThread();
int32_t CmdQueryThread();

// Mathematics.
int32_t CmdMathFunction();
int32_t CmdComputeProjection();
