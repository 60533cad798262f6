#include "engine/script/command_args.h"

#include <cstdlib>
#include <cstring>

#include "display/window/engine_window.h"
#include "engine/script/command_ids.h"
#include "engine/script/script_commands.h"
#include "engine/script/compiled_tables.h"
#include "engine/base/run_state.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/vm.h"

uint32_t g_ArgId[kArgPositions];
uint32_t g_ArgExprType[kArgPositions];
uint32_t g_ArgAssignOp[kArgPositions];
uint32_t g_ArgCodeLength[kArgPositions];
uint32_t g_ArgCodeOffset[kArgPositions];
int64_t g_ArgIntValue[kArgPositions];
char* g_ArgStringValue[kArgPositions];
const uint8_t* g_ArgRawCode[kArgPositions];
uint32_t g_ArgRefVariable[kArgPositions];
uint32_t g_ArgRefIndex[kArgPositions];
uint8_t g_ArgRefWhole[kArgPositions];
uint8_t g_ArgPosition[kArgPositions];
uint8_t g_ArgCount;

const ArgumentRangeTableType ArgumentRangeTable = {
    //  0  1  2  3  4  5  6  7  8  9  10  11   12   13   14    15    16   17    18    19    20    21   22
    {0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0,  0,   1,   0,   0,    1,    128, 0,    1,    0,    1,    16,  128},
    {0, 0, 0, 1, 2, 3, 3, 4, 8, 15, 18, 256, 256, 512, 1024, 1024, 1024, 2048, 2048, 8192, 8192, 8192, 8192},
};

namespace {

int32_t MainWindowSize(bool height) {
    const WindowRecord* main = g_WindowRecords[0];
    if (!main) return 0;
    return height ? main->height : main->width;
}

const char* CommandName(uint8_t slot) { return slot < kCommandSlots ? CommandNameTable[slot] : ""; }

void ReportRange(uint32_t error, uint8_t slot, uint8_t id, uint8_t code, int64_t value) {
    const char* command = CommandName(slot);
    const char* argument = ArgumentNameTable[slot][id];
    const long long v = value;
    switch (error) {
    case kErrArgBelowMinimum:
        ReportErrorAtLine(error, 1, command, argument, v, ArgumentRangeTable.minimum[code]);
        break;
    case kErrArgOutOfRange:
        if (code == 25 || code == 26)
            ReportErrorAtLine(error, 1, command, argument, v, 0, MainWindowSize(code == 26) - 1);
        else
            ReportErrorAtLine(error, 1, command, argument, v, ArgumentRangeTable.minimum[code],
                              ArgumentRangeTable.maximum[code]);
        break;
    case kErrArgTooLarge:
        ReportErrorAtLine(error, 1, command, argument, v, 3);
        break;
    default:
        ReportErrorAtLine(error, 1, command, argument, v);
        break;
    }
}

void CopyReference(int p) {
    g_ArgRefVariable[p] = g_VariableReference.variableNumber;
    g_ArgRefIndex[p] = static_cast<uint32_t>(g_VariableReference.elementIndex);
    g_ArgRefWhole[p] = g_VariableReference.wholeArray;
}

// Decodes the current instruction's arguments for `slot`. Call arguments take every string
// through the string evaluator of type 3: the loader reuses the type bytes of the call's label
// argument for the label index.
int32_t Decode(uint8_t slot, bool callArguments) {
    // Copied from zeros rather than memset: GCC turns this memset into "rep stos", whose start-up
    // alone costs more than the rest of a typical decoding; the copy becomes seven vector stores.
    static constexpr uint8_t kNoPositions[kArgPositions] = {};
    std::memcpy(g_ArgPosition, kNoPositions, sizeof g_ArgPosition);
    const ThreadContext* ctx = g_CurrentContext;
    const uint32_t instruction = g_CurrentInstruction;
    const uint8_t count = ctx->argCounts[instruction];
    // Positions 1 to 99 and ids 0 to 99 are all the tables hold; anything else is damaged data.
    if (count >= kArgPositions) {
        g_ArgCount = 0;
        ReportErrorAtLine(kErrBadArguments, 1, CommandName(slot));
        return -1;
    }
    g_ArgCount = count;
    if (slot >= kCommandSlots) {
        ReportErrorAtLine(kErrBadArguments, 1, "");
        return -1;
    }
    const uint8_t* const kinds = ArgumentKindTable[slot];
    const uint8_t* const checks = ArgumentCheckTable[slot];
    // Read once: the byte stores below may alias it as far as the compiler can tell.
    const uint8_t* const data = ctx->dataSection;
    const ArgumentRecord* record = ctx->argRecords[instruction];
    for (int p = 1; p <= count; ++p, ++record) {
        const uint8_t id = record->argId;
        const uint8_t type = record->exprType;
        if (id >= kArgIds) {
            ReportErrorAtLine(kErrBadArguments, 1, CommandName(slot));
            return -1;
        }
        g_ArgId[p] = id;
        g_ArgExprType[p] = type;
        g_ArgAssignOp[p] = record->assignOp;
        g_ArgCodeLength[p] = record->codeLength;
        g_ArgCodeOffset[p] = record->codeOffset;
        g_ArgPosition[id] = static_cast<uint8_t>(p);

        const uint8_t* code = data + record->codeOffset;
        const auto length = static_cast<int32_t>(record->codeLength);
        const uint8_t kind = kinds[id];
        // A call's label that the loader bound is a constant text that nothing reads.
        const bool boundLabel = callArguments && id == kArgCallLabel && (record->marks & kRecordBoundLabel);
        if ((kind == kArgInteger || kind == kArgString) && !boundLabel) {
            const uint8_t evaluator = (kind == kArgString && callArguments) ? 3 : type;
            if (evaluator < 1 || evaluator > 4) {
                ReportErrorAtLine(kErrBadArguments, 1, CommandName(slot));
                return -1;
            }
            if (kind == kArgInteger) {
                g_ArgIntValue[p] = ExpressionEvaluatorTable.toInt[evaluator](code, length);
            } else {
                if (!g_ArgStringValue[p]) {
                    g_ArgStringValue[p] = static_cast<char*>(std::calloc(1, kArgStringSize));
                    if (!g_ArgStringValue[p]) {
                        ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
                        return -1;
                    }
                }
                // A number's evaluator writes no text: the argument then reads as "", never as
                // the text an earlier command left in this position's buffer.
                g_ArgStringValue[p][0] = 0;
                ExpressionEvaluatorTable.toString[evaluator](g_ArgStringValue[p], code, length);
            }
            CopyReference(p);
        } else if (kind == kArgRaw) {
            g_ArgRawCode[p] = code;
        }

        if (const uint8_t check = checks[id]) {
            if (uint32_t error = ArgumentRangeError(check, g_ArgIntValue[p])) {
                ReportRange(error, slot, id, check, g_ArgIntValue[p]);
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

uint32_t ArgumentRangeError(uint8_t code, int64_t value) {
    const auto low = static_cast<uint32_t>(value);
    switch (code) {
    case 0:
        return 0;
    case 1:
    case 2:
        return value < ArgumentRangeTable.minimum[code] ? kErrArgBelowMinimum : 0;
    case 23:
        return low + 1u > 0x1000000u ? kErrArgColourOrNone : 0;
    case 24:
        return low > 0xFFFFFFu ? kErrArgColour : 0;
    case 25:
    case 26:
        return low > static_cast<uint32_t>(MainWindowSize(code == 26) - 1) ? kErrArgOutOfRange : 0;
    case 27:
        if (value < 0) return kErrArgNegative;
        return value >= 4 ? kErrArgTooLarge : 0;
    default:
        break;
    }
    if (code > 22) return 0;
    const auto minimum = static_cast<uint32_t>(ArgumentRangeTable.minimum[code]);
    const auto span = static_cast<uint32_t>(ArgumentRangeTable.maximum[code]) - minimum;
    return low - minimum > span ? kErrArgOutOfRange : 0;
}

int32_t DecodeCommandArgs(uint8_t slot) { return Decode(slot, false); }
int32_t DecodeCallArgs(uint8_t slot) { return Decode(slot, true); }

// Wrapping arithmetic is done on unsigned values: signed overflow would be undefined.
int64_t ApplyAssignOp(uint32_t op, int64_t old, int64_t operand) {
    const auto a = static_cast<uint64_t>(old), b = static_cast<uint64_t>(operand);
    switch (op) {
    case kAssign:
        return operand;
    case kAssignAdd:
        return static_cast<int64_t>(a + b);
    case kAssignSubtract:
        return static_cast<int64_t>(a - b);
    case kAssignMultiply:
        return static_cast<int64_t>(a * b);
    case kAssignDivide:
        if (operand == 0) return old;
        // INT64_MIN / -1 traps on x86; its wrapped quotient is INT64_MIN itself.
        if (operand == -1) return static_cast<int64_t>(0 - a);
        return old / operand;
    default:
        return old;
    }
}

int64_t ApplyAssignOpClamped(uint32_t op, int64_t old, int64_t operand, int64_t min, int64_t max) {
    const int64_t r = ApplyAssignOp(op, old, operand);
    switch (op) {
    case kAssignAdd:
        return r > max ? max : r;
    case kAssignSubtract:
        return r < min ? min : r;
    case kAssignDivide:
        if (operand == 0) return r;
        [[fallthrough]];
    case kAssignMultiply:
        return r < min ? min : (r > max ? max : r);
    default:
        return r;
    }
}

int64_t ApplyAssignOpMin(uint32_t op, int64_t old, int64_t operand, int64_t min) {
    const int64_t r = ApplyAssignOp(op, old, operand);
    switch (op) {
    case kAssignDivide:
        if (operand == 0) return r;
        [[fallthrough]];
    case kAssignSubtract:
    case kAssignMultiply:
        return r < min ? min : r;
    default:
        return r;
    }
}

// Commands without an effect of their own: decoding still evaluates and range-checks them.
int32_t CmdArgsOnly0() { return DecodeCommandArgs(kCmdCheckargs) ? -1 : 0; }
int32_t CmdArgsOnly14() { return DecodeCommandArgs(kCmdArgsonly14) ? -1 : 0; }
int32_t CmdArgsOnly52() { return DecodeCommandArgs(kCmdArgsonly52) ? -1 : 0; }
int32_t CmdArgsOnly53() { return DecodeCommandArgs(kCmdArgsonly53) ? -1 : 0; }
int32_t CmdArgsOnly54() { return DecodeCommandArgs(kCmdArgsonly54) ? -1 : 0; }
int32_t CmdArgsOnly59() { return DecodeCommandArgs(kCmdArgsonly59) ? -1 : 0; }
int32_t CmdArgsOnly71() { return DecodeCommandArgs(kCmdArgsonly71) ? -1 : 0; }
int32_t CmdArgsOnly83() { return DecodeCommandArgs(kCmdArgsonly83) ? -1 : 0; }

int32_t CmdSetOptionBytes() {
    if (DecodeCommandArgs(kCmdOptions)) return -1;
    // Option byte n is argument n + 1 (opt1 is id 2); ids stop at 99, so bytes 99 and 100 are
    // never set here.
    static_assert(kArgOptionsOpt1 == 2);
    for (int n = 1; n + 1 < kArgPositions; ++n)
        if (uint8_t p = g_ArgPosition[kArgOptionsOpt1 + n - 1]) g_OptionBytes[n] = static_cast<uint8_t>(g_ArgIntValue[p]);
    return 0;
}
