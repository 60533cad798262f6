// Helpers of the variable commands that other parts may share.
#pragma once

#include <cstdint>

// Resizes the one-dimensional variable `number` in place, keeping its first elements; new
// elements are 0, 0.0 or empty texts. Returns 0, or -1 after a report.
int32_t ResizeArrayVariable(uint32_t number, int32_t newSize);

// Reads a text as a number the way the expression conversion does: "0x" and up to 16 hexadecimal
// digits, or a decimal text made only of the bytes '.' to 0x7F (a '.' makes it real).
enum NumberTextResult : int32_t {
    kNumberInteger = 0,
    kNumberReal = 1,
    kNumberBadHex = -1,   // "0x" with no digits or more than 16
    kNumberNotNumber = -2,
};
NumberTextResult ReadNumberText(const char* text, int64_t* integer, double* real);
