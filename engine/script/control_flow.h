// Control flow of script threads: blocks, counted loops, jumps, calls and returns.
#pragma once

#include <cstdint>

struct LabelRecord;
struct ThreadContext;

// Loads the body of script `number` when needed; one that cannot be loaded is reported (fatal)
// and gives false.
bool LoadScriptReported(uint16_t number);

// Binds `ctx` to script `number`: loads its body when needed and takes its tables. A body that
// cannot be loaded is reported (fatal) and leaves the thread as it was; returns false then.
bool SwitchThreadScript(ThreadContext* ctx, uint16_t number);

// A label by name; reports 108180 with the name and gives NULL when there is none.
const LabelRecord* FindLabelReported(const char* name);

// Stores a copy of `text` in the growing heap buffer at `slot`; a null text empties the buffer.
// Returns -1 after reporting that memory ran out, else 0.
int32_t AssignStringBuffer(char** slot, const char* text);
