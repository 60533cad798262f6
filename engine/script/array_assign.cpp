// Compound assignments to one element of an integer or a real variable.
#include <cmath>

#include "engine/script/arithmetic.h"
#include "engine/script/variables.h"

ArrayAssignTableType ArrayAssignTable;

namespace {

template <class Op>
int32_t OnInt(uint32_t number, int32_t index, Op op) {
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
    return OnFloat(number, index, [&](double e) { return static_cast<double>(op(RealToInt(e), RealToInt(v))); });
}

int32_t AssignIntSet(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t) { return v; }); }
int32_t AssignIntAdd(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return WrapAdd(e, v); }); }
int32_t AssignIntSub(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return WrapSub(e, v); }); }
int32_t AssignIntMul(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return WrapMul(e, v); }); }
int32_t AssignIntDiv(uint32_t n, int32_t i, int64_t v) {
    return OnInt(n, i, [v](int64_t e) { return v == 0 ? e : WrapDiv(e, v); });
}
int32_t AssignIntMod(uint32_t n, int32_t i, int64_t v) {
    return OnInt(n, i, [v](int64_t e) { return v == 0 ? e : WrapRem(e, v); });
}
int32_t AssignIntAnd(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return e & v; }); }
int32_t AssignIntOr(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return e | v; }); }
int32_t AssignIntXor(uint32_t n, int32_t i, int64_t v) { return OnInt(n, i, [v](int64_t e) { return e ^ v; }); }

int32_t AssignFloatSet(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double) { return v; }); }
int32_t AssignFloatAdd(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e + v; }); }
int32_t AssignFloatSub(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e - v; }); }
int32_t AssignFloatMul(uint32_t n, int32_t i, double v) { return OnFloat(n, i, [v](double e) { return e * v; }); }
int32_t AssignFloatDiv(uint32_t n, int32_t i, double v) {
    return OnFloat(n, i, [v](double e) { return (v == 0.0 || std::isnan(v)) ? e : e / v; });
}
int32_t AssignFloatMod(uint32_t n, int32_t i, double v) {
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
    ArrayAssignTable = {
        {AssignIntSet, AssignIntAdd, AssignIntSub, AssignIntMul, AssignIntDiv, AssignIntMod, AssignIntAnd,
         AssignIntOr, AssignIntXor},
        {AssignFloatSet, AssignFloatAdd, AssignFloatSub, AssignFloatMul, AssignFloatDiv, AssignFloatMod,
         AssignFloatAnd, AssignFloatOr, AssignFloatXor},
    };
}
