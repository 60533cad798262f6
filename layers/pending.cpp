// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/app/command_handlers.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/text/fonts.h"
#include "layers/layer_tree.h"
#include "layers/text/message_text.h"

LayerImage* CreateGroupLayer(const char*, int32_t, int32_t, int64_t) { return nullptr; }
LayerImage* CreateRootLayerImage(int32_t, int32_t) { return nullptr; }
int32_t CreateTextObject() { return 0; }
int32_t EnumerateSystemFonts() { return 0; }
TextObject* g_TextObject;
int32_t RuleWeightTable[256];

// Layers.
int32_t CmdLayer() { return 0; }
int32_t CmdLayerImageOp() { return 0; }
int32_t CmdDeleteLayer() { return 0; }
int32_t CmdGetLayerInfo() { return 0; }

// Layer composition.
int32_t ComposeWindowIfDirty(WindowRecord*) { return 0; }
void ResetDirtyRects(NamedNode*) {}

// Fonts and message text.
int32_t CmdSetFontParameters() { return 0; }
int32_t CmdQueryFontParameters() { return 0; }
int32_t UpdateMessageText(ThreadContext*) { return 0; }
int32_t CmdEndTextBlock() { return 0; }
int32_t CmdTextControl() { return 0; }
int32_t CmdGetTextInfo() { return 0; }
int32_t CmdTextValue() { return 0; }
int32_t CmdText() { return 0; }

// Frame archives.
int32_t CmdFrameArchive() { return 0; }
int32_t CmdFreeFrameArchive() { return 0; }
int32_t CmdGetFrameArchiveInfo() { return 0; }
