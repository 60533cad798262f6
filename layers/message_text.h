// The engine's message-text record.
#pragma once

#include <cstdint>

// 0, or 1 when the record cannot be allocated.
int32_t CreateTextObject();
