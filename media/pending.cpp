// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "media/media_commands.h"
#include "media/movie/movie.h"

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
