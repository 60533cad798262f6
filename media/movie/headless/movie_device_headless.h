// The movie device of the native build: a fake player. It records every request in the headless
// host's call list and answers what a test set in its fields; it keeps just enough state (a graph,
// a control) for the life cycle to be followed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "media/movie/movie_device.h"

class HeadlessMovieDevice : public MovieDevice {
public:
    void SendMciString(const char* command) override;
    bool OpenAndPlayMci(void* window, const char* file, const MovieRect& dest) override;
    void PutMciDestination(const MovieRect& dest) override;
    bool PlayDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume, uint32_t* result) override;
    int32_t SetVideoWindowRect(const MovieRect& rect) override;
    void SetDirectShowVolume(int32_t hundredthsOfDecibel) override;
    void StopDirectShow() override;
    void ReleaseMovieGraph() override;
    bool TakeMovieEnd() override;
    void* CreateFlashWindow(void* parent, const char* className, const char* title, const MovieRect& rect) override;
    void MoveFlashWindow(void* window, const MovieRect& rect) override;
    FlashControlResult CreateFlashControl(void* window, const char* url, int32_t* totalFrames) override;
    void ReleaseFlashControl() override;
    bool FlashPlaying() override;
    int32_t FlashCurrentFrame() override;
    bool FlashVariable(const char* name, std::string* text) override;

    // Answers.
    bool mciOpens = true;                  // OpenAndPlayMci opens the device
    uint32_t directShowFailure = 0;        // nonzero: PlayDirectShow fails with this result
    FlashControlResult flashControl = kFlashControlMade;
    bool flashWindowFails = false;         // CreateFlashWindow makes no window
    int32_t flashTotalFrames = 0;
    bool flashPlaying = false;
    int32_t flashCurrentFrame = 0;
    std::map<std::string, std::string> flashVariables;  // what the movie's root timeline holds
    // State.
    bool graph = false;      // a DirectShow graph exists (made by a play, even a failed one)
    bool movieEnded = false;  // the graph has posted its end: the next TakeMovieEnd sees it
    bool control = false;    // a Flash control exists
    int flashWindow = 0;     // the handle CreateFlashWindow gives
};

// The device that g_MovieDevice points to unless a test installs another.
HeadlessMovieDevice& DefaultHeadlessMovieDevice();
