// Every numbered error the engine reports, named once. The number is what players and authors see
// in the error dialog; its text comes from the error-text file that vkc writes (codes with a
// built-in text are in errors.cpp), and a test checks that every code here has one of the two.
// Codes are grouped by the part that reports them; keep each group in numeric order.
#pragma once

#include <cstdint>

using ErrorCode = uint32_t;

// Script engine core (filled in by the code that reports them).

// Layers and image decoding.
constexpr ErrorCode kErrOutOfMemory = 100010;
constexpr ErrorCode kErrImageTypeUnknown = 100030;
constexpr ErrorCode kErrBmpSignature = 100070;
constexpr ErrorCode kErrBmpDataOffset = 100080;
constexpr ErrorCode kErrBmpDamaged = 100081;
constexpr ErrorCode kErrBmpCompressed = 100090;
constexpr ErrorCode kErrImageTooLarge = 100091;
constexpr ErrorCode kErrBmpTopDown = 100092;
constexpr ErrorCode kErrImageSizeInvalid = 100093;
constexpr ErrorCode kErrBmpBitCount = 100094;
constexpr ErrorCode kErrPngInit = 100200;
constexpr ErrorCode kErrPngDamaged = 100201;
constexpr ErrorCode kErrJpegDecode = 100210;
constexpr ErrorCode kErrGifDecode = 100215;
constexpr ErrorCode kErrPsdImage = 100220;
constexpr ErrorCode kErrLayerNoPriority = 100240;
constexpr ErrorCode kErrLayerSizeIncomplete = 100243;
constexpr ErrorCode kErrLayerSizeWithoutImage = 100244;
constexpr ErrorCode kErrLayerMissing = 101230;
constexpr ErrorCode kErrSharedLayerMissing = 101250;
constexpr ErrorCode kErrGroupWithImage = 101280;
constexpr ErrorCode kErrLayerInfoNeedsPoint = 101295;
constexpr ErrorCode kErrFileNoMemory = 104030;
constexpr ErrorCode kErrNoPath = 900020;

// Composition, engine windows, input and presentation.

// Fonts and message text.

// Sound.

// Save data and file commands.

// GIF images and frame archives.

// Clipboard, CSV, registry and the screen saver.
