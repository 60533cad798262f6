/*
 * Classifies script text as hexadecimal, real or decimal and converts it, zeroing both outputs
 * first so that callers read 0 on a rejection.
 */
#include <cstdlib>

#include "engine/variable_commands.h"

NumberTextResult ReadNumberText(const char* text, int64_t* integer, double* real) {
    *integer = 0;
    *real = 0.0;
    // Only a lowercase "0x" prefix counts. Digits stop at the first non-hex character, so "0x1g"
    // gives 1, while no digits or more than 16 gives kNumberBadHex.
    if (text[0] == '0' && text[1] == 'x') {
        uint64_t value = 0;
        int digits = 0;
        for (const char* p = text + 2; *p; ++p, ++digits) {
            char c = *p;
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) break;
            value = value << 4 | static_cast<uint64_t>(d);
        }
        if (digits == 0 || digits > 16) return kNumberBadHex;
        *integer = static_cast<int64_t>(value);
        return kNumberInteger;
    }
    bool point = false;
    for (const char* p = text; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        // A byte below '.' rejects the text, so "-5" and " 5" are not numbers.
        if (c < 0x2E || c >= 0x80) return kNumberNotNumber;
        if (c == '.') point = true;
    }
    if (point) {
        *real = std::strtod(text, nullptr);
        return kNumberReal;
    }
    // Leading digits only, wrapping like the runtime's conversion rather than overflowing.
    uint64_t value = 0;
    // Reads digits up to the first other byte, so "12a3" gives 12.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
    *integer = static_cast<int64_t>(value);
    return kNumberInteger;
}
