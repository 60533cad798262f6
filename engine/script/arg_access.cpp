/*
 * Evaluates the argument expressions of the running instruction through ExpressionEvaluatorTable,
 * where the row picks the wanted result (integer, float, assignment float or string) and
 * ExprColumn(exprType) picks the column. The raw-argument helpers read position p of the parallel
 * arrays g_ArgExprType, g_ArgRawCode and g_ArgCodeLength. The record helpers take ArgumentRecords,
 * whose code sits at codeOffset inside the current context's data section. Both kinds rely on
 * g_CurrentContext and g_CurrentInstruction naming the instruction being run.
 */
#include "engine/script/arg_access.h"

#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/vm.h"

int64_t EvalCodeToInt(uint32_t exprType, const uint8_t* code, uint32_t length) {
    return ExpressionEvaluatorTable.toInt[ExprColumn(exprType)](code, static_cast<int32_t>(length));
}

double EvalCodeToFloat(uint32_t exprType, const uint8_t* code, uint32_t length) {
    return ExpressionEvaluatorTable.toFloat[ExprColumn(exprType)](code, static_cast<int32_t>(length));
}

double EvalCodeReal(uint32_t exprType, const uint8_t* code, uint32_t length) {
    return ExpressionEvaluatorTable.toFloatAssign[ExprColumn(exprType)](code, static_cast<int32_t>(length));
}

uint32_t EvalCodeToString(uint32_t exprType, char* buffer, const uint8_t* code, uint32_t length) {
    return ExpressionEvaluatorTable.toString[ExprColumn(exprType)](buffer, code, static_cast<int32_t>(length));
}

int64_t EvalRawArgToInt(int p) { return EvalCodeToInt(g_ArgExprType[p], g_ArgRawCode[p], g_ArgCodeLength[p]); }

double EvalRawArgToFloat(int p) { return EvalCodeToFloat(g_ArgExprType[p], g_ArgRawCode[p], g_ArgCodeLength[p]); }

double EvalRawArgReal(int p) { return EvalCodeReal(g_ArgExprType[p], g_ArgRawCode[p], g_ArgCodeLength[p]); }

const ArgumentRecord* CurrentArgRecords(uint32_t* count) {
    const ThreadContext* ctx = g_CurrentContext;
    *count = ctx->argCounts[g_CurrentInstruction];
    return ctx->argRecords[g_CurrentInstruction];
}

int64_t EvalRecordToInt(const ArgumentRecord& record) {
    return EvalCodeToInt(record.exprType, g_CurrentContext->dataSection + record.codeOffset, record.codeLength);
}

uint32_t EvalRecordToString(const ArgumentRecord& record, char* buffer) {
    return EvalCodeToString(record.exprType, buffer, g_CurrentContext->dataSection + record.codeOffset,
                            record.codeLength);
}
