// Movie playback.
#pragma once

#include <cstdint>

// Set by either player's play and cleared by a stop or the movie's end.
extern uint8_t g_MoviePlaying;
extern uint8_t g_MciMovieOpen;
