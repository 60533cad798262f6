// Every command handler that the command handler table can hold, by the subsystem that owns it.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error).
#pragma once

#include <cstdint>

// Script engine core.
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
int32_t CmdSetFrameRate();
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
int32_t CmdLoadSaveData();
int32_t CmdWriteSaveData();
int32_t CmdDiscardStagedSaveData();
int32_t CmdFileOperation();
int32_t CmdQueryFile();
int32_t CmdSetClipboardText();
int32_t CmdGetClipboardText();
int32_t CmdLoadCsv();
int32_t CmdCountCsvCells();
int32_t CmdReadRegistry();

// The entry of every instruction in a script's wrapper table: holds the command while scripts
// are paused, then runs it.
int32_t RunCommandWithPause();

// Display and rendering.
int32_t CmdWindow();
int32_t CmdHideWindow();
int32_t CmdGetWindowInfo();
int32_t CmdDefineMenuItem();
int32_t CmdShowPopupMenu();
int32_t CmdDeleteMenuItem();
int32_t CmdQueryMenuItem();
int32_t CmdMessageBox();
int32_t CmdSetInputSwitches();
int32_t CmdMouseCursor();
int32_t CmdTrayIcon();

// Layers, images and text.
int32_t CmdLayer();
int32_t CmdLayerImageOp();
int32_t CmdDeleteLayer();
int32_t CmdGetLayerInfo();
int32_t CmdSetFontParameters();
int32_t CmdQueryFontParameters();
int32_t CmdEndTextBlock();
int32_t CmdTextControl();
int32_t CmdGetTextInfo();
int32_t CmdTextValue();
int32_t CmdText();
int32_t CmdFrameArchive();
int32_t CmdFreeFrameArchive();
int32_t CmdGetFrameArchiveInfo();

// Sound and media.
int32_t CmdSoundChannel();
int32_t CmdDeleteSound();
int32_t CmdSoundStatus();
int32_t CmdPlayMovie();
int32_t CmdStopMovie();
int32_t CmdMovieStatus();
int32_t CmdFlashOpen();
int32_t CmdFlashClose();
int32_t CmdFlashStatus();
