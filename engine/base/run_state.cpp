/*
 * Storage for the run state declared in run_state.h, with its start-up defaults: one processor and
 * one worker, a worker range of 1 to 2, the main loop on and the frame thread never started.
 * ResetRunState puts back only the quit, restart, loop, clock, thread and timer fields. The
 * folders, the command line, the system figures, the option bytes and the lock keep their values.
 */
#include "engine/base/run_state.h"

char g_ExePath[kHostPathSize];
char g_InstanceName[kHostPathSize];
char g_DataRoot[kHostPathSize];
char g_ProjectFolder[kHostPathSize];
char g_AppDataFolder[kHostPathSize];
char g_DocumentsFolder[kHostPathSize];

char* CommandLineArgs[9];
uint32_t g_CommandLineArgCount;

uint32_t g_ExeImageSize;
uint32_t g_ExeFileLength;
uint32_t g_AppendedPackOffset;

uint8_t g_OsVersionCode;
uint8_t g_ProcessorCount = 1;
uint8_t g_WorkerCount = 1;
uint8_t g_MinWorkers = 1;
uint8_t g_MaxWorkers = 2;
int32_t g_DesktopWidth;
int32_t g_DesktopHeight;
int32_t g_DesktopBitsPerPixel;

std::atomic<uint8_t> g_QuitRequested{0};
uint8_t g_RunMainLoop = 1;
uint8_t g_UseFrameThread;
int8_t g_FrameThreadDone = -1;
uint8_t g_RestartRequested;
uint8_t g_IsPackaged;
uint8_t g_PacksInExe;
uint8_t g_ScreenSaverMode;
uint32_t g_ScriptClockBase[4];
HostLocalTime g_StartLocalTime;
uint8_t g_ReadOnlyMedium;

std::recursive_mutex g_EngineLock;

void* g_Instance;
int32_t g_ShowCommand;
TimerCapsRecord g_TimerCaps;
uint8_t g_TimerPeriodBegun;
HostThread* g_FrameThread;
HostThread* g_SoundThread;

uint8_t g_DebugMode;
uint8_t g_OptionBytes[128];
uint32_t g_DirectXVersion;

void ResetRunState() {
    g_QuitRequested = 0;
    g_RunMainLoop = 1;
    g_RestartRequested = 0;
    // All four script clock bases are cleared, not just the first.
    for (uint32_t& base : g_ScriptClockBase) base = 0;
    g_FrameThreadDone = -1;
    g_FrameThread = nullptr;
    g_SoundThread = nullptr;
    g_TimerPeriodBegun = 0;
}
