// The command handlers of layers, images, fonts, message text and frame archives.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error). program/command_registry.cpp puts it in its slot.
#pragma once

#include <cstdint>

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
