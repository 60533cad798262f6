// Developer trace lines. The engine writes nothing unless the environment switch VK_TRACE was
// set when the first line was traced: VK_TRACE=1 sends each line to stderr, any other value but
// "0" appends it to the file of that name. Tests can catch the lines with a sink of their own.
#pragma once

#include <atomic>

// The bytes of one line with its NUL: a longer line is cut.
constexpr int kTraceLineSize = 512;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
