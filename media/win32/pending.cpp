// Windows-only functions of sound and media parts that are not built yet. Each stays empty
// until its part lands; the part that implements one removes it from here.
#include "media/movie/flash.h"
#include "media/movie/movie.h"

void ReleaseMovieGraph() {}
void CloseMciMovie() {}
void ReleaseFlashControl() {}
