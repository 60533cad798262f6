// Save data.
#pragma once

#include <cstdint>

// A zero-based staging slot, or -1 for every slot.
void FreeStagedSaveEntry(int32_t slot);
