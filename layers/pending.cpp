// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "layers/composition.h"
#include "layers/fonts.h"
#include "layers/layer_tree.h"
#include "layers/message_text.h"

LayerImage* CreateGroupLayer(const char*, int32_t, int32_t, int64_t) { return nullptr; }
LayerImage* CreateRootLayerImage(int32_t, int32_t) { return nullptr; }
int32_t CreateTextObject() { return 0; }
int32_t EnumerateSystemFonts() { return 0; }
TextObject* g_TextObject;
int32_t RuleWeightTable[256];
