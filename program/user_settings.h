// The user settings file written by the settings program, and the system report.
#pragma once

#include <cstdint>

#include "engine/base/user_settings_values.h"

// Reads vkcfg.dat from the game folder once; a missing file leaves the built-in values. Returns 0.
int32_t LoadUserSettings();
// Describes the machine in the debug log for diagnosis. Returns 0.
int32_t WriteSystemReport();
// The best format in a WAVEOUTCAPS/WAVEINCAPS format mask, for the system report.
const char* GetWaveFormatName(uint32_t formats);
