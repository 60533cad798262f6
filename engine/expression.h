// The expression evaluator: compiled postfix expression code and its entry points.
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

void FillExpressionEvaluatorTable();
void InstallExpressionOperators(bool allowVariables);
int32_t RunExpression(const uint8_t* code, int32_t length);
int64_t EvalExprInt(const uint8_t* code, int32_t length);
int64_t EvalExprFloatToInt(const uint8_t* code, int32_t length);
double EvalExprIntToFloat(const uint8_t* code, int32_t length);
double EvalExprFloat(const uint8_t* code, int32_t length);
uint32_t EvalExprString(char* buffer, const uint8_t* code, int32_t length);
uint32_t EvalExprString2(char* buffer, const uint8_t* code, int32_t length);
