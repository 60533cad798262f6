// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "layers/layer_commands.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/image/image_load.h"
#include "layers/layer_tree.h"

// Layers.
int32_t CmdLayerImageOp() { VK_PENDING(); return 0; }

// GIF decoding.
int32_t DecodeGifImage(ResourceSource*, LayerImage*, const char*) { VK_PENDING(); return 0; }
void FreeGifFrames(LayerImage*) { VK_PENDING(); }

// Layer blits, screen capture and sprites.
int32_t CaptureScreenToLayer(NamedNode*) { VK_PENDING(); return 0; }

// Layer composition.

// Frame archives.
int32_t CmdFrameArchive() { VK_PENDING(); return 0; }
int32_t CmdFreeFrameArchive() { VK_PENDING(); return 0; }
int32_t CmdGetFrameArchiveInfo() { VK_PENDING(); return 0; }
