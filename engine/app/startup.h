// Start-up state: host folders, command line, system values and the engine-wide run flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/base/host.h"

struct WindowRecord;

constexpr int kHostPathSize = 261;

extern char g_ExePath[kHostPathSize];
extern char g_InstanceName[kHostPathSize];
extern char g_DataRoot[kHostPathSize];
extern char g_ProjectFolder[kHostPathSize];
extern char g_AppDataFolder[kHostPathSize];
extern char g_DocumentsFolder[kHostPathSize];

// Entry 0 the program path, entries 1 to 8 the first eight arguments; absent ones are "".
extern char* CommandLineArgs[9];
extern uint32_t g_CommandLineArgCount;

extern uint32_t g_ExeImageSize;
extern uint32_t g_ExeFileLength;
extern uint32_t g_AppendedPackOffset;

extern uint8_t g_OsVersionCode;
extern uint8_t g_ProcessorCount;
extern uint8_t g_WorkerCount;
extern uint8_t g_MinWorkers;
extern uint8_t g_MaxWorkers;
extern int32_t g_DesktopWidth;
extern int32_t g_DesktopHeight;
extern int32_t g_DesktopBitsPerPixel;

// The engine-wide quit flag: read by the sound thread, the frame thread and the render workers.
extern std::atomic<uint8_t> g_QuitRequested;
extern uint8_t g_RunMainLoop;
extern uint8_t g_UseFrameThread;
extern int8_t g_FrameThreadDone;  // -1 never started, 0 running, 1 finished; under g_EngineLock
extern uint8_t g_RestartRequested;
extern uint8_t g_IsPackaged;
extern uint8_t g_PacksInExe;
extern uint8_t g_ScreenSaverMode;
extern uint32_t g_ScriptClockBase[4];
extern HostLocalTime g_StartLocalTime;
extern uint8_t g_ReadOnlyMedium;

// Guards the sound request queue, the sound state scripts read and the thread-done flags.
extern std::recursive_mutex g_EngineLock;

extern void* g_Instance;      // the program's module
extern int32_t g_ShowCommand;  // as given to WinMain

struct TimerCapsRecord {
    uint32_t periodMin, periodMax;
};
extern TimerCapsRecord g_TimerCaps;
extern uint8_t g_TimerPeriodBegun;

extern HostThread* g_FrameThread;
extern HostThread* g_SoundThread;

// The block a packager appends behind the executable.
constexpr char kAppendedMagic[4] = {'V', 'K', 'E', 'R'};
constexpr uint32_t kAppendedHeaderSize = 16;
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

// Back to the run state before start-up: no quit or restart asked, the main loop on, script
// clocks at zero, the frame thread never started and no timer period begun.
void ResetRunState();

// Sets the quit flag and asks the main window to close.
void RequestQuit();

// --- the frame thread ---
using FrameStepProc = int32_t (*)();
// Calls `step` until it asks to quit, then RequestQuit.
void RunFrameLoop(FrameStepProc step);
uint32_t FrameThreadProc(void* arg);
// Starts the frame thread on `step` (StepFrame in a run); false when no thread could start.
bool StartFrameThread(FrameStepProc step);
