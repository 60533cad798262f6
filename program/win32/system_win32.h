// Start-up services that ask Windows directly.
#pragma once

#include <cstdint>

// False when the executable's path does not fit the engine's path buffers.
bool InitHostPaths();
uint32_t ReadExeSizeResource();
int32_t DetectSystem();
uint32_t GetOsVersionCode();
int32_t IsWindowsNT();
int32_t InitEngine();
// Starts the settings program beside the executable with "/vkcfg".
void StartSettingsProgram();
