// The user settings file written by the settings program, and the system report.
#pragma once

#include <cstdint>

int32_t LoadUserSettings();
void WriteSystemReport();
