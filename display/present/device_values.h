// The Direct3D 9 values that portable code hands to the presentation device, named once here with
// the system's numbers (the Win32 device checks them against d3d9.h).
#pragma once

#include <cstdint>

namespace d3d {

// HRESULTs.
constexpr int32_t kOk = 0;
constexpr int32_t kDeviceLost = static_cast<int32_t>(0x88760868);      // D3DERR_DEVICELOST
constexpr int32_t kDeviceNotReset = static_cast<int32_t>(0x88760869);  // D3DERR_DEVICENOTRESET

// Device creation behaviours (D3DCREATE_*).
constexpr uint32_t kFpuPreserve = 0x02;
constexpr uint32_t kSoftwareVertexProcessing = 0x20;
constexpr uint32_t kHardwareVertexProcessing = 0x40;
constexpr uint32_t kMixedVertexProcessing = 0x80;

constexpr uint32_t kFormatA8R8G8B8 = 21;

// Render states (D3DRS_*) and their values.
constexpr uint32_t kRsZEnable = 7, kRsZWriteEnable = 14, kRsSrcBlend = 19, kRsDestBlend = 20, kRsCullMode = 22,
                   kRsZFunc = 23, kRsDitherEnable = 26, kRsAlphaBlendEnable = 27, kRsTextureFactor = 60,
                   kRsLighting = 137, kRsBlendOp = 171;
constexpr uint32_t kCullNone = 1, kCmpNever = 1;
constexpr uint32_t kBlendZero = 1, kBlendOne = 2, kBlendSrcColor = 3, kBlendInvSrcColor = 4, kBlendSrcAlpha = 5,
                   kBlendInvSrcAlpha = 6, kBlendInvDestColor = 10;
constexpr uint32_t kBlendOpAdd = 1, kBlendOpRevSubtract = 3, kBlendOpMin = 4, kBlendOpMax = 5;

// Texture stage states (D3DTSS_*), operations (D3DTOP_*) and arguments (D3DTA_*).
constexpr uint32_t kTssColorOp = 1, kTssColorArg1 = 2, kTssColorArg2 = 3, kTssAlphaOp = 4, kTssAlphaArg1 = 5,
                   kTssAlphaArg2 = 6;
constexpr uint32_t kTopDisable = 1, kTopSelectArg1 = 2, kTopModulate = 4, kTopBlendCurrentAlpha = 16;
constexpr uint32_t kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3;

// Sampler states (D3DSAMP_*) and their values.
constexpr uint32_t kSampAddressU = 1, kSampAddressV = 2, kSampMagFilter = 5, kSampMinFilter = 6, kSampMipFilter = 7;
constexpr uint32_t kTexfNone = 0, kTexfPoint = 1, kTexfLinear = 2, kTexfAnisotropic = 3;
constexpr uint32_t kAddressClamp = 3;

// The flexible vertex format of pre-transformed, coloured vertices with n texture coordinate sets.
constexpr uint32_t kFvfXyzRhw = 0x004, kFvfDiffuse = 0x040;
constexpr uint32_t FvfTexCount(uint32_t n) { return n << 8; }

// Pixel shader version tokens (D3DPS_VERSION).
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

}  // namespace d3d
