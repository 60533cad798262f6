// The movie seam: the DirectShow graph, the MCI movie and the Flash control, as portable code
// reaches them. The Windows build installs the Win32 device (media/movie/win32/); the native
// build the headless one (media/movie/headless/), a fake player that records what it was asked
// for and answers what a test set.
//
// Every call belongs to the main thread: COM is initialised there, the players' windows are
// children of the main window and their notifications arrive through its procedure.
#pragma once

#include <cstdint>
#include <string>

// A rectangle in the main window's client coordinates.
struct MovieRect {
    int32_t x, y, w, h;
    bool operator==(const MovieRect&) const = default;
};

// What CreateFlashControl came to.
enum FlashControlResult : int32_t {
    kFlashControlMade,  // the control plays the movie
    kFlashNoAtl,        // the system's atl.dll is missing
    kFlashNoControl,    // no host functions, or the control could not be made or asked for
};

class MovieDevice {
public:
    virtual ~MovieDevice() = default;

    // --- MCI: the "MPEGVideo" device under the alias "vkmcimovie" ---
    // One command string (mciSendString); its answer is not used.
    virtual void SendMciString(const char* command) = 0;
    // Opens `file` with its video window a child of `window`, puts the picture at `dest` and
    // plays it, the end notified to `window`. False when the device did not open.
    virtual bool OpenAndPlayMci(void* window, const char* file, const MovieRect& dest) = 0;
    // Moves the picture of the open device.
    virtual void PutMciDestination(const MovieRect& dest) = 0;

    // --- DirectShow ---
    // Builds a filter graph for `file` (converted from code page 932), its video window a child of
    // `window` at `rect`, the end notified to `window`, and runs it at `volume` (hundredths of a
    // decibel). True when it runs; otherwise `*result` is the failing call's HRESULT, and the
    // interfaces obtained so far stay until ReleaseMovieGraph.
    virtual bool PlayDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume,
                                uint32_t* result) = 0;
    // 0, or -1 when there is no video window or it refused the position.
    virtual int32_t SetVideoWindowRect(const MovieRect& rect) = 0;
    // Nothing without the graph's audio.
    virtual void SetDirectShowVolume(int32_t hundredthsOfDecibel) = 0;
    virtual void StopDirectShow() = 0;
    // Stops and tears the graph down in order; nothing without a graph.
    virtual void ReleaseMovieGraph() = 0;
    // Reads every pending event of the graph: true at the first that ends the movie (complete,
    // or aborted by the user). False without a graph.
    virtual bool TakeMovieEnd() = 0;

    // --- Flash ---
    // A visible child window of `parent` of the engine's window class `className` at `rect`,
    // shown and painted; NULL when it could not be made.
    virtual void* CreateFlashWindow(void* parent, const char* className, const char* title, const MovieRect& rect) = 0;
    virtual void MoveFlashWindow(void* window, const MovieRect& rect) = 0;
    // Hosts the Shockwave Flash control in `window`, gives it the movie `url` (code page 932) and
    // plays it; `*totalFrames` is the movie's frame count when the control was made.
    virtual FlashControlResult CreateFlashControl(void* window, const char* url, int32_t* totalFrames) = 0;
    virtual void ReleaseFlashControl() = 0;
    virtual bool FlashPlaying() = 0;
    virtual int32_t FlashCurrentFrame() = 0;
    // The text of a variable of the movie's root timeline (code page 932); false when the control
    // cannot give it.
    virtual bool FlashVariable(const char* name, std::string* text) = 0;
};

extern MovieDevice* g_MovieDevice;
