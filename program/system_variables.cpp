// The system variables: values the engine computes when a script reads numbers below 1000,
// and the few that scripts may write.
#include <cstring>

#include "display/window/input.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/script/arithmetic.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "layers/text/message_text.h"
#include "media/sound/sound.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "program/user_settings.h"

// Indexed 0 to 128. The key-state numbers 112 to 240 use all 129 entries and the other ranges use
// the first 128; writing number 374 reaches entry 128's press count.
uint8_t InputIdMap[256];

namespace {
constexpr size_t kPathBufferText = 255;  // the layer directory and the menu base path

// --- where the values live ---------------------------------------------------------------

int64_t* KeyState(int64_t id) { return (id >= 0 && id < kInputIds) ? &g_KeyStates[id] : nullptr; }
// Null for ids outside the input table; ValueAt reads that as 0 and the setters skip it.
int64_t* PressCount(int64_t id) { return (id >= 0 && id < kInputIds) ? &g_KeyPressCounts[id] : nullptr; }
int64_t ValueAt(const int64_t* p) { return p ? *p : 0; }

// Joystick j has four directions at 256 + 36 j and 32 buttons at 260 + 36 j; a button index
// counts 32 buttons per joystick.
int64_t JoystickDirectionId(int64_t joystick, int64_t direction) {
    return WrapAdd(256, WrapAdd(WrapMul(36, joystick), direction));
}
// Button index 33 is joystick 1, button 1: 260 + 36 + 1 = 297.
int64_t JoystickButtonId(int64_t index) { return WrapAdd(260, WrapAdd(WrapMul(36, index / 32), index % 32)); }

int64_t TimeField(const HostLocalTime& t, int64_t field) {
    switch (field) {
        case 0: return t.year;
        case 1: return t.month;
        case 2: return t.day;
        case 3: return t.dayOfWeek;
        case 4: return t.hour;
        case 5: return t.minute;
        case 6: return t.second;
        case 7: return t.milliseconds;
        default: return 0;
    }
}

// Indexes 0 to 7 read the present local time and 8 to 15 the time recorded at start, both in
// TimeField's order.
int64_t DateTime(int64_t index) {
    if (index >= 0 && index < 8) return TimeField(g_Host->LocalTime(), index);
    if (index >= 8 && index < 16) return TimeField(g_StartLocalTime, index - 8);
    return 0;
}

// Index 0 is the host's millisecond time; 1 to 4 are script clocks, measured to now while running
// or to the stop time.
int64_t Clock(int64_t index) {
    uint32_t now = g_Host->TimeMs();
    if (index == 0) return now;
    if (index < 1 || index > 4) return 0;
    int k = static_cast<int>(index - 1);
    uint32_t end = g_ScriptClockRunning[k] ? now : g_ScriptClockStopTime[k];
    // 32-bit subtraction keeps the span right across a wrap of the timer: a base of 4294967000 and
    // a time of 200 give 496.
    return static_cast<uint32_t>(end - g_ScriptClockBase[k]);
}

int64_t Saturated32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<int64_t>(v); }

// Reads one parameter slot of the current thread through a pointer to the member array; no
// context, or an index outside the slots, gives `none`.
template <class T>
T AtThread(T (ThreadContext::*table)[kParamSlots], int64_t index, T none) {
    const ThreadContext* c = g_CurrentContext;
    return (c && index >= 0 && index < kParamSlots) ? (c->*table)[index] : none;
}

int64_t InnermostLoopCounter() {
    const ThreadContext* c = g_CurrentContext;
    // The depth counts from 1; 0 or anything past the stack depth gives 0.
    if (!c || c->loopDepth <= 0 || c->loopDepth > kStackDepth) return 0;
    return c->loopCounter[c->loopDepth - 1];
}

// Copies at most `limit` bytes of `text`, cut between characters, and the zero.
void CopyText(char* out, const char* text, size_t limit) {
    if (!out) return;
    if (!text) text = "";
    // Cut so that no double-byte character is split; memmove allows the text and the buffer to
    // overlap.
    size_t n = SjisClampLength(text, std::strlen(text), limit);
    std::memmove(out, text, n);
    out[n] = 0;
}

const char* DroppedFile(int64_t index) {
    // Out of range reports a subscript error at the current line and reads as empty.
    if (index < 0 || index >= g_DroppedFileCount || !g_DroppedFiles) {
        ReportErrorAtLineNoArgs(kErrSubscriptRange, 1);
        return "";
    }
    return g_DroppedFiles[index];
}

int32_t ReadOnly() {
    ReportErrorAtLineNoArgs(kErrReadOnlyVariable, 1);
    return -1;
}

}  // namespace

int32_t GetSystemValue108() { return 0; }

int64_t GetSystemIntVariable(uint32_t number, int64_t index) {
    // Numbers 112 to 511 come in ranges: key states, joystick direction states, press counts and
    // the input ids themselves. For example, 120 reads the state of InputIdMap[8].
    if (number >= 112 && number <= 240) return ValueAt(KeyState(InputIdMap[number - 112]));
    if (number >= 241 && number <= 244) return ValueAt(KeyState(JoystickDirectionId(index, number - 241)));
    if (number >= 246 && number <= 373) return ValueAt(PressCount(InputIdMap[number - 246]));
    if (number >= 375 && number <= 378) return ValueAt(PressCount(JoystickDirectionId(index, number - 375)));
    // These return ids rather than states; an id can then be passed as the index of number 109.
    if (number >= 380 && number <= 507) return InputIdMap[number - 380];
    if (number >= 508 && number <= 511) return JoystickDirectionId(index, number - 508);
    switch (number) {
        case 0: return DateTime(index);
        case 1: return Clock(index);
        case 2: return g_OsVersionCode;
        case 3: return g_DirectXVersion;
        case 4: return g_SoundEnabled ? 1 : 0;
        case 5: return Saturated32(g_Host->MemoryStatus().totalPhysical);
        case 6: return g_Host->MemoryStatus().loadPercent;
        case 7: return Saturated32(g_Host->MemoryStatus().availablePhysical);
        case 9: return g_ReadOnlyMedium;
        case 11: return g_DebugMode;
        case 13: return g_CommandLineArgCount;
        case 15: return g_DroppedFileCount;
        case 48: return InnermostLoopCounter();
        case 49: return 999;
        case kSysCallInt: return AtCallLevel(&ThreadContext::callInt, index, int64_t{0});
        case kSysReturnInt: return AtCallLevel(&ThreadContext::returnInt, index, int64_t{0});
        case kSysThreadInt: return AtThread(&ThreadContext::threadInt, index, int64_t{0});
        case 76: return kDataVersion;
        case 79: return g_DesktopBitsPerPixel;
        case 80: return g_DesktopWidth;
        case 81: return g_DesktopHeight;
        case 82: return g_MaximiseRequest;
        case 83: return g_MinimiseRequest;
        case 84: return g_CloseRequest;
        case 85: return g_CaptionDoubleClick;
        case 86: return g_UserSettingForScripts;
        case 89: return g_CompiledDataWord;
        case 91: return g_ThreadRoot ? g_ThreadRoot->childCount : 0;
        case 97: return g_MenuCommand;
        case 98:
        // 98 and 99 both read window 0 and 100 to 102 read windows 1 to 3; 103 to 107 do the same
        // for Y.
        case 99: return GetWindowCursorX(0);
        case 100:
        case 101:
        case 102: return GetWindowCursorX(static_cast<int32_t>(number - 99));
        case 103:
        case 104: return GetWindowCursorY(0);
        case 105:
        case 106:
        case 107: return GetWindowCursorY(static_cast<int32_t>(number - 104));
        case 108: return GetSystemValue108();
        // Any id from 1 up; an index of 0 or below reads as 0.
        case 109: return index >= 1 ? ValueAt(KeyState(index)) : 0;
        case 110: return g_LastKeyDown;
        case 111: return g_MouseButtonDown;
        case 245: return ValueAt(KeyState(JoystickButtonId(index)));
        case 379: return ValueAt(PressCount(JoystickButtonId(index)));
        case 512: return JoystickButtonId(index);
        default: return 0;  // 8, 78, 374 and every number without a value
    }
}

double GetSystemFloatVariable(uint32_t number, int64_t index) {
    switch (number) {
        case 10: return 3.141592653589793;
        case kSysCallReal: return AtCallLevel(&ThreadContext::callFloat, index, 0.0);
        case kSysReturnReal: return AtCallLevel(&ThreadContext::returnFloat, index, 0.0);
        case kSysThreadReal: return AtThread(&ThreadContext::threadFloat, index, 0.0);
        default: return 0.0;
    }
}

void GetSystemStringVariable(uint32_t number, int64_t index, char* buffer) {
    // The buffer must hold kExprTextSize bytes; a missing text leaves it empty.
    const size_t limit = kExprTextSize - 1;
    buffer[0] = 0;
    const char* text = nullptr;
    switch (number) {
        // Entries 0 to 8 as CopyCommandLineArgs left them, each a valid string.
        case 12: text = (index >= 0 && index < 9) ? CommandLineArgs[index] : nullptr; break;
        case 14: text = DroppedFile(index); break;
        case kSysCallString: text = AtCallLevel(&ThreadContext::callString, index, static_cast<char*>(nullptr)); break;
        case kSysReturnString: text = AtCallLevel(&ThreadContext::returnString, index, static_cast<char*>(nullptr)); break;
        case kSysThreadString: text = AtThread(&ThreadContext::threadString, index, static_cast<char*>(nullptr)); break;
        case 71: text = g_DataRoot; break;
        case 72: text = g_ProjectFolder; break;
        case 73: text = "save\\"; break;
        case 74: text = g_AppDataFolder; break;
        case 75: text = g_DocumentsFolder; break;
        case 87: text = g_TextObject ? g_TextObject->text : nullptr; break;
        case 88: text = g_TextObject ? reinterpret_cast<const char*>(g_TextObject->ops) : nullptr; break;
        case 90: text = g_CurrentThreadNode ? g_CurrentThreadNode->name : nullptr; break;
        case 92:
            // The low byte of the index as a one-character string; a low byte of 0 gives an empty
            // string.
            buffer[0] = static_cast<char>(index & 0xFF);
            buffer[1] = 0;
            return;
        case 93: text = g_CurrentLayerDir; break;
        case 94: text = g_SoundBasePath; break;
        case 95: text = g_ThreadBasePath; break;
        case 96: text = g_MenuBasePath; break;
        default: break;
    }
    CopyText(buffer, text, limit);
}

// A held input accepts only a positive value and a released one only a negative value; anything
// else stores 0. For example, a held key given -5 reads 0.
void SetInputCounter(int64_t inputId, int64_t value) {
    int64_t* state = KeyState(inputId);
    if (!state) return;
    bool held = g_KeyHeldFlags[inputId] != 0;
    *state = held ? (value > 0 ? value : 0) : (value < 0 ? value : 0);
}

int32_t SetSystemIntVariable(uint32_t number, int64_t index, int64_t value) {
    // The same ranges as reading, plus the joystick buttons at 245 and 379; ids outside the input
    // table are ignored.
    if (number >= 112 && number <= 245) {
        int64_t id = number <= 240   ? InputIdMap[number - 112]
                     : number <= 244 ? JoystickDirectionId(index, number - 241)
                                     : JoystickButtonId(index);
        SetInputCounter(id, value);
        return 0;
    }
    if (number >= 246 && number <= 379) {
        // 374 writes a press count through entry 128, though reading 374 gives 0.
        int64_t id = number <= 373   ? InputIdMap[number - 246]
                     : number == 374 ? InputIdMap[128]
                     : number <= 378 ? JoystickDirectionId(index, number - 375)
                                     : JoystickButtonId(index);
        if (int64_t* count = PressCount(id)) *count = value;
        return 0;
    }
    switch (number) {
        case 15:
            // Only the names of the last drop exist: the count can shrink, never grow past them.
            if (value < 0) value = 0;
            if (value < g_DroppedFileCount) g_DroppedFileCount = static_cast<uint32_t>(value);
            return 0;
        case 82: g_MaximiseRequest = static_cast<uint8_t>(value); return 0;
        case 83: g_MinimiseRequest = static_cast<uint8_t>(value); return 0;
        case 84: g_CloseRequest = static_cast<uint8_t>(value); return 0;
        case 85: g_CaptionDoubleClick = static_cast<uint8_t>(value); return 0;
        case 97: g_MenuCommand = value; return 0;
        case 109:
            if (index >= 1) SetInputCounter(index, value);
            return 0;
        // Truncated to 32 bits.
        case 110: g_LastKeyDown = static_cast<int32_t>(static_cast<uint32_t>(value)); return 0;
        case 111: g_MouseButtonDown = static_cast<int32_t>(static_cast<uint32_t>(value)); return 0;
        // Every other number is read-only, including numbers that can be read.
        default: return ReadOnly();
    }
}

int32_t SetSystemStringVariable(uint32_t number, int64_t, const char* text) {
    switch (number) {
        // Text object fields take at most capacity - 1 bytes; without a text object the write is
        // dropped.
        case 87: CopyText(g_TextObject ? g_TextObject->text : nullptr, text, kTextObjectCapacity - 1); return 0;
        case 88:
            CopyText(g_TextObject ? reinterpret_cast<char*>(g_TextObject->ops) : nullptr, text, kTextObjectCapacity - 1);
            return 0;
        // The path buffers take at most 255 bytes.
        case 93: CopyText(g_CurrentLayerDir, text, kPathBufferText); return 0;
        case 96: CopyText(g_MenuBasePath, text, kPathBufferText); return 0;
        default: return ReadOnly();
    }
}
