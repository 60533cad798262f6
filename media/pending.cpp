// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/app/command_handlers.h"
#include "media/movie/movie.h"
#include "media/sound/sound.h"
#include "media/sound/sound_tree.h"

SoundRecord* CreateSoundRecord(NamedNode*) { return nullptr; }
SoundRecord* CreateRootSoundRecord() { return nullptr; }
void AllocRequestNameBuffers() {}
int32_t QueueSoundRoot() { return 0; }

// Sound tree and requests.
int32_t CmdSoundChannel() { return 0; }
int32_t CmdDeleteSound() { return 0; }
int32_t CmdSoundStatus() { return 0; }

// Movies.
uint8_t g_MoviePlaying;
uint8_t g_MciMovieOpen;
int32_t CmdPlayMovie() { return 0; }
int32_t CmdStopMovie() { return 0; }
int32_t CmdMovieStatus() { return 0; }

// Flash movies.
int32_t CmdFlashOpen() { return 0; }
int32_t CmdFlashClose() { return 0; }
int32_t CmdFlashStatus() { return 0; }
