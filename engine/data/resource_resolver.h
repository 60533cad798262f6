// Finding images, sounds and data files by name: the preload cache, the compiler's files, loose
// files and pack entries, with the project's extension order for names without one.
#pragma once

#include <cstdint>

#include "engine/data/data_file.h"

enum ResourceFileType : uint8_t {
    kFileOther = 0,
    kFileBmp = 1,
    kFilePng = 2,
    kFileJpeg = 3,
    kFileGif = 4,
    kFileWav = 5,
    kFileOgg = 6,
    kFilePsd = 7,
};

enum ResolveMode : int32_t { kResolveImage = 0, kResolveSound = 1 };

constexpr int kResolvedNameSize = 264;

// From the project configuration: codes 1 ".png", 2 ".bmp", 3 ".jpg", 4 ".gif" (first 4 bytes
// used) and 1 ".ogg", 2 ".wav" (first 2 bytes used); other codes are skipped.
extern uint8_t ImageExtensionOrder[8];
extern uint8_t SoundExtensionOrder[4];

// 0 found, 1 not found, -1 failure. `resolvedName` (kResolvedNameSize bytes) gets the last
// candidate tried.
int32_t ResolveResourceFile(ResourceSource* source, char* resolvedName, const char* name, int32_t mode);

// Each answers its source kind when it holds `name`, else 0; the pack search answers -2 when a
// pack whose index matched cannot be opened.
int32_t FindInPreloadCache(ResourceSource* source, const char* name);
int32_t FindInCompilerFiles(ResourceSource* source, const char* name);
int32_t FindPlainFile(ResourceSource* source, const char* name, uint8_t setType);
int32_t FindInPackArchives(ResourceSource* source, const char* name);

// The one rule for the name of a data file that a script gives (pictures, sounds, CSV files,
// frame archives, movies, Flash movies, the file questions): '\' separates like '/'; a drive or any other colon, or a
// leading separator, would leave the game folder and is refused (kErrNameOutsideGameFolder,
// fatal); "../" stops at the game folder; the result, lower-cased with '\' separators, goes to
// `lookup` (kEnginePathSize bytes). 0, or -1 after a report.
int32_t NormalizeDataName(char* lookup, const char* name);
// Whether one of the name's components is a device name of the system (CON, PRN, AUX, NUL, COM1
// to COM9, LPT1 to LPT9, with any extension): opening it would open the device, so it is never a
// data file.
bool NamesDevice(const char* name);

// Asks the sources above in their order (preload cache, compiler files, then loose files and
// packs, packs first when they are part of the executable) and answers as the first that
// answers nonzero. A name that NamesDevice is found nowhere.
int32_t FindDataSource(ResourceSource* source, const char* name, uint8_t setType);

// Lower-cases A to Z and turns '/' into '\', leaving the second byte of every double-byte
// character alone: the form in which names are hashed and looked up.
void LowerFileNameInPlace(char* name);
// The type a loose file gets from its extension, or -1 for an extension of no known type.
int32_t FileTypeFromName(const char* name);
