#include "media/movie/flash.h"
#include "media/sound/sound.h"

uint8_t g_SoundEnabled;
int8_t g_SoundThreadDone = -1;
void* g_FlashWindow;
