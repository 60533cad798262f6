// Functions and state of layer and text parts that are not built yet. Each stays empty until its
// part lands; the part that implements one removes it from here.
#include "layers/message_text.h"

TextObject* g_TextObject;
