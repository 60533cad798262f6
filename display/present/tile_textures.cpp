#include "display/present/tile_textures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/present_device.h"
#include "display/present/tile_blend_states.h"
#include "display/present/tile_ladder.h"
#include "engine/base/allocation.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "layers/layer_image.h"

TileUploadRecord g_TileUpload;

namespace {

constexpr size_t kFirstWorkBufferBytes = 4194304;
constexpr double kHundredths = 100.0, kScaleUnit = 10000.0;
constexpr double kPixelCentre = 0.5;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr int16_t kMaxVertexAlpha = 255;

const char kOutOfMemoryText[] = "メモリ不足エラー.";
const char kTransferFailedText[] = "サーフェス転送失敗。";
const char kVideoMemoryText[] =
    "テクスチャを生成できませんでした。\r\n"
    "VRAM容量不足の可能性があります。\r\n"
    "\r\n"
    "※解決方法\r\n"
    "ゲームを終了し、設定プログラムを起動して、ゲーム画面の描画方法を【 CPU(バイリニア) 】に設定してから、\r\n"
    "もう一度ゲームを起動してください。";

// The pixels of the tile being uploaded; grown as tiles need, kept for the run.
uint32_t* g_TileWork;
size_t g_TileWorkBytes;

bool WorkBufferHolds(size_t bytes) {
    if (g_TileWork && g_TileWorkBytes >= bytes) return true;
    const size_t size = std::max(bytes, kFirstWorkBufferBytes);
    void* grown = std::realloc(g_TileWork, size);
    if (!grown) {
        ShowDeviceBox(kOutOfMemoryText, "");
        return false;
    }
    g_TileWork = static_cast<uint32_t*>(grown);
    g_TileWorkBytes = size;
    return true;
}

bool SameTiling(const LayerImage& image, const TilePlan& plan) {
    return image.tilesAcross == plan.across && image.tilesDown == plan.down &&
           std::equal(plan.widths, plan.widths + plan.across, image.tileWidths) &&
           std::equal(plan.heights, plan.heights + plan.down, image.tileHeights);
}

bool HasDevice() { return g_PresentDevice->Has(DeviceObject::kDevice); }

struct FreeMemory {
    void operator()(uint32_t* p) const { std::free(p); }
};

// The picture each tile set was last filled from: a device made again takes the tiles' textures
// with it, and they are made again from this.
struct TileSource {
    std::unique_ptr<uint32_t[], FreeMemory> pixels;  // width x height
    int32_t width, height;
};
std::unordered_map<const LayerImage*, TileSource> g_TileSources;

// Keeps the picture the target's tiles are filled from. A script chooses its size: when it cannot
// be kept, false after the memory message, and the target keeps the picture it had.
bool KeepTileSource(const LayerImage* target, const uint32_t* pixels, int32_t width, int32_t height) {
    const size_t count = static_cast<size_t>(width) * height;
    TileSource& kept = g_TileSources[target];
    if (!kept.pixels || static_cast<size_t>(kept.width) * kept.height != count) {
        uint32_t* block = static_cast<uint32_t*>(AllocateMemory(count * sizeof(uint32_t)));
        if (!block) {
            if (!kept.pixels) g_TileSources.erase(target);
            ShowDeviceBox(kOutOfMemoryText, "");
            return false;
        }
        kept.pixels.reset(block);
    }
    std::copy_n(pixels, count, kept.pixels.get());
    kept.width = width;
    kept.height = height;
    return true;
}

bool AnyTile(const LayerImage& image) {
    return std::any_of(std::begin(image.tileTextures), std::end(image.tileTextures),
                       [](DeviceTexture* t) { return t != nullptr; });
}

bool TilesLost(const LayerImage& image) {
    return std::any_of(std::begin(image.tileTextures), std::end(image.tileTextures),
                       [](DeviceTexture* t) { return t && g_PresentDevice->TextureLost(t); });
}

void ReleaseTextures(LayerImage* image) {
    for (DeviceTexture*& t : image->tileTextures) {
        if (t) g_PresentDevice->ReleaseTexture(t);
        t = nullptr;
    }
}

// Fills the image's tiles, as its tiling lays them out, from the width x height pixels, making the
// textures that are missing. 0, or -1 after the message.
int32_t FillTiles(LayerImage* target, const uint32_t* pixels, int32_t width, int32_t height) {
    if (!WorkBufferHolds(kFirstWorkBufferBytes)) return -1;
    PresentDevice& d = *g_PresentDevice;
    const int32_t across = target->tilesAcross, down = target->tilesDown;
    int32_t y = 0;
    for (int32_t row = 0; row < down; ++row) {
        const uint32_t th = target->tileHeights[row];
        int32_t x = 0;
        for (int32_t col = 0; col < across; ++col) {
            const uint32_t tw = target->tileWidths[col];
            if (!WorkBufferHolds(static_cast<size_t>(tw) * th * 4)) return -1;
            FillTile(g_TileWork, pixels, width, height, x, y, tw, th);
            DeviceTexture*& texture = target->tileTextures[row * across + col];
            if (!texture && d.CreateTexture(tw, th, g_TextureFormat, &texture) < 0) {
                texture = nullptr;
                ShowDeviceBox(kVideoMemoryText, "");
                return -1;
            }
            switch (d.UploadTexture(texture, g_TileWork, tw, th, g_SurfaceFormat)) {
                case SurfaceCopy::kNoSurface: ShowDeviceBox(kNoOffscreenSurfaceText, kDeviceErrorCaption); break;
                case SurfaceCopy::kLockFailed: ShowDeviceBox(kTransferFailedText, kDeviceErrorCaption); break;
                default: break;  // a tile without a level, or not updated, is skipped
            }
            x += static_cast<int32_t>(tw);
        }
        y += static_cast<int32_t>(th);
    }
    return 0;
}

// Tiles lost with their device are made again on this one, from the picture they last held.
void RestoreLostTiles(LayerImage* image) {
    if (!TilesLost(*image)) return;
    ReleaseTextures(image);
    const auto kept = g_TileSources.find(image);
    if (kept != g_TileSources.end())
        FillTiles(image, kept->second.pixels.get(), kept->second.width, kept->second.height);
}

}  // namespace

void ResetTileState() { g_TileSources.clear(); }

int32_t ReleaseTileTextures(LayerImage* image) {
    if (!image || (!AnyTile(*image) && !g_TileSources.contains(image))) return 0;
    // The main thread may be drawing on the device.
    PresentationLock lock;
    ReleaseTextures(image);
    g_TileSources.erase(image);
    return 0;
}

int32_t CreateTileTextures(int32_t keepTextures) {
    const TileUploadRecord r = g_TileUpload;
    LayerImage* target = r.target;
    // Called from the script pass, which the frame thread runs outside the lock while the main
    // thread's repaint may be drawing on the device.
    PresentationLock lock;
    if (!target || !r.source || !r.source->pixels || !HasDevice()) return -1;
    TilePlan plan;
    if (PlanTiles(r.width, r.height, g_MaxTextureWidth, g_MaxTextureHeight, g_TileMaxWidth, g_TileMaxHeight,
                  r.tileMaxWidth, r.tileMaxHeight, &plan) != 0 ||
        !KeepTileSource(target, r.source->pixels, r.width, r.height))
        return -1;
    // Kept textures are reloaded only where they were made for the same tiles on this device: a
    // picture that changed size would write into textures of the old sides, and the textures of
    // a device made again went with it.
    if (!keepTextures || !SameTiling(*target, plan) || TilesLost(*target)) ReleaseTextures(target);
    target->tilesAcross = plan.across;
    target->tilesDown = plan.down;
    std::copy(plan.widths, plan.widths + plan.across, target->tileWidths);
    std::copy(plan.heights, plan.heights + plan.down, target->tileHeights);
    if (FillTiles(target, r.source->pixels, r.width, r.height) != 0) return -1;

    target->spriteX = static_cast<int64_t>(r.x);
    target->spriteY = static_cast<int64_t>(r.y);
    target->width = r.width;
    target->height = r.height;
    target->tileLevelMode = static_cast<uint8_t>(r.levelMode);
    target->tileMaxWidth = r.tileMaxWidth;
    target->tileMaxHeight = r.tileMaxHeight;
    g_TileUpload.x = g_TileUpload.y = 0;
    g_TileUpload.width = g_TileUpload.height = 0;
    return 0;
}

int32_t DrawTileSet(LayerImage* image, int32_t useOpacity, int8_t blendMode) {
    if (!image || !HasDevice()) return 0;
    RestoreLostTiles(image);
    if (!image->tileTextures[0]) return 0;
    PresentDevice& d = *g_PresentDevice;
    const uint8_t a =
        useOpacity ? static_cast<uint8_t>(std::clamp<int16_t>(image->opacity, 0, kMaxVertexAlpha)) : 0;
    const uint32_t colour = TileVertexColour(blendMode, a);
    const double scaleX = static_cast<double>(image->spriteRect[2]) / kScaleUnit;
    const double scaleY = static_cast<double>(image->spriteRect[3]) / kScaleUnit;
    // Half a pixel up and left: texel centres land on pixel centres.
    double top = static_cast<double>(image->spriteRect[1]) / kHundredths - kPixelCentre;
    const int32_t across = std::min<int32_t>(image->tilesAcross, kTileSidesMax - 1);
    const int32_t down = std::min<int32_t>(image->tilesDown, kTileSidesMax - 1);
    for (int32_t row = 0; row < down; ++row) {
        const double h = image->tileHeights[row] * scaleY;
        double left = static_cast<double>(image->spriteRect[0]) / kHundredths - kPixelCentre;
        for (int32_t col = 0; col < across; ++col) {
            const double w = image->tileWidths[col] * scaleX;
            const int32_t index = row * across + col;
            DeviceTexture* texture = index < kTileTextureCount ? image->tileTextures[index] : nullptr;
            if (texture) {
                const ScreenVertex quad[4] = {
                    MakeTileVertex(colour, left, top + h, 0, 1), MakeTileVertex(colour, left + w, top + h, 1, 1),
                    MakeTileVertex(colour, left, top, 0, 0), MakeTileVertex(colour, left + w, top, 1, 0)};
                if (d.SetTexture(0, texture) < 0 || d.SetTexture(1, nullptr) < 0 || d.SetTexture(2, nullptr) < 0)
                    return -1;
                if (!ApplyTileBlendStates(blendMode, a)) return -1;
                d.ClearPixelShader();
                if (d.DrawQuad(quad) < 0) return -1;
            }
            left += w;
        }
        top += h;
    }
    return 0;
}

int32_t RenderLayerTilesForCapture(LayerImage* image) {
    PresentDevice& d = *g_PresentDevice;
    if (!HasDevice() || !d.Has(DeviceObject::kBackBuffer) || !d.Has(DeviceObject::kReadBackSurface)) return -1;
    d.SetBackBufferTarget();
    d.BeginScene();
    if (d.Clear(kOpaqueBlack) >= 0) DrawTileSet(image, 1, image ? image->blendMode : 0);
    d.EndScene();
    return 0;
}

int32_t ReadBackScreenImage(uint32_t* dst, int32_t width, int32_t height) {
    PresentDevice& d = *g_PresentDevice;
    if (!dst || width <= 0 || height <= 0 || !HasDevice() || !d.Has(DeviceObject::kBackBuffer) ||
        !d.Has(DeviceObject::kReadBackSurface))
        return 0;
    d.ReadBack(dst, width, height);
    return 0;
}
