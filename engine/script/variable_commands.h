// Helpers of the variable commands that other parts may share.
#pragma once

#include <cstdint>

// Resizes the one-dimensional variable `number` in place, keeping its first elements; new
// elements are 0, 0.0 or empty texts. Returns 0, or -1 after a report.
int32_t ResizeArrayVariable(uint32_t number, int32_t newSize);
