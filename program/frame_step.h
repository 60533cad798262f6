// One engine frame and its pacing.
#pragma once

#include <cstdint>

extern uint32_t g_FramesPerSecond;
extern uint32_t g_FrameSkipAllowed;
extern uint32_t g_NextFrameTime;
extern uint32_t g_FrameTime;

int32_t StepFrame();
int32_t WaitForNextFrame();
void DispatchInputEdges();
void SetFrameRate(int32_t fps);
void ResetFramePacingClock();
// Back to the pacing of a fresh run: 60 frames a second, skipping allowed, nothing scheduled.
void ResetFrameStepState();

extern uint32_t g_FramePeriodFraction;  // low 16 bits: the fraction of a millisecond carried over
extern uint8_t g_SkipDrawThisFrame;
extern uint8_t g_SkipDrawNextFrame;
extern uint8_t g_FirstFrameDone;

// The virtual-key codes whose states are dispatched every frame, in dispatch order.
constexpr int kPolledKeyCount = 117;
extern const uint8_t PolledKeyList[kPolledKeyCount];

int32_t CmdSetFrameRate();
