// Editing Shift-JIS texts (code page 932) for the variable commands: character counting,
// substrings, width and case conversion. A double-byte character counts as one character.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters of `text` (a lead byte at the very end counts as one).
size_t SjisCharCount(const char* text);

enum SjisRangeResult : int32_t { kRangeOk = 0, kRangeStartBeyondEnd = 1, kRangeLengthBeyondEnd = 2 };

// Finds the run of `length` characters from the 1-based character position `start` (1 or less:
// the first). The start must name a character of the text, and the run must not reach past its
// end. A length of 0 or less is an empty run at the start. Sets the run's byte offset and size.
SjisRangeResult SjisFindRange(const char* text, int64_t start, int64_t length, size_t* offset, size_t* bytes);

// Each converts `text` into `out` (`outSize` bytes with the terminator, at least 1), cutting
// the result between characters where it does not fit, and returns the result's length.
// Single bytes that have a full-width form become that double-byte character.
size_t SjisToFullWidth(const char* text, char* out, size_t outSize);
// Double-byte characters that have a single-byte form become that byte.
size_t SjisToHalfWidth(const char* text, char* out, size_t outSize);

// In place; both bytes of every double-byte character are stepped over.
void UpperCaseSjis(char* text);
void LowerCaseSjis(char* text);
// In place, as the runtime's multibyte case mapping under code page 932 does: the single-byte
// letters and the full-width Latin letters.
void UpperCaseCp932(char* text);
void LowerCaseCp932(char* text);

// Copies at most outSize - 1 bytes of `text` (`length` bytes) into `out`, cut between characters,
// and terminates it. Returns the bytes copied.
size_t SjisCopyClamped(char* out, size_t outSize, const char* text, size_t length);
