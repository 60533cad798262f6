// Compound assignments to one element of an integer or a real variable.
#include <cmath>

#include "engine/script/arithmetic.h"
#include "engine/script/variables.h"

// Filled by InstallArrayAssignTable. Row 0 holds the integer assignments and row 1 the real ones,
// and each column is the operator number of IntAssignOp.
ArrayAssignTableType ArrayAssignTable;

namespace {

template <class Op>
int32_t OnInt(uint32_t number, int32_t index, Op op) {
    // A null element pointer makes the assignment return -1; otherwise the new value is stored and
    // the result is 0.
    int64_t* e = IntElementPtr(number, index);
    if (!e) return -1;
    *e = op(*e);
    return 0;
}

template <class Op>
int32_t OnFloat(uint32_t number, int32_t index, Op op) {
    double* e = FloatElementPtr(number, index);
    if (!e) return -1;
    *e = op(*e);
    return 0;
}

// Operators without a real form work on both values truncated to integers.
template <class Op>
int32_t OnFloatAsInt(uint32_t number, int32_t index, double v, Op op) {
    // Example: element 7.9 with v = -2.5 truncates to 7 and -2; their AND is 6, stored as 6.0.
    return OnFloat(number, index, [&](double e) { return static_cast<double>(op(RealToInt(e), RealToInt(v))); });
}

template <uint32_t op>
int32_t AssignInt(uint32_t n, int32_t i, int64_t v) {
    return OnInt(n, i, [v](int64_t e) { return CombineIntAssign(op, e, v); });
}

int32_t AssignFloatSet(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double) { return v; }); }
int32_t AssignFloatAdd(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e + v; }); }
int32_t AssignFloatSub(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e - v; }); }
int32_t AssignFloatMul(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e * v; }); }
int32_t AssignFloatDiv(uint32_t n, int32_t i, double v) {
    // A zero or not-a-number divisor keeps the element, the same as the integer rule.
    return OnFloat(n, i, [v](double e) { return (v == 0.0 || std::isnan(v)) ? e : e / v; });
}
int32_t AssignFloatMod(uint32_t n, int32_t i, double v) {
    // A divisor that truncates to 0, such as 0.7, would make WrapRem divide by zero. The element
    // is kept instead, and -1 is still returned when it has no element pointer.
    if (v == 0.0 || std::isnan(v) || RealToInt(v) == 0) return FloatElementPtr(n, i) ? 0 : -1;
    return OnFloatAsInt(n, i, v, WrapRem);
}
int32_t AssignFloatAnd(uint32_t n, int32_t i, double v) {
    return OnFloatAsInt(n, i, v, [](int64_t a, int64_t b) { return a & b; });
}
int32_t AssignFloatOr(uint32_t n, int32_t i, double v) {
    return OnFloatAsInt(n, i, v, [](int64_t a, int64_t b) { return a | b; });
}
int32_t AssignFloatXor(uint32_t n, int32_t i, double v) {
    return OnFloatAsInt(n, i, v, [](int64_t a, int64_t b) { return a ^ b; });
}

}  // namespace

void InstallArrayAssignTable() {
    // The column order must follow the IntAssignOp numbers, because callers index the table by
    // operator number.
    ArrayAssignTable = {
        {AssignInt<kIntSet>, AssignInt<kIntAdd>, AssignInt<kIntSub>, AssignInt<kIntMul>, AssignInt<kIntDiv>,
         AssignInt<kIntMod>, AssignInt<kIntAnd>, AssignInt<kIntOr>, AssignInt<kIntXor>},
        {AssignFloatSet, AssignFloatAdd, AssignFloatSub, AssignFloatMul, AssignFloatDiv, AssignFloatMod,
         AssignFloatAnd, AssignFloatOr, AssignFloatXor},
    };
}
