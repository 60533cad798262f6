// The native build has no Direct3D, DirectSound, movie players, menus, display modes, fonts or
// Flash control: their release steps have nothing to release. Each records its call so that
// the order in which shutdown reaches them can be checked.
#include <string>

#include "display/present/direct3d.h"
#include "display/ui/menus.h"
#include "display/window/screen.h"
#include "engine/base/headless/headless_host.h"
#include "engine/app/shutdown.h"
#include "media/movie/flash.h"
#include "media/movie/movie.h"
#include "media/sound/sound.h"

namespace {

void Note(const std::string& call) {
    if (auto* host = dynamic_cast<HeadlessHost*>(g_Host)) host->Record(call);
}

}  // namespace

int32_t ReleaseDirect3D() {
    Note("ReleaseDirect3D");
    return 0;
}
void ReleaseMovieGraph() { Note("ReleaseMovieGraph"); }
void CloseMciMovie() { Note("CloseMciMovie"); }
void ReleaseDirectSound() { Note("ReleaseDirectSound"); }
void DestroyMenuSet(int32_t set) { Note("DestroyMenuSet " + std::to_string(set)); }
int32_t SwitchToWindowed(WindowRecord*) {
    Note("SwitchToWindowed");
    return 0;
}
int32_t ReleaseDirectDraw() {
    Note("ReleaseDirectDraw");
    return 1;
}
void ReleaseGdiObjects() { Note("ReleaseGdiObjects"); }
void ReleaseFlashControl() { Note("ReleaseFlashControl"); }
