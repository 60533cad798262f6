/*
 * Implements the commands that declare variables, assign to them, and edit or inspect them. The
 * handlers read decoded arguments through the arg_access globals and evaluate expression code from
 * the current thread's data section. They store through the variables layer according to the
 * record's type code: 1 integer, 2 float, 3 string. Text work goes through static kWorkSize
 * buffers and the Shift-JIS helpers, so each result text is cut between characters to at most 4095
 * bytes. The utility and info commands decide what to do from which arguments are present, in a
 * fixed order for each command.
 */
#include "engine/script/variable_commands.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/script_commands.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/script/number_text.h"
#include "engine/base/sjis.h"
#include "engine/script/sjis_text.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"

namespace {

constexpr int kWorkSize = 4096;


uint8_t TypeOf(uint32_t number) {
    const VariableRecord* v = FindVariable(number);
    return v ? v->type : 0;
}

// The text of an element; the empty text for an element that has none.
const char* ElementText(uint32_t number, int32_t index) {
    // Lets callers compare, copy and measure the text without a null check.
    const char* text = GetStringElement(number, index);
    return text ? text : "";
}

// The code of the argument at `position`, for the handlers that evaluate it themselves.
const uint8_t* PositionCode(int position) { return g_CurrentContext->dataSection + g_ArgCodeOffset[position]; }

// Declarations: position 1 names the variable and its dimensions, position 2 the initial value.
int32_t Declare(uint8_t slot, uint8_t type) {
    if (DecodeCommandArgs(slot) != 0) return -1;
    if (g_ArgCount < 1) return 0;
    // Declaration mode makes the evaluator record the variable number and subscripts in
    // g_VariableReference instead of reading an element. It is switched off again before the quit
    // check, so a failed evaluation does not leave it on.
    g_VariableReference.declarationMode = 1;
    EvalExprInt(PositionCode(1), static_cast<int32_t>(g_ArgCodeLength[1]));
    g_VariableReference.declarationMode = 0;
    if (g_QuitRequested) return -1;
    uint32_t number = g_VariableReference.variableNumber;
    VariableRecord* v = FindVariable(number);
    if (!v) {
        // Declaration mode reads no record, so a number beyond the table arrives here unchecked.
        ReportErrorAtLineNoArgs(kErrNoVariable, 1);
        return -1;
    }
    int count = g_VariableReference.subscriptCount;
    if (count < 0) count = 0;
    // More than 8 subscripts are cut to 8, and every unused dimension is zeroed.
    if (count > 8) count = 8;
    v->dimCount = static_cast<int8_t>(count);
    std::memset(v->dims, 0, sizeof v->dims);
    // Checked in 64 bits: a size beyond the element limit is refused as too large, never cut to
    // its low 32 bits.
    for (int k = 0; k < count; ++k) {
        const int64_t d = g_VariableReference.subscripts[k];
        // A negative size, or one above kMaxElements, becomes kMaxElements + 1. For the dimensions
        // 10 and -3, the record gets 10 and kMaxElements + 1.
        v->dims[k] = (d < 0 || d > kMaxElements) ? static_cast<uint32_t>(kMaxElements) + 1 : static_cast<uint32_t>(d);
    }

    // Without a second argument the variable starts at 0, 0.0 or the empty text.
    bool hasValue = g_ArgCount >= 2;
    const uint8_t* code = hasValue ? PositionCode(2) : nullptr;
    uint32_t length = hasValue ? g_ArgCodeLength[2] : 0;
    uint32_t exprType = hasValue ? g_ArgExprType[2] : 1;
    switch (type) {
    case 1: return AllocIntVariable(number, hasValue ? EvalCodeToInt(exprType, code, length) : 0);
    case 2: return AllocFloatVariable(number, hasValue ? EvalCodeToFloat(exprType, code, length) : 0.0);
    default: {
        static char text[kWorkSize];
        text[0] = 0;
        uint32_t n = hasValue ? EvalExprString(text, code, static_cast<int32_t>(length)) : 0;
        if (g_QuitRequested) return -1;
        return AllocStringVariable(number, text, n);
    }
    }
}

}  // namespace

// Each wrapper maps any nonzero result of Declare to -1.
int32_t CmdDeclareIntVariable() { return Declare(kCmdDimint, 1) == 0 ? 0 : -1; }
int32_t CmdDeclareFloatVariable() { return Declare(kCmdDimreal, 2) == 0 ? 0 : -1; }
int32_t CmdDeclareStringVariable() { return Declare(kCmdDimstr, 3) == 0 ? 0 : -1; }

namespace {

constexpr uint32_t kAssignOperators = 9;  // = += -= *= /= %= &= |= ^=

// A script variable's element: the value combined by the operator. Strings know only = and +=.
int32_t AssignScriptVariable(const VariableRecord* v, uint32_t number, int32_t index, uint32_t op,
                             const ArgumentRecord& value) {
    const uint8_t* code = g_CurrentContext->dataSection + value.codeOffset;
    // op indexes the operator tables directly, so it is checked against their size first.
    if (v->type == 1 && op < kAssignOperators) {
        int64_t x = EvalRecordToInt(value);
        if (g_QuitRequested) return -1;
        ArrayAssignTable.intOps[op](number, index, x);
        return 0;
    }
    if (v->type == 2 && op < kAssignOperators) {
        double x = EvalCodeReal(value.exprType, code, value.codeLength);
        if (g_QuitRequested) return -1;
        ArrayAssignTable.floatOps[op](number, index, x);
        return 0;
    }
    if (v->type == 3 && (op == 0 || op == 1)) {
        // The value text and, for +=, the joined text: both stay within one work buffer.
        static char joined[kWorkSize];
        static char text[kWorkSize];
        text[0] = 0;
        uint32_t n = EvalCodeToString(value.exprType, text, code, value.codeLength);
        if (g_QuitRequested) return -1;
        if (op == 0) {
            SetStringElementN(number, index, text, n);
            return 0;
        }
        // A += on an index outside the array stores nothing and still succeeds.
        if (index < 0 || index >= v->elementCount) return 0;
        const char* old = ElementText(number, index);
        // The old text goes in first, then the new text, each cut between characters. With 4000
        // bytes already present and 200 to append, 95 bytes of the new text fit, or fewer if a
        // double-byte character would straddle the limit.
        size_t used = SjisCopyClamped(joined, sizeof joined, old, std::strlen(old));
        used += SjisCopyClamped(joined + used, sizeof joined - used, text, n);
        SetStringElementN(number, index, joined, static_cast<uint32_t>(used));
        return 0;
    }
    // Any other pairing, such as a string with -= or an operator past the table, is reported as a
    // type error.
    ReportErrorAtLineNoArgs(kErrWrongType, 1);
    return -1;
}

// A system variable takes a plain store through its write hook, by the type of its record.
int32_t AssignSystemVariable(const VariableRecord* v, uint32_t number, int64_t index, const ArgumentRecord& value) {
    // No operator reaches this function: a system variable only takes the value.
    switch (v->type) {
    case 1: {
        int64_t x = EvalRecordToInt(value);
        if (g_QuitRequested) return -1;
        return SetSystemIntVariable(number, index, x) == 0 ? 0 : -1;
    }
    case 2: return 0;
    case 3: {
        static char text[kWorkSize];
        text[0] = 0;
        EvalRecordToString(value, text);
        if (g_QuitRequested) return -1;
        return SetSystemStringVariable(number, index, text) == 0 ? 0 : -1;
    }
    default:
        ReportErrorAtLineNoArgs(kErrReadOnlyVariable, 1);
        return -1;
    }
}

}  // namespace

int32_t CmdAssign() {
    uint32_t count;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    // records[0] is the target and carries the operator, and records[1] is the value. With fewer
    // than two records nothing is assigned.
    if (count < 2) return 0;
    // Evaluating the target sets g_VariableReference to the variable number and the flat element
    // index. The evaluated value itself is discarded.
    EvalRecordToInt(records[0]);
    if (g_QuitRequested) return -1;
    uint32_t number = g_VariableReference.variableNumber;
    int64_t index = g_VariableReference.elementIndex;
    const VariableRecord* v = FindVariable(number);
    if (!v) {
        ReportErrorAtLineNoArgs(kErrNoVariable, 1);
        return -1;
    }
    // Numbers below 1000 are system variables.
    if (number < 1000) return AssignSystemVariable(v, number, index, records[1]);
    // Flat indexes stay far below 2^31 (at most 4,000,000 elements); anything else is out of range.
    int32_t element = (index < 0 || index > kMaxElements) ? -1 : static_cast<int32_t>(index);
    return AssignScriptVariable(v, number, element, records[0].assignOp, records[1]);
}

namespace {

bool IsNumericType(uint8_t type) { return type == 1 || type == 2; }

int32_t ReportAndFail(uint32_t code) {
    ReportErrorAtLineNoArgs(code, 1);
    return -1;
}

// Argument 6: the value of A converted into B's type.
int32_t ConvertValue(ArgVariable a, ArgVariable b) {
    uint8_t ta = TypeOf(a.number), tb = TypeOf(b.number);
    // Text to number: the text decides whether an integer or a real is stored, not B's type.
    if (ta == 3 && IsNumericType(tb)) {
        int64_t integer;
        double real;
        switch (ReadNumberText(ElementText(a.number, a.index), &integer, &real)) {
        case kNumberTextInteger: SetIntElement(b.number, b.index, integer); return 0;
        case kNumberTextReal: SetFloatElement(b.number, b.index, real); return 0;
        // A bad hexadecimal text returns -1 without a report from this function.
        case kNumberTextBadHex: return -1;
        default: return ReportAndFail(kErrNotANumber);
        }
    }
    if (IsNumericType(ta) && tb == 3) {
        char text[64];
        // Reals are written with six decimals, so 1.5 becomes "1.500000".
        if (ta == 2) std::snprintf(text, sizeof text, "%f", GetFloatElement(a.number, a.index));
        else std::snprintf(text, sizeof text, "%" PRId64, GetIntElement(a.number, a.index));
        SetStringElement(b.number, b.index, text);
        return 0;
    }
    return ReportAndFail(kErrBadConversion);
}

// Substring and erase: the characters from start for length.
int32_t EditRange(ArgVariable a, ArgVariable b, bool keepRange) {
    // A must be a string variable, and so must B when it is given. The result goes to B, or back
    // into A when B is absent.
    if (TypeOf(a.number) != 3 || (HasArg(kArgVarutilB) && TypeOf(b.number) != 3)) return ReportAndFail(kErrNotAStringVariable);
    ArgVariable target = HasArg(kArgVarutilB) ? b : a;
    static char work[kWorkSize];
    const char* text = ElementText(a.number, a.index);
    size_t offset, bytes;
    // For "abcde", start 2 and length 2 select "bc": the substring stores "bc" and the erase
    // stores "ade".
    switch (SjisFindRange(text, ArgInt(kArgVarutilStart), ArgInt(kArgVarutilLength), &offset, &bytes)) {
    case kRangeStartBeyondEnd: return ReportAndFail(keepRange ? kErrSubstringStart : kErrEraseStart);
    case kRangeLengthBeyondEnd: return ReportAndFail(keepRange ? kErrSubstringLength : kErrEraseLength);
    default: break;
    }
    size_t n;
    if (keepRange) {
        // The source is copied into work before the store, so A can be its own target.
        n = SjisCopyClamped(work, sizeof work, text + offset, bytes);
    } else {
        n = SjisCopyClamped(work, sizeof work, text, offset);
        const char* rest = text + offset + bytes;
        n += SjisCopyClamped(work + n, sizeof work - n, rest, std::strlen(rest));
    }
    SetStringElementN(target.number, target.index, work, static_cast<uint32_t>(n));
    return 0;
}

bool OneDimension(uint32_t number, const char* message) {
    const VariableRecord* v = FindVariable(number);
    if (v && v->dimCount == 1) return true;
    // The message box carries no error code; the command simply fails.
    ShowMessageBoxF("", "%s", message);
    return false;
}

void MoveElement(uint32_t number, uint8_t type, int32_t to, int32_t from) {
    if (type == 1) SetIntElement(number, to, GetIntElement(number, from));
    else if (type == 2) SetFloatElement(number, to, GetFloatElement(number, from));
    else if (type == 3) SetStringElement(number, to, ElementText(number, from));
}

void ClearElement(uint32_t number, uint8_t type, int32_t index) {
    if (type == 1) SetIntElement(number, index, 0);
    else if (type == 2) SetFloatElement(number, index, 0.0);
    else if (type == 3) SetStringElement(number, index, "");
}

int32_t ResizeCommand(uint32_t number) {
    if (!OneDimension(number, "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。")) return -1;
    int p = ArgPos(kArgVarutilResize);
    int64_t old = FindVariable(number)->dims[0];
    // The assignment operator combines the current first dimension with the argument. FindVariable
    // cannot return null here, because OneDimension has already found the record.
    int64_t size = ApplyAssignOp(g_ArgAssignOp[p], old, g_ArgIntValue[p]);
    if (size < 1) {
        ShowMessageBoxF("", "%s", "変更後の配列サイズが不正です。");
        return -1;
    }
    // An unchanged size reallocates nothing.
    if (size == old) return 0;
    // Sizes beyond 32 bits are refused as too large, never wrapped to a small size.
    return ResizeArrayVariable(number, size > kMaxElements ? kMaxElements + 1 : static_cast<int32_t>(size));
}

// Positions below 0 act on the first element: elements are only ever addressed inside the array.
int32_t ArrayPosition(uint32_t id) {
    int64_t p = ArgInt(id);
    return p < 0 ? 0 : p > kMaxElements ? static_cast<int32_t>(kMaxElements) : static_cast<int32_t>(p);
}

int32_t InsertCommand(uint32_t number) {
    if (!OneDimension(number, "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。")) return -1;
    const VariableRecord* v = FindVariable(number);
    int32_t n = static_cast<int32_t>(v->dims[0]);
    int32_t p = ArrayPosition(kArgVarutilInsert);
    // Shifts elements p to n-2 up by one, dropping the last, and clears position p. With 5
    // elements and p 1: e[4]=e[3], e[3]=e[2], e[2]=e[1], then e[1] is cleared. A position at or
    // past the last element only clears the last.
    int32_t i = n - 1;
    for (; i > p; --i) MoveElement(number, v->type, i, i - 1);
    ClearElement(number, v->type, i);
    return 0;
}

int32_t DeleteCommand(uint32_t number) {
    if (!OneDimension(number, "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。")) return -1;
    const VariableRecord* v = FindVariable(number);
    int32_t n = static_cast<int32_t>(v->dims[0]);
    int32_t i = ArrayPosition(kArgVarutilRemove);
    // Shifts the elements after i down by one and clears the one it stops at. With 5 elements and
    // i 1: e[1]=e[2], e[2]=e[3], e[3]=e[4], then e[4] is cleared.
    for (; i < n - 1; ++i) MoveElement(number, v->type, i, i + 1);
    ClearElement(number, v->type, i);
    return 0;
}

// The case and width conversions: B takes A's text converted.
int32_t ConvertText(uint32_t id, ArgVariable a, ArgVariable b) {
    // Both A and B must be string variables, and the converted copy of A goes to B.
    if (TypeOf(a.number) != 3 || TypeOf(b.number) != 3) return ReportAndFail(kErrNotAStringVariable);
    static char work[kWorkSize];
    const char* text = ElementText(a.number, a.index);
    size_t n;
    switch (id) {
    case kArgVarutilTofull: n = SjisToFullWidth(text, work, sizeof work); break;
    case kArgVarutilTohalf: n = SjisToHalfWidth(text, work, sizeof work); break;
    default:
        // Case mapping works in place, so A's text is first copied into work, cut to the buffer.
        n = SjisCopyClamped(work, sizeof work, text, std::strlen(text));
        if (id == kArgVarutilUpper) UpperCaseSjis(work);
        else if (id == kArgVarutilMbupper) UpperCaseCp932(work);
        else if (id == kArgVarutilLower) LowerCaseSjis(work);
        else LowerCaseCp932(work);
        break;
    }
    SetStringElementN(b.number, b.index, work, static_cast<uint32_t>(n));
    return 0;
}

}  // namespace

int32_t CmdVariableUtility() {
    if (DecodeCommandArgs(kCmdVarutil) != 0) return -1;
    ArgVariable a = ArgRef(kArgVarutilA), b = ArgRef(kArgVarutilB);
    // Convert, substring and erase each end the command, so only the first one present runs.
    if (HasArg(kArgVarutilConvert)) return ConvertValue(a, b);
    if (HasArg(kArgVarutilSubstr)) return EditRange(a, b, true);
    if (HasArg(kArgVarutilErase)) return EditRange(a, b, false);
    // Each conversion given runs in this order on A's current text. When B is a different element,
    // the result of the last one is what remains.
    for (uint32_t id : {kArgVarutilTofull, kArgVarutilTohalf, kArgVarutilUpper, kArgVarutilMbupper, kArgVarutilLower,
                        kArgVarutilMblower}) {
        if (HasArg(id) && ConvertText(id, a, b) != 0) return -1;
    }
    // Resize, insert and remove can all run, in that order, on A; the first failure stops the
    // rest.
    if (HasArg(kArgVarutilResize) && ResizeCommand(a.number) != 0) return -1;
    if (HasArg(kArgVarutilInsert) && InsertCommand(a.number) != 0) return -1;
    if (HasArg(kArgVarutilRemove) && DeleteCommand(a.number) != 0) return -1;
    return 0;
}

namespace {

// The search: the index of the first of A's first dims[0] elements equal to the key.
int64_t SearchArray(uint32_t number) {
    // Returns the matching index, or -1 when no element from start on matches, or 0 for a missing
    // variable or an unknown type.
    const VariableRecord* v = FindVariable(number);
    if (!v) return 0;
    int64_t start = ArgInt(kArgVarinfoFrom);
    if (start < 0) start = 0;
    int64_t n = v->dims[0];
    // The scan stays within the stored elements even when dims[0] is larger.
    if (n > v->elementCount) n = v->elementCount;
    switch (v->type) {
    case 1: {
        int64_t key = ArgInt(kArgVarinfoKey);
        for (int64_t i = start; i < n; ++i)
            if (GetIntElement(number, static_cast<int32_t>(i)) == key) return i;
        return -1;
    }
    case 2: {
        // The real key comes from an integer argument, converted to double before the exact
        // comparison.
        double key = static_cast<double>(ArgInt(kArgVarinfoKeyreal));
        for (int64_t i = start; i < n; ++i)
            if (GetFloatElement(number, static_cast<int32_t>(i)) == key) return i;
        return -1;
    }
    case 3: {
        const char* key = ArgString(kArgVarinfoKeystr);
        for (int64_t i = start; i < n; ++i)
            if (std::strcmp(ElementText(number, static_cast<int32_t>(i)), key) == 0) return i;
        return -1;
    }
    default: return 0;
    }
}

}  // namespace

int32_t CmdGetVariableInfo() {
    if (DecodeCommandArgs(kCmdVarinfo) != 0) return -1;
    ArgVariable a = ArgRef(kArgVarinfoA), out = ArgRef(kArgVarinfoOut);
    // The questions are tried in id order, the first one given answers.
    static_assert(kArgVarinfoType < kArgVarinfoCharbytes && kArgVarinfoCharbytes < kArgVarinfoDims &&
                  kArgVarinfoDims < kArgVarinfoDim1 && kArgVarinfoDim8 < kArgVarinfoLength &&
                  kArgVarinfoLength < kArgVarinfoSearch);
    uint32_t id = kArgVarinfoType;
    while (id <= kArgVarinfoSearch && !HasArg(id)) ++id;
    // When none of the ids is present, nothing is stored.
    if (id > kArgVarinfoSearch) return 0;
    const VariableRecord* v = FindVariable(a.number);
    int64_t value = 0;
    if (id == kArgVarinfoType) {
        value = v ? v->type : 0;
    } else if (id == kArgVarinfoCharbytes) {
        if (TypeOf(a.number) != 3) return ReportAndFail(kErrNotAStringVariable);
        const char* text = ElementText(a.number, a.index);
        if (!*text) {
            ReportErrorAtLine(kErrEmptyText, 1, CommandNameTable[kCmdVarinfo], ArgumentNameTable[kCmdVarinfo][kArgVarinfoCharbytes]);
            return -1;
        }
        // Gives the byte length of the first character, 1 or 2. An empty text is an error rather
        // than 0.
        value = static_cast<int64_t>(SjisCharLength(text));
    } else if (id == kArgVarinfoDims) {
        value = v ? v->dimCount : 0;
    } else if (id <= kArgVarinfoDim8) {
        value = v ? v->dims[id - kArgVarinfoDim1] : 0;
    } else if (id == kArgVarinfoLength) {
        if (TypeOf(a.number) != 3) return ReportAndFail(kErrNotAStringVariable);
        // Counts characters, so each double-byte character adds 1.
        value = static_cast<int64_t>(SjisCharCount(ElementText(a.number, a.index)));
    } else {
        value = SearchArray(a.number);
    }
    SetIntElement(out.number, out.index, value);
    return 0;
}
