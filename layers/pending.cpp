// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "engine/app/command_handlers.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/text/fonts.h"
#include "layers/layer_tree.h"
#include "layers/text/message_text.h"

LayerImage* CreateGroupLayer(const char*, int32_t, int32_t, int64_t) { VK_PENDING(); return nullptr; }
LayerImage* CreateRootLayerImage(int32_t, int32_t) { VK_PENDING(); return nullptr; }
int32_t CreateTextObject() { VK_PENDING(); return 0; }
int32_t EnumerateSystemFonts() { VK_PENDING(); return 0; }
TextObject* g_TextObject;
int32_t RuleWeightTable[256];

// Layers.
int32_t CmdLayer() { VK_PENDING(); return 0; }
int32_t CmdLayerImageOp() { VK_PENDING(); return 0; }
int32_t CmdDeleteLayer() { VK_PENDING(); return 0; }
int32_t CmdGetLayerInfo() { VK_PENDING(); return 0; }

// Layer composition.
int32_t ComposeWindowIfDirty(WindowRecord*) { VK_PENDING(); return 0; }
void ResetDirtyRects(NamedNode*) { VK_PENDING(); }

// Fonts and message text.
int32_t CmdSetFontParameters() { VK_PENDING(); return 0; }
int32_t CmdQueryFontParameters() { VK_PENDING(); return 0; }
int32_t UpdateMessageText(ThreadContext*) { VK_PENDING(); return 0; }
int32_t CmdEndTextBlock() { VK_PENDING(); return 0; }
int32_t CmdTextControl() { VK_PENDING(); return 0; }
int32_t CmdGetTextInfo() { VK_PENDING(); return 0; }
int32_t CmdTextValue() { VK_PENDING(); return 0; }
int32_t CmdText() { VK_PENDING(); return 0; }

// Frame archives.
int32_t CmdFrameArchive() { VK_PENDING(); return 0; }
int32_t CmdFreeFrameArchive() { VK_PENDING(); return 0; }
int32_t CmdGetFrameArchiveInfo() { VK_PENDING(); return 0; }
