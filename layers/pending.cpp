// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "layers/layer_commands.h"
#include "engine/script/compiled_tables.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/image/image_load.h"
#include "layers/text/fonts.h"
#include "layers/layer_tree.h"
#include "layers/text/message_text.h"

int32_t CreateTextObject() { return 0; }
int32_t EnumerateSystemFonts() { return 0; }
TextObject* g_TextObject;

// Layers.
int32_t CmdLayerImageOp() { return 0; }

// GIF decoding.
int32_t DecodeGifImage(ResourceSource*, LayerImage*, const char*) { return 0; }
void FreeGifFrames(LayerImage*) {}

// Layer blits, screen capture and sprites.
int32_t CaptureScreenToLayer(NamedNode*) { return 0; }

// Layer composition.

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
