// Every numbered error the engine reports, named once. The number is what players and authors see
// in the error dialog; its text comes from the error-text file that vkc writes (codes with a
// built-in text are in errors.cpp), and a test checks that every code here has one of the two.
// Codes are grouped by the part that reports them; keep each group in numeric order.
#pragma once

#include <cstdint>

using ErrorCode = uint32_t;

// Script engine core (filled in by the code that reports them).

// Layers and image decoding.

// Composition, engine windows, input and presentation.

// Fonts and message text.

// Sound.

// Save data and file commands.

// GIF images and frame archives.

// Clipboard, CSV, registry and the screen saver.
constexpr ErrorCode kErrOutOfMemory = 100010;
