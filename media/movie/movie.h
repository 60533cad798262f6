// Movie playback over the main window, through DirectShow or MCI as the user settings choose
// (g_MovieUseDirectShow). The commands run on the main thread, which owns the players; the frame
// step reads the two flags below to leave the screen to the movie.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/movie/movie_device.h"

constexpr int kMovieFileNameSize = 288;  // 287 bytes and the terminator
constexpr int32_t kMovieFullVolume = 256;

extern char g_MovieFileName[kMovieFileNameSize];  // lower-cased, '\' separators
extern MovieRect g_MovieRect;                     // in the main window's drawing coordinates
extern int32_t g_MovieVolume;                     // 0 (silent) to 256 (full)
// Written on the main thread (commands, end notifications), read by the frame step.
extern std::atomic<uint8_t> g_MoviePlaying;
extern std::atomic<uint8_t> g_MciMovieOpen;

// The frame gate: a movie has the screen, so the frame step composes nothing (any setting of the
// player other than the two known ones keeps composing off too).
bool MovieCoversScreen();

// Back to a fresh run's movie and Flash state; the players themselves are the device's.
void ResetMovieState();

// Copies `name` into g_MovieFileName; false, leaving it as it was, when it does not fit.
bool SetMovieFileName(const char* name);

// The volume as the players take it: MCI's 0 to 1000, DirectShow's hundredths of a decibel
// (-10000 to 0).
int32_t MciMovieVolume(int32_t volume);
int32_t DirectShowMovieVolume(int32_t volume);

// MCI.
bool OpenAndPlayMciMovie(void* window, const char* file, const MovieRect& dest);
void SetMciMovieVolume(int32_t volume);
void CloseMciMovie();
void StopMciMovie();
// The MCI picture of the main drawing's rectangle `r` in the main window's client area: the
// drawing's aspect kept inside the display area with g_FullScreenScaling 2, else the present area.
MovieRect MciMovieRect(const MovieRect& r, int32_t drawingWidth, int32_t drawingHeight);

// DirectShow. PlayMovieDirectShow: 0, -1 (empty file name) or -2 (`*result` the failure).
int32_t PlayMovieDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume, uint32_t* result);
int32_t SetMovieWindowRect(const MovieRect& rect);
int32_t SetMovieVolumeDirectShow(int32_t volume);
void StopDirectShowMovie();
void ReleaseMovieGraph();
// The DirectShow video window of the main drawing's rectangle `r`: scaled by the client over the
// drawing size and moved by the present offsets.
MovieRect DirectShowMovieRect(const MovieRect& r, int32_t drawingWidth, int32_t drawingHeight);

// The main window's procedure (main thread). The graph's message: 1 when the movie ended and the
// graph is released. OnMovieGraphMessage also clears g_MoviePlaying then.
int32_t OnMediaEvent();
void OnMovieGraphMessage();
// MCI's notification: a successful end of the open device's play.
void OnMciNotify(bool successful);

// Follows the main window's new output size; sx, sy: output size over drawing size per axis.
void LayoutMovieWindow(double sx, double sy);
