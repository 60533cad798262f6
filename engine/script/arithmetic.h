// Script arithmetic on signed 64-bit integers and the real-to-integer conversion.
//
// Scripts overflow freely, so integer arithmetic wraps in two's complement like the hardware does;
// it is done on unsigned values so that no overflow is undefined behaviour in C++.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t WrapAdd(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t WrapMul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
inline int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// Quotient truncated toward zero; the caller handles a zero divisor. INT64_MIN / -1 wraps to
// INT64_MIN instead of trapping.
inline int64_t WrapDiv(int64_t a, int64_t b) { return b == -1 ? WrapNeg(a) : a / b; }
// Remainder with the sign of the dividend; anything % -1 is 0 (INT64_MIN % -1 traps in hardware).
inline int64_t WrapRem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The one rule for every real that becomes an integer: truncation toward zero; a value beyond
// the 64-bit range saturates at INT64_MAX or INT64_MIN; not-a-number gives 0.
inline int64_t RealToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// The assignment operators of an integer element, by their number: = += -= *= /= %= &= |= ^=.
// Dividing by zero keeps the element.
enum IntAssignOp : uint32_t { kIntSet, kIntAdd, kIntSub, kIntMul, kIntDiv, kIntMod, kIntAnd, kIntOr, kIntXor, kIntAssignOps };

inline int64_t CombineIntAssign(uint32_t op, int64_t e, int64_t v) {
    switch (op) {
    case kIntSet: return v;
    case kIntAdd: return WrapAdd(e, v);
    case kIntSub: return WrapSub(e, v);
    case kIntMul: return WrapMul(e, v);
    case kIntDiv: return v == 0 ? e : WrapDiv(e, v);
    case kIntMod: return v == 0 ? e : WrapRem(e, v);
    case kIntAnd: return e & v;
    case kIntOr: return e | v;
    default: return e ^ v;  // kIntXor
    }
}
