// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "layers/layer_commands.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/text/fonts.h"
#include "layers/layer_tree.h"
#include "layers/text/message_text.h"

int32_t CreateTextObject() { VK_PENDING(); return 0; }
int32_t EnumerateSystemFonts() { VK_PENDING(); return 0; }
TextObject* g_TextObject;

// Layers.
int32_t CmdLayerImageOp() { VK_PENDING(); return 0; }

// Layer blits, screen capture and sprites.
int32_t CaptureScreenToLayer(NamedNode*) { VK_PENDING(); return 0; }

// Layer composition.

// Fonts and message text.
int32_t CmdSetFontParameters() { VK_PENDING(); return 0; }
int32_t CmdQueryFontParameters() { VK_PENDING(); return 0; }
int32_t UpdateMessageText(ThreadContext*) { VK_PENDING(); return 0; }
int32_t CmdEndTextBlock() { VK_PENDING(); return 0; }
int32_t CmdTextControl() { VK_PENDING(); return 0; }
int32_t CmdGetTextInfo() { VK_PENDING(); return 0; }
int32_t CmdTextValue() { VK_PENDING(); return 0; }
int32_t CmdText() { VK_PENDING(); return 0; }
