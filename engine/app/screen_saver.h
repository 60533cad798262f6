// Screen-saver builds: switches and the preview window.
#pragma once

#include <cstdint>

// Nonzero: the run ends here.
int32_t RunScreenSaverMode();
