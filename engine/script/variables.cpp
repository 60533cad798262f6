// Variable records: allocation of element storage and the element accessors.
#include "engine/script/variables.h"

#include <cstdlib>
#include <cstring>

#include "engine/script/arithmetic.h"
#include "engine/base/allocation.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/sjis.h"

// Indexed by variable number and holding g_VariableCount entries; FindVariable answers NULL when
// the table is unset or the number is at or above the count.
VariableRecord** g_VariableTable;
uint32_t g_VariableCount;

namespace {

// Reports the error code and answers -1, so callers can write "return Fail(code)".
int32_t Fail(uint32_t code) {
    ReportErrorAtLineNoArgs(code, 1);
    return -1;
}

// Negative indexes and indexes at or past elementCount are rejected, so a record with elementCount
// 0 rejects every index.
bool InRange(const VariableRecord* r, int64_t index) { return index >= 0 && index < r->elementCount; }

// Frees the arrays, which were allocated for `count` elements.
void FreeStorage(VariableRecord* r, int64_t count) {
    // Only the first `count` texts are freed, because a string declaration that failed part way
    // has made only that many. All four pointers are then nulled, so the accessors see missing
    // storage and a second free does nothing.
    if (r->stringValues)
        for (int64_t i = 0; i < count; ++i) std::free(r->stringValues[i]);
    std::free(r->intValues);
    std::free(r->floatValues);
    std::free(r->stringValues);
    std::free(r->stringCapacities);
    r->intValues = nullptr;
    r->floatValues = nullptr;
    r->stringValues = nullptr;
    r->stringCapacities = nullptr;
}

// Sets the type and the element count from the dimensions; on success the old arrays (sized by
// the old count) are freed, so that only arrays of the new type and count remain.
VariableRecord* BeginAlloc(uint32_t number, uint8_t type) {
    VariableRecord* r = FindVariable(number);
    if (!r) {
        Fail(kErrNoVariable);
        return nullptr;
    }
    r->type = type;
    // The old count is read before CheckVariableSize, which rewrites elementCount for the new
    // dimensions, while the old string array still holds oldCount texts.
    int64_t oldCount = r->elementCount;
    if (CheckVariableSize(number)) return nullptr;
    FreeStorage(r, oldCount);
    return r;
}

void* AllocArray(int64_t count, size_t size) {
    // After CheckVariableSize the count is at most kMaxElements, so for 8-byte elements the
    // product is at most 32,000,000 bytes.
    return AllocateMemory(static_cast<size_t>(count) * size);
}

}  // namespace

VariableRecord* FindVariable(uint32_t number) {
    return (g_VariableTable && number < g_VariableCount) ? g_VariableTable[number] : nullptr;
}

int64_t* IntElementPtr(uint32_t number, int64_t index) {
    VariableRecord* r = FindVariable(number);
    return (r && r->type == 1 && r->intValues && InRange(r, index)) ? &r->intValues[index] : nullptr;
}

double* FloatElementPtr(uint32_t number, int64_t index) {
    VariableRecord* r = FindVariable(number);
    return (r && r->type == 2 && r->floatValues && InRange(r, index)) ? &r->floatValues[index] : nullptr;
}

void FreeVariableStorage(VariableRecord* record) { FreeStorage(record, record->elementCount); }

// A failed check leaves the element count as it was, so that it keeps matching the storage.
int32_t CheckVariableSize(uint32_t number) {
    VariableRecord* r = FindVariable(number);
    if (!r) return Fail(kErrNoVariable);
    // dims holds 8 entries. A dimCount of 0 skips both loops and gives a count of 1.
    if (r->dimCount < 0 || r->dimCount > 8) return Fail(kErrBadArraySize);
    for (int k = 0; k < r->dimCount; ++k)
        if (r->dims[k] == 0) return Fail(kErrBadArraySize);
    int64_t count = 1;
    for (int k = 0; k < r->dimCount; ++k) {
        count *= r->dims[k];  // at most 4,000,000 times 2^32: no overflow
        // The count is checked after each multiplication. For example, dims {2000, 3000} give 2000
        // and then 6,000,000, which is above 4,000,000, so the check reports and stops.
        if (count > kMaxElements) {
            ReportErrorAtLine(kErrTooManyElements, 1, static_cast<int>(kMaxElements));
            return -1;
        }
    }
    // elementCount is written only here, once every check has passed.
    r->elementCount = count;
    return 0;
}

namespace {

template <class T>
int32_t AllocNumbers(uint32_t number, uint8_t type, T* VariableRecord::*values, T initial) {
    VariableRecord* r = BeginAlloc(number, type);
    if (!r) return -1;
    T* a = static_cast<T*>(AllocArray(r->elementCount, sizeof(T)));
    r->*values = a;
    if (!a) return Fail(kErrOutOfMemory);
    for (int64_t i = 0; i < r->elementCount; ++i) a[i] = initial;
    return 0;
}

}  // namespace

int32_t AllocIntVariable(uint32_t number, int64_t initial) {
    return AllocNumbers(number, 1, &VariableRecord::intValues, initial);
}

int32_t AllocFloatVariable(uint32_t number, double initial) {
    return AllocNumbers(number, 2, &VariableRecord::floatValues, initial);
}

int32_t AllocStringVariable(uint32_t number, const char* text, uint32_t length) {
    VariableRecord* r = BeginAlloc(number, 3);
    if (!r) return -1;
    if (!text) length = 0;
    // A NULL text becomes empty texts. The length is clamped to at most 65534 between Shift JIS
    // characters, so length + 1 fits the 16-bit capacity.
    length = static_cast<uint32_t>(SjisClampLength(text ? text : "", length, kMaxStringElementText));
    // The arrays are zeroed so that slots not yet filled hold NULL pointers and zero capacities.
    r->stringValues = static_cast<char**>(AllocateZeroedMemory(static_cast<size_t>(r->elementCount), sizeof(char*)));
    r->stringCapacities = static_cast<uint16_t*>(AllocateZeroedMemory(static_cast<size_t>(r->elementCount), sizeof(uint16_t)));
    if (!r->stringValues || !r->stringCapacities) {
        // No element texts exist yet, so a count of 0 frees only the two pointer arrays.
        FreeStorage(r, 0);
        return Fail(kErrOutOfMemory);
    }
    for (int64_t i = 0; i < r->elementCount; ++i) {
        char* e = static_cast<char*>(AllocateMemory(length + 1));
        if (!e) {
            // Nothing of a declaration that ran out of memory stays allocated: the error dialog
            // and the shutdown still need memory.
            FreeStorage(r, i);
            return Fail(kErrOutOfMemory);
        }
        if (length) std::memcpy(e, text, length);
        e[length] = 0;
        r->stringValues[i] = e;
        // The capacity counts the terminating zero.
        r->stringCapacities[i] = static_cast<uint16_t>(length + 1);
    }
    return 0;
}

int64_t GetIntElement(uint32_t number, int32_t index) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return 0;
    // Numbers below 1000 are system variables. Their value is computed instead of read from
    // storage, but the record must still exist and the index must be in range.
    if (number < 1000) return GetSystemIntVariable(number, index);
    int64_t* e = IntElementPtr(number, index);
    return e ? *e : 0;
}

double GetFloatElement(uint32_t number, int32_t index) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return 0.0;
    if (number < 1000) return GetSystemFloatVariable(number, index);
    double* e = FloatElementPtr(number, index);
    return e ? *e : 0.0;
}

char* GetStringElement(uint32_t number, int32_t index) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index) || r->type != 3 || !r->stringValues) return nullptr;
    if (number < 1000) {
        // The record's own element caches the computed text.
        static char work[kExprTextSize];
        GetSystemStringVariable(number, index, work);
        // The returned pointer is the element itself and stays valid until that element is next
        // written. It is NULL if storing the text failed.
        if (SetStringElement(number, index, work)) return nullptr;
    }
    return r->stringValues[index];
}

int32_t SetIntElement(uint32_t number, int32_t index, int64_t value) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return -1;
    // An integer written to a real variable is converted. Any type other than integer or real
    // reports kErrWrongType.
    if (r->type == 1) {
        if (!r->intValues) return -1;
        r->intValues[index] = value;
        return 0;
    }
    if (r->type == 2) {
        if (!r->floatValues) return -1;
        r->floatValues[index] = static_cast<double>(value);
        return 0;
    }
    return Fail(kErrWrongType);
}

int32_t SetFloatElement(uint32_t number, int32_t index, double value) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return -1;
    if (r->type == 1) {
        if (!r->intValues) return -1;
        // A real written to an integer variable goes through RealToInt.
        r->intValues[index] = RealToInt(value);
        return 0;
    }
    if (r->type == 2) {
        if (!r->floatValues) return -1;
        r->floatValues[index] = value;
        return 0;
    }
    return Fail(kErrWrongType);
}

int32_t SetStringElementN(uint32_t number, int32_t index, const char* text, uint32_t n) {
    VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return -1;
    if (r->type != 3) return Fail(kErrWrongType);
    if (!r->stringValues || !r->stringCapacities) return -1;
    // A NULL text is stored as an empty text.
    if (!text) text = "", n = 0;
    // The capacity is 16 bits wide: longer texts are cut between characters.
    n = static_cast<uint32_t>(SjisClampLength(text, n, kMaxStringElementText));
    char*& e = r->stringValues[index];
    uint16_t& capacity = r->stringCapacities[index];
    // A missing element counts as capacity 0, so it is allocated below.
    if (!e) capacity = 0;
    if (capacity < n + 1) {
        // The text may lie inside the element itself, for example part of the same text.
        // Reallocation can move the block, so the offset is kept and text is rebased. For example,
        // with capacity 10, text at e + 3 and n 20, text becomes grown + 3.
        bool inside = e && text >= e && text < e + capacity;
        size_t offset = inside ? static_cast<size_t>(text - e) : 0;
        char* grown = static_cast<char*>(ReallocateMemory(e, n + 1));
        if (!grown) return Fail(kErrOutOfMemory);
        e = grown;
        capacity = static_cast<uint16_t>(n + 1);
        if (inside) text = grown + offset;
    }
    // memmove rather than memcpy, because the source may overlap the element.
    std::memmove(e, text, n);
    e[n] = 0;
    return 0;
}

void StoreEmptyElement(uint32_t number, int32_t index) {
    const VariableRecord* r = FindVariable(number);
    if (!r || !InRange(r, index)) return;
    // Integer and real elements both receive 0 through SetIntElement, which converts it to 0.0 for
    // a real.
    if (r->type == 3) SetStringElement(number, index, "");
    else SetIntElement(number, index, 0);
}

int32_t SetStringElement(uint32_t number, int32_t index, const char* text) {
    // The length comes from strlen; a NULL text passes length 0.
    return SetStringElementN(number, index, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}
