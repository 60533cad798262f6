#include "media/movie/movie_args.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"

MainDrawing MainDrawingNow() {
    const WindowRecord* main = g_WindowRecords[0];
    if (!main) return {nullptr, 0, 0};
    return {main->hwnd, main->width, main->height};
}

void ApplyRectArgs(MovieRect* rect, const uint32_t (&ids)[4]) {
    int32_t* fields[4] = {&rect->x, &rect->y, &rect->w, &rect->h};
    for (int i = 0; i < 4; ++i) {
        const int p = ArgPos(ids[i]);
        if (p) *fields[i] = static_cast<int32_t>(ApplyAssignOp(g_ArgAssignOp[p], *fields[i], g_ArgIntValue[p]));
    }
}

bool TakeMediaFileName(char* out, const char* text, MovieRect* rect, const uint32_t (&ids)[4], const MainDrawing& main) {
    if (NormalizeDataName(out, text) < 0) return false;
    const int32_t whole[4] = {0, 0, main.width, main.height};
    int32_t* fields[4] = {&rect->x, &rect->y, &rect->w, &rect->h};
    for (int i = 0; i < 4; ++i)
        if (!HasArg(ids[i])) *fields[i] = whole[i];
    // A device name would open the device, never a movie.
    FILE* file = NamesDevice(out) ? nullptr : g_Host->OpenFile(out, "rb");
    if (!file) {
        TraceMissingDataFile(out, "");
        ReportErrorAtLine(kErrFileMissing, 1, out);
        return false;
    }
    std::fclose(file);
    return true;
}

int32_t ScaleToOutput(int32_t v, int64_t output, int32_t drawing) {
    if (drawing <= 0) return v;
    return static_cast<int32_t>(v * output / drawing);
}

int32_t TruncToInt32(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(v);
}

int32_t RunMovieCommand(int32_t (*command)()) {
    // The players, their windows and COM belong to the main thread; the whole command runs there,
    // so their state is only ever touched on it.
    int32_t result = 0;
    // Refused only while the main thread is going: the run is ending, this thread's turn with it.
    if (!RunOnMainThread([&] { result = command(); })) return 1;
    return result;
}
