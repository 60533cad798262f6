// A variable table of its own for a test, a fuzz target or a benchmark; the previous table comes
// back when it goes out of scope.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/script/variables.h"

class ScopedVariableTable {
public:
    explicit ScopedVariableTable(uint32_t count) : savedTable(g_VariableTable), savedCount(g_VariableCount) {
        table = new VariableRecord*[count];
        for (uint32_t i = 0; i < count; ++i) table[i] = new VariableRecord{};
        g_VariableTable = table;
        g_VariableCount = count;
        this->count = count;
    }
    ~ScopedVariableTable() {
        for (uint32_t i = 0; i < count; ++i) {
            if (!table[i]) continue;
            FreeVariableStorage(table[i]);
            delete table[i];
        }
        delete[] table;
        g_VariableTable = savedTable;
        g_VariableCount = savedCount;
    }
    ScopedVariableTable(const ScopedVariableTable&) = delete;
    ScopedVariableTable& operator=(const ScopedVariableTable&) = delete;

    VariableRecord& Record(uint32_t number) { return *table[number]; }

    // Sets the dimensions as a declaration does (none: a scalar).
    void Shape(uint32_t number, std::initializer_list<uint32_t> dims) {
        VariableRecord& r = Record(number);
        std::memset(r.dims, 0, sizeof r.dims);
        r.dimCount = static_cast<int8_t>(dims.size());
        int k = 0;
        for (uint32_t d : dims) r.dims[k++] = d;
    }
    int32_t Int(uint32_t number, std::initializer_list<uint32_t> dims = {}, int64_t initial = 0) {
        Shape(number, dims);
        return AllocIntVariable(number, initial);
    }
    int32_t Real(uint32_t number, std::initializer_list<uint32_t> dims = {}, double initial = 0.0) {
        Shape(number, dims);
        return AllocFloatVariable(number, initial);
    }
    int32_t Text(uint32_t number, std::initializer_list<uint32_t> dims = {}, const std::string& initial = "") {
        Shape(number, dims);
        return AllocStringVariable(number, initial.data(), static_cast<uint32_t>(initial.size()));
    }
    // A system variable's record: its type and one element per index that scripts use.
    void System(uint32_t number, uint8_t type, uint32_t elements = 1) {
        if (type == 3) Text(number, {elements});
        else Shape(number, {elements}), Record(number).type = type, Record(number).elementCount = elements;
    }

private:
    VariableRecord** table;
    uint32_t count;
    VariableRecord** savedTable;
    uint32_t savedCount;
};
