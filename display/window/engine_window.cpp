/*
 * Makes and resets the four window records, fills in the defaults a window needs before it is
 * created, and traces the main window's first steps. CreateWindowRecords allocates only the
 * records that are missing, so records persist from one run to the next, and it resets each one
 * through InitWindowRecord. PrepareWindowRecord then sets the bitmap header, title and per-window
 * defaults. Each trace flag is atomic, so a step is logged at most once per run from any thread,
 * until ResetMainWindowSteps clears the flags.
 */
#include "display/window/engine_window.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "display/window/window_device.h"
#include "engine/base/host.h"
#include "engine/base/sjis.h"
#include "engine/base/trace.h"

WindowRecord* g_WindowRecords[kWindowCount];
// -1 in every slot: no window is open yet.
int32_t g_WindowSlots[kWindowCount] = {-1, -1, -1, -1};
uint8_t g_WindowResizable;
// The main window starts out framed.
uint8_t g_MainWindowFramed = 1;
int32_t g_SavedFrameWidth, g_SavedFrameHeight;
uint8_t g_FrameStyleChanged;
int32_t g_MainWindowMonitor;

namespace {

constexpr const char* kMainWindowStepNames[] = {"made", "show asked", "visible", "first frame presented"};
constexpr size_t kMainWindowSteps = sizeof kMainWindowStepNames / sizeof kMainWindowStepNames[0];
static_assert(kMainWindowSteps == static_cast<size_t>(MainWindowStep::kFirstFrame) + 1);
// One flag per MainWindowStep, all cleared by ResetMainWindowSteps.
std::atomic<bool> g_MainWindowStepTraced[kMainWindowSteps];

}  // namespace

int32_t CreateWindowRecords() {
    for (int i = 0; i < kWindowCount; ++i) {
        g_WindowSlots[i] = -1;
        // Existing records are kept; only missing ones are allocated, zero-filled.
        if (!g_WindowRecords[i]) {
            g_WindowRecords[i] = static_cast<WindowRecord*>(std::calloc(1, sizeof(WindowRecord)));
            // On an allocation failure, -1 is returned and the records made so far stay.
            if (!g_WindowRecords[i]) return -1;
        }
        InitWindowRecord(g_WindowRecords[i], i);
    }
    return 0;
}

void InitWindowRecord(WindowRecord* record, int32_t index) {
    record->index = index;
    record->alpha = 0;
    record->shown = 0;
    record->active = 0;
    record->rootLayer = nullptr;
    record->menuPath[0] = 0;
    record->shownOnce = 0;
    record->classRegistered = 0;
    record->cursorIdle = 0;
    record->idleStartTime = 0;
}

void InitWindowBitmapHeader(WindowRecord* record) {
    std::memset(&record->bitmapInfo, 0, sizeof record->bitmapInfo);
    // 40 is the size of the header alone, without the colour entry.
    record->bitmapInfo.size = 40;
    record->bitmapInfo.width = record->width;
    // A positive height describes bottom-up rows.
    record->bitmapInfo.height = record->height;
    record->bitmapInfo.planes = 1;
    record->bitmapInfo.bitCount = 32;
}

void CopyWindowTitle(WindowRecord* record, const char* title) {
    const size_t n = SjisClampLength(title, std::strlen(title), kWindowTitleSize - 1);
    std::memcpy(record->title, title, n);
    record->title[n] = 0;
}

int32_t PrepareWindowRecord(WindowRecord* record, const char* title) {
    InitWindowBitmapHeader(record);
    CopyWindowTitle(record, title);
    // Every window but the main one counts as shown at this point; the main window's flag keeps
    // its reset value.
    if (record->index != 0) record->shown = 1;
    record->alpha = 256;
    record->closeMode = kCloseConfirm;
    record->canMinimise = 1;
    // Only the main window gets a maximise box.
    record->canMaximise = record->index == 0 ? 1 : 0;
    record->moveShowsCursor = record->clickShowsCursor = record->wheelShowsCursor = 1;
    return 0;
}

void TraceMainWindowStep(MainWindowStep step, const void* window) {
    std::atomic<bool>& traced = g_MainWindowStepTraced[static_cast<size_t>(step)];
    // The plain load skips the write once a step is traced. The exchange lets only one of two
    // racing threads log it.
    if (traced.load(std::memory_order_relaxed) || traced.exchange(true)) return;
    Trace("main window: %s at %u ms, handle 0x%llx", kMainWindowStepNames[static_cast<size_t>(step)], g_Host->TimeMs(),
          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
}

void ResetMainWindowSteps() {
    for (std::atomic<bool>& traced : g_MainWindowStepTraced) traced = false;
}

void ShowEngineWindow(const WindowRecord* record) {
    if (record->index == 0) TraceMainWindowStep(MainWindowStep::kShowAsked, record->hwnd);
    g_WindowDevice->ShowWindowNow(record->hwnd);
}
