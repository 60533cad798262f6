// The expression evaluator: compiled postfix expression code and its entry points.
//
// One expression is a run of records: opcode (u8), operand length n (u16, little-endian), n bytes
// of operand. Operands are pushed and operators replace them with their result. Evaluations do not
// nest: one runs to its end before the next begins.
#pragma once

#include <cstdint>

// What an evaluation referred to, for the command that ran it.
struct VariableReference {
    uint32_t variableNumber;
    int64_t elementIndex;
    uint8_t declarationMode;
    uint8_t wholeArray;
    uint8_t prefixKind;
    int8_t subscriptCount;
    int64_t subscripts[8];
};
extern VariableReference g_VariableReference;
// The reference's prefix kind for the prefix byte of a variable record's operand.
inline uint8_t PrefixKind(uint8_t b) { return b == 0x60 ? 1 : b == 0x23 ? 2 : 0; }
extern uint8_t g_EvalError;  // set by a variable opcode while variables are disabled

using EvalIntFn = int64_t (*)(const uint8_t* code, int32_t length);
using EvalFloatFn = double (*)(const uint8_t* code, int32_t length);
using EvalStringFn = uint32_t (*)(char* buffer, const uint8_t* code, int32_t length);

// Entry points by wanted result (row) and the argument's expression type 1 to 4 (column 0 unused).
struct ExpressionEvaluatorTableType {
    EvalIntFn toInt[5];
    EvalFloatFn toFloat[5];
    EvalFloatFn toFloatAssign[5];
    EvalStringFn toString[5];
};
extern ExpressionEvaluatorTableType ExpressionEvaluatorTable;

// An opcode handler reads its record through the evaluator's current-record pointer; 0 goes on,
// -1 stops the evaluation.
using ExprOpHandler = int32_t (*)();
extern ExprOpHandler ExpressionOpcodeTable[256];

constexpr int kExprStackSize = 1024;
constexpr int kExprStringSlots = 1024;
constexpr int kExprTextSize = 4096;  // a string slot: at most 4095 bytes of text and the zero
constexpr int kMaxSubscripts = 8;

void FillExpressionEvaluatorTable();
// With allowVariables false every variable opcode fails quietly and sets g_EvalError, so that
// the loader can tell constant expressions from ones that need variables.
void InstallExpressionOperators(bool allowVariables);
int32_t RunExpression(const uint8_t* code, int32_t length);
int64_t EvalExprInt(const uint8_t* code, int32_t length);
// The value of integer code that is one literal or numeric variable (an element of one at most
// one-dimensional variable by a literal subscript included), or two of them and a binary
// operator, with the reference left as the evaluator leaves it; false for any other code, which
// the evaluator must run. EvalExprInt tries it first.
bool EvalDirectInt(const uint8_t* code, int32_t length, int64_t* value);
int64_t EvalExprFloatToInt(const uint8_t* code, int32_t length);
double EvalExprIntToFloat(const uint8_t* code, int32_t length);
double EvalExprFloat(const uint8_t* code, int32_t length);
uint32_t EvalExprString(char* buffer, const uint8_t* code, int32_t length);
uint32_t EvalExprString2(char* buffer, const uint8_t* code, int32_t length);

// Puts `text` (cut at 4095 bytes) into the next string slot as the value at stack `position`;
// the stack top does not move. -1 when no slot is left or its buffer cannot be allocated.
int32_t PushStringValue(uint16_t position, const char* text);
// Store element `index` of variable `number` at stack `position` on the integer or the real
// stack; strings go to the next string slot. The stack top does not move. -1 after a failure.
int32_t ReadVariableAsInt(int32_t number, uint32_t index, uint16_t position);
int32_t ReadVariableAsFloat(int32_t number, uint32_t index, uint16_t position);
