// The engine's message-text record.
#pragma once

#include <cstdint>

struct ThreadContext;

// 0, or 1 when the record cannot be allocated.
int32_t CreateTextObject();
// Advances the text the thread shows; called for each thread before it runs in a pass.
int32_t UpdateMessageText(ThreadContext* ctx);
