// The expression runner, its entry points and the reading of variables onto the stack.
#include "engine/script/expression.h"

#include <cstdlib>
#include <cstring>

#include "engine/script/arithmetic.h"
#include "engine/base/errors.h"
#include "engine/script/expression_stack.h"
#include "engine/base/sjis.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"

VariableReference g_VariableReference;
uint8_t g_EvalError;
bool g_DirectVariableReads = true;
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

// --- direct integer evaluation ---
//
// Most integer code is one operand, or two operands and an operator: `x`, `5`, `sys_callint[1]`,
// `y < n`. Those are read without the evaluator's stack, with the same values and the same
// reference left behind. Anything else, and anything that would fail, goes to the evaluator.

#define VK_DIRECT [[gnu::always_inline]] inline

struct DirectOperand {
    const VariableRecord* record = nullptr;  // NULL for a literal
    int64_t literal = 0;                     // the literal's value, or the subscript
    uint32_t number = 0;
    uint32_t index = 0;
    uint8_t prefix = 0;
    bool subscripted = false;
};

VK_DIRECT uint32_t RecordOperandLength(const uint8_t* record) { return record[1] | (record[2] << 8); }

// The operand of a literal record (opcode, u16 length, the value) as integer arithmetic pushes it.
VK_DIRECT int64_t LiteralValue(uint8_t opcode, const uint8_t* operand) {
    switch (opcode) {
    case 'B': return static_cast<int8_t>(operand[0]);
    case 'W': {
        int16_t v;
        std::memcpy(&v, operand, 2);
        return v;
    }
    case 'I': {
        int32_t v;
        std::memcpy(&v, operand, 4);
        return v;
    }
    case 'L': {
        int64_t v;
        std::memcpy(&v, operand, 8);
        return v;
    }
    default: {  // 'F'
        double v;
        std::memcpy(&v, operand, 8);
        return RealToInt(v);
    }
    }
}

// The operand length of a literal opcode, 0 for any other opcode.
VK_DIRECT uint32_t LiteralLength(uint8_t opcode) {
    switch (opcode) {
    case 'B': return 1;
    case 'W': return 2;
    case 'I': return 4;
    case 'L': case 'F': return 8;
    default: return 0;
    }
}

// A literal record at `code`: its byte count, 0 when it is none or does not fit.
VK_DIRECT int32_t DirectLiteral(const uint8_t* code, int32_t left, int64_t* value) {
    const uint32_t n = LiteralLength(code[0]);
    if (n == 0 || left < static_cast<int32_t>(3 + n) || RecordOperandLength(code) != n) return 0;
    *value = LiteralValue(code[0], code + 3);
    return static_cast<int32_t>(3 + n);
}

// The numeric variable of a variable record (prefix byte, u16 number) at `code`.
VK_DIRECT bool DirectVariable(const uint8_t* code, DirectOperand* o) {
    if (RecordOperandLength(code) != 3) return false;
    o->prefix = code[3];
    o->number = static_cast<uint32_t>(code[4] | (code[5] << 8));
    const VariableRecord* r = (g_VariableTable && o->number < g_VariableCount) ? g_VariableTable[o->number] : nullptr;
    o->record = r;
    return r && (r->type == 1 || r->type == 2);
}

// One operand at `code` (at least 3 bytes left): its byte count, 0 when it is no direct form.
VK_DIRECT int32_t ParseDirectOperand(const uint8_t* code, int32_t left, DirectOperand* o) {
    switch (code[0]) {
    case 'H':
        if (!g_DirectVariableReads || left < 6 || !DirectVariable(code, o)) return 0;
        return 6;
    case 'V': {
        // V n, one literal subscript, ')': an element of a variable of at most one dimension.
        if (!g_DirectVariableReads || left < 6 + 3 + 1 + 3 || !DirectVariable(code, o)) return 0;
        int64_t subscript;
        const int32_t literal = DirectLiteral(code + 6, left - 6, &subscript);
        const int32_t at = 6 + literal;
        if (literal == 0 || left - at < 3 || code[at] != ')' || RecordOperandLength(code + at) != 0) return 0;
        const int dims = o->record->dimCount;
        const int64_t size = dims == 1 ? o->record->dims[0] : 1;
        if (dims > 1 || subscript < 0 || subscript >= size) return 0;
        o->subscripted = true;
        o->literal = subscript;
        o->index = static_cast<uint32_t>(subscript);
        return at + 3;
    }
    default:
        o->record = nullptr;
        return DirectLiteral(code, left, &o->literal);
    }
}

// The operand's value, leaving the reference as the variable opcodes leave it.
VK_DIRECT int64_t ReadDirectOperand(const DirectOperand& o) {
    if (!o.record) return o.literal;
    VariableReference& ref = g_VariableReference;
    ref.prefixKind = PrefixKind(o.prefix);
    ref.variableNumber = o.number;
    ref.elementIndex = o.index;
    if (o.subscripted) {
        ref.subscripts[0] = o.literal;
        ref.subscriptCount = 1;
    }
    const VariableRecord* r = o.record;
    if (o.number >= 1000) {
        // A script variable: its element, 0 beyond its elements or without storage.
        const bool inRange = static_cast<int64_t>(o.index) < r->elementCount;
        if (r->type == 1) return (inRange && r->intValues) ? r->intValues[o.index] : 0;
        return RealToInt((inRange && r->floatValues) ? r->floatValues[o.index] : 0.0);
    }
    // The call slots directly: a called routine reads its parameters, a caller its results.
    if (o.number == kSysCallInt && r->type == 1) return AtCallLevel(&ThreadContext::callInt, o.index, int64_t{0});
    if (o.number == kSysReturnInt && r->type == 1) return AtCallLevel(&ThreadContext::returnInt, o.index, int64_t{0});
    return r->type == 1 ? GetSystemIntVariable(o.number, o.index) : RealToInt(GetSystemFloatVariable(o.number, o.index));
}

// The binary operators read directly, and their integer arithmetic as their opcodes compute it.
VK_DIRECT bool IsDirectOperator(uint8_t op) {
    switch (op) {
    case '+': case '-': case '*': case '/': case '%': case '=': case '!': case '>': case '<': case 'Z':
    case 'S': case 'A': case 'O': case '^': case '&': case '|': return true;
    default: return false;
    }
}

VK_DIRECT int64_t DirectBinary(uint8_t op, int64_t a, int64_t b) {
    switch (op) {
    case '+': return WrapAdd(a, b);
    case '-': return WrapSub(a, b);
    case '*': return WrapMul(a, b);
    case '/': return b == 0 ? 0 : WrapDiv(a, b);
    case '%': return b == 0 ? 0 : WrapRem(a, b);
    case '=': return a == b;
    case '!': return a != b;
    case '>': return a > b;
    case '<': return a < b;
    case 'Z': return a >= b;
    case 'S': return a <= b;
    case 'A': return a & b;
    case 'O': return a | b;
    case '^': return a ^ b;
    case '&': return a != 0 && b != 0;
    default: return a != 0 || b != 0;  // '|'
    }
}

}  // namespace

bool EvalDirectInt(const uint8_t* code, int32_t length, int64_t* value) {
    if (!code || g_VariableReference.declarationMode) return false;
    if (length < 3) return false;
    DirectOperand a, b;
    const int32_t first = ParseDirectOperand(code, length, &a);
    if (first == 0) return false;
    const bool binary = first != length;
    uint8_t op = 0;
    if (binary) {
        if (length - first < 3) return false;
        const int32_t second = ParseDirectOperand(code + first, length - first, &b);
        const int32_t end = first + second;
        if (second == 0 || length - end != 3 || RecordOperandLength(code + end) != 0) return false;
        op = code[end];
        if (!IsDirectOperator(op)) return false;
    }
    VariableReference& ref = g_VariableReference;
    ref.subscriptCount = 0;
    ref.subscripts[0] = 0;
    ref.prefixKind = 0;
    ref.wholeArray = 0;
    const int64_t x = ReadDirectOperand(a);
    if (!binary) {
        *value = x;
        return true;
    }
    *value = DirectBinary(op, x, ReadDirectOperand(b));
    return true;
}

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
    if (int64_t v; EvalDirectInt(code, length, &v)) return v;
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
