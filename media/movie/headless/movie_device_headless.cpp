// No movie players in the native build: the release steps only leave their mark.
#include "engine/base/headless/headless_host.h"
#include "media/movie/movie_device.h"

namespace {

class HeadlessMovieDevice final : public MovieDevice {
public:
    void ReleaseMovieGraph() override { RecordHeadlessCall("ReleaseMovieGraph"); }
    void CloseMciMovie() override { RecordHeadlessCall("CloseMciMovie"); }
    void ReleaseFlashControl() override { RecordHeadlessCall("ReleaseFlashControl"); }
};

HeadlessMovieDevice g_HeadlessMovieDevice;

}  // namespace

MovieDevice* g_MovieDevice = &g_HeadlessMovieDevice;
