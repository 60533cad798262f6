#include "display/pixels/product_tables.h"

uint16_t ProductTable256[257][512];
uint16_t ProductTable255[257][512];

void FillProductTables() {
    for (int a = 0; a <= 256; ++a) {
        for (int x = -255; x <= 256; ++x) {
            // C++ division truncates toward zero, as the tables require.
            ProductTable256[a][x + 255] = static_cast<uint16_t>(a * x / 256);
            ProductTable255[a][x + 255] = static_cast<uint16_t>(a * x / 255);
        }
    }
}
