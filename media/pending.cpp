// Functions of sound and media parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "media/sound.h"
#include "media/sound_tree.h"

SoundRecord* CreateSoundRecord(NamedNode*) { return nullptr; }
SoundRecord* CreateRootSoundRecord() { return nullptr; }
void AllocRequestNameBuffers() {}
int32_t QueueSoundRoot() { return 0; }
