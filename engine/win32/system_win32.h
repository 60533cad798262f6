// Start-up services that ask Windows directly.
#pragma once

#include <cstdint>

void InitHostPaths();
uint32_t ReadExeSizeResource();
int32_t DetectSystem();
uint32_t GetOsVersionCode();
int32_t IsWindowsNT();
int32_t InitEngine();
// Starts the settings program beside the executable with "/vkcfg".
void StartSettingsProgram();
