// The presentation device of the Windows build.
#include <d3d9.h>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/present_device.h"
#include "engine/base/trace.h"

// The portable names of Direct3D's values are the system's.
static_assert(d3d::kDeviceLost == D3DERR_DEVICELOST && d3d::kDeviceNotReset == D3DERR_DEVICENOTRESET);
static_assert(d3d::kFpuPreserve == D3DCREATE_FPU_PRESERVE &&
              d3d::kSoftwareVertexProcessing == D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
              d3d::kHardwareVertexProcessing == D3DCREATE_HARDWARE_VERTEXPROCESSING &&
              d3d::kMixedVertexProcessing == D3DCREATE_MIXED_VERTEXPROCESSING);
static_assert(d3d::kFormatA8R8G8B8 == D3DFMT_A8R8G8B8);
static_assert(d3d::kRsZEnable == D3DRS_ZENABLE && d3d::kRsZWriteEnable == D3DRS_ZWRITEENABLE &&
              d3d::kRsSrcBlend == D3DRS_SRCBLEND && d3d::kRsDestBlend == D3DRS_DESTBLEND &&
              d3d::kRsCullMode == D3DRS_CULLMODE && d3d::kRsZFunc == D3DRS_ZFUNC &&
              d3d::kRsDitherEnable == D3DRS_DITHERENABLE && d3d::kRsAlphaBlendEnable == D3DRS_ALPHABLENDENABLE &&
              d3d::kRsTextureFactor == D3DRS_TEXTUREFACTOR && d3d::kRsLighting == D3DRS_LIGHTING &&
              d3d::kRsBlendOp == D3DRS_BLENDOP);
static_assert(d3d::kCullNone == D3DCULL_NONE && d3d::kCmpNever == D3DCMP_NEVER);
static_assert(d3d::kBlendZero == D3DBLEND_ZERO && d3d::kBlendOne == D3DBLEND_ONE &&
              d3d::kBlendSrcColor == D3DBLEND_SRCCOLOR && d3d::kBlendInvSrcColor == D3DBLEND_INVSRCCOLOR &&
              d3d::kBlendSrcAlpha == D3DBLEND_SRCALPHA && d3d::kBlendInvSrcAlpha == D3DBLEND_INVSRCALPHA &&
              d3d::kBlendInvDestColor == D3DBLEND_INVDESTCOLOR);
static_assert(d3d::kBlendOpAdd == D3DBLENDOP_ADD && d3d::kBlendOpRevSubtract == D3DBLENDOP_REVSUBTRACT &&
              d3d::kBlendOpMin == D3DBLENDOP_MIN && d3d::kBlendOpMax == D3DBLENDOP_MAX);
static_assert(d3d::kTssColorOp == D3DTSS_COLOROP && d3d::kTssColorArg1 == D3DTSS_COLORARG1 &&
              d3d::kTssColorArg2 == D3DTSS_COLORARG2 && d3d::kTssAlphaOp == D3DTSS_ALPHAOP &&
              d3d::kTssAlphaArg1 == D3DTSS_ALPHAARG1 && d3d::kTssAlphaArg2 == D3DTSS_ALPHAARG2);
static_assert(d3d::kTopDisable == D3DTOP_DISABLE && d3d::kTopSelectArg1 == D3DTOP_SELECTARG1 &&
              d3d::kTopModulate == D3DTOP_MODULATE && d3d::kTopBlendCurrentAlpha == D3DTOP_BLENDCURRENTALPHA);
static_assert(d3d::kTaDiffuse == D3DTA_DIFFUSE && d3d::kTaCurrent == D3DTA_CURRENT &&
              d3d::kTaTexture == D3DTA_TEXTURE && d3d::kTaTFactor == D3DTA_TFACTOR);
static_assert(d3d::kSampAddressU == D3DSAMP_ADDRESSU && d3d::kSampAddressV == D3DSAMP_ADDRESSV &&
              d3d::kSampMagFilter == D3DSAMP_MAGFILTER && d3d::kSampMinFilter == D3DSAMP_MINFILTER &&
              d3d::kSampMipFilter == D3DSAMP_MIPFILTER);
static_assert(d3d::kTexfNone == D3DTEXF_NONE && d3d::kTexfPoint == D3DTEXF_POINT &&
              d3d::kTexfLinear == D3DTEXF_LINEAR && d3d::kTexfAnisotropic == D3DTEXF_ANISOTROPIC &&
              d3d::kAddressClamp == D3DTADDRESS_CLAMP);
static_assert(d3d::kFvfXyzRhw == D3DFVF_XYZRHW && d3d::kFvfDiffuse == D3DFVF_DIFFUSE &&
              d3d::FvfTexCount(8) == D3DFVF_TEX8);
static_assert(d3d::PixelShaderVersion(2, 0) == D3DPS_VERSION(2, 0));

namespace {

// The device's calls come with the main-thread hand-over; until then it has no device to offer.
class Win32PresentDevice final : public PresentDevice {
public:
    int32_t CreateDevice(uint32_t, uint32_t, const DevicePresentParams&) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    bool GetDeviceCaps(DeviceCaps*) override {
        VK_PENDING();
        return false;
    }
    int32_t SetRenderState(uint32_t, uint32_t) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t SetTextureStageState(uint32_t, uint32_t, uint32_t) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t SetSamplerState(uint32_t, uint32_t, uint32_t) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t SetFVF(uint32_t) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t SetTexture(uint32_t, DeviceTexture*) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t TakeBackBuffer() override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t CreateEffect(int32_t) override {
        VK_PENDING();
        return D3DERR_NOTAVAILABLE;
    }
    int32_t ReleaseDirect3D() override { return ::ReleaseDirect3D(); }
};

Win32PresentDevice g_Win32PresentDevice;

}  // namespace

PresentDevice* g_PresentDevice = &g_Win32PresentDevice;
