// The device states that draw a layer's tiles in a blend mode, as one row of data per mode.
#pragma once

#include <cstdint>

// The tile's vertex colour: the opacity `a` in all four bytes for the modes whose states read it
// (and the values 98 and 100), opaque black for the others.
uint32_t TileVertexColour(int8_t mode, uint8_t a);

// Sets the states of `mode` before a tile is drawn (texture factor alpha `a` in mode 0); a mode
// without a row sets nothing, so the tile draws with the states the device has. False when a
// render state of mode 0 failed; other failures are let pass.
bool ApplyTileBlendStates(int8_t mode, uint8_t a);
