// The engine-wide run state: the folders and command line the run started with, what start-up
// learnt of the system, the quit and run flags, the script clocks and the engine lock. Every part
// reads it, so it sits below them all; start-up (program/) fills it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/base/host.h"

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

// The project's debug mode (from its configuration): reports offer the script editor.
extern uint8_t g_DebugMode;

// The option bytes that scripts set with the options command; every part reads them.
extern uint8_t g_OptionBytes[128];
extern uint32_t g_DirectXVersion;

// Back to the run state before start-up: no quit or restart asked, the main loop on, script
// clocks at zero, the frame and sound threads never started and no timer period begun.
void ResetRunState();
