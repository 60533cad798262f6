// Control flow of script threads: blocks, counted loops, jumps, calls and returns.
#pragma once

#include <cstdint>

struct ThreadContext;

// A go-to label index travels in the record's code length above this mark.
constexpr uint32_t kResolvedLabelMark = 0x10000000u;

// Binds `ctx` to script `number`: loads its body when needed and takes its tables. A body that
// cannot be loaded is reported (fatal) and leaves the thread as it was; returns false then.
bool SwitchThreadScript(ThreadContext* ctx, uint16_t number);

// Stores a copy of `text` in the growing heap buffer at `slot`; a null text empties the buffer.
// Returns -1 after reporting that memory ran out, else 0.
int32_t AssignStringBuffer(char** slot, const char* text);
