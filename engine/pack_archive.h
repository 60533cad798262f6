// Pack archives beside, below or behind the executable, indexed at start-up.
#pragma once

#include <cstdint>

int32_t BuildPackIndex();
