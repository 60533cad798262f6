// Numbered error reports, the error dialog's state and the plain message box.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "engine/base/error_codes.h"

// One argument of a numbered report. Reports carry typed arguments so that a message text that
// comes from a game file is only ever formatted when its conversions match what was passed.
struct ErrorArg {
    enum Kind : uint8_t { Int, Str, Real } kind;
    int64_t i = 0;
    const char* s = nullptr;
    double d = 0;
    ErrorArg(int v) : kind(Int), i(v) {}
    ErrorArg(unsigned v) : kind(Int), i(v) {}
    ErrorArg(long v) : kind(Int), i(v) {}
    ErrorArg(unsigned long v) : kind(Int), i(static_cast<int64_t>(v)) {}
    ErrorArg(long long v) : kind(Int), i(v) {}
    ErrorArg(unsigned long long v) : kind(Int), i(static_cast<int64_t>(v)) {}
    ErrorArg(double v) : kind(Real), d(v) {}
    ErrorArg(const char* v) : kind(Str), s(v ? v : "") {}
    ErrorArg(char* v) : kind(Str), s(v ? v : "") {}
};

constexpr int kErrorTextSize = 1024;

extern char g_ErrorHeaderText[kErrorTextSize];
extern char g_ErrorText[kErrorTextSize];
extern const char* g_ErrorFile;  // script file of the last report with a header, else NULL
extern int32_t g_ErrorLine;      // its source line, 1 when it had none
extern std::atomic<uint8_t> g_ErrorDialogShown;  // set by the first dialog asked for, on any thread
// What the dialog shows, kept when it was asked for (a dialog may wait for PresentationLock to be
// let go, and later reports change the report's text and position): its text, and the script file
// (NULL without one) and line that its Edit button opens.
extern const char* g_ErrorDialogText;
extern const char* g_ErrorDialogFile;
extern int32_t g_ErrorDialogLine;
extern const char* g_DebugWindowTitle;
// Back to a run without reports: no dialog shown, no report position, the dialog's own title.
void ResetErrorState();

// The texts of the error-text file (vkbin\vke.vkb), which the compiled-table reader fills.
struct ErrorMessageTableType {
    uint32_t codes[256];
    const char* texts[256];
    uint32_t count;  // entries kept, at most 256
};
extern ErrorMessageTableType ErrorMessageTable;

// The current script's file name and line when a script thread is running, else false. The
// script machine provides it (engine/script/vm.cpp): reports only ask, they never reach in.
bool CurrentScriptPosition(const char** file, int32_t* line);

void ReportErrorAtLineArgs(uint32_t code, uint8_t fatal, std::initializer_list<ErrorArg> args);
void ReportErrorArgs(uint32_t code, uint8_t fatal, std::initializer_list<ErrorArg> args);

// With the current script's file and line in front of the message.
template <class... A>
void ReportErrorAtLine(uint32_t code, uint8_t fatal, A... args) {
    ReportErrorAtLineArgs(code, fatal, {ErrorArg(args)...});
}
// The message alone.
template <class... A>
void ReportError(uint32_t code, uint8_t fatal, A... args) {
    ReportErrorArgs(code, fatal, {ErrorArg(args)...});
}
void ReportErrorAtLineNoArgs(uint32_t code, uint8_t fatal);
void ReportErrorNoArgs(uint32_t code, uint8_t fatal);

// The unformatted text with or without the header, into g_ErrorHeaderText; a fatal code sets
// the quit flag.
const char* BuildErrorText(uint32_t code, uint8_t fatal);
const char* CopyErrorText(uint32_t code, uint8_t fatal);
// The message of `code`: a built-in text of the error format; else the game's error table; else
// the engine's own text of a code it added; else the internal-error text.
const char* GetErrorMessage(uint32_t code);
// The error dialog with `text`, once per run; later calls do nothing. It is shown as every modal
// box is (ShowModalBox); with `endsGame` (a fatal report's) it is traced as TraceEndingBox says.
void ShowErrorDialog(const char* text, bool endsGame = false);

// Formats `message` with `args` into `out` (at most outSize - 1 bytes, cut between characters).
// When the message's conversions do not match the arguments, the message is copied as it stands.
void FormatErrorMessage(char* out, int outSize, const char* message, std::initializer_list<ErrorArg> args);

int32_t GetFileNamePart(char* output, const char* path);

// A system-modal message box without owner; our own format strings only.
void ShowMessageBoxF(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Traced just before a box after which the game ends (a start that fails, a fatal report's error
// dialog, the sound thread's failure) is shown: this, then the box's text on one line, its line
// breaks as spaces, cut between characters to fit the line. Whoever watches the run
// (tools/run-game.sh) tells such a box from the game's own boxes by it, whatever its caption.
constexpr char kEndingBoxTrace[] = "box ends the game: ";
void TraceEndingBox(const char* text);
// ShowModalBox for a box after which the game ends, traced first (TraceEndingBox).
int ShowEndingBox(const char* text, const char* caption, uint32_t style);

// The engine's message box (g_Host->ShowMessageBox), from any thread: on the main thread with the
// cursor shown (RunModalOnMainThread); on the calling thread, without owner, when the main thread
// takes no more calls (it is shutting down), so that the player still reads it. Asked under
// PresentationLock it waits until the lock is let go (RunOutsidePresentationLock) and answers 0;
// a box whose answer matters is never asked under the lock.
int ShowModalBox(const char* text, const char* caption, uint32_t style, int owner);

// Runs show(context), a modal box or dialog, on the main thread after making the cursor visible
// for it (ShowSystemCursorForDialog, then the change made); false, and nothing shown, when the
// main thread takes no more calls. Never under PresentationLock. The window part provides it
// (display/ui/dialogs.cpp): the hand-over and the cursor are its own.
bool RunModalOnMainThread(void (*show)(void*), void* context);
template <class F>
bool RunModalOnMainThread(F&& f) {
    using Callable = std::remove_reference_t<F>;
    return RunModalOnMainThread([](void* context) { (*static_cast<Callable*>(context))(); },
                                const_cast<void*>(static_cast<const void*>(&f)));
}

// The libraries' licence notice, shown for kErrLicenceNotice.
const char* GetLicenceNotice();

// How the error dialog's Edit button opens a script at a line in the editor the system
// associates with it. In a parameter format %c stands for '"', %s for the script's path and
// %d for the line.
struct EditorLaunch {
    const char* executable;  // file name, compared case-insensitively
    const char* parameters;
};
extern const EditorLaunch EditorLaunchTable[17];

// The parameters for `editorPath` (the associated program, with or without folder); editors
// not in the table get the path alone. False when the path cannot be passed safely.
bool FormatEditorParameters(std::string* out, const char* editorPath, const char* scriptPath, int32_t line);

// The text with every lone line feed made a carriage return + line feed, as edit controls want.
std::string ExpandLineBreaks(const char* text);
