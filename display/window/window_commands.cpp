// The window commands that scripts run.
#include "display/window/engine_window.h"
#include "display/window/window_input.h"
#include "engine/app/command_handlers.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"

namespace {


}  // namespace

int32_t CmdHideWindow() {
    if (DecodeCommandArgs(kCmdHidewindow)) return -1;
    if (!HasArg(kArgHidewindowWindow)) return 0;
    const int64_t n = ArgInt(kArgHidewindowWindow);
    if (n == 0) {
        ReportErrorAtLine(kErrHideMainWindow, 1, CommandNameTable[kCmdHidewindow],
                          ArgumentNameTable[kCmdHidewindow][kArgHidewindowWindow], n);
        return -1;
    }
    // The record keeps its shown byte: the next window command decides again.
    if (n > 0 && n < kWindowCount && g_WindowSlots[n] == 1 && g_WindowRecords[n] && g_WindowRecords[n]->hwnd)
        g_WindowSystem->hide(g_WindowRecords[n]->hwnd);
    return 0;
}
