// Functions and state of media parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "media/sound.h"

uint8_t g_SoundEnabled;
