// Movie playback through MCI or DirectShow.
#pragma once

void ReleaseMovieGraph();
void CloseMciMovie();
