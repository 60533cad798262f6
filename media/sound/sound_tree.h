// The sound tree's records.
#pragma once

struct NamedNode;
struct SoundRecord;

// Hangs a new record on `node`; NULL after reporting an allocation failure.
SoundRecord* CreateSoundRecord(NamedNode* node);
// The zero-filled record of the sound tree's nameless root.
SoundRecord* CreateRootSoundRecord();
