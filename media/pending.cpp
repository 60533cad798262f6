// Functions of sound and media parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "media/sound.h"

void AllocRequestNameBuffers() {}
int32_t QueueSoundRoot() { return 0; }
