// CSV files for scripts: their cells into a string array, or the number of them.
#include <cstdlib>
#include <cstring>

#include "engine/base/named_tree.h"
#include "engine/data/data_file.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"
#include "save/csv_walk.h"
#include "save/save_commands.h"

namespace {


// Loads the file as every data file is named and found (preload cache, compiler files, loose
// files, packs); a failure has been reported.
bool LoadCsvFile(const char* fileName, ResourceSource* source) {
    char name[kEnginePathSize];
    if (NormalizeDataName(name, fileName) < 0) return false;
    *source = ResourceSource{};
    return LoadDataFile(source, name, 1, 1) == 0;
}

struct ArrayOutput {
    uint32_t number;
    uint64_t next;
};

void StoreElement(void* context, const uint8_t* cell, size_t length, bool mark) {
    auto* out = static_cast<ArrayOutput*>(context);
    const uint64_t index = out->next++;
    // Past the largest index an array can have: nothing to store into.
    if (index >= static_cast<uint64_t>(kMaxElements)) return;
    const auto i = static_cast<int32_t>(index);
    if (mark) {
        SetStringElement(out->number, i, kCsvLineMark);
        return;
    }
    // A cell is text: a zero byte in the file ends it.
    const void* zero = length ? std::memchr(cell, 0, length) : nullptr;
    if (zero) length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - cell);
    SetStringElementN(out->number, i, reinterpret_cast<const char*>(cell), static_cast<uint32_t>(length));
}

void CountOnly(void*, const uint8_t*, size_t, bool) {}

}  // namespace

int32_t CmdLoadCsv() {
    if (DecodeCommandArgs(kCmdLoadcsv) != 0) return -1;
    if (!HasArg(kArgLoadcsvFile) || !HasArg(kArgLoadcsvOut)) return 0;
    ResourceSource source;
    if (!LoadCsvFile(ArgString(kArgLoadcsvFile), &source)) return -1;
    ArrayOutput out{ArgRef(kArgLoadcsvOut).number, 0};
    WalkCsv(source.data, source.size, StoreElement, &out);
    std::free(source.data);
    return 0;
}

int32_t CmdCountCsvCells() {
    if (DecodeCommandArgs(kCmdCountcsv) != 0) return -1;
    if (!HasArg(kArgCountcsvFile) || !HasArg(kArgCountcsvCount) || !HasArg(kArgCountcsvOut)) return 0;
    ResourceSource source;
    if (!LoadCsvFile(ArgString(kArgCountcsvFile), &source)) return -1;
    const uint64_t count = WalkCsv(source.data, source.size, CountOnly, nullptr);
    std::free(source.data);
    const ArgVariable out = ArgRef(kArgCountcsvOut);
    SetIntElement(out.number, out.index, static_cast<int64_t>(count));
    return 0;
}
