// Movie playback through MCI or DirectShow.
#pragma once

#include <cstdint>

extern uint8_t g_MoviePlaying;
extern uint8_t g_MciMovieOpen;

void ReleaseMovieGraph();
void CloseMciMovie();
