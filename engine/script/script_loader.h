// Script bodies: the loaded form of a compiled script, labels and boot.
#pragma once

#include <cstdint>

#include "engine/script/vm.h"

// One argument of one instruction, exactly as stored in a script body (12 bytes).
struct ArgumentRecord {
    uint8_t argId;
    uint8_t marks;  // unused in the file: what the loader found (kRecord...)
    uint8_t exprType;
    uint8_t assignOp;
    uint32_t codeLength;
    uint32_t codeOffset;
};
static_assert(sizeof(ArgumentRecord) == 12);

// A call's label record whose label the loader resolved (any index up to 0xFFFF, 0 included): the
// index is in exprType and assignOp, and the call neither evaluates nor looks up the name.
constexpr uint8_t kRecordBoundLabel = 1;
// On the first record of a call or a return whose arguments, besides a call's bound label in
// that first record, are integer values for distinct slots, none range-checked: the command
// evaluates them into the slots without the argument table.
constexpr uint8_t kRecordPlainIntegers = 2;

// One loaded script; points into its file image, which stays loaded for the run.
struct ScriptRecord {
    int32_t commandCount;
    CommandHandler* const* handlerTables;  // [0] wrapper table, [1] handler table
    const uint8_t* argCounts;
    const ArgumentRecord* const* argRecords;
    const uint8_t* dataSection;
    const uint32_t* lineTable;
    uint32_t dataSize;  // bytes of the data section, for bounds checks
};

// A go-to record whose code length is at least this carries a label index in its low 28 bits.
constexpr uint32_t kResolvedLabelBase = 0x10000000u;

extern ScriptRecord** g_ScriptTable;  // g_ScriptCount entries, NULL until loaded

int32_t LoadScriptBody(uint16_t scriptNumber);
int32_t FindLabel(const char* name, uint32_t length);
int32_t InitVariables(int32_t scope);
int32_t BootScripts();

// LoadScriptBody after the file is loaded: takes ownership of the malloc'ed image. 1 when the
// script is loaded (now or before), 0 when it is refused (the image is then freed).
int32_t ReadScriptBody(uint16_t scriptNumber, uint8_t* image, uint32_t size);

// Loads the script when needed and points the thread at its tables (pc is left to the caller).
// 0, or -1 when the script cannot be loaded.
int32_t BindThreadToScript(ThreadContext* ctx, uint16_t scriptNumber);

// Frees every loaded script record; the script list keeps its size.
void ReleaseScriptTable();
