// The names of data files that scripts give: their one normal form, device names, and images
// and sounds named without an extension, tried in the project's order through the data files'
// chain of sources (FindDataSource, data_file.h).
#pragma once

#include <cstdint>

#include "engine/data/data_file.h"

enum ResolveMode : int32_t { kResolveImage = 0, kResolveSound = 1 };

constexpr int kResolvedNameSize = 264;

// From the project configuration: codes 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif" (first 4 bytes
// used) and 1 ".ogg", 2 ".wav" (first 2 bytes used); other codes are skipped.
extern uint8_t ImageExtensionOrder[8];
extern uint8_t SoundExtensionOrder[4];

// 0 found, 1 not found, -1 failure. `resolvedName` (kResolvedNameSize bytes) gets the last
// candidate tried.
int32_t ResolveResourceFile(ResourceSource* source, char* resolvedName, const char* name, int32_t mode);

// The one rule for the name of a data file that a script gives (pictures, sounds, CSV files,
// frame archives, movies, Flash movies, the file questions): '\' separates like '/'; a drive or any other colon, or a
// leading separator, would leave the game folder and is refused (kErrNameOutsideGameFolder,
// fatal); "../" stops at the game folder; the result, lower-cased with '\' separators, goes to
// `lookup` (kEnginePathSize bytes). 0, or -1 after a report.
int32_t NormalizeDataName(char* lookup, const char* name);

// Lower-cases A to Z and turns '/' into '\', leaving the second byte of every double-byte
// character alone: the form in which names are hashed and looked up.
void LowerFileNameInPlace(char* name);

// Back to the data files of a fresh run: no packs, compiler files or preloaded files, the default
// scan depth and no extension order. Frees what the pack index, the compiler bridge and the
// preload cache hold.
void ResetDataFileState();
