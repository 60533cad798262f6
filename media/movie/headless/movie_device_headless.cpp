/*
 * A fake movie device for the native build: each request becomes a line in the headless host's
 * call list, with the rectangle as "x,y,w,h", and each answer comes from a public field a test
 * sets beforehand. Two flags follow the life cycle: graph is set by any DirectShow play and
 * cleared by a release, and control is set only by a made Flash control and cleared by its
 * release. Queries about playing, frames and variables answer only while the matching flag is set,
 * so a test sees the same order of calls the real device needs.
 */
#include "media/movie/headless/movie_device_headless.h"

#include <string>

#include "engine/base/headless/headless_host.h"

namespace {

// Gives "1,2,3,4" for x 1, y 2, w 3, h 4; these strings are what tests compare.
std::string Rect(const MovieRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

}  // namespace

void HeadlessMovieDevice::SendMciString(const char* command) { RecordHeadlessCall(std::string("Mci ") + command); }

bool HeadlessMovieDevice::OpenAndPlayMci(void*, const char* file, const MovieRect& dest) {
    RecordHeadlessCall(std::string("MciOpenAndPlay ") + file + " " + Rect(dest));
    // The call is recorded whether or not the open is answered as a success.
    return mciOpens;
}

void HeadlessMovieDevice::PutMciDestination(const MovieRect& dest) { RecordHeadlessCall("MciDestination " + Rect(dest)); }

bool HeadlessMovieDevice::PlayDirectShow(void*, const char* file, const MovieRect& rect, int32_t volume,
                                         uint32_t* result) {
    RecordHeadlessCall(std::string("PlayDirectShow ") + file + " " + Rect(rect) + " " + std::to_string(volume));
    // The graph exists even when the play is answered as failed, and any end left by an earlier
    // graph is dropped.
    graph = true;
    movieEnded = false;
    *result = directShowFailure;
    return directShowFailure == 0;
}

int32_t HeadlessMovieDevice::SetVideoWindowRect(const MovieRect& rect) {
    RecordHeadlessCall("VideoWindow " + Rect(rect));
    // Without a graph the rectangle is refused with -1, after still being recorded.
    return graph ? 0 : -1;
}

void HeadlessMovieDevice::SetDirectShowVolume(int32_t hundredthsOfDecibel) {
    RecordHeadlessCall("DirectShowVolume " + std::to_string(hundredthsOfDecibel));
}

void HeadlessMovieDevice::StopDirectShow() { RecordHeadlessCall("StopDirectShow"); }

void HeadlessMovieDevice::ReleaseMovieGraph() {
    RecordHeadlessCall("ReleaseMovieGraph");
    graph = false;
    movieEnded = false;
}

bool HeadlessMovieDevice::TakeMovieEnd() {
    // An end is reported at most once: every call clears it, and it counts only while a graph
    // exists.
    const bool ended = graph && movieEnded;
    movieEnded = false;
    return ended;
}

void* HeadlessMovieDevice::CreateFlashWindow(void*, const char* className, const char* title, const MovieRect& rect) {
    RecordHeadlessCall(std::string("CreateFlashWindow ") + className + " " + title + " " + Rect(rect));
    // The handle is the address of the device's own member, so it is not null and stays the same
    // for the device's life.
    return flashWindowFails ? nullptr : &flashWindow;
}

void HeadlessMovieDevice::MoveFlashWindow(void*, const MovieRect& rect) { RecordHeadlessCall("MoveFlashWindow " + Rect(rect)); }

FlashControlResult HeadlessMovieDevice::CreateFlashControl(void*, const char* url, int32_t* totalFrames) {
    RecordHeadlessCall(std::string("CreateFlashControl ") + url);
    // The frame count is written only for a made control; on any other answer the caller's value
    // is left untouched.
    control = flashControl == kFlashControlMade;
    if (control) *totalFrames = flashTotalFrames;
    return flashControl;
}

void HeadlessMovieDevice::ReleaseFlashControl() {
    RecordHeadlessCall("ReleaseFlashControl");
    control = false;
}

bool HeadlessMovieDevice::FlashPlaying() { return control && flashPlaying; }

int32_t HeadlessMovieDevice::FlashCurrentFrame() { return control ? flashCurrentFrame : 0; }

bool HeadlessMovieDevice::FlashVariable(const char* name, std::string* text) {
    const auto it = flashVariables.find(name);
    // A variable is given only while a control exists and the map holds the name.
    if (!control || it == flashVariables.end()) return false;
    *text = it->second;
    return true;
}

HeadlessMovieDevice& DefaultHeadlessMovieDevice() {
    // A function-local static, so the device exists before g_MovieDevice below takes its address
    // during static initialisation.
    static HeadlessMovieDevice device;
    return device;
}

MovieDevice* g_MovieDevice = &DefaultHeadlessMovieDevice();
