// The standard reflected CRC-32 (zlib's), used by pack entries, names and scripts.
#pragma once

#include <cstdint>

uint32_t Crc32(const void* data, uint32_t length);
