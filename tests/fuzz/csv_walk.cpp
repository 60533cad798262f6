// CSV files from outside: every element the walk hands out lies inside the data, and the count
// that the counting command stores equals the elements the loading command stores.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "save/csv_walk.h"

namespace {

struct Seen {
    const uint8_t* data;
    size_t size;
    uint64_t elements;
    uint32_t sum;  // reads every byte handed out, so that the sanitizer sees each one
};

void Element(void* context, const uint8_t* cell, size_t length, bool mark) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->elements;
    if (mark) {
        if (cell || length) std::abort();
        return;
    }
    if (length && (cell < seen->data || cell + length > seen->data + seen->size)) std::abort();
    for (size_t i = 0; i < length; ++i) seen->sum += cell[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past the end is caught.
    auto* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(copy, data, size);
    Seen seen{copy, size, 0, 0};
    const uint64_t returned = WalkCsv(copy, size, Element, &seen);
    const uint64_t counted = WalkCsv(copy, size, [](void*, const uint8_t*, size_t, bool) {}, nullptr);
    if (returned != seen.elements || counted != seen.elements) std::abort();
    std::free(copy);
    return 0;
}
