// Reading the decoded arguments of the current instruction, and evaluating argument code that a
// handler receives raw, by the argument's expression type.
#pragma once

#include <cstdint>

#include "engine/script/command_args.h"

struct ArgumentRecord;

// Position of argument `id` in the current instruction, 0 when the script left it out.
inline int ArgPos(uint32_t id) { return id < kArgPositions ? g_ArgPosition[id] : 0; }
inline bool HasArg(uint32_t id) { return ArgPos(id) != 0; }
inline int64_t ArgInt(uint32_t id, int64_t absent = 0) {
    int p = ArgPos(id);
    return p ? g_ArgIntValue[p] : absent;
}
// The text of a string argument; the empty text when it is absent or never evaluated.
inline const char* ArgString(uint32_t id) {
    int p = ArgPos(id);
    return (p && g_ArgStringValue[p]) ? g_ArgStringValue[p] : "";
}

// The variable element an argument named; variable 0, element 0 when the argument is absent.
struct ArgVariable {
    uint32_t number;
    int32_t index;
};
inline ArgVariable ArgRef(uint32_t id) {
    int p = ArgPos(id);
    if (!p) return {0, 0};
    return {g_ArgRefVariable[p], static_cast<int32_t>(g_ArgRefIndex[p])};
}

// The evaluator column of an expression type. The compiler writes types 1 to 4; any other byte
// evaluates as integer code instead of calling through an empty table entry.
inline int ExprColumn(uint32_t exprType) { return (exprType >= 1 && exprType <= 4) ? static_cast<int>(exprType) : 1; }
// Whether code of this type evaluates to an integer with integer arithmetic (EvalExprInt).
inline bool IntegerColumn(uint32_t exprType) { return ExprColumn(exprType) == 1 || ExprColumn(exprType) == 3; }

// Evaluations of code by its expression type: to an integer (row 0), to a real (row 1), with
// real arithmetic whatever the type (row 2), and to a text in a 4096-byte buffer (row 3).
int64_t EvalCodeToInt(uint32_t exprType, const uint8_t* code, uint32_t length);
double EvalCodeToFloat(uint32_t exprType, const uint8_t* code, uint32_t length);
double EvalCodeReal(uint32_t exprType, const uint8_t* code, uint32_t length);
uint32_t EvalCodeToString(uint32_t exprType, char* buffer, const uint8_t* code, uint32_t length);

// The same for a raw argument at position `p` of the argument table.
int64_t EvalRawArgToInt(int p);
double EvalRawArgToFloat(int p);
double EvalRawArgReal(int p);

// The argument records of the current instruction (for handlers that read their records
// themselves) and the evaluation of one record's code in the current script.
const ArgumentRecord* CurrentArgRecords(uint32_t* count);
int64_t EvalRecordToInt(const ArgumentRecord& record);
uint32_t EvalRecordToString(const ArgumentRecord& record, char* buffer);
