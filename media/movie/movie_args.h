// What the movie and Flash commands share: the main window's drawing, their rectangle and file
// arguments, and the hand-over of a command to the thread that owns the players.
#pragma once

#include <cstdint>

#include "media/movie/movie_device.h"

struct MainDrawing {
    void* window;           // the main window, NULL when there is none
    int32_t width, height;  // its drawing size
};
MainDrawing MainDrawingNow();

// x, y, w, h of `rect` changed by the arguments `ids` that were given, each by its operator.
void ApplyRectArgs(MovieRect* rect, const uint32_t (&ids)[4]);

// The file argument `text` by the data names' rule (lower-cased, '\' separators, never outside the
// game folder) into `out` (kEnginePathSize bytes); the rectangle's fields whose argument was not
// given go back to the whole drawing. False after a fatal report: the name was refused, or the
// file does not open for reading.
bool TakeMediaFileName(char* out, const char* text, MovieRect* rect, const uint32_t (&ids)[4], const MainDrawing& main);

// v * output / drawing, truncated; v when there is no drawing size.
int32_t ScaleToOutput(int32_t v, int64_t output, int32_t drawing);
// Towards zero, held to the 32-bit range.
int32_t TruncToInt32(double v);

// Runs a movie or Flash command on the main thread, where the players live; the command's result.
int32_t RunMovieCommand(int32_t (*command)());
