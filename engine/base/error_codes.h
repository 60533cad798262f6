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
constexpr ErrorCode kErrSaveNotOpened = 102100;
constexpr ErrorCode kErrSaveSlotEmpty = 102110;
constexpr ErrorCode kErrSaveTypeDiffers = 102120;
constexpr ErrorCode kErrSaveNotWritten = 102140;
constexpr ErrorCode kErrSaveNameHasFolder = 102150;
constexpr ErrorCode kErrSaveNameTooLong = 102160;
constexpr ErrorCode kErrSaveSlotStaged = 102170;
constexpr ErrorCode kErrSaveBadMagic = 108030;
constexpr ErrorCode kErrSaveBadVersion = 108040;
constexpr ErrorCode kErrSaveImageIntoVariable = 108050;
constexpr ErrorCode kErrSaveDamaged = 108060;
constexpr ErrorCode kErrSaveTooLarge = 108070;
constexpr ErrorCode kErrSaveDimCountDiffers = 108080;
constexpr ErrorCode kErrSaveDimDiffers = 108090;
constexpr ErrorCode kErrSaveVariableIntoLayer = 108100;
constexpr ErrorCode kErrSaveBadPicture = 108110;

// GIF images and frame archives.

// Clipboard, CSV, registry and the screen saver.
