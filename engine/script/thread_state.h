// The thread state text: the one stored form of a script thread's control state. Scripts keep it
// in string variables and so in save data, which makes its layout a file format.
#pragma once

#include <cstdint>

struct ThreadContext;

constexpr uint8_t ThreadStateMagic[8] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kThreadStateNameLimit = 262;  // longest script file name a text restores
// Longest text: every stack 63 deep (a full 64-entry stack is never saved) plus the name.
constexpr uint32_t kThreadStateMaxLength = 42 + 18 * 63 + 20 * 63 + 34 * 63 + kThreadStateNameLimit;

// Writes the text of `ctx` into `buffer` (no terminator) and returns its length; -1 when an
// argument is missing or the text would not fit in `size` bytes.
int32_t EncodeThreadState(char* buffer, uint32_t size, const ThreadContext* ctx);

// Restores the control state in the NUL-terminated `text` into `ctx` and returns the bytes read;
// 0 after a reported error, which leaves `ctx` unchanged; -1 when an argument is missing.
int32_t DecodeThreadState(const char* text, ThreadContext* ctx);
