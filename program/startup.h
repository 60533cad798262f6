// Start-up steps that need no system call of their own, and the frame thread. The state they fill
// is the run state (engine/base/run_state.h).
#pragma once

#include <cstdint>

#include "engine/base/host.h"
#include "engine/base/run_state.h"
#include "engine/data/formats.h"

struct WindowRecord;

// The size resource's value in an executable as the compiler builds it: never packaged.
constexpr uint32_t kUnpackagedImageSize = 4;

// --- start-up steps that need no system call of their own ---

// Keeps argv[0] and the first eight arguments as heap copies; absent ones are "".
void CopyCommandLineArgs(int argc, const char* const* argv);
// The operating-system code of a Windows build number (255 for builds we do not know).
uint8_t OsVersionCodeForBuild(uint32_t build);
// g_WorkerCount from the processor count and the worker limits.
void SetWorkerCount(uint32_t processors);
// From g_ExePath as the system gave it: lower-cases it, then derives g_InstanceName and
// g_DataRoot.
void DeriveHostPaths();
// Opens g_ExePath, reads the appended block's header at g_ExeImageSize when one is there and
// fits in the file; returns the file's length (0 when it cannot be opened).
uint32_t ReadAppendedBlockHeader();
// 1 when a whole appended block header stands at g_ExeImageSize.
int32_t HasAppendedBlock();
// Marks the game packaged when a size resource and an appended block say so.
void DetectAppendedArchive();
// g_DisplayWidth/Height and g_ClientWidth/Height from the main window's drawing size.
void InitScreenSizes(WindowRecord* main);
// (Re)allocates g_ScaledFrameBuffer for the client size; reports 104030 on failure.
void AllocScaledFrameBuffer();
int32_t CheckWritableFolder();
void InitTimerResolution();
void EndTimerPeriod();

// Sets the quit flag and asks the main window to close.
void RequestQuit();

// --- the frame thread ---
using FrameStepProc = int32_t (*)();
// Calls `step` until it asks to quit, then RequestQuit.
void RunFrameLoop(FrameStepProc step);
uint32_t FrameThreadProc(void* arg);
// Starts the frame thread on `step` (StepFrame in a run); false when no thread could start.
bool StartFrameThread(FrameStepProc step);
