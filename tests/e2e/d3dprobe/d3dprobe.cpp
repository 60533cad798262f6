// d3dprobe EFFECT.fxo LEVEL [SECONDS]: loads one of the engine's compiled effects through
// D3DXCreateEffect on a Direct3D 9 device, finds its technique, pass and parameters by name, and
// draws a test picture through it as the engine draws its frame (the quad, its texture
// coordinates and parameters), at 1:1 and scaled, reading each result back. Answers as JSON lines on standard output:
//   {"device": {...}}                     the device's pixel shader version and texture limit; null
//                                         with each refused try when none was made within SECONDS
//                                         (default 0: one try)
//   {"effect": {...}}                     the creation result and what was found by name
//   {"draw": {"scale": ..., ...}}         per drawing: the largest channel difference from the
//                                         reference model and the exact 1:1 comparison
// Exit 0 when it got that far, 1 when the device or the effect could not be made, 2 bad usage.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9effect.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/present/frame_quad.h"
#include "display/present/shader_model.h"
#include "../probe_output.h"

namespace {

constexpr int kTexSize = 16;      // the test picture, one frame texture of its own size
constexpr int kTarget = 64;       // the back buffer and window
constexpr DWORD kVertexSize = sizeof(ScreenVertex);
constexpr DWORD kAttemptPauseMs = 500;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08lx\"", static_cast<unsigned long>(hr));
    return buf;
}

// Every channel of every texel differs from its neighbours, alpha included.
std::vector<uint32_t> TestPicture() {
    std::vector<uint32_t> p(kTexSize * kTexSize);
    for (int y = 0; y < kTexSize; ++y)
        for (int x = 0; x < kTexSize; ++x) {
            const uint32_t b = (x * 37 + y * 11) & 255, g = (x * 5 + y * 53) & 255, r = (x * y * 7 + 90) & 255,
                           a = 255 - ((x + y) * 9 & 127);
            p[y * kTexSize + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return p;
}

void PumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

HWND MakeWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"d3dprobe";
    RegisterClassW(&wc);
    RECT r{0, 0, kTarget, kTarget};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND hwnd = CreateWindowW(L"d3dprobe", L"d3dprobe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    PumpMessages();
    return hwnd;
}

// The device as the engine makes it (hardware, then mixed, then software vertex processing), tried
// again kAttemptPauseMs apart until `budgetMs` have passed: a system busy with other drawing may
// refuse a device for a while. Every refusal goes into `tries` (JSON), so that a run without a
// device says why.
IDirect3DDevice9* MakeDevice(HWND hwnd, DWORD budgetMs, std::string* tries) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kTarget;
    pp.BackBufferHeight = kTarget;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const struct {
        DWORD flag;
        const char* name;
    } behaviours[] = {{D3DCREATE_HARDWARE_VERTEXPROCESSING, "hardware"},
                      {D3DCREATE_MIXED_VERTEXPROCESSING, "mixed"},
                      {D3DCREATE_SOFTWARE_VERTEXPROCESSING, "software"}};
    const DWORD start = GetTickCount();
    for (bool first = true;; first = false) {
        if (!first) {
            if (GetTickCount() - start >= budgetMs) break;
            Sleep(kAttemptPauseMs);
            PumpMessages();
        }
        // A fresh Direct3D object each time: the adapters are read when it is made.
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) {
            *tries += std::string(tries->empty() ? "" : ", ") + "{\"direct3d\": null}";
            continue;
        }
        char line[160];
        std::snprintf(line, sizeof line, "%s{\"adapters\": %u", tries->empty() ? "" : ", ", d3d->GetAdapterCount());
        *tries += line;
        for (const auto& b : behaviours) {
            IDirect3DDevice9* device = nullptr;
            const HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                                 b.flag | D3DCREATE_FPU_PRESERVE, &pp, &device);
            if (SUCCEEDED(hr)) {
                d3d->Release();  // the device keeps what it needs of it
                *tries += "}";
                return device;
            }
            *tries += std::string(", \"") + b.name + "\": " + Hex(hr);
        }
        *tries += "}";
        d3d->Release();
    }
    return nullptr;
}

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, const std::vector<uint32_t>& picture) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(kTexSize, kTexSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    D3DLOCKED_RECT lr;
    if (FAILED(texture->LockRect(0, &lr, nullptr, 0))) return texture;
    for (int y = 0; y < kTexSize; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &picture[y * kTexSize], kTexSize * 4);
    texture->UnlockRect(0);
    return texture;
}

struct Found {
    D3DXHANDLE technique, pass, texture, sampler, size, third;
};

int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// Draws the picture as a `game`-sized frame shown at `client` pixels, and compares the read-back
// with the model (and, at 1:1, with the picture itself).
void Draw(IDirect3DDevice9* device, ID3DXEffect* effect, const Found& f, IDirect3DTexture9* texture, int level,
          int client, const std::vector<uint32_t>& picture) {
    FrameQuadInputs in{};
    in.gameWidth = in.gameHeight = kTexSize;
    in.clientWidth = in.clientHeight = client;
    in.textureWidth = in.textureHeight = kTexSize;
    const QuadRect rect = FrameQuadRect(in);
    ScreenVertex quad[4];
    BuildFrameQuad(rect, level, kTexSize, kTexSize, quad);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // Nothing bound and the sampler filtering and wrapping: only the effect's sampler (its texture,
    // point filters and clamping) gives the expected picture.
    device->SetTexture(0, nullptr);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    effect->SetTechnique(f.technique);
    effect->SetTexture(f.texture, texture);
    const float size[2] = {static_cast<float>(kTexSize), static_cast<float>(kTexSize)};
    effect->SetFloatArray(f.size, size, 2);
    if (level == 3) {
        const float diff[2] = {2.0f / kTexSize, 0.0f};
        effect->SetFloatArray(f.third, diff, 2);
    }
    UINT passes = 0;
    HRESULT hrBegin = effect->Begin(&passes, 0);
    HRESULT hrPass = effect->BeginPass(0);
    HRESULT hrDraw = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, kVertexSize);
    effect->EndPass();
    effect->End();
    device->EndScene();

    IDirect3DSurface9 *backBuffer = nullptr, *readBack = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->CreateOffscreenPlainSurface(kTarget, kTarget, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr);
    HRESULT hrRead = backBuffer && readBack ? device->GetRenderTargetData(backBuffer, readBack) : E_FAIL;
    int maxDiff = -1, exactMisses = -1, worstX = -1, worstY = -1;
    uint32_t worstGot = 0, worstWant = 0;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(hrRead) && SUCCEEDED(readBack->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        const ModelTexture model{picture.data(), kTexSize, kTexSize};
        maxDiff = 0;
        exactMisses = 0;
        for (int y = 0; y < client; ++y)
            for (int x = 0; x < client; ++x) {
                const uint32_t got = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x];
                // Pixel centres lie on whole back-buffer positions; the texture position is
                // interpolated linearly between the quad's edges.
                const double a = quad[2].tex[level == 3 ? 5 : 0][0], b = quad[3].tex[level == 3 ? 5 : 0][0];
                const double u = a + (b - a) * (x - rect.x0) / rect.width;
                const double av = quad[2].tex[level == 3 ? 5 : 0][1], bv = quad[0].tex[level == 3 ? 5 : 0][1];
                const double v = av + (bv - av) * (y - rect.y0) / rect.height;
                const uint32_t want = level == 3 ? BicubicPixel(model, u, v) : SharpBilinearPixel(model, u, v, 1.25);
                for (int c = 0; c < 4; ++c) {
                    const int d = std::abs(Channel(got, c) - Channel(want, c));
                    if (d > maxDiff) {
                        maxDiff = d;
                        worstX = x;
                        worstY = y;
                        worstGot = got;
                        worstWant = want;
                    }
                }
                if (client == kTexSize && got != picture[y * kTexSize + x]) ++exactMisses;
            }
        readBack->UnlockRect();
    }
    if (readBack) readBack->Release();
    if (backBuffer) backBuffer->Release();
    char line[512];
    std::snprintf(line, sizeof line,
                  "{\"draw\": {\"client\": %d, \"passes\": %u, \"begin\": %s, \"pass\": %s, \"drawn\": %s, "
                  "\"read\": %s, \"max_diff\": %d, \"worst\": [%d, %d, \"%08x\", \"%08x\"], \"exact_misses\": %d}}",
                  client, passes, Hex(hrBegin).c_str(), Hex(hrPass).c_str(), Hex(hrDraw).c_str(), Hex(hrRead).c_str(),
                  maxDiff, worstX, worstY, static_cast<unsigned>(worstGot), static_cast<unsigned>(worstWant),
                  exactMisses);
    Print(line);
}

std::string Bool(const void* p) { return p ? "true" : "false"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: d3dprobe EFFECT.fxo LEVEL [SECONDS]\n", stderr);
        return 2;
    }
    const int level = std::atoi(argv[2]);
    const DWORD budgetMs = argc == 4 ? static_cast<DWORD>(std::atof(argv[3]) * 1000) : 0;
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<char> bytes;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(file);

    HWND hwnd = MakeWindow();
    std::string tries;
    IDirect3DDevice9* device = MakeDevice(hwnd, budgetMs, &tries);
    if (!device) {
        Print("{\"device\": null, \"window\": " + std::string(IsWindowVisible(hwnd) ? "true" : "false") +
              ", \"tries\": [" + tries + "]}");
        return 1;
    }
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    char line[512];
    std::snprintf(line, sizeof line, "{\"device\": {\"pixel_shader\": \"%lu.%lu\", \"max_texture\": [%lu, %lu], ",
                  static_cast<unsigned long>(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion)),
                  static_cast<unsigned long>(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion)),
                  static_cast<unsigned long>(caps.MaxTextureWidth), static_cast<unsigned long>(caps.MaxTextureHeight));
    Print(line + ("\"tries\": [" + tries + "]}}"));

    // As the engine declares its vertices.
    D3DVERTEXELEMENT9 elements[11] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    };
    for (BYTE k = 0; k < 8; ++k)
        elements[2 + k] = {0, static_cast<WORD>(20 + 8 * k), D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT,
                           D3DDECLUSAGE_TEXCOORD, k};
    elements[10] = D3DDECL_END();
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    device->SetVertexDeclaration(declaration);
    // The engine's fixed states.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);

    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, bytes.data(), static_cast<UINT>(bytes.size()), nullptr, nullptr,
                                        D3DXSHADER_SKIPVALIDATION, nullptr, &effect, &errors);
    if (!effect) {
        std::snprintf(line, sizeof line, "{\"effect\": {\"hr\": %s, \"errors\": %s}}", Hex(hr).c_str(),
                      errors ? "true" : "false");
        Print(line);
        return 1;
    }
    Found f{};
    f.technique = effect->GetTechniqueByName("VK_ShaderTest1");
    f.pass = f.technique ? effect->GetPassByName(f.technique, "Pass0") : nullptr;
    f.texture = effect->GetParameterByName(nullptr, "VK_Texture");
    f.sampler = effect->GetParameterByName(nullptr, "Samp");
    f.size = effect->GetParameterByName(nullptr, "VK_TexSize");
    f.third = effect->GetParameterByName(nullptr, level == 3 ? "VK_TexDiffU" : "SharpN");
    float third[2] = {-1, -1};
    if (f.third) effect->GetFloatArray(f.third, third, 2);
    D3DXEFFECT_DESC desc{};
    effect->GetDesc(&desc);
    const HRESULT valid = f.technique ? effect->ValidateTechnique(f.technique) : E_FAIL;
    std::snprintf(line, sizeof line,
                  "{\"effect\": {\"hr\": %s, \"parameters\": %u, \"techniques\": %u, \"technique\": %s, \"pass\": %s, "
                  "\"VK_Texture\": %s, \"Samp\": %s, \"VK_TexSize\": %s, \"%s\": %s, \"third_default\": [%g, %g], "
                  "\"valid\": %s}}",
                  Hex(hr).c_str(), desc.Parameters, desc.Techniques, Bool(f.technique).c_str(), Bool(f.pass).c_str(),
                  Bool(f.texture).c_str(), Bool(f.sampler).c_str(), Bool(f.size).c_str(),
                  level == 3 ? "VK_TexDiffU" : "SharpN", Bool(f.third).c_str(), third[0], third[1],
                  Hex(valid).c_str());
    Print(line);
    if (!f.technique || !f.texture || !f.size || !f.third) return 1;

    const std::vector<uint32_t> picture = TestPicture();
    IDirect3DTexture9* texture = MakeTexture(device, picture);
    if (!texture) return 1;
    Draw(device, effect, f, texture, level, kTexSize, picture);
    Draw(device, effect, f, texture, level, 40, picture);  // 2.5 times
    Draw(device, effect, f, texture, level, 56, picture);  // 3.5 times

    texture->Release();
    effect->Release();
    if (declaration) declaration->Release();
    device->Release();
    DestroyWindow(hwnd);
    Print(probe_output::kProgramEndLine);
    return 0;
}
