// Reading a script text as a number, the way scripts convert strings to values.
#pragma once

#include <cstdint>

enum NumberTextKind : int32_t {
    kNumberTextInteger = 1,
    kNumberTextReal = 2,
    kNumberTextBadHex = -1,     // "0x" with no digit or more than 16: refused without a report
    kNumberTextNotANumber = -2, // the text holds a byte that no number has (error kErrNotANumber)
};

// "0x" and up to 16 hexadecimal digits give the 64-bit pattern as a signed integer; otherwise
// the text must consist of bytes from '.' to 0x7F: without a '.' its leading digits are read as
// an integer (saturating), with one its leading decimal number as a real.
NumberTextKind ReadNumberText(const char* text, int64_t* intValue, double* realValue);
