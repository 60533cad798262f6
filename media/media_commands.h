// The command handlers of sounds, movies and Flash movies.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error). program/command_registry.cpp puts it in its slot.
#pragma once

#include <cstdint>

int32_t CmdSoundChannel();
int32_t CmdDeleteSound();
int32_t CmdSoundStatus();
int32_t CmdPlayMovie();
int32_t CmdStopMovie();
int32_t CmdMovieStatus();
int32_t CmdFlashOpen();
int32_t CmdFlashClose();
int32_t CmdFlashStatus();
