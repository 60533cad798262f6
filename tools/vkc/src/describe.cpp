/*
 * Turns a run of expression code back into readable text for inspection. Each record is an opcode
 * byte, a two-byte little-endian operand length and that many operand bytes. Records come out
 * separated by spaces. Numbers print with their opcode letter, variables as opcode, prefix byte
 * and number, and texts in double quotes. A record cut short ends the text with "?".
 */
#include <cstdio>
#include <cstring>

#include "vkc/vkc.h"

namespace vkc {

std::string DescribeExpression(const uint8_t* code, size_t length) {
    std::string out;
    size_t at = 0;
    while (at < length) {
        if (!out.empty()) out += ' ';
        // A record needs at least its opcode and both length bytes, so a tail of one or two bytes
        // ends the output with "?".
        if (length - at < 3) return out + "?";
        char op = static_cast<char>(code[at]);
        size_t n = code[at + 1] | code[at + 2] << 8;
        const uint8_t* p = code + at + 3;
        // The declared operand must fit in what remains. Otherwise decoding stops with "?" rather
        // than reading past `length`.
        if (n > length - at - 3) return out + "?";
        at += 3 + n;
        // Reads the first `bytes` operand bytes as a little-endian value. For example, FE FF read
        // with 2 gives 0xFFFE, which the int16_t cast in the 'W' case prints as W-2.
        auto le = [&](size_t bytes) {
            uint64_t v = 0;
            for (size_t k = 0; k < bytes; ++k) v |= static_cast<uint64_t>(p[k]) << (8 * k);
            return v;
        };
        char text[64];
        switch (op) {
            case 'B': std::snprintf(text, sizeof text, "B%d", static_cast<int8_t>(le(1))); break;
            case 'W': std::snprintf(text, sizeof text, "W%d", static_cast<int16_t>(le(2))); break;
            case 'I': std::snprintf(text, sizeof text, "I%d", static_cast<int32_t>(le(4))); break;
            case 'L': std::snprintf(text, sizeof text, "L%lld", static_cast<long long>(le(8))); break;
            case 'F': {
                uint64_t bits = le(8);
                double d;
                std::memcpy(&d, &bits, 8);
                std::snprintf(text, sizeof text, "F%g", d);
                break;
            }
            case 'H':
            case 'V':
            case 'v':
                std::snprintf(text, sizeof text, "%c%c%u", op, static_cast<char>(p[0]), static_cast<unsigned>(p[1] | p[2] << 8));
                break;
            case 'M':
                // The text operand starts and ends with a delimiter byte, and only those two bytes
                // are dropped. An operand 'ab' of length 4 prints as M"ab", and doubled
                // backslashes stay doubled.
                out += "M\"" + std::string(reinterpret_cast<const char*>(p) + 1, n >= 2 ? n - 2 : 0) + "\"";
                continue;
            default:
                text[0] = op;
                text[1] = 0;
        }
        out += text;
    }
    return out;
}

}  // namespace vkc
