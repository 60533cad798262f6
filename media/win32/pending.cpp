// Windows-only functions of sound and media parts that are not built yet. Each stays empty
// until its part lands; the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "media/movie/flash.h"
#include "media/movie/movie.h"

void ReleaseMovieGraph() { VK_PENDING(); }
void CloseMciMovie() { VK_PENDING(); }
void ReleaseFlashControl() { VK_PENDING(); }
