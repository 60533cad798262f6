// The command handlers of the script machine: arguments, variables, control flow, threads, maths.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error). program/command_registry.cpp puts it in its slot.
#pragma once

#include <cstdint>

int32_t CmdUnknown();
int32_t ReturnZero();
int32_t CmdArgsOnly0();
int32_t CmdArgsOnly14();
int32_t CmdArgsOnly52();
int32_t CmdArgsOnly53();
int32_t CmdArgsOnly54();
int32_t CmdArgsOnly59();
int32_t CmdArgsOnly71();
int32_t CmdArgsOnly83();
int32_t CmdSetOptionBytes();
int32_t CmdSetPauseOptions();
int32_t CmdWait();
int32_t CmdDeclareFloatVariable();
int32_t CmdDeclareIntVariable();
int32_t CmdDeclareStringVariable();
int32_t CmdAssign();
int32_t CmdVariableUtility();
int32_t CmdGetVariableInfo();
int32_t CmdBlockElse();
int32_t CmdEndProgram();
int32_t CmdGotoLabel();
int32_t CmdCallLabel();
int32_t CmdBlockEnter();
int32_t CmdBlockExit();
int32_t CmdBlockExitN();
int32_t CmdBlockRepeatN();
int32_t CmdBlockClose();
int32_t CmdLabelExists();
int32_t CmdLoopStart();
int32_t CmdLoopBreak();
int32_t CmdLoopContinue();
int32_t CmdLoopEnd();
int32_t CmdReturn();
int32_t CmdStartThread();
int32_t CmdEndThread();
int32_t CmdQueryThread();
int32_t CmdMathFunction();
int32_t CmdComputeProjection();

// The entry of every instruction in a script's wrapper table: holds the command while scripts
// are paused, then runs it.
int32_t RunCommandWithPause();
