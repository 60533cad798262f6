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

// Layer blits, screen capture and sprites.
int32_t CaptureScreenToLayer(NamedNode*) { VK_PENDING(); return 0; }

