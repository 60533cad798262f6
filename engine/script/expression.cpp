// The expression runner, its entry points and the reading of variables onto the stack.
#include "engine/script/expression.h"

#include <cstdlib>
#include <cstring>

#include "engine/script/arithmetic.h"
#include "engine/base/errors.h"
#include "engine/script/expression_stack.h"
#include "engine/base/sjis.h"
#include "engine/script/variables.h"

VariableReference g_VariableReference;
uint8_t g_EvalError;
ExpressionEvaluatorTableType ExpressionEvaluatorTable;
ExpressionStack g_ExpressionStack;

int32_t ExprFail(uint32_t code) {
    ReportErrorAtLineNoArgs(code, 1);
    return -1;
}

char* NextSlotBuffer() {
    ExpressionStack& s = g_ExpressionStack;
    if (s.nextSlot >= kExprStringSlots) {
        ExprFail(kErrNoStringSlot);
        return nullptr;
    }
    char*& slot = s.slots[s.nextSlot];
    if (!slot) slot = static_cast<char*>(std::malloc(kExprTextSize));
    return slot;
}

int32_t PushStringValue(uint16_t position, const char* text) {
    ExpressionStack& s = g_ExpressionStack;
    if (position >= kExprStackSize) return -1;
    char* buffer = NextSlotBuffer();
    if (!buffer) return -1;
    if (!text) text = "";
    size_t n = SjisClampLength(text, std::strlen(text), kExprTextSize - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    s.ints[position] = 0;
    s.reals[position] = 0.0;
    s.tags[position] = s.nextSlot++;
    return 0;
}

namespace {

// A system string variable writes straight into the next slot.
int32_t PushSystemString(uint32_t number, uint32_t index, uint16_t position) {
    ExpressionStack& s = g_ExpressionStack;
    char* buffer = NextSlotBuffer();
    if (!buffer) return -1;
    GetSystemStringVariable(number, index, buffer);
    s.ints[position] = 0;
    s.reals[position] = 0.0;
    s.tags[position] = s.nextSlot++;
    return 0;
}

struct ElementValue {
    bool isString;
    bool isReal;
    int64_t i;
    double d;
};

// The numeric value of an element (or that it is a string), before it is put on either stack.
// A record without type reads 0.
ElementValue ReadElement(const VariableRecord* r, int32_t number, uint32_t index) {
    ElementValue v{false, false, 0, 0.0};
    if (number < 1000) {
        if (r->type == 1) v.i = GetSystemIntVariable(static_cast<uint32_t>(number), index);
        if (r->type == 2) v.isReal = true, v.d = GetSystemFloatVariable(static_cast<uint32_t>(number), index);
        if (r->type == 3) v.isString = true;
        return v;
    }
    bool inRange = static_cast<int64_t>(index) < r->elementCount;
    if (r->type == 1 && inRange && r->intValues) v.i = r->intValues[index];
    if (r->type == 2) v.isReal = true, v.d = (inRange && r->floatValues) ? r->floatValues[index] : 0.0;
    if (r->type == 3) v.isString = true;
    return v;
}

const VariableRecord* RecordOf(int32_t number) {
    if (number < 0 || static_cast<uint32_t>(number) >= g_VariableCount || !g_VariableTable) return nullptr;
    return g_VariableTable[number];
}

int32_t ReadVariable(int32_t number, uint32_t index, uint16_t position, bool asInt) {
    ExpressionStack& s = g_ExpressionStack;
    if (position >= kExprStackSize) return -1;
    s.tags[position] = 0;
    const VariableRecord* r = RecordOf(number);
    if (!r) {
        s.ints[position] = 0;
        s.reals[position] = 0.0;
        return 0;
    }
    ElementValue v = ReadElement(r, number, index);
    if (v.isString) {
        if (number < 1000) return PushSystemString(static_cast<uint32_t>(number), index, position);
        return PushStringValue(position, GetStringElement(static_cast<uint32_t>(number), static_cast<int32_t>(index)));
    }
    if (asInt) s.ints[position] = v.isReal ? RealToInt(v.d) : v.i;
    else s.reals[position] = v.isReal ? v.d : static_cast<double>(v.i);
    return 0;
}

void ResetRun() {
    ExpressionStack& s = g_ExpressionStack;
    s.nextSlot = 1;
    s.top = 0;
    s.depth = 0;
    s.tags[0] = 0;
    // An expression that pushes nothing then yields 0 rather than an earlier run's value.
    s.ints[0] = 0;
    s.reals[0] = 0.0;
    s.outputLength = 0;
    g_VariableReference.subscriptCount = 0;
    g_VariableReference.subscripts[0] = 0;
    g_VariableReference.prefixKind = 0;
    g_VariableReference.wholeArray = 0;
}

}  // namespace

int32_t ReadVariableAsInt(int32_t number, uint32_t index, uint16_t position) {
    return ReadVariable(number, index, position, true);
}

int32_t ReadVariableAsFloat(int32_t number, uint32_t index, uint16_t position) {
    return ReadVariable(number, index, position, false);
}

int32_t RunExpression(const uint8_t* code, int32_t length) {
    ExpressionStack& s = g_ExpressionStack;
    ResetRun();
    if (!code && length > 0) return -1;
    int32_t offset = 0;
    while (offset < length) {
        if (length - offset < 3) return ExprFail(kErrDamagedCode);
        const uint8_t* record = code + offset;
        uint16_t n = static_cast<uint16_t>(record[1] | (record[2] << 8));
        if (n > length - offset - 3) return ExprFail(kErrDamagedCode);
        int16_t want = ExpressionOperandSize[record[0]];
        if (want >= 0 ? n != want : (want == kOperandNonEmpty && n == 0)) return ExprFail(kErrDamagedCode);
        s.record = record;
        s.operandLength = n;
        offset += 3 + n;
        if (ExpressionOpcodeTable[record[0]]() != 0) return -1;
    }
    if ((s.mode == 3 || s.mode == 4) && s.tags[0] != 0 && s.output) {
        const char* text = s.slots[s.tags[0]];
        size_t n = std::strlen(text);
        std::memcpy(s.output, text, n + 1);
        s.outputLength = static_cast<uint32_t>(n);
    }
    return 0;
}

int64_t EvalExprInt(const uint8_t* code, int32_t length) {
    g_ExpressionStack.mode = 1;
    RunExpression(code, length);
    return g_ExpressionStack.ints[0];
}

int64_t EvalExprFloatToInt(const uint8_t* code, int32_t length) {
    g_ExpressionStack.mode = 2;
    RunExpression(code, length);
    return RealToInt(g_ExpressionStack.reals[0]);
}

double EvalExprIntToFloat(const uint8_t* code, int32_t length) {
    g_ExpressionStack.mode = 1;
    RunExpression(code, length);
    return static_cast<double>(g_ExpressionStack.ints[0]);
}

double EvalExprFloat(const uint8_t* code, int32_t length) {
    g_ExpressionStack.mode = 2;
    RunExpression(code, length);
    return g_ExpressionStack.reals[0];
}

namespace {

uint32_t EvalString(uint8_t mode, char* buffer, const uint8_t* code, int32_t length) {
    ExpressionStack& s = g_ExpressionStack;
    s.mode = mode;
    s.output = buffer;
    RunExpression(code, length);
    s.output = nullptr;
    return s.outputLength;
}

}  // namespace

uint32_t EvalExprString(char* buffer, const uint8_t* code, int32_t length) { return EvalString(3, buffer, code, length); }

uint32_t EvalExprString2(char* buffer, const uint8_t* code, int32_t length) {
    return EvalString(4, buffer, code, length);
}

void FillExpressionEvaluatorTable() {
    ExpressionEvaluatorTable = {
        {nullptr, EvalExprInt, EvalExprFloatToInt, EvalExprInt, EvalExprFloatToInt},
        {nullptr, EvalExprIntToFloat, EvalExprFloat, EvalExprIntToFloat, EvalExprFloat},
        {nullptr, EvalExprFloat, EvalExprFloat, EvalExprFloat, EvalExprFloat},
        {nullptr, EvalExprString, EvalExprString, EvalExprString, EvalExprString2},
    };
}
