// Developer trace lines. The engine writes nothing unless the environment switch VK_TRACE=1 was
// set when the first line was traced; then each line goes to stderr. Tests can catch the lines
// with a sink of their own.
#pragma once

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every later line is handed to `sink` (one line, no newline) instead of the default output;
// nullptr restores it.
void SetTraceSink(void (*sink)(const char* line));
