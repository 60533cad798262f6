// The movie device of the Windows build.
#include "media/movie/flash.h"
#include "media/movie/movie.h"
#include "media/movie/movie_device.h"

namespace {

class Win32MovieDevice final : public MovieDevice {
public:
    void ReleaseMovieGraph() override { ::ReleaseMovieGraph(); }
    void CloseMciMovie() override { ::CloseMciMovie(); }
    void ReleaseFlashControl() override { ::ReleaseFlashControl(); }
};

Win32MovieDevice g_Win32MovieDevice;

}  // namespace

MovieDevice* g_MovieDevice = &g_Win32MovieDevice;
