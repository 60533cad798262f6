// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "media/media_commands.h"
#include "media/movie/movie.h"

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
