// Every command handler that the command handler table can hold, by the subsystem that owns it.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error).
#pragma once

#include <cstdint>

#include "display/display_commands.h"
#include "engine/script/script_commands.h"
#include "layers/layer_commands.h"
#include "media/media_commands.h"
#include "save/save_commands.h"

// The frame rate command belongs to the frame step.
int32_t CmdSetFrameRate();
