// The sound tree's records, the request ring and the sound thread.
#pragma once

#include <cstdint>

extern uint8_t g_SoundEnabled;    // from the project configuration; cleared when DirectSound fails
extern int8_t g_SoundThreadDone;  // -1 never started, 0 running, 1 finished; under g_EngineLock

// 1 when DirectSound is ready.
int32_t InitDirectSound();
void ReleaseDirectSound();
void AllocRequestNameBuffers();
uint32_t SoundThreadMain(void* arg);
// Start-up with sound on: the leaf "ROOT" (key 999999999) under g_SoundRoot, linked under
// g_EngineLock, with its record (file " ", WAV), and its volume, load and play requests queued
// (a full ring reports 110200, not fatal). -1 when the node or its record cannot be made.
int32_t QueueSoundRoot();
