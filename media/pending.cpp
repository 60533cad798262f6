// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "engine/app/command_handlers.h"
#include "media/movie/movie.h"
#include "media/sound/sound.h"
#include "media/sound/sound_tree.h"

SoundRecord* CreateSoundRecord(NamedNode*) { VK_PENDING(); return nullptr; }
SoundRecord* CreateRootSoundRecord() { VK_PENDING(); return nullptr; }
void AllocRequestNameBuffers() { VK_PENDING(); }
int32_t QueueSoundRoot() { VK_PENDING(); return 0; }

// Sound tree and requests.
int32_t CmdSoundChannel() { VK_PENDING(); return 0; }
int32_t CmdDeleteSound() { VK_PENDING(); return 0; }
int32_t CmdSoundStatus() { VK_PENDING(); return 0; }

// Movies.
uint8_t g_MoviePlaying;
uint8_t g_MciMovieOpen;
int32_t CmdPlayMovie() { VK_PENDING(); return 0; }
int32_t CmdStopMovie() { VK_PENDING(); return 0; }
int32_t CmdMovieStatus() { VK_PENDING(); return 0; }

// Flash movies.
int32_t CmdFlashOpen() { VK_PENDING(); return 0; }
int32_t CmdFlashClose() { VK_PENDING(); return 0; }
int32_t CmdFlashStatus() { VK_PENDING(); return 0; }
