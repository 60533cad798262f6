/*
 * Converts a thread's block, call and loop stacks, its pc, one text-block key and its script name
 * to and from the state text. After the 8 magic bytes, every number is written as letters 'a' to
 * 'p', one per 4-bit digit: bytes take 2 letters and words take 8. The script's file name follows
 * as raw bytes. EncodeThreadState sizes the whole text before writing, because Writer does no
 * bounds checks. DecodeThreadState reads into a copy of the context with Reader, which tracks the
 * remaining length and a single ok flag, and it commits only after every field and the script name
 * check out.
 */
#include "engine/script/thread_state.h"

#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "engine/script/vm.h"

namespace {

// Numbers are written one letter per 4-bit digit, 'a' + digit, most significant digit first.
struct Writer {
    char* out;
    uint32_t used;
    void Number(uint32_t value, int digits) {
        // The byte 0x1F is written "bp": digit 1 is 'b' and digit 15 is 'p'.
        for (int i = digits - 1; i >= 0; --i) out[used++] = static_cast<char>('a' + ((value >> (4 * i)) & 0xF));
    }
    void Byte(uint8_t value) { Number(value, 2); }
    void Word(uint32_t value) { Number(value, 8); }
};

struct Reader {
    const char* text;
    uint32_t length;
    uint32_t pos;
    bool ok;
    uint32_t Number(int digits) {
        uint32_t value = 0;
        // Once ok is false, every later read returns 0 without consuming, so a single failure
        // decides the whole text. A letter outside 'a'..'p' still advances and is masked, but it
        // marks the text damaged.
        if (!ok || length - pos < static_cast<uint32_t>(digits)) {
            ok = false;
            return 0;
        }
        for (int i = 0; i < digits; ++i) {
            char c = text[pos++];
            if (c < 'a' || c > 'p') ok = false;
            value = value << 4 | static_cast<uint32_t>((c - 'a') & 0xF);
        }
        return value;
    }
    uint8_t Byte() { return static_cast<uint8_t>(Number(2)); }
    uint32_t Word() { return Number(8); }
    // A depth or saved depth: it indexes a 64-entry stack and is pushed onto once more.
    uint8_t Depth() {
        uint8_t d = Byte();
        // A value of kStackDepth or more marks the text damaged. It is still returned, but the
        // loops that use it stop because they test ok.
        if (d >= kStackDepth) ok = false;
        return d;
    }
};

const char* ScriptFileName(uint16_t number) {
    if (!g_ScriptFileNames || number >= g_ScriptCount || !g_ScriptFileNames[number]) return "";
    return g_ScriptFileNames[number];
}

uint8_t AsciiLower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Compares ignoring the case of single-byte letters; the bytes of double-byte characters must
// match exactly.
bool SameNameIgnoringCase(const char* stored, const char* name, uint32_t length) {
    // Follows the stored name's character lengths, so both bytes of a double-byte character are
    // compared exactly. The names match only when the stored name ends exactly at length: "Ab"
    // matches "aB" with length 2, and "Abc" does not.
    uint32_t i = 0;
    while (i < length) {
        if (!stored[i]) return false;
        size_t n = SjisCharLength(stored + i);
        if (n == 2) {
            if (i + 1 >= length || stored[i] != name[i] || stored[i + 1] != name[i + 1]) return false;
        } else if (AsciiLower(static_cast<uint8_t>(stored[i])) != AsciiLower(static_cast<uint8_t>(name[i]))) {
            return false;
        }
        i += static_cast<uint32_t>(n);
    }
    return stored[i] == 0;
}

int32_t FindScriptByFileName(const char* name, uint32_t length) {
    // The first matching script in number order wins.
    for (uint32_t i = 0; g_ScriptFileNames && i < g_ScriptCount; ++i) {
        if (g_ScriptFileNames[i] && SameNameIgnoringCase(g_ScriptFileNames[i], name, length))
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

int32_t EncodeThreadState(char* buffer, uint32_t size, const ThreadContext* ctx) {
    if (!buffer || !ctx) return -1;
    // Each depth is clamped to 0..kStackDepth before sizing and writing.
    int b = ctx->blockDepth < 0 ? 0 : ctx->blockDepth > kStackDepth ? kStackDepth : ctx->blockDepth;
    int c = ctx->callDepth < 0 ? 0 : ctx->callDepth > kStackDepth ? kStackDepth : ctx->callDepth;
    int l = ctx->loopDepth < 0 ? 0 : ctx->loopDepth > kStackDepth ? kStackDepth : ctx->loopDepth;
    const char* name = ScriptFileName(ctx->scriptNumber);
    uint32_t nameLength = static_cast<uint32_t>(std::strlen(name));
    // The 42 fixed bytes are the 8 magic bytes, five 2-letter bytes (three depths and two extras)
    // and three 8-letter words (key, pc and name length). Each block entry takes 18, each call 20
    // and each loop 34. One block, no calls or loops and a 5-byte name need 65 bytes.
    uint64_t total = 42 + 18ull * b + 20ull * c + 34ull * l + nameLength;
    if (total > size) return -1;

    std::memcpy(buffer, ThreadStateMagic, sizeof ThreadStateMagic);
    Writer w{buffer, sizeof ThreadStateMagic};
    w.Byte(static_cast<uint8_t>(b));
    for (int i = 0; i < b; ++i) {
        w.Byte(ctx->blockSavedLoopDepth[i]);
        w.Word(ctx->blockHead[i]);
        w.Word(ctx->blockExit[i]);
    }
    w.Byte(ctx->blockExtra);
    w.Byte(static_cast<uint8_t>(c));
    for (int i = 0; i < c; ++i) {
        w.Byte(ctx->callSavedBlockDepth[i]);
        w.Byte(ctx->callSavedLoopDepth[i]);
        w.Word(ctx->returnPc[i]);
        w.Word(ctx->returnScript[i]);
    }
    w.Byte(static_cast<uint8_t>(l));
    for (int i = 0; i < l; ++i) {
        w.Byte(ctx->loopSavedBlockDepth[i]);
        w.Word(ctx->loopBodyStart[i]);
        w.Word(ctx->loopEnd[i]);
        w.Word(static_cast<uint32_t>(ctx->loopCounter[i]));
        w.Word(static_cast<uint32_t>(ctx->loopLimit[i]));
    }
    w.Byte(ctx->loopExtra);
    w.Word(ctx->textBlockKey[0]);
    w.Word(ctx->pc);
    w.Word(nameLength);
    // The name goes in as raw bytes with no terminator, and the returned count includes it.
    std::memcpy(buffer + w.used, name, nameLength);
    return static_cast<int32_t>(w.used + nameLength);
}

int32_t DecodeThreadState(const char* text, ThreadContext* ctx) {
    if (!text || !ctx) return -1;
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    // A text shorter than the magic, or one that starts with other bytes, is reported as damaged
    // before any field is read.
    if (length < sizeof ThreadStateMagic || std::memcmp(text, ThreadStateMagic, sizeof ThreadStateMagic) != 0) {
        ReportErrorNoArgs(kErrDamagedData, 1);
        return 0;
    }
    // The text comes back from save data: it is read whole into a copy and checked field by
    // field before anything of the thread changes.
    static ThreadContext scratch;
    ThreadContext* s = &scratch;
    // The copy starts as the whole current context, so fields the text does not carry, the script
    // tables among them, keep their values.
    std::memcpy(s, ctx, sizeof *ctx);
    Reader r{text, length, sizeof ThreadStateMagic, true};
    s->blockDepth = static_cast<int8_t>(r.Depth());
    for (int i = 0; r.ok && i < s->blockDepth; ++i) {
        s->blockSavedLoopDepth[i] = r.Depth();
        s->blockHead[i] = r.Word();
        s->blockExit[i] = r.Word();
    }
    s->blockExtra = r.Byte();
    s->callDepth = static_cast<int8_t>(r.Depth());
    for (int i = 0; r.ok && i < s->callDepth; ++i) {
        s->callSavedBlockDepth[i] = r.Depth();
        s->callSavedLoopDepth[i] = r.Depth();
        s->returnPc[i] = r.Word();
        uint32_t script = r.Word();
        // A return script must be the number of an existing script. Whether that script is loaded
        // is not checked.
        if (script >= g_ScriptCount) r.ok = false;
        s->returnScript[i] = static_cast<uint16_t>(script);
    }
    s->loopDepth = static_cast<int8_t>(r.Depth());
    for (int i = 0; r.ok && i < s->loopDepth; ++i) {
        s->loopSavedBlockDepth[i] = r.Depth();
        s->loopBodyStart[i] = r.Word();
        s->loopEnd[i] = r.Word();
        s->loopCounter[i] = static_cast<int32_t>(r.Word());
        s->loopLimit[i] = static_cast<int32_t>(r.Word());
    }
    s->loopExtra = r.Byte();
    s->textBlockKey[0] = r.Word();
    s->pc = r.Word();
    uint32_t nameLength = r.Word();
    // A longer stored length is cut to the limit, so the bytes read and compared stop there.
    if (nameLength > kThreadStateNameLimit) nameLength = kThreadStateNameLimit;
    // The name must lie wholly within the text.
    if (r.ok && length - r.pos < nameLength) r.ok = false;
    if (!r.ok) {
        ReportErrorNoArgs(kErrDamagedStateText, 1);
        return 0;
    }
    const char* name = text + r.pos;
    // The thread's script is found by its file name, ignoring the case of single-byte letters, not
    // by a stored number.
    int32_t script = FindScriptByFileName(name, nameLength);
    if (script < 0) {
        char shown[kThreadStateNameLimit + 1];
        std::memcpy(shown, name, nameLength);
        shown[nameLength] = 0;
        ReportError(kErrScriptFileNotFound, 1, CommandNameTable[kCmdThread], shown);
        return 0;
    }
    s->scriptNumber = static_cast<uint16_t>(script);
    // The context changes only here, after every check. The returned count covers the magic, the
    // fields and the name.
    std::memcpy(ctx, s, sizeof *ctx);
    return static_cast<int32_t>(r.pos + nameLength);
}
