// The Direct3D device.
#pragma once

#include <cstdint>

extern uint32_t g_DeviceSettleFrames;  // counted down once per frame after a device is made
