// What the headless presenter was asked to copy, for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "display/present/gdi_copy.h"

struct RecordedGdiCopy {
    void* window;
    GdiCopy copy;
    int32_t infoWidth, infoHeight;  // the bitmap description at the time of the copy
    uint32_t firstPixel;            // 0 when there were no bits
};

std::vector<RecordedGdiCopy>& RecordedGdiCopies();
