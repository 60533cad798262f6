// One engine frame and its pacing.
#pragma once

#include <cstdint>

// Extern pacing state: every translation unit that includes this header shares one copy of each
// variable.
extern uint32_t g_FramesPerSecond;
extern uint32_t g_FrameSkipAllowed;
extern uint32_t g_NextFrameTime;
extern uint32_t g_FrameTime;
extern uint32_t g_RunThreadsAgain;

int32_t StepFrame();
int32_t WaitForNextFrame();
void DispatchInputEdges();
void SetFrameRate(int32_t fps);
void ResetFramePacingClock();
