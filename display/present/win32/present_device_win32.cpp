// The presentation device of the Windows build.
// The presentation device of the Windows build: Direct3D 9 and D3DX, both loaded when the device
// is first made, so that a system without them (or with them switched off) still starts and draws
// with GDI.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9effect.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "display/pixels/pixel_ops.h"
#include "display/present/device_values.h"
#include "display/present/frame_quad.h"
#include "display/present/present_device.h"
#include "display/window/engine_window.h"
#include "engine/base/threads.h"

// The portable names of Direct3D's values are the system's.
static_assert(d3d::kDeviceLost == D3DERR_DEVICELOST && d3d::kDeviceNotReset == D3DERR_DEVICENOTRESET);
// Each check stops the build if a d3d:: constant differs from the Direct3D 9 value, since the
// methods below cast these integers straight into Direct3D's own types.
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
// ScreenVertex carries eight coordinate sets, matching the eight TEXCOORD entries of
// kScreenVertexElements.
static_assert(d3d::kFvfXyzRhw == D3DFVF_XYZRHW && d3d::kFvfDiffuse == D3DFVF_DIFFUSE &&
              d3d::FvfTexCount(8) == D3DFVF_TEX8);
static_assert(d3d::PixelShaderVersion(2, 0) == D3DPS_VERSION(2, 0));

// CreateDirect3D passes this constant to the runtime it loads, so the build stops if the headers
// carry another value.
static_assert(D3D_SDK_VERSION == 32);
// kScreenVertexElements places the colour at byte 16 and the first coordinate set at byte 20; if
// ScreenVertex moved them, DrawQuad would feed the device shifted fields.
static_assert(offsetof(ScreenVertex, diffuse) == 16 && offsetof(ScreenVertex, tex) == 20);

// A tile texture: the device's texture, none once that device is released (a texture would keep
// a released device alive, and no other device may use it).
struct DeviceTexture {
    // Null once Release(kDevice) has dropped it; TextureLost reports exactly this null, and
    // SetTexture and UploadTexture refuse it.
    IDirect3DTexture9* native;
};

namespace {

// What a device of another thread would break (see present_device.h).
void MainThreadOnly(const char* call) {
    // Only when kCheckThreadRule is on; a failed check hands the call's description to
    // g_ThreadRuleBroken and the call still goes ahead.
    if (kCheckThreadRule && !OnMainThread()) g_ThreadRuleBroken(call);
}

template <class T>
void ReleaseAndForget(T*& object) {
    // Releasing before nulling means a second call, or a later Has query, sees the object gone; on
    // null it only stores null again.
    if (object) object->Release();
    object = nullptr;
}

// A library of the system, or one the game ships beside the program; never from the current
// folder or the search path.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    // LOAD_LIBRARY_SEARCH_DEFAULT_DIRS limits the search to the program's folder, System32 and
    // folders the process added, leaving out the current folder and PATH.
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // Systems without the safe search flags refuse it as a bad parameter.
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryW(name);
    // Null when neither call found the library; the callers then fail without touching Direct3D.
    return module;
}

// Copies height rows of width pixels between buffers `srcPitch` and `dstPitch` bytes apart.
void CopyRows(void* dst, int32_t dstPitch, const void* src, int32_t srcPitch, int32_t width, int32_t height) {
    // Each row moves width*4 bytes of 32-bit pixels while pitches may be wider: a 100-pixel row in
    // a surface of pitch 512 copies 400 bytes and skips 112. The ptrdiff_t cast keeps y*pitch from
    // overflowing int32 on tall buffers.
    for (int32_t y = 0; y < height; ++y)
        PixelOpTable.copyBytes(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(y) * dstPitch,
                               static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(y) * srcPitch,
                               static_cast<size_t>(width) * 4);
}

// ScreenVertex: position, colour and eight coordinate sets, all in stream 0.
const D3DVERTEXELEMENT9 kScreenVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
    {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
    {0, 44, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
    {0, 52, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 4},
    {0, 60, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 5},
    {0, 68, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 6},
    {0, 76, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 7},
    D3DDECL_END(),
};


// Each member holds one Direct3D object that its Create or Take method releases and replaces, Has
// reports and Release frees; a method whose object is absent returns D3DERR_INVALIDCALL instead of
// touching it. Tile textures are wrapped in DeviceTexture records listed in textures_, so that
// releasing the device can empty them first.
class Win32PresentDevice final : public PresentDevice {
public:
    // Any earlier IDirect3D9 is released first; d3d9.dll stays loaded in d3d9_ even when creation
    // fails, and a missing library or entry point gives false with direct3D_ null.
    bool CreateDirect3D() override {
        ReleaseAndForget(direct3D_);
        if (!d3d9_) d3d9_ = LoadSystemLibrary(L"d3d9.dll");
        // Going through void* turns the FARPROC into the exact pointer type of the header's
        // Direct3DCreate9, so the call's signature comes from the header.
        auto create = d3d9_ ? reinterpret_cast<decltype(&Direct3DCreate9)>(
                                  reinterpret_cast<void*>(GetProcAddress(d3d9_, "Direct3DCreate9")))
                            : nullptr;
        direct3D_ = create ? create(D3D_SDK_VERSION) : nullptr;
        return direct3D_ != nullptr;
    }

    // Only the call's result is used and the mode is thrown away, so this serves as a probe that
    // the adapter answers.
    int32_t AdapterDisplayMode(uint32_t adapter) override {
        if (!direct3D_) return D3DERR_INVALIDCALL;
        D3DDISPLAYMODE mode{};
        return direct3D_->GetAdapterDisplayMode(adapter, &mode);
    }

    // The device is made for the first window record. A missing Direct3D object or window fails
    // before the old device is released, so on that path an existing device survives.
    int32_t CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) override {
        MainThreadOnly("CreateDevice off the main thread");
        const WindowRecord* main = g_WindowRecords[0];
        if (!direct3D_ || !main) return D3DERR_INVALIDCALL;
        ReleaseAndForget(device_);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = params.backBufferWidth;
        p.BackBufferHeight = params.backBufferHeight;
        p.BackBufferFormat = static_cast<D3DFORMAT>(params.backBufferFormat);
        // Direct3D takes 0 as one back buffer; copy swapping in a window is what lets Present's
        // rectangles pick out part of it.
        p.BackBufferCount = 0;
        p.MultiSampleType = D3DMULTISAMPLE_NONE;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Windowed = TRUE;
        // Present does not wait for the vertical retrace.
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return direct3D_->CreateDevice(adapter, D3DDEVTYPE_HAL, static_cast<HWND>(main->hwnd), behaviour, &p, &device_);
    }

    // Only the three caps the caller reads are copied; on false *caps is left untouched.
    bool GetDeviceCaps(DeviceCaps* caps) override {
        D3DCAPS9 c{};
        if (!device_ || FAILED(device_->GetDeviceCaps(&c))) return false;
        caps->maxTextureWidth = c.MaxTextureWidth;
        caps->maxTextureHeight = c.MaxTextureHeight;
        caps->pixelShaderVersion = c.PixelShaderVersion;
        return true;
    }

    int32_t TestCooperativeLevel() override {
        MainThreadOnly("TestCooperativeLevel off the main thread");
        return device_ ? device_->TestCooperativeLevel() : D3DERR_INVALIDCALL;
    }

    // Each pointer converts to bool, so this reports whether the object exists now; a value
    // outside the enumerators reports false.
    bool Has(DeviceObject object) override {
        switch (object) {
            case DeviceObject::kDirect3D: return direct3D_;
            case DeviceObject::kDevice: return device_;
            case DeviceObject::kBackBuffer: return backBuffer_;
            case DeviceObject::kFrameTexture: return frameTexture_;
            case DeviceObject::kFrameUploadSurface: return uploadSurface_;
            case DeviceObject::kReadBackSurface: return readBackSurface_;
            case DeviceObject::kVertexDeclaration: return declaration_;
            case DeviceObject::kEffect: return effect_;
        }
        return false;
    }

    void Release(DeviceObject object) override {
        switch (object) {
            case DeviceObject::kDirect3D: ReleaseAndForget(direct3D_); break;
            case DeviceObject::kDevice:
                // The thread check runs only when there is a device to end.
                if (device_) MainThreadOnly("the device released off the main thread");
                // Its textures go first, so that the device ends here, on this thread.
                for (DeviceTexture* t : textures_) ReleaseAndForget(t->native);
                // The DeviceTexture records stay in textures_ with native null, so their owners'
                // TextureLost reports them lost and ReleaseTexture can still delete them.
                ReleaseAndForget(device_);
                break;
            case DeviceObject::kBackBuffer: ReleaseAndForget(backBuffer_); break;
            case DeviceObject::kFrameTexture: ReleaseAndForget(frameTexture_); break;
            case DeviceObject::kFrameUploadSurface: ReleaseAndForget(uploadSurface_); break;
            case DeviceObject::kReadBackSurface: ReleaseAndForget(readBackSurface_); break;
            case DeviceObject::kVertexDeclaration: ReleaseAndForget(declaration_); break;
            case DeviceObject::kEffect: ReleaseAndForget(effect_); break;
        }
    }

    // GetBackBuffer adds a reference, held until Release(kBackBuffer) or the next call here, which
    // drops the old one first.
    int32_t TakeBackBuffer() override {
        ReleaseAndForget(backBuffer_);
        return device_ ? device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_) : D3DERR_INVALIDCALL;
    }

    // The declaration describes ScreenVertex by kScreenVertexElements and belongs to this device;
    // with no device the old one is still released and the call fails.
    int32_t CreateVertexDeclaration() override {
        ReleaseAndForget(declaration_);
        return device_ ? device_->CreateVertexDeclaration(kScreenVertexElements, &declaration_) : D3DERR_INVALIDCALL;
    }

    int32_t SetVertexDeclaration() override {
        return device_ ? device_->SetVertexDeclaration(declaration_) : D3DERR_INVALIDCALL;
    }

    // Level 3 picks the BicubicEffect resource and level 2 SharpBilinearEffect; any other level
    // fails after the old effect is released. The effect is compiled from the program's own
    // resource by D3DXCreateEffect from d3dx9_43.dll, which is loaded on first use and kept.
    int32_t CreateEffect(int32_t level) override {
        ReleaseAndForget(effect_);
        const wchar_t* name = level == 3 ? L"BicubicEffect" : level == 2 ? L"SharpBilinearEffect" : nullptr;
        if (!device_ || !name) return D3DERR_INVALIDCALL;
        if (!d3dx9_) d3dx9_ = LoadSystemLibrary(L"d3dx9_43.dll");
        auto create = d3dx9_ ? reinterpret_cast<decltype(&D3DXCreateEffect)>(
                                   reinterpret_cast<void*>(GetProcAddress(d3dx9_, "D3DXCreateEffect")))
                             : nullptr;
        // MAKEINTRESOURCEW(10) names the RCDATA type, and the null module means the running
        // program's own resources.
        HRSRC resource = FindResourceW(nullptr, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
        HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        // A missing library, entry point or resource gives E_FAIL, with effect_ already null from
        // the release above.
        if (!create || !bytes) return E_FAIL;
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = create(device_, bytes, SizeofResource(nullptr, resource), nullptr, nullptr,
                                  D3DXSHADER_SKIPVALIDATION, nullptr, &effect_, &errors);
        // The compiler's messages are dropped; only the HRESULT reaches the caller.
        ReleaseAndForget(errors);
        // Keeps effect_ null on failure, so Has(kEffect) and the effect methods see no effect.
        if (FAILED(hr)) effect_ = nullptr;
        return hr;
    }

    // One level in the default pool: the frame texture is filled only by UpdateSurface from
    // uploadSurface_ in UploadFrame.
    int32_t CreateFrameTexture(uint32_t width, uint32_t height, uint32_t format) override {
        ReleaseAndForget(frameTexture_);
        if (!device_) return D3DERR_INVALIDCALL;
        return device_->CreateTexture(width, height, 1, 0, static_cast<D3DFORMAT>(format), D3DPOOL_DEFAULT,
                                      &frameTexture_, nullptr);
    }

    // A system-memory staging surface for UploadFrame; frames smaller than it fill only its
    // top-left part.
    int32_t CreateFrameUploadSurface(uint32_t width, uint32_t height, uint32_t format) override {
        const int32_t hr = CreateSystemSurface(width, height, format, &uploadSurface_);
        if (FAILED(hr)) return hr;
        // Once: no frame writes past the game's size, so the texture's edges stay black.
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(uploadSurface_->LockRect(&locked, nullptr, 0))) {
            // Pitch*height covers every row with its padding; a failed lock skips the clearing,
            // but the surface is still returned as made.
            PixelOpTable.zeroBytes(locked.pBits, static_cast<size_t>(locked.Pitch) * height);
            uploadSurface_->UnlockRect();
        }
        return hr;
    }

    // A system-memory surface that GetRenderTargetData fills in ReadBack, which needs it to match
    // the back buffer's size and format.
    int32_t CreateReadBackSurface(uint32_t width, uint32_t height, uint32_t format) override {
        return CreateSystemSurface(width, height, format, &readBackSurface_);
    }

    // A thin pass-through: the portable state numbers are cast to Direct3D's types, which the
    // checks above keep equal, and so are those of the next setters.
    int32_t SetRenderState(uint32_t state, uint32_t value) override {
        return device_ ? device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value) : D3DERR_INVALIDCALL;
    }
    int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        return device_ ? device_->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value)
                       : D3DERR_INVALIDCALL;
    }
    int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        return device_ ? device_->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(state), value)
                       : D3DERR_INVALIDCALL;
    }
    int32_t SetFVF(uint32_t fvf) override { return device_ ? device_->SetFVF(fvf) : D3DERR_INVALIDCALL; }
    // A wrapper whose native texture is gone is refused with D3DERR_INVALIDCALL; null itself
    // unbinds the stage, as DrawTileSet does for stages 1 and 2.
    int32_t SetTexture(uint32_t stage, DeviceTexture* texture) override {
        if (texture && !texture->native) return D3DERR_INVALIDCALL;
        return device_ ? device_->SetTexture(stage, texture ? texture->native : nullptr) : D3DERR_INVALIDCALL;
    }
    int32_t SetFrameTexture(uint32_t stage) override {
        return device_ ? device_->SetTexture(stage, frameTexture_) : D3DERR_INVALIDCALL;
    }
    int32_t ClearPixelShader() override { return device_ ? device_->SetPixelShader(nullptr) : D3DERR_INVALIDCALL; }
    // Needs TakeBackBuffer to have run; without a back buffer it fails rather than targeting null.
    int32_t SetBackBufferTarget() override {
        return device_ && backBuffer_ ? device_->SetRenderTarget(0, backBuffer_) : D3DERR_INVALIDCALL;
    }

    // Frames larger than the upload surface are refused as kNoLevel before anything is locked.
    // Otherwise the pixels, packed at width*4 bytes a row, go into the surface's top-left, and the
    // whole surface is sent to level 0 of the frame texture.
    SurfaceCopy UploadFrame(const uint32_t* pixels, int32_t width, int32_t height) override {
        D3DSURFACE_DESC desc{};
        if (!device_ || !frameTexture_ || !uploadSurface_ || FAILED(uploadSurface_->GetDesc(&desc)) ||
            static_cast<UINT>(width) > desc.Width || static_cast<UINT>(height) > desc.Height)
            return SurfaceCopy::kNoLevel;
        IDirect3DSurface9* level = nullptr;
        // GetSurfaceLevel adds a reference, released at the end on every path past here.
        if (FAILED(frameTexture_->GetSurfaceLevel(0, &level))) return SurfaceCopy::kNoLevel;
        SurfaceCopy result = SurfaceCopy::kDone;
        D3DLOCKED_RECT locked;
        if (FAILED(uploadSurface_->LockRect(&locked, nullptr, 0))) {
            result = SurfaceCopy::kLockFailed;
        } else {
            CopyRows(locked.pBits, locked.Pitch, pixels, width * 4, width, height);
            if (FAILED(uploadSurface_->UnlockRect())) result = SurfaceCopy::kLockFailed;
        }
        // The device copy runs only after a clean lock and unlock, so a lock failure leaves the
        // texture as it was.
        if (result == SurfaceCopy::kDone && FAILED(device_->UpdateSurface(uploadSurface_, nullptr, level, nullptr)))
            result = SurfaceCopy::kUpdateFailed;
        level->Release();
        return result;
    }

    int32_t BeginScene() override { return device_ ? device_->BeginScene() : D3DERR_INVALIDCALL; }
    int32_t EndScene() override { return device_ ? device_->EndScene() : D3DERR_INVALIDCALL; }
    // Only the render target is cleared; the depth and stencil values go unused without their
    // clear flags.
    int32_t Clear(uint32_t colour) override {
        return device_ ? device_->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0) : D3DERR_INVALIDCALL;
    }
    // A strip of two triangles, vertices 0-1-2 and 1-2-3, which is the order DrawTileSet builds
    // its quads in: bottom-left, bottom-right, top-left, top-right.
    int32_t DrawQuad(const ScreenVertex (&vertices)[4]) override {
        return device_ ? device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex))
                       : D3DERR_INVALIDCALL;
    }
    // Null presents the whole back buffer; otherwise the same top-left rectangle is source and
    // destination, so 640x480 taken from a larger buffer lands unscaled at the window's corner.
    int32_t Present(const PresentArea* area) override {
        if (!device_) return D3DERR_INVALIDCALL;
        if (!area) return device_->Present(nullptr, nullptr, nullptr, nullptr);
        const RECT r{0, 0, area->width, area->height};
        return device_->Present(&r, &r, nullptr, nullptr);
    }

    // Copies the back buffer into system memory, then min(width, surface width) by min(height,
    // surface height) pixels into dst rows of width*4 bytes; the rest of dst is left as it was.
    // ReadBackScreenImage ignores the HRESULT returned here.
    int32_t ReadBack(uint32_t* dst, int32_t width, int32_t height) override {
        if (!device_ || !backBuffer_ || !readBackSurface_) return D3DERR_INVALIDCALL;
        HRESULT hr = device_->GetRenderTargetData(backBuffer_, readBackSurface_);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked;
        if (FAILED(hr = readBackSurface_->GetDesc(&desc)) ||
            FAILED(hr = readBackSurface_->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return hr;
        CopyRows(dst, width * 4, locked.pBits, locked.Pitch, std::min<int32_t>(width, desc.Width),
                 std::min<int32_t>(height, desc.Height));
        readBackSurface_->UnlockRect();
        return D3D_OK;
    }

    // Each name is looked up on every call and the handle goes straight to the effect.
    int32_t SetEffectTechnique(const char* name) override {
        return effect_ ? effect_->SetTechnique(effect_->GetTechniqueByName(name)) : D3DERR_INVALIDCALL;
    }
    int32_t SetEffectFrameTexture(const char* parameter) override {
        return effect_ ? effect_->SetTexture(effect_->GetParameterByName(nullptr, parameter), frameTexture_)
                       : D3DERR_INVALIDCALL;
    }
    int32_t SetEffectFloats(const char* parameter, const float* values, uint32_t count) override {
        return effect_ ? effect_->SetFloatArray(effect_->GetParameterByName(nullptr, parameter), values, count)
                       : D3DERR_INVALIDCALL;
    }
    // With flags 0 the effect saves the device state at Begin and restores it at End; its pass
    // count is not asked for.
    int32_t BeginEffect() override { return effect_ ? effect_->Begin(nullptr, 0) : D3DERR_INVALIDCALL; }
    int32_t BeginEffectPass(uint32_t pass) override { return effect_ ? effect_->BeginPass(pass) : D3DERR_INVALIDCALL; }
    int32_t EndEffectPass() override { return effect_ ? effect_->EndPass() : D3DERR_INVALIDCALL; }
    int32_t EndEffect() override { return effect_ ? effect_->End() : D3DERR_INVALIDCALL; }

    // *texture is nulled before the result is checked, so a failure leaves no stale pointer; on
    // success the new wrapper joins textures_ until ReleaseTexture.
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t format, DeviceTexture** texture) override {
        IDirect3DTexture9* made = nullptr;
        const HRESULT hr = device_ ? device_->CreateTexture(width, height, 1, 0, static_cast<D3DFORMAT>(format),
                                                            D3DPOOL_DEFAULT, &made, nullptr)
                                   : D3DERR_INVALIDCALL;
        *texture = nullptr;
        if (FAILED(hr)) return hr;
        *texture = new DeviceTexture{made};
        textures_.push_back(*texture);
        return hr;
    }

    // Lost means Release(kDevice) dropped the native texture; the wrapper itself must not be null.
    bool TextureLost(DeviceTexture* texture) override { return !texture->native; }

    // A staging surface of the tile's size is made, filled and released on each call, then copied
    // to level 0: kNoLevel without device, native texture or level, kNoSurface when staging cannot
    // be made, else kLockFailed, kUpdateFailed or kDone.
    SurfaceCopy UploadTexture(DeviceTexture* texture, const uint32_t* pixels, uint32_t width, uint32_t height,
                              uint32_t surfaceFormat) override {
        IDirect3DSurface9* level = nullptr;
        if (!device_ || !texture->native || FAILED(texture->native->GetSurfaceLevel(0, &level)))
            return SurfaceCopy::kNoLevel;
        IDirect3DSurface9* staging = nullptr;
        if (FAILED(CreateSystemSurface(width, height, surfaceFormat, &staging))) {
            level->Release();
            return SurfaceCopy::kNoSurface;
        }
        SurfaceCopy result = SurfaceCopy::kDone;
        D3DLOCKED_RECT locked;
        if (FAILED(staging->LockRect(&locked, nullptr, 0))) {
            result = SurfaceCopy::kLockFailed;
        } else {
            CopyRows(locked.pBits, locked.Pitch, pixels, static_cast<int32_t>(width) * 4, static_cast<int32_t>(width),
                     static_cast<int32_t>(height));
            if (FAILED(staging->UnlockRect())) result = SurfaceCopy::kLockFailed;
        }
        if (result == SurfaceCopy::kDone && FAILED(device_->UpdateSurface(staging, nullptr, level, nullptr)))
            result = SurfaceCopy::kUpdateFailed;
        staging->Release();
        level->Release();
        return result;
    }

    // Drops the native texture if any, takes the wrapper out of textures_ and deletes it; the
    // caller's pointer then dangles, which ReleaseTextures in tile_textures clears right away.
    void ReleaseTexture(DeviceTexture* texture) override {
        if (!texture) return;
        ReleaseAndForget(texture->native);
        std::erase(textures_, texture);
        delete texture;
    }

private:
    // Whatever *surface held is released before the new system-memory surface is made, so a failed
    // call leaves it null.
    int32_t CreateSystemSurface(uint32_t width, uint32_t height, uint32_t format, IDirect3DSurface9** surface) {
        ReleaseAndForget(*surface);
        if (!device_) return D3DERR_INVALIDCALL;
        return device_->CreateOffscreenPlainSurface(width, height, static_cast<D3DFORMAT>(format), D3DPOOL_SYSTEMMEM,
                                                    surface, nullptr);
    }

    // Each library is loaded on first use and kept; nothing in the class frees it.
    HMODULE d3d9_ = nullptr, d3dx9_ = nullptr;
    IDirect3D9* direct3D_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DTexture9* frameTexture_ = nullptr;
    IDirect3DSurface9* uploadSurface_ = nullptr;
    IDirect3DSurface9* readBackSurface_ = nullptr;
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    ID3DXEffect* effect_ = nullptr;
    std::vector<DeviceTexture*> textures_;  // every tile texture not yet released, lost or not
};

Win32PresentDevice g_Win32PresentDevice;

}  // namespace

// The one device object of the program, handed out through the portable pointer.
PresentDevice* g_PresentDevice = &g_Win32PresentDevice;
