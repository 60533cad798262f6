// The pieces of the clipboard, CSV and registry commands that tests reach directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "save/system_exchange.h"

// Clipboard text is read from at most this many bytes; a double-byte character that starts in
// the last of them brings its second byte along.
constexpr size_t kClipboardExaminedBytes = 1024;
constexpr size_t kClipboardTextBufferSize = kClipboardExaminedBytes + 2;

// Copies the clipboard's text into `out` (kClipboardTextBufferSize bytes) without control
// characters; stops at the first zero byte or at a lead byte with nothing after it. Returns the
// length stored.
size_t FilterClipboardText(const char* text, size_t length, char* out);

constexpr uint32_t kRegistryBufferSize = 1024;

// The root that `path` starts with (case-sensitive, the "\" included) and the length of that
// prefix; false when it starts with none.
bool RegistryRootOfPath(const char* path, RegistryRoot* root, size_t* prefixLength);

// Reads the value into `buffer`, always terminated inside its `size` bytes (text values are cut
// between characters). 0 when it was read, -1 otherwise with `buffer` empty.
int32_t ReadRegistryValue(RegistryRoot root, const char* subkey, const char* valueName, char* buffer, uint32_t size);
