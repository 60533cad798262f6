// The movie commands and the two players' shared rules: names, rectangles, volumes and the life
// cycle. The players themselves are the movie device's.
#include "media/movie/movie.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/present/present.h"
#include "display/window/screen.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"
#include "media/media_commands.h"
#include "media/movie/flash.h"
#include "media/movie/movie_args.h"

char g_MovieFileName[kMovieFileNameSize];
MovieRect g_MovieRect;
// A fresh run starts at full volume, and stop restores it.
int32_t g_MovieVolume = kMovieFullVolume;
std::atomic<uint8_t> g_MoviePlaying;
std::atomic<uint8_t> g_MciMovieOpen;

namespace {

// The floor of the DirectShow volume in hundredths of a decibel, that is -100 dB.
constexpr int32_t kDirectShowSilent = -10000;
// MCI volume runs from 0 to this.
constexpr int32_t kMciFullVolume = 1000;
// Every MCI string names the open device by this alias.
constexpr char kMciAlias[] = "vkmcimovie";

bool UseDirectShow() { return g_MovieUseDirectShow != 0; }

// Builds "verb alias", as "stop vkmcimovie".
void SendMci(const char* verb) {
    char command[64];
    std::snprintf(command, sizeof command, "%s %s", verb, kMciAlias);
    g_MovieDevice->SendMciString(command);
}

// The play command (run on the main thread, as every movie command is).
int32_t PlayMovie() {
    if (DecodeCommandArgs(kCmdPlaymovie) != 0) return -1;
    const MainDrawing main = MainDrawingNow();
    static constexpr uint32_t kRectArgs[4] = {kArgPlaymovieX, kArgPlaymovieY, kArgPlaymovieWidth, kArgPlaymovieHeight};
    ApplyRectArgs(&g_MovieRect, kRectArgs);
    if (HasArg(kArgPlaymovieFile)) {
        char name[kEnginePathSize];
        if (!TakeMediaFileName(name, ArgString(kArgPlaymovieFile), &g_MovieRect, kRectArgs, main)) return -1;
        if (!SetMovieFileName(name)) {
            ReportErrorAtLine(kErrPathTooLong, 1, name);
            return -1;
        }
        // A new file marks nothing playing until a play is asked.
        g_MoviePlaying = 0;
    }
    // The new volume goes at once to the player that the setting selects.
    if (HasArg(kArgPlaymovieVolume)) {
        g_MovieVolume = static_cast<int32_t>(ArgInt(kArgPlaymovieVolume));
        if (UseDirectShow()) SetMovieVolumeDirectShow(g_MovieVolume);
        else SetMciMovieVolume(g_MovieVolume);
    }
    if (!HasArg(kArgPlaymoviePlay)) return 0;
    const int64_t play = ArgInt(kArgPlaymoviePlay);
    // play=0 stops, play=1 starts, and any other value leaves things after the file and volume
    // updates.
    if (play == 0) {
        if (UseDirectShow()) StopDirectShowMovie();
        else StopMciMovie();
        g_MoviePlaying = 0;
        return 0;
    }
    if (play != 1) return 0;
    if (!UseDirectShow()) {
        // The MCI rectangle is placed in the letterboxed area when the full-screen scaling asks
        // for it.
        const bool open = OpenAndPlayMciMovie(main.window, g_MovieFileName, MciMovieRect(g_MovieRect, main.width, main.height));
        g_MciMovieOpen = open ? 1 : 0;
        // The stored volume is sent to the device just opened.
        SetMciMovieVolume(g_MovieVolume);
        // Also after a failed open: the frame step looks at g_MciMovieOpen in this mode.
        g_MoviePlaying = 1;
        return 0;
    }
    uint32_t failure = 0;
    // r is 0 when playing, -1 without a file name and -2 when the device failed.
    const int32_t r = PlayMovieDirectShow(main.window, g_MovieFileName,
                                          DirectShowMovieRect(g_MovieRect, main.width, main.height), g_MovieVolume,
                                          &failure);
    if (r == 0) {
        g_MoviePlaying = 1;
        return 0;
    }
    if (r == -1) {
        // With no file name the current movie keeps playing, since nothing was released.
        ReportErrorAtLineNoArgs(kErrNoMovieFile, 0);
        return -1;
    }
    // The graph of a movie playing before is gone too: the screen is the game's again.
    g_MoviePlaying = 0;
    ReportErrorAtLine(kErrMovieNotPlayed, 0, g_MovieFileName, failure);
    return -1;
}

int32_t StopMovie() {
    if (DecodeCommandArgs(kCmdStopmovie) != 0) return -1;
    // Stop frees the player's resources and then brings every movie field back to a fresh run's
    // values.
    if (UseDirectShow()) ReleaseMovieGraph();
    else CloseMciMovie();
    g_MovieFileName[0] = 0;
    g_MoviePlaying = 0;
    g_MovieVolume = kMovieFullVolume;
    g_MciMovieOpen = 0;
    return 0;
}

int32_t MovieStatus() {
    if (DecodeCommandArgs(kCmdMoviestatus) != 0) return -1;
    const ArgVariable out = ArgRef(kArgMoviestatusOut);
    const int64_t values[] = {g_MoviePlaying.load(), g_MovieRect.x, g_MovieRect.y, g_MovieRect.w, g_MovieRect.h,
                              g_MovieVolume};
    static constexpr uint32_t kSelectors[] = {kArgMoviestatusPlaying, kArgMoviestatusX,     kArgMoviestatusY,
                                              kArgMoviestatusWidth,   kArgMoviestatusHeight, kArgMoviestatusVolume};
    static_assert(std::size(kSelectors) == std::size(values));
    // Selectors are tried in the order above; only the first present is written, and with none the
    // output variable is left unchanged.
    for (size_t i = 0; i < std::size(kSelectors); ++i) {
        if (!HasArg(kSelectors[i])) continue;
        SetIntElement(out.number, out.index, values[i]);
        break;
    }
    return 0;
}

}  // namespace

// MCI mode covers while the device is open even after its end was notified; a setting other than 0
// or 1 always covers.
bool MovieCoversScreen() {
    if (g_MovieUseDirectShow == 1) return g_MoviePlaying != 0;
    if (g_MovieUseDirectShow == 0) return g_MciMovieOpen != 0;
    return true;
}

// Clears only the recorded state; nothing here closes an open player.
void ResetMovieState() {
    g_MovieFileName[0] = 0;
    g_MovieRect = {};
    g_MovieVolume = kMovieFullVolume;
    g_MoviePlaying = 0;
    g_MciMovieOpen = 0;
    ResetFlashState();
}

// A name of the buffer's size or longer returns false and leaves the old name.
bool SetMovieFileName(const char* name) {
    const size_t n = std::strlen(name);
    if (n >= sizeof g_MovieFileName) return false;
    std::memcpy(g_MovieFileName, name, n + 1);
    return true;
}

int32_t MciMovieVolume(int32_t volume) {
    // Linear scale in 64 bits so the product cannot overflow: full volume gives 1000, half of it
    // 500.
    return static_cast<int32_t>(static_cast<int64_t>(volume) * kMciFullVolume / kMovieFullVolume);
}

int32_t DirectShowMovieVolume(int32_t volume) {
    // 40 decibels a decade of the linear level, in hundredths.
    if (volume <= 0) return kDirectShowSilent;
    // A tenth of full volume gives log10(0.1) × 4000 = -4000; a thousandth gives -12000, which is
    // clamped to -10000, and above full is clamped to 0.
    const double level = std::log10(volume * (1.0 / kMovieFullVolume)) * 40 * 100;
    if (level >= 0) return 0;
    if (level <= kDirectShowSilent) return kDirectShowSilent;
    return static_cast<int32_t>(level);
}

bool OpenAndPlayMciMovie(void* window, const char* file, const MovieRect& dest) {
    // Any device from before is closed first, so only one is ever open under the alias.
    CloseMciMovie();
    if (!g_MovieDevice->OpenAndPlayMci(window, file, dest)) return false;
    g_MciMovieOpen = 1;
    return true;
}

void SetMciMovieVolume(int32_t volume) {
    char command[64];
    // As "setaudio vkmcimovie volume to 500" for half volume.
    std::snprintf(command, sizeof command, "setaudio %s volume to %d", kMciAlias, MciMovieVolume(volume));
    g_MovieDevice->SendMciString(command);
}

void CloseMciMovie() {
    SendMci("stop");
    SendMci("close");
}

void StopMciMovie() { SendMci("stop"); }

MovieRect MciMovieRect(const MovieRect& r, int32_t drawingWidth, int32_t drawingHeight) {
    int64_t pw = g_ClientWidth, ph = g_ClientHeight, ox = g_PresentOffsetX, oy = g_PresentOffsetY;
    // With the display at 1920×1080 and a drawing of 800×600, fitHeight is 1440, which does not
    // fit, so ph = 1080, pw = 1440, ox = 240 and oy = 0.
    if (g_FullScreenScaling == 2 && drawingWidth > 0 && drawingHeight > 0) {
        // The largest area of the drawing's aspect in the display area, centred.
        const int64_t fitHeight = static_cast<int64_t>(g_DisplayWidth) * drawingHeight / drawingWidth;
        if (g_DisplayHeight > fitHeight) {
            pw = g_DisplayWidth;
            ph = fitHeight;
        } else {
            ph = g_DisplayHeight;
            pw = static_cast<int64_t>(g_DisplayHeight) * drawingWidth / drawingHeight;
        }
        ox = (g_DisplayWidth - pw) / 2;
        oy = (g_DisplayHeight - ph) / 2;
    }
    return {static_cast<int32_t>(ox + r.x), static_cast<int32_t>(oy + r.y), ScaleToOutput(r.w, pw, drawingWidth),
            ScaleToOutput(r.h, ph, drawingHeight)};
}

int32_t PlayMovieDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume, uint32_t* result) {
    // An empty name returns before any release, so a movie already playing goes on.
    if (!file[0]) return -1;
    ReleaseMovieGraph();
    // The device takes the volume in hundredths of a decibel.
    return g_MovieDevice->PlayDirectShow(window, file, rect, DirectShowMovieVolume(volume), result) ? 0 : -2;
}

int32_t SetMovieWindowRect(const MovieRect& rect) { return g_MovieDevice->SetVideoWindowRect(rect); }

int32_t SetMovieVolumeDirectShow(int32_t volume) {
    g_MovieDevice->SetDirectShowVolume(DirectShowMovieVolume(volume));
    return 0;
}

void StopDirectShowMovie() { g_MovieDevice->StopDirectShow(); }

void ReleaseMovieGraph() { g_MovieDevice->ReleaseMovieGraph(); }

// Unlike MCI, no letterbox is computed: the client size and the present offsets are used as they
// stand.
MovieRect DirectShowMovieRect(const MovieRect& r, int32_t drawingWidth, int32_t drawingHeight) {
    return {static_cast<int32_t>(static_cast<int64_t>(g_PresentOffsetX) + r.x),
            static_cast<int32_t>(static_cast<int64_t>(g_PresentOffsetY) + r.y),
            ScaleToOutput(r.w, g_ClientWidth, drawingWidth), ScaleToOutput(r.h, g_ClientHeight, drawingHeight)};
}

int32_t OnMediaEvent() {
    // The device's end is taken once; the graph is then released and 1 tells the caller that
    // playback ended.
    if (!g_MovieDevice->TakeMovieEnd()) return 0;
    ReleaseMovieGraph();
    return 1;
}

void OnMovieGraphMessage() {
    if (OnMediaEvent()) g_MoviePlaying = 0;
}

// Only playing is cleared: the device stays open until stop, so in MCI mode the movie still covers
// the screen.
void OnMciNotify(bool successful) {
    if (g_MciMovieOpen && successful) g_MoviePlaying = 0;
}

void LayoutMovieWindow(double sx, double sy) {
    // Nothing is moved while no movie is playing.
    if (!g_MoviePlaying) return;
    const MainDrawing main = MainDrawingNow();
    if (UseDirectShow()) {
        // The same placement as the Flash window: position scaled by sx, sy plus half the display
        // margin, size scaled from the client to the drawing.
        const double ox = (g_DisplayWidth - g_ClientWidth) / 2, oy = (g_DisplayHeight - g_ClientHeight) / 2;
        SetMovieWindowRect({TruncToInt32(g_MovieRect.x * sx + ox), TruncToInt32(g_MovieRect.y * sy + oy),
                            ScaleToOutput(g_MovieRect.w, g_ClientWidth, main.width),
                            ScaleToOutput(g_MovieRect.h, g_ClientHeight, main.height)});
        return;
    }
    // The MCI device keeps its own video window: the new picture goes to the open device.
    if (g_MciMovieOpen) g_MovieDevice->PutMciDestination(MciMovieRect(g_MovieRect, main.width, main.height));
}

int32_t CmdPlayMovie() { return RunMovieCommand(PlayMovie); }
int32_t CmdStopMovie() { return RunMovieCommand(StopMovie); }
int32_t CmdMovieStatus() { return RunMovieCommand(MovieStatus); }
