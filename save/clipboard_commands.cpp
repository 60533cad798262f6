// Clipboard text for scripts: put a text on the clipboard, take one off it.
#include <string>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/variables.h"
#include "save/save_commands.h"
#include "save/system_commands.h"

namespace {


}  // namespace

// Copies the clipboard text into `out`, examining at most kClipboardExaminedBytes bytes and
// stopping at the first zero byte. Each Shift-JIS two-byte character is kept whole, so a pair that
// starts on the last examined byte pushes the count to kClipboardExaminedBytes, plus its
// terminator. Returns the bytes written, not counting the terminator.
size_t FilterClipboardText(const char* text, size_t length, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < length && i < kClipboardExaminedBytes && text[i];) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (IsSjisLeadByte(c)) {
            // A lead byte without its second byte is a broken end: the text ends before it.
            if (i + 1 >= length || !text[i + 1]) break;
            out[n++] = text[i];
            out[n++] = text[i + 1];
            i += 2;
            continue;
        }
        // Single bytes below 0x20 are dropped, so "a\r\nb" becomes "ab".
        if (c >= 0x20) out[n++] = text[i];
        ++i;
    }
    out[n] = 0;
    return n;
}

// Without the set switch nothing is touched. Running out of memory is reported; an unavailable
// clipboard fails with -1 and no report.
int32_t CmdSetClipboardText() {
    if (DecodeCommandArgs(kCmdSetclipboard) != 0) return -1;
    if (!HasArg(kArgSetclipboardSet)) return 0;
    switch (g_SystemExchange->SetClipboardText(ArgString(kArgSetclipboardText))) {
    case ClipboardResult::kDone: return 0;
    case ClipboardResult::kNoMemory: ReportErrorAtLineNoArgs(kErrOutOfMemory, 1); return -1;
    case ClipboardResult::kUnavailable: return -1;
    }
    // Reached only for a result none of the cases name.
    return -1;
}

int32_t CmdGetClipboardText() {
    if (DecodeCommandArgs(kCmdGetclipboard) != 0) return -1;
    if (!HasArg(kArgGetclipboardGet) || !HasArg(kArgGetclipboardOut)) return 0;
    std::string text;
    // Asks for one byte more than the filter examines. A failed read returns -1 and leaves the
    // output variable as it was.
    if (!g_SystemExchange->GetClipboardText(&text, kClipboardExaminedBytes + 1)) return -1;
    char filtered[kClipboardTextBufferSize];
    FilterClipboardText(text.data(), text.size(), filtered);
    const ArgVariable out = ArgRef(kArgGetclipboardOut);
    SetStringElement(out.number, out.index, filtered);
    return 0;
}
