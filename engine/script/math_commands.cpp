/*
 * Runs the mathematics and projection commands of the script machine. CmdMathFunction decodes its
 * instruction and picks the first function argument present, in kMathFunctionIds order. It stores
 * one result in the element named by the output argument, sending the real functions through
 * MathFunctionValue. CmdComputeProjection copies the leading elements of an integer and a real
 * variable into local arrays, lets ComputeProjection work on them and writes four results back
 * into the real variable. Both return -1 only when decoding fails, otherwise 0.
 */
#include "engine/script/math_commands.h"

#include <cmath>
#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/script/arithmetic.h"
#include "engine/script/script_commands.h"
#include "engine/data/data_file.h"
#include "engine/script/expression.h"
#include "engine/base/random.h"
#include "engine/script/variables.h"

namespace {

// An operand left out of the instruction counts as 0.
double OperandToFloat(uint32_t id) {
    int p = ArgPos(id);
    return p ? EvalRawArgToFloat(p) : 0.0;
}

// This evaluates the operand's raw code as a real expression with EvalExprFloat rather than
// through EvalRawArgToFloat; only sine and cosine read their operand this way.
double OperandReal(uint32_t id) {
    int p = ArgPos(id);
    return p ? EvalExprFloat(g_ArgRawCode[p], static_cast<int32_t>(g_ArgCodeLength[p])) : 0.0;
}

int64_t OperandToInt(uint32_t id) {
    int p = ArgPos(id);
    return p ? EvalRawArgToInt(p) : 0;
}

void StoreAbsolute(ArgVariable out) {
    int p = ArgPos(kArgMathX);
    // A missing operand counts as type 1, so it takes the integer path and stores 0; an expression
    // type outside 0 to 4 stores nothing at all.
    uint32_t type = p ? g_ArgExprType[p] : 1;
    if (type <= 1 || type == 3) {
        int64_t v = OperandToInt(kArgMathX);
        // Negating the most negative value wraps to itself instead of overflowing.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        SetIntElement(out.number, out.index, static_cast<int64_t>(magnitude));
    } else if (type == 2 || type == 4) {
        SetFloatElement(out.number, out.index, std::fabs(OperandToFloat(kArgMathX)));
    }
}

// Reads element k of a numeric variable as the projection needs it; anything that is not a
// number of that variable reads 0.
int64_t ProjectionInt(uint32_t number, int32_t k) {
    if (number < 1000) return GetIntElement(number, k);
    const VariableRecord* v = FindVariable(number);
    if (!v || k >= v->elementCount) return 0;
    // A real element is converted through RealToInt; string and other types read 0, as for a
    // missing record.
    if (v->type == 1) return GetIntElement(number, k);
    if (v->type == 2) return RealToInt(GetFloatElement(number, k));
    return 0;
}

double ProjectionFloat(uint32_t number, int32_t k) {
    if (number < 1000) return GetFloatElement(number, k);
    const VariableRecord* v = FindVariable(number);
    if (!v || k >= v->elementCount) return 0.0;
    if (v->type == 2) return GetFloatElement(number, k);
    if (v->type == 1) return static_cast<double>(GetIntElement(number, k));
    return 0.0;
}

}  // namespace

int32_t CmdMathFunction() {
    if (DecodeCommandArgs(kCmdMath) != 0) return -1;
    uint32_t id = 0;
    // Only the first id found counts, so an instruction carrying both sine and power arguments
    // computes sine.
    for (uint32_t candidate : kMathFunctionIds) {
        if (HasArg(candidate)) {
            id = candidate;
            break;
        }
    }
    // With no function argument nothing is stored and the thread still goes on.
    if (id == 0) return 0;
    ArgVariable out = ArgRef(kArgMathOut);
    switch (id) {
    case kArgMathSin:
    case kArgMathCos:
        SetFloatElement(out.number, out.index, MathFunctionValue(id, OperandReal(kArgMathX), 0.0));
        break;
    case kArgMathAbs:
        StoreAbsolute(out);
        break;
    case kArgMathRandom: {
        int64_t a = OperandToInt(kArgMathX);
        int64_t b = OperandToInt(kArgMathY);
        SetIntElement(out.number, out.index, RandomInRange(a, b));
        break;
    }
    case kArgMathCrc32: {
        const char* text = ArgString(kArgMathText);
        SetIntElement(out.number, out.index, Crc32(text, static_cast<uint32_t>(std::strlen(text))));
        break;
    }
    default: {
        double x = OperandToFloat(kArgMathX);
        // Only the two-argument functions read Y; for every other id y is 0.0 and
        // MathFunctionValue ignores it.
        double y = (id == kArgMathAtan2 || id == kArgMathPow) ? OperandToFloat(kArgMathY) : 0.0;
        SetFloatElement(out.number, out.index, MathFunctionValue(id, x, y));
        break;
    }
    }
    return 0;
}

int32_t CmdComputeProjection() {
    if (DecodeCommandArgs(kCmdProjection) != 0) return -1;
    // Both variables are required; if either is missing, nothing is read or written and the
    // command still returns 0.
    if (!HasArg(kArgProjectionInts) || !HasArg(kArgProjectionReals)) return 0;
    uint32_t iv = ArgRef(kArgProjectionInts).number;
    uint32_t fv = ArgRef(kArgProjectionReals).number;
    int64_t I[kProjectionIntInputs];
    double F[kProjectionFloatInputs];
    for (int k = 0; k < kProjectionIntInputs; ++k) I[k] = ProjectionInt(iv, k);
    for (int k = 0; k < kProjectionFloatInputs; ++k) F[k] = ProjectionFloat(fv, k);
    double out[4];
    ComputeProjection(I, F, out);
    // Results land in F[31..34] only where the real variable has that element: with 33 elements
    // only out[0] and out[1] are written, and with no record found count is 0 and nothing is
    // written.
    const VariableRecord* f = FindVariable(fv);
    int64_t count = f ? f->elementCount : 0;
    for (int k = 0; k < 4; ++k) {
        int32_t index = kProjectionFirstOutput + k;
        if (index < count) SetFloatElement(fv, index, out[k]);
    }
    return 0;
}
