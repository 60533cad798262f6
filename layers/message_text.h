// Message text shown by script threads.
#pragma once

#include <cstdint>

struct ThreadContext;

int32_t UpdateMessageText(ThreadContext* ctx);
