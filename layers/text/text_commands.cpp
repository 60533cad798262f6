// The message-text commands: literal text (91), a value's text (86), the text controls (80), the
// text query (81) and the end of a text block (64).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "layers/layer_commands.h"
#include "layers/layer_image.h"
#include "layers/text/message_text.h"

namespace {

// The text of one block: at most this many bytes (the arrays hold 8192 with the zero).
constexpr int32_t kTextLimit = 8190;
// The most bytes a value's text may add in one command.
constexpr int32_t kValueTextLimit = 1024;
// Key arguments map to g_TextKeys entries by subtracting this from the argument id.
constexpr int kFirstKeyId = 2;

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

// The text target: `path` normalised against the current layer directory, its groups walked from
// the layer root, the plain layer found by name. 0, or -1 after a report.
int32_t SetTextTarget(TextObject* t, const char* given) {
    char path[kEnginePathSize];
    if (NormalizeEnginePath(path, given, g_CurrentLayerDir ? g_CurrentLayerDir : "", 0) < 0) return -1;
    // The old target loses its flag before the new path resolves, so after a failure no layer is
    // flagged while targetLayer still points at the old node.
    if (LayerImage* old = ImageOf(t->targetLayer)) old->isTextTarget = 0;
    if (!ResolveGroupPath(path, g_LayerRoot)) return -1;  // a missing group is reported (100230)
    NamedNode* node = FindNodeByPath(g_LayerRoot, path, 0);
    if (!node) {
        ReportErrorAtLine(kErrSharedLayerMissing, 1, CommandNameTable[kCmdTextctl], path);
        return -1;
    }
    t->targetLayer = node;
    if (LayerImage* image = ImageOf(node)) image->isTextTarget = 1;
    return 0;
}

}  // namespace

int32_t CmdText() {
    if (DecodeCommandArgs(kCmdText) != 0) return -1;
    TextObject* t = g_TextObject;
    if (!t || g_ArgCount < 1) return 0;
    const auto n = static_cast<int32_t>(g_ArgCodeLength[1]);
    // With 8000 bytes stored, 191 more give 8000 + 191 - 1 = 8190, which reaches the limit and is
    // reported.
    if (t->textLength + n - 1 >= kTextLimit) {
        ReportErrorAtLineNoArgs(kErrTextTooLong, 1);
        return -1;
    }
    // The literal text lives in the thread's data section at the argument's code offset.
    const auto* code = reinterpret_cast<const char*>(g_CurrentContext->dataSection + g_ArgCodeOffset[1]);
    AppendTextCharacters(code, n, false);
    return 0;
}

int32_t CmdTextValue() {
    if (DecodeCommandArgs(kCmdTextvalue) != 0) return -1;
    TextObject* t = g_TextObject;
    if (!t || g_ArgCount < 1) return 0;
    const uint8_t* code = g_CurrentContext->dataSection + g_ArgCodeOffset[1];
    const uint32_t length = g_ArgCodeLength[1];
    static char work[kArgStringSize];
    work[0] = 0;
    switch (g_ArgExprType[1]) {
    case 1:
        // Integers are written in decimal and floats by %f, so 1.5 becomes "1.500000".
        std::snprintf(work, sizeof work, "%" PRId64, EvalCodeToInt(1, code, length));
        break;
    case 2:
        std::snprintf(work, sizeof work, "%f", EvalCodeToFloat(2, code, length));
        break;
    case 3:
        EvalCodeToString(3, work, code, length);
        work[sizeof work - 1] = 0;
        break;
    default:
        // Any other expression type appends nothing.
        return 0;
    }
    const auto n = static_cast<int32_t>(std::strlen(work));
    if (t->textLength + n >= kTextLimit) {
        ReportErrorAtLineNoArgs(kErrTextTooLong, 1);
        return -1;
    }
    if (n > kValueTextLimit) {
        ReportErrorAtLineNoArgs(kErrTextValueTooLong, 1);
        return -1;
    }
    AppendTextCharacters(work, n, true);
    return 0;
}

int32_t CmdTextControl() {
    if (DecodeCommandArgs(kCmdTextctl) != 0) return -1;
    TextObject* t = g_TextObject;
    if (!t) return 0;
    if (HasArg(kArgTextctlLayer) && SetTextTarget(t, ArgString(kArgTextctlLayer)) != 0) return -1;
    if (HasArg(kArgTextctlShowmode)) t->showMode = static_cast<uint8_t>(ArgInt(kArgTextctlShowmode));
    for (uint32_t id = kArgTextctlKey1; id <= kArgTextctlKey8; ++id) {
        if (!HasArg(id)) continue;
        const auto key = static_cast<int32_t>(ArgInt(id));
        // A key of 0 means no key, stored as kNoTextKey so it never matches a key state.
        g_TextKeys[id - kFirstKeyId] = key == 0 ? kNoTextKey : key;
    }
    if (HasArg(kArgTextctlDelay)) t->charDelay = static_cast<int32_t>(ArgInt(kArgTextctlDelay));
    if (ArgInt(kArgTextctlClick) == 1) {
        AppendTextOp('C', true);
        // With a nonzero show mode the command returns -1 at once, so the later controls in the
        // same command are not applied.
        if (t->showMode) return -1;
    }
    if (ArgInt(kArgTextctlNewline) == 1) AppendTextOp('R', true);
    if (ArgInt(kArgTextctlNewpage) == 1) AppendTextOp('P', true);
    if (ArgInt(kArgTextctlNewline2) == 1) AppendTextOp('r', true);
    if (ArgInt(kArgTextctlNewpage2) == 1) AppendTextOp('p', true);
    // Discarding forces the reset, so the collected text and ops are cleared now.
    if (ArgInt(kArgTextctlDiscard) == 1) {
        t->resetPending = 1;
        ResetTextObject();
    }
    if (HasArg(kArgTextctlEndnewline)) t->endNewLine = static_cast<uint32_t>(ArgInt(kArgTextctlEndnewline));
    if (HasArg(kArgTextctlEndnewpage)) t->endNewPage = static_cast<uint32_t>(ArgInt(kArgTextctlEndnewpage));
    if (HasArg(kArgTextctlEndwait)) t->endWait = static_cast<uint32_t>(ArgInt(kArgTextctlEndwait));
    return 0;
}

int32_t CmdGetTextInfo() {
    if (DecodeCommandArgs(kCmdTextinfo) != 0) return -1;
    const TextObject* t = g_TextObject;
    if (!t) return 0;
    uint32_t id = kArgTextinfoShowmode;
    while (id <= kArgTextinfoEndwait && !HasArg(id)) ++id;
    int64_t value = 0;
    switch (id) {
    case kArgTextinfoShowmode: value = t->showMode; break;
    case kArgTextinfoPenx: value = t->penX; break;
    case kArgTextinfoPeny: value = t->penY; break;
    case kArgTextinfoWaiting: value = t->waitingForClick; break;
    case kArgTextinfoEndnewline: value = t->endNewLine; break;
    case kArgTextinfoEndnewpage: value = t->endNewPage; break;
    case kArgTextinfoEndwait: value = t->endWait; break;
    default: return 0;
    }
    const ArgVariable out = ArgRef(kArgTextinfoOut);
    SetIntElement(out.number, out.index, value);
    return 0;
}

int32_t CmdEndTextBlock() {
    ThreadContext* ctx = g_CurrentContext;
    uint32_t count = 0;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    // The first argument records are copied into the thread's text block key, sizeof textBlockKey
    // bytes.
    if (records && count >= 1) std::memcpy(ctx->textBlockKey, records, sizeof ctx->textBlockKey);
    TextObject* t = g_TextObject;
    if (!t) return 0;
    // 'C' and 'P' take no size, while 'R' records the cell height it moves the pen down by.
    if (t->showMode) {
        if (t->endWait) AppendTextOp('C', false);
        if (t->endNewLine) AppendTextOp('R', true);
        if (t->endNewPage) AppendTextOp('P', false);
    } else {
        // In show mode 0 nothing is displayed, and the text is cleared when UpdateMessageText next
        // runs for this thread.
        t->resetPending = 1;
    }
    AppendTextOp('E', false);
    // The thread now waits for UpdateMessageText to finish the text and release it.
    ctx->waitingForText = 1;
    return -1;
}
