// File commands: folder trees and the existence of files in any data source.
#pragma once

#include <cstdint>

// Creates every folder along `path` ('\' separators); only folders before a separator are made.
// Failures (a folder that exists among them) are ignored.
void CreateFolderPath(const char* path);
// With `folder`: 1 when `name` is a folder. Otherwise 1 when any data source holds the name
// (preload cache, compiler files, loose files, packs); else 0.
int32_t FileExists(const char* name, bool folder);
