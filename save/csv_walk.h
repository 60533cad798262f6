// Splitting CSV text into cells and line marks, the one walk that both loading and counting use.
#pragma once

#include <cstddef>
#include <cstdint>

// The element stored after every line that held more than blanks, quotes and commas.
constexpr char kCsvLineMark[] = "\r";

// Called for each element in order: a cell's bytes, or the line mark (`mark` true, no bytes).
using CsvElementFn = void (*)(void* context, const uint8_t* cell, size_t length, bool mark);

// Walks `size` bytes; returns the number of elements handed to `element`.
uint64_t WalkCsv(const uint8_t* data, size_t size, CsvElementFn element, void* context);
