#include "engine/script/variable_commands.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/allocation.h"
#include "engine/base/errors.h"
#include "engine/script/variables.h"

namespace {

// Allocates `n` elements of `size` bytes, zero-filled, or reports that memory ran out.
void* AllocElements(size_t n, size_t size) {
    void* p = AllocateZeroedMemory(n, size);
    if (!p) ReportErrorNoArgs(kErrOutOfMemory, 1);
    return p;
}

// New string elements from `keep` to `n`: empty texts of capacity 1.
bool FillEmptyTexts(char** texts, uint16_t* capacities, size_t keep, size_t n) {
    for (size_t i = keep; i < n; ++i) {
        texts[i] = static_cast<char*>(AllocateZeroedMemory(1, 1));
        if (!texts[i]) {
            for (size_t k = keep; k < i; ++k) std::free(texts[k]);
            ReportErrorNoArgs(kErrOutOfMemory, 1);
            return false;
        }
        capacities[i] = 1;
    }
    return true;
}

}  // namespace

int32_t ResizeArrayVariable(uint32_t number, int32_t newSize) {
    VariableRecord* v = FindVariable(number);
    if (!v || v->type == 0) return 0;
    // A size the element limits refuse leaves the record as it is: its storage must keep
    // matching its element count.
    if (newSize > kMaxElements) {
        ReportErrorAtLine(kErrTooManyElements, 1, static_cast<int>(kMaxElements));
        return -1;
    }
    if (newSize < 1) {
        ReportErrorAtLineNoArgs(kErrBadArraySize, 1);
        return -1;
    }
    // Only the array of the record's own type holds elements; without one nothing is kept.
    bool stored = (v->type == 1 && v->intValues) || (v->type == 2 && v->floatValues) || (v->type == 3 && v->stringValues);
    int64_t old = stored ? v->elementCount : 0;
    size_t n = static_cast<size_t>(newSize);
    size_t keep = static_cast<size_t>(old < newSize ? old : newSize);
    if (v->type == 1) {
        auto* values = static_cast<int64_t*>(AllocElements(n, sizeof(int64_t)));
        if (!values) return -1;
        if (keep) std::memcpy(values, v->intValues, keep * sizeof(int64_t));
        std::free(v->intValues);
        v->intValues = values;
    } else if (v->type == 2) {
        auto* values = static_cast<double*>(AllocElements(n, sizeof(double)));
        if (!values) return -1;
        if (keep) std::memcpy(values, v->floatValues, keep * sizeof(double));
        std::free(v->floatValues);
        v->floatValues = values;
    } else if (v->type == 3) {
        auto** texts = static_cast<char**>(AllocElements(n, sizeof(char*)));
        auto* capacities = texts ? static_cast<uint16_t*>(AllocElements(n, sizeof(uint16_t))) : nullptr;
        if (!capacities || !FillEmptyTexts(texts, capacities, keep, n)) {
            std::free(texts);
            std::free(capacities);
            return -1;
        }
        if (keep) {
            std::memcpy(texts, v->stringValues, keep * sizeof(char*));
            std::memcpy(capacities, v->stringCapacities, keep * sizeof(uint16_t));
        }
        for (int64_t i = static_cast<int64_t>(keep); i < old; ++i) std::free(v->stringValues[i]);
        std::free(v->stringValues);
        std::free(v->stringCapacities);
        v->stringValues = texts;
        v->stringCapacities = capacities;
    }
    v->dims[0] = static_cast<uint32_t>(newSize);
    return CheckVariableSize(number) == 0 ? 0 : -1;
}
