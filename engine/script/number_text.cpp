#include "engine/script/number_text.h"

#include <cstdlib>
#include <cstring>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits; no digit reads 0 and a value beyond the range stays at INT64_MAX.
int64_t LeadingInteger(const char* p) {
    uint64_t v = 0;
    for (; IsDigit(*p); ++p) {
        unsigned d = static_cast<unsigned>(*p - '0');
        if (v > (static_cast<uint64_t>(INT64_MAX) - d) / 10) return INT64_MAX;
        v = v * 10 + d;
    }
    return static_cast<int64_t>(v);
}

// The leading decimal number (digits, '.', digits, an exponent of e and digits), 0.0 when there
// is none. Only that prefix reaches strtod, so that nothing else (hexadecimal floats, "inf")
// is ever taken for a number.
double LeadingReal(const char* text) {
    const char* p = text;
    size_t digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) ++p, ++digits;
    }
    if (digits == 0) return 0.0;
    if ((*p == 'e' || *p == 'E') && IsDigit(p[1])) {
        ++p;
        while (IsDigit(*p)) ++p;
    }
    char number[64];
    size_t length = static_cast<size_t>(p - text);
    if (length >= sizeof number) {
        // Very long digit runs: strtod reads the same prefix from the text itself.
        return std::strtod(text, nullptr);
    }
    std::memcpy(number, text, length);
    number[length] = 0;
    return std::strtod(number, nullptr);
}

}  // namespace

NumberTextKind ReadNumberText(const char* text, int64_t* intValue, double* realValue) {
    *intValue = 0;
    *realValue = 0.0;
    if (text[0] == '0' && text[1] == 'x') {
        uint64_t v = 0;
        int count = 0;
        for (const char* p = text + 2; HexDigit(*p) >= 0; ++p) {
            if (++count > 16) return kNumberTextBadHex;
            v = (v << 4) | static_cast<uint64_t>(HexDigit(*p));
        }
        if (count == 0) return kNumberTextBadHex;
        *intValue = static_cast<int64_t>(v);
        return kNumberTextInteger;
    }
    bool point = false;
    for (const char* p = text; *p; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c < 0x2E || c >= 0x80) return kNumberTextNotANumber;
        if (c == '.') point = true;
    }
    if (!point) {
        *intValue = LeadingInteger(text);
        return kNumberTextInteger;
    }
    *realValue = LeadingReal(text);
    return kNumberTextReal;
}
