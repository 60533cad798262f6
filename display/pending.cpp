// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "display/pixels/blend.h"
#include "display/present/direct3d.h"
#include "display/present/directx_version.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/ui/menus.h"
#include "display/pixels/pixel_ops.h"
#include "display/present/present.h"
#include "display/present/tile_textures.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"
#include "display/window/screen.h"
#include "display/display_commands.h"
#include "engine/script/compiled_tables.h"
#include "layers/layer_tree.h"

void ReleaseTileTextures(LayerImage*) { VK_PENDING(); }

// Tiled textures, sprites and read-back. Without a device there is nothing to draw or read.
TileUploadRecord g_TileUpload;
int32_t CreateTileTextures(int32_t) { VK_PENDING(); return -1; }
int32_t DrawTileSet(LayerImage*, int32_t, int8_t) { VK_PENDING(); return 0; }
int32_t RenderLayerTilesForCapture(LayerImage*) { VK_PENDING(); return -1; }
int32_t ReadBackScreenImage(uint32_t*, int32_t, int32_t) { VK_PENDING(); return 0; }
int32_t GetDirectXVersion(uint32_t*, uint32_t*, char*) { VK_PENDING(); return 0; }

// Frame rendering on Direct3D. Nothing draws on the device yet, so the presenter falls back to GDI.
int32_t RenderFrameDirect3D(const uint32_t*) { VK_PENDING(); return -1; }
uint8_t g_DeviceResetRequested;
uint32_t g_FrameTextureWidth;
uint32_t g_FrameTextureHeight;

// The Direct3D device and frame presentation.
uint32_t g_DeviceSettleFrames;

