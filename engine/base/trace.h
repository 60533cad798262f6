// Developer trace lines. The engine writes nothing unless the environment switch VK_TRACE is set:
// VK_TRACE=1 sends each line to stderr, any other value but "0" appends it to the file of that
// name. The sound thread's lines (each half of a streaming buffer refilled, several a second for
// every sound) would drown the rest: they come only with VK_TRACE_SOUND=1 beside it. Both
// switches are read once, with the first line traced (the program's first act). Tests can catch
// the lines with a sink of their own.
#pragma once

#include <atomic>

// The bytes of one line with its NUL: a longer line is cut.
constexpr int kTraceLineSize = 512;

// What the switches ask for.
struct TraceSwitches {
    bool on;           // lines are written
    const char* file;  // the file they are appended to; nullptr: stderr
    bool sound;        // the sound thread's lines too
};
// The switches from the values of VK_TRACE and VK_TRACE_SOUND (nullptr: unset). A switch is off
// unset, empty or "0"; the sound lines need the trace on.
TraceSwitches ParseTraceSwitches(const char* trace, const char* sound);

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether the sound thread traces its lines (VK_TRACE_SOUND, read once).
bool TraceSoundOn();

// Every later line is handed to `sink` (one line, no newline) instead of the default output;
// nullptr restores it.
void SetTraceSink(void (*sink)(const char* line));

// Opens the body of a function whose part is not built yet: the first call of a run traces
// "pending: <function>", so that a script reaching it does not fail in silence.
#define VK_PENDING()                                                                           \
    do {                                                                                       \
        static std::atomic<bool> vkPendingTold{false};                                         \
        if (!vkPendingTold.load(std::memory_order_relaxed) && !vkPendingTold.exchange(true))  \
            Trace("pending: %s", __func__);                                                    \
    } while (0)
