// The installed DirectX version, read from the file versions of its system libraries.
#pragma once

#include <cstdint>

// Always 0; 0, 0, ' ' when no DirectX is found. Null pointers are skipped.
int32_t GetDirectXVersion(uint32_t* major, uint32_t* minor, char* letter);
