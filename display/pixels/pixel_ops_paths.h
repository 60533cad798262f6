// The tables of each code of the pixel-row routines (see pixel_ops.h for the choice).
#pragma once

#include "display/pixels/pixel_ops.h"

const PixelOps& PixelOpsC(PixelSet set);
// Null when this build has no such code.
const PixelOps* PixelOpsSse2(PixelSet set);
const PixelOps* PixelOpsAvx2(PixelSet set);
