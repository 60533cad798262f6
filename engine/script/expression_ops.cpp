// The expression opcodes and the table that dispatches them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/arithmetic.h"
#include "engine/script/expression_stack.h"
#include "engine/script/number_text.h"
#include "engine/base/sjis.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"

// Dispatch table indexed by the opcode byte. InstallExpressionOperators rebuilds all 256 entries,
// so any byte missing from kOpcodes reaches ExprOpInvalid.
ExprOpHandler ExpressionOpcodeTable[256];
// Sizes count only the operand bytes after the 3-byte record head. For example, 'H' needs 3: a
// prefix byte and a u16 variable number.
int16_t ExpressionOperandSize[256];

namespace {

ExpressionStack& S() { return g_ExpressionStack; }

// top is the next free position, so a push at top == 1024 would write past every stack array.
bool HasRoom() { return S().top < kExprStackSize; }

// --- pushing -------------------------------------------------------------------------------

int32_t PushNumber(int64_t i, double d) {
    ExpressionStack& s = S();
    // Only the stack that the current arithmetic reads gets the value; the other keeps whatever it
    // held.
    if (!HasRoom()) return ExprFail(kErrStackFull);
    if (IntegerArithmetic()) s.ints[s.top] = i;
    else s.reals[s.top] = d;
    s.tags[s.top++] = 0;
    return 0;
}

template <class T>
int32_t OpPushInteger() {
    T v;
    // The operand starts 3 bytes into the record, so it may be unaligned. T sign-extends it: a 'B'
    // operand byte 0xFF pushes -1.
    std::memcpy(&v, Operand(), sizeof v);  // little-endian, unaligned
    return PushNumber(v, static_cast<double>(v));
}

int32_t OpPushReal() {
    double v;
    std::memcpy(&v, Operand(), sizeof v);
    // Integer arithmetic, such as inside a subscript, sees RealToInt's form of the literal, while
    // real arithmetic sees the double.
    return PushNumber(RealToInt(v), v);
}

// Copies the literal between the delimiters: escapes \\, \n, \t; any other backslash is dropped;
// a double-byte character is copied whole, so that its second byte is never taken for a
// backslash or the delimiter. The operand and the slot both bound the text.
int32_t OpPushString() {
    ExpressionStack& s = S();
    if (!HasRoom()) return ExprFail(kErrStackFull);
    char* out = NextSlotBuffer();
    // NextSlotBuffer has already reported a full slot table. Asking to quit also ends the run when
    // the allocation failed.
    if (!out) {
        g_QuitRequested = 1;
        return -1;
    }
    const uint8_t* p = Operand();
    const uint8_t* end = p + s.operandLength;
    // The first operand byte is the delimiter; kOperandNonEmpty guarantees this byte exists.
    const uint8_t delimiter = *p++;
    size_t n = 0;
    // One byte short of the slot, so the terminating zero at out[n] always fits.
    const size_t limit = kExprTextSize - 1;
    while (p < end && n < limit) {
        uint8_t c = *p;
        if (c == delimiter) break;
        if (IsSjisLeadByte(c)) {
            // A lead byte with no second byte in the operand, or with only one byte of room left,
            // ends the text rather than splitting the character. For example, at n = 4094 the pair
            // is dropped.
            if (end - p < 2 || limit - n < 2) break;
            out[n++] = static_cast<char>(p[0]);
            out[n++] = static_cast<char>(p[1]);
            p += 2;
            continue;
        }
        if (c == '\\') {
            // A backslash as the last operand byte sees next == 0 and is dropped.
            uint8_t next = (end - p >= 2) ? p[1] : 0;
            if (next == '\\' || next == 'n' || next == 't') {
                out[n++] = next == 'n' ? '\n' : next == 't' ? '\t' : '\\';
                p += 2;
            } else {
                ++p;
            }
            continue;
        }
        out[n++] = static_cast<char>(c);
        ++p;
    }
    out[n] = 0;
    // Both numeric values of a text entry are zeroed, so an operator that ignores tags, such as
    // ordering, reads 0 for a fresh literal.
    s.ints[s.top] = 0;
    s.reals[s.top] = 0.0;
    s.tags[s.top++] = s.nextSlot++;
    return 0;
}

// --- variables -----------------------------------------------------------------------------

uint32_t OperandVariable() { return static_cast<uint32_t>(Operand()[1] | (Operand()[2] << 8)); }

// Records the reference; a number without a record ends the evaluation, also in declaration
// mode, because the declaring command goes on to use the number.
int32_t ReferVariable(uint32_t* number) {
    *number = OperandVariable();
    // The reference is written before the number is checked, so the failing number is still
    // recorded.
    g_VariableReference.prefixKind = PrefixKind(Operand()[0]);
    g_VariableReference.variableNumber = *number;
    g_VariableReference.elementIndex = 0;
    // The check fails when the number is at or beyond g_VariableCount, when there is no table, or
    // when the entry is empty.
    if (*number >= g_VariableCount || !g_VariableTable || !g_VariableTable[*number]) return ExprFail(kErrNoVariable);
    return 0;
}

// The arithmetic mode picks the stack that receives a numeric element. Per the header, strings go
// to a slot either way.
int32_t ReadOnto(uint32_t number, uint32_t index, uint16_t position) {
    return IntegerArithmetic() ? ReadVariableAsInt(static_cast<int32_t>(number), index, position)
                               : ReadVariableAsFloat(static_cast<int32_t>(number), index, position);
}

int32_t OpPushVariable() {
    ExpressionStack& s = S();
    uint32_t number;
    if (ReferVariable(&number)) return -1;
    // A plain variable being declared is only recorded, and nothing is pushed. Inside a subscript
    // (depth > 0) values are still read, so in a declaration with a variable dimension that
    // variable's value reaches the stack.
    if (g_VariableReference.declarationMode && s.depth == 0) return 0;
    if (!HasRoom()) return ExprFail(kErrStackFull);
    // ReadOnto writes at s.top without moving it; the entry is counted only after the read
    // succeeds.
    if (ReadOnto(number, 0, s.top)) return -1;
    ++s.top;
    return 0;
}

int32_t OpOpenSubscript() {
    ExpressionStack& s = S();
    uint32_t number;
    if (ReferVariable(&number)) return -1;
    // openAt holds positions in a byte and depth is a signed byte, so both must stay in range.
    if (s.depth >= kMaxSubscriptDepth || s.top >= kSavedPositionLimit) return ExprFail(kErrSubscriptNesting);
    int d = ++s.depth;
    // A zero placeholder marks where this reference's subscripts begin. The subscripts are pushed
    // above it, and the close later overwrites it with the element.
    s.openAt[d] = static_cast<uint8_t>(s.top);
    s.openVariable[d] = number;
    s.openPrefix[d] = g_VariableReference.prefixKind;
    s.ints[s.top] = 0;
    s.reals[s.top] = 0.0;
    s.tags[s.top++] = 0;
    return 0;
}

// Row-major flat index; subscripts missing at the end count as 0, and one beyond the
// variable's dimensions must be 0.
int32_t FlatIndex(const VariableRecord* r, const int64_t* subs, int count, int64_t* index) {
    // Clamped to 0..8, so dims is never read past its eight entries.
    int dimCount = r->dimCount < 0 ? 0 : r->dimCount > kMaxSubscripts ? kMaxSubscripts : r->dimCount;
    for (int k = 0; k < count; ++k) {
        // A subscript beyond the dimensions has size 1, so only 0 passes. With dims {3,4}, the
        // subscripts (2,1) give 2*4+1 = 9, and the single subscript (2) gives 8.
        int64_t size = k < dimCount ? r->dims[k] : 1;
        if (subs[k] < 0 || subs[k] >= size) return ExprFail(kErrSubscriptRange);
    }
    int64_t flat = 0, weight = 1;
    for (int k = dimCount - 1; k >= 0; --k) {
        flat = WrapAdd(flat, WrapMul(weight, k < count ? subs[k] : 0));
        weight = WrapMul(weight, r->dims[k]);
    }
    *index = flat;
    return 0;
}

int32_t OpCloseSubscript() {
    ExpressionStack& s = S();
    if (s.depth <= 0) return ExprFail(kErrUnopenedSubscript);
    // depth drops before the element is read, so the element is read in the surrounding
    // arithmetic. In a real expression at depth 0 it is real, while its subscripts were integers.
    int d = s.depth--;
    uint16_t p = s.openAt[d];
    uint32_t number = s.openVariable[d];
    // The placeholder must still be on the stack; an operator that consumed it leaves top below p
    // + 1.
    if (s.top < p + 1) return ExprFail(kErrStackEmpty);
    int count = s.top - 1 - p;
    if (count > kMaxSubscripts) return ExprFail(kErrTooManySubscripts);
    VariableReference& ref = g_VariableReference;
    for (int k = 0; k < count; ++k) {
        // Every subscript must be a number; a text subscript fails.
        if (s.tags[p + 1 + k] != 0) return ExprFail(kErrTypeMismatch);
        ref.subscripts[k] = s.ints[p + 1 + k];
    }
    ref.subscriptCount = static_cast<int8_t>(count);
    ref.variableNumber = number;
    ref.prefixKind = s.openPrefix[d];
    // Returning here leaves the placeholder and the subscripts on the stack.
    if (ref.declarationMode && s.depth == 0) return 0;  // the subscripts are the dimensions
    int64_t index = 0;
    // ReferVariable checked this table entry when the subscript opened.
    if (FlatIndex(g_VariableTable[number], ref.subscripts, count, &index)) return -1;
    ref.elementIndex = index;
    // The element replaces the placeholder. With p = 5 and subscripts at 6 and 7 (top 8), the
    // value lands at 5 and top becomes 6.
    s.top = p;
    if (ReadOnto(number, static_cast<uint32_t>(index), p)) return -1;
    s.top = static_cast<uint16_t>(p + 1);
    return 0;
}

int32_t OpWholeArray() {
    uint32_t number;
    if (ReferVariable(&number)) return -1;
    // Only the reference marks the whole array; the stack gets a zero number, not the array's
    // values.
    g_VariableReference.wholeArray = 1;
    ExpressionStack& s = S();
    if (!HasRoom()) return ExprFail(kErrStackFull);
    s.ints[s.top] = 0;
    s.reals[s.top] = 0.0;
    s.tags[s.top++] = 0;
    return 0;
}

// --- unary operators -----------------------------------------------------------------------

int32_t OpNegate() {
    ExpressionStack& s = S();
    if (s.top < 1) return ExprFail(kErrStackEmpty);
    uint16_t t = s.top - 1;
    // Only the numeric field that the current arithmetic reads is negated; the tag is not
    // examined.
    if (IntegerArithmetic()) s.ints[t] = WrapNeg(s.ints[t]);
    else s.reals[t] = -s.reals[t];
    return 0;
}

int32_t OpToString() {
    ExpressionStack& s = S();
    if (s.top < 1) return ExprFail(kErrStackEmpty);
    uint16_t t = s.top - 1;
    if (s.tags[t] != 0) return 0;  // already a text
    char* out = NextSlotBuffer();
    if (!out) return -1;
    // Integers print plainly, 42 as "42". Reals use "%f", so 2.5 becomes "2.500000".
    if (IntegerArithmetic()) std::snprintf(out, kExprTextSize, "%lld", static_cast<long long>(s.ints[t]));
    else std::snprintf(out, kExprTextSize, "%f", s.reals[t]);
    // The entry takes the new slot as its tag; its numeric fields are kept.
    s.tags[t] = s.nextSlot++;
    return 0;
}

int32_t OpToNumber() {
    ExpressionStack& s = S();
    if (s.top < 1) return ExprFail(kErrStackEmpty);
    uint16_t t = s.top - 1;
    if (s.tags[t] == 0) return ExprFail(kErrNotAString);
    int64_t i;
    double d;
    NumberTextKind kind = ReadNumberText(s.slots[s.tags[t]], &i, &d);
    // A bad hex text ends the evaluation without a report here, unlike a text that is not a number
    // at all.
    if (kind == kNumberTextBadHex) return -1;
    if (kind == kNumberTextNotANumber) return ExprFail(kErrNotANumber);
    // The value is converted to the current arithmetic: "2.5" read in integer mode becomes
    // RealToInt(2.5).
    if (IntegerArithmetic()) s.ints[t] = kind == kNumberTextReal ? RealToInt(d) : i;
    else s.reals[t] = kind == kNumberTextReal ? d : static_cast<double>(i);
    s.tags[t] = 0;
    return 0;
}

// --- binary operators ----------------------------------------------------------------------

// Pops the right operand; `l` and `r` are the positions of the left and right operands.
bool PopRight(uint16_t* l, uint16_t* r) {
    ExpressionStack& s = S();
    if (s.top < 2) return false;
    *r = --s.top;
    *l = s.top - 1;
    return true;
}

// A numeric result replaces the left operand, which is then a number whatever it was.
template <class IntOp, class RealOp>
int32_t Arithmetic(IntOp intOp, RealOp realOp) {
    ExpressionStack& s = S();
    uint16_t l, r;
    if (!PopRight(&l, &r)) return ExprFail(kErrStackEmpty);
    if (IntegerArithmetic()) s.ints[l] = intOp(s.ints[l], s.ints[r]);
    else s.reals[l] = realOp(s.reals[l], s.reals[r]);
    // The left entry's tag is cleared, so the result is a number even when an operand was a text.
    s.tags[l] = 0;
    return 0;
}

// Remainder and the bitwise operators have no real form: real arithmetic keeps the left operand.
template <class IntOp>
int32_t IntegerOnly(IntOp intOp) {
    ExpressionStack& s = S();
    uint16_t l, r;
    if (!PopRight(&l, &r)) return ExprFail(kErrStackEmpty);
    if (IntegerArithmetic()) {
        // In real mode the left entry stays as it was, tag included: 7.5 % 2 leaves 7.5.
        s.ints[l] = intOp(s.ints[l], s.ints[r]);
        s.tags[l] = 0;
    }
    return 0;
}

int32_t Concatenate(uint16_t l, uint16_t r) {
    ExpressionStack& s = S();
    char* left = s.slots[s.tags[l]];
    const char* right = s.slots[s.tags[r]];
    size_t m = std::strlen(left);
    // The right text is clamped to the room left in the slot: after a 4090-byte left text at most
    // 5 bytes are appended.
    size_t n = SjisClampLength(right, std::strlen(right), kExprTextSize - 1 - m);
    std::memmove(left + m, right, n);
    left[m + n] = 0;
    // The right entry is already popped; its slot is not freed, since slot buffers are kept.
    s.tags[r] = 0;
    return 0;
}

int32_t OpAdd() {
    ExpressionStack& s = S();
    if (s.top < 2) return ExprFail(kErrStackEmpty);
    uint16_t l = s.top - 2, r = s.top - 1;
    // Both operands must be numbers or both texts; mixing them fails.
    if ((s.tags[l] == 0) != (s.tags[r] == 0)) return ExprFail(kErrTypeMismatch);
    if (s.tags[l] != 0) {
        // The right operand is popped here because Concatenate extends the left slot in place and
        // pops nothing.
        --s.top;
        return Concatenate(l, r);
    }
    return Arithmetic(WrapAdd, [](double a, double b) { return a + b; });
}

int32_t OpSub() { return Arithmetic(WrapSub, [](double a, double b) { return a - b; }); }
int32_t OpMul() { return Arithmetic(WrapMul, [](double a, double b) { return a * b; }); }

int32_t OpDiv() {
    // Division by zero gives 0 instead of failing, and so does a real divisor that is not a
    // number: 7/0 is 0.
    return Arithmetic([](int64_t a, int64_t b) { return b == 0 ? 0 : WrapDiv(a, b); },
                      [](double a, double b) { return (b == 0.0 || std::isnan(b)) ? 0.0 : a / b; });
}

// A remainder by zero is also 0.
int32_t OpRem() { return IntegerOnly([](int64_t a, int64_t b) { return b == 0 ? 0 : WrapRem(a, b); }); }
int32_t OpBitAnd() { return IntegerOnly([](int64_t a, int64_t b) { return a & b; }); }
int32_t OpBitOr() { return IntegerOnly([](int64_t a, int64_t b) { return a | b; }); }
int32_t OpBitXor() { return IntegerOnly([](int64_t a, int64_t b) { return a ^ b; }); }

bool Unordered(double a, double b) { return std::isnan(a) || std::isnan(b); }

// `=` and `!`: numbers with numbers, texts with texts. A text comparison writes its result on
// both stacks, so that a caller in any mode reads it.
int32_t Equality(bool wantEqual) {
    ExpressionStack& s = S();
    if (s.top < 2) return ExprFail(kErrStackEmpty);
    uint16_t l = s.top - 2, r = s.top - 1;
    if ((s.tags[l] == 0) != (s.tags[r] == 0)) return ExprFail(kErrTypeMismatch);
    if (s.tags[r] != 0) {
        bool same = std::strcmp(s.slots[s.tags[l]], s.slots[s.tags[r]]) == 0;
        // The result replaces the left operand and both tags are cleared. For example, "ab" = "ab"
        // leaves 1 on both stacks.
        int64_t v = same == wantEqual ? 1 : 0;
        s.ints[l] = v;
        s.reals[l] = static_cast<double>(v);
        s.tags[l] = 0;
        s.tags[r] = 0;
        --s.top;
        return 0;
    }
    // A real that is not a number compares equal to everything.
    return Arithmetic([wantEqual](int64_t a, int64_t b) -> int64_t { return (a == b) == wantEqual; },
                      [wantEqual](double a, double b) -> double {
                          // For example, NaN = 1 gives 1.0, and NaN ! 1 gives 0.0.
                          return ((a == b || Unordered(a, b)) == wantEqual) ? 1.0 : 0.0;
                      });
}

int32_t OpEqual() { return Equality(true); }
int32_t OpNotEqual() { return Equality(false); }

// Ordering ignores the type tags. Unordered reals give 0.0 for > and >=, 1.0 for < and <=.
int32_t OpGreater() {
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a > b; },
                      [](double a, double b) { return a > b ? 1.0 : 0.0; });
}
int32_t OpGreaterEqual() {
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a >= b; },
                      [](double a, double b) { return a >= b ? 1.0 : 0.0; });
}
int32_t OpLess() {
    // The check for a value that is not a number makes NaN < 1 give 1.0, while NaN > 1 gives 0.0.
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a < b; },
                      [](double a, double b) { return (a < b || Unordered(a, b)) ? 1.0 : 0.0; });
}
int32_t OpLessEqual() {
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a <= b; },
                      [](double a, double b) { return (a <= b || Unordered(a, b)) ? 1.0 : 0.0; });
}

// A real that is not a number counts as false.
bool Truth(double v) { return !std::isnan(v) && v != 0.0; }

int32_t OpLogicalAnd() {
    // Both operands are already on the stack in postfix order, so nothing is skipped: the right
    // side was always evaluated.
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a != 0 && b != 0; },
                      [](double a, double b) { return (Truth(a) && Truth(b)) ? 1.0 : 0.0; });
}
int32_t OpLogicalOr() {
    return Arithmetic([](int64_t a, int64_t b) -> int64_t { return a != 0 || b != 0; },
                      [](double a, double b) { return (Truth(a) || Truth(b)) ? 1.0 : 0.0; });
}

// Every byte not in kOpcodes lands here and is reported as a fatal error.
int32_t ExprOpInvalid() { return ExprFail(kErrInvalidOpcode); }

int32_t ExprOpDisabled() {
    g_EvalError = 1;
    return -1;
}

struct OpcodeEntry {
    uint8_t opcode;
    int16_t operandSize;
    ExprOpHandler handler;
    bool variable;  // replaced by ExprOpDisabled in load mode
};

// 'H', 'V' and 'v' take a prefix byte followed by the variable number as two little-endian bytes,
// which OperandVariable reads from operand bytes 1 and 2.
const OpcodeEntry kOpcodes[] = {
    {'M', kOperandNonEmpty, OpPushString, false},  // delimiter, text, delimiter
    {'B', 1, OpPushInteger<int8_t>, false},
    {'W', 2, OpPushInteger<int16_t>, false},
    {'I', 4, OpPushInteger<int32_t>, false},
    {'L', 8, OpPushInteger<int64_t>, false},
    {'F', 8, OpPushReal, false},
    {'H', 3, OpPushVariable, true},  // prefix byte, u16 variable number
    {'V', 3, OpOpenSubscript, true},
    {')', 0, OpCloseSubscript, false},
    {'v', 3, OpWholeArray, true},
    {'R', 0, OpNegate, false},
    {'s', 0, OpToString, false},
    {'i', 0, OpToNumber, false},
    {'+', 0, OpAdd, false},
    {'-', 0, OpSub, false},
    {'*', 0, OpMul, false},
    {'/', 0, OpDiv, false},
    {'%', 0, OpRem, false},
    {'=', 0, OpEqual, false},
    {'!', 0, OpNotEqual, false},
    {'>', 0, OpGreater, false},
    {'<', 0, OpLess, false},
    {'Z', 0, OpGreaterEqual, false},
    {'S', 0, OpLessEqual, false},
    {'A', 0, OpBitAnd, false},
    {'O', 0, OpBitOr, false},
    {'^', 0, OpBitXor, false},
    {'&', 0, OpLogicalAnd, false},
    {'|', 0, OpLogicalOr, false},
    {',', 0, ReturnZero, false},
};

}  // namespace

void InstallExpressionOperators(bool allowVariables) {
    // The whole table is reset on every call, so switching between load and run mode leaves no
    // handler from the previous install.
    for (int i = 0; i < 256; ++i) {
        ExpressionOpcodeTable[i] = ExprOpInvalid;
        ExpressionOperandSize[i] = kOperandAny;
    }
    for (const OpcodeEntry& e : kOpcodes) {
        ExpressionOpcodeTable[e.opcode] = (e.variable && !allowVariables) ? ExprOpDisabled : e.handler;
        ExpressionOperandSize[e.opcode] = e.operandSize;
    }
    // This keeps EvalDirectInt in step: in load mode it reads no variables either, and the code
    // falls through to the disabled opcodes.
    g_DirectVariableReads = allowVariables;
}
