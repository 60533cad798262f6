// The evaluator's state, shared by the runner and the opcode handlers.
#pragma once

#include <cstdint>

#include "engine/base/error_codes.h"
#include "engine/script/expression.h"

// The saved stack position of an open subscript is 8 bits wide, and the depth is a signed byte.
constexpr int kMaxSubscriptDepth = 127;
constexpr int kSavedPositionLimit = 256;

struct ExpressionStack {
    int64_t ints[kExprStackSize];
    double reals[kExprStackSize];
    uint16_t tags[kExprStackSize];  // 0 a number, else the string slot that holds the text
    char* slots[kExprStringSlots];  // 4096-byte buffers, allocated on first use and kept
    uint16_t nextSlot;
    uint16_t top;
    uint8_t mode;  // 1 integer, 2 real, 3 string with integer, 4 string with real arithmetic
    int8_t depth;  // open subscripted references
    const uint8_t* record;
    uint16_t operandLength;  // of the current record
    // Per open subscript, by depth (1 up).
    uint8_t openAt[kMaxSubscriptDepth + 1];
    uint32_t openVariable[kMaxSubscriptDepth + 1];
    uint8_t openPrefix[kMaxSubscriptDepth + 1];
    char* output;
    uint32_t outputLength;
};
extern ExpressionStack g_ExpressionStack;

// Integer arithmetic in the integer modes and inside every subscript.
inline bool IntegerArithmetic() { return (g_ExpressionStack.mode & 1) || g_ExpressionStack.depth > 0; }

inline const uint8_t* Operand() { return g_ExpressionStack.record + 3; }

// Off in load mode, where every variable opcode fails: integer code then reads no variable
// outside the evaluator either.
extern bool g_DirectVariableReads;

// The buffer of the next string slot, allocated when it has none; NULL after a report (no slot
// left) or when the allocation fails. The slot is taken by advancing nextSlot.
char* NextSlotBuffer();

// Reports a fatal evaluator error and answers -1, so that handlers can `return ExprFail(code)`.
int32_t ExprFail(uint32_t code);

// Error codes of the evaluator.

// Operand length that each opcode's records must have, filled with the opcode table.
constexpr int16_t kOperandAny = -1;       // invalid opcodes: reported by their handler
constexpr int16_t kOperandNonEmpty = -2;  // string literals: at least the delimiter
extern int16_t ExpressionOperandSize[256];
