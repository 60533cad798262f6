#include "engine/script/script_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/command_ids.h"
#include "engine/script/script_commands.h"
#include "engine/script/compiled_tables.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/image_reader.h"
#include "engine/base/named_tree.h"
#include "engine/script/variables.h"

namespace {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kMaxArgsPerInstruction = kArgIds - 1;  // positions 1 to 99
constexpr int kTextBufferSize = 4096;

// Everything one loaded script owns. The record comes first: g_ScriptTable points at it.
struct LoadedScript {
    ScriptRecord record;
    uint8_t* image;
    CommandHandler* tables[2];
    uint8_t* argCounts;
    ArgumentRecord** argRecords;
    const uint8_t* commands;     // the command section, for the opcodes
    ArgumentRecord* movedArgs;  // aligned copies when a section does not start on 4 bytes
    uint32_t* movedLines;
};

void FreeLoadedScript(LoadedScript* s) {
    if (!s) return;
    std::free(s->tables[0]);
    std::free(s->tables[1]);
    std::free(s->argCounts);
    std::free(s->argRecords);
    std::free(s->movedArgs);
    std::free(s->movedLines);
    std::free(s->image);
    std::free(s);
}

// What a handler reads from a record at a fixed position instead of through the decoder.
enum RecordUse : uint8_t {
    kUseCode,    // expression code (or literal text) in the data section
    kUseTarget,  // an instruction index in the code length
    kUseKey,     // two words that are no code at all
    kUseLabel,   // code, or a label index resolved ahead of time
};

struct PositionalLayout {
    uint8_t slot;
    uint8_t minRecords;
    bool noRecordsAllowed;
    RecordUse uses[3];
};

// Slots whose handlers read their records by position; they need that many records, and their
// jump targets and keys are checked as such rather than as code. Every other record is code.
constexpr PositionalLayout kPositionalLayouts[] = {
    {11, 2, true, {kUseCode, kUseTarget, kUseCode}},    // else-if: condition, next branch
    {20, 2, false, {kUseCode, kUseCode, kUseCode}},     // declarations: variable, initial value
    {28, 1, false, {kUseLabel, kUseCode, kUseCode}},    // go to
    {30, 3, false, {kUseCode, kUseTarget, kUseTarget}}, // if: condition, next branch, exit
    {36, 2, false, {kUseCode, kUseCode, kUseCode}},
    {39, 2, false, {kUseCode, kUseCode, kUseCode}},     // assignment: target, value
    {41, 2, false, {kUseCode, kUseTarget, kUseCode}},   // loop: count, loop end
    {64, 1, false, {kUseKey, kUseCode, kUseCode}},      // end of a text block: its key
    {75, 2, false, {kUseCode, kUseCode, kUseCode}},
    {86, 1, false, {kUseCode, kUseCode, kUseCode}},     // text value
    {91, 1, false, {kUseCode, kUseCode, kUseCode}},     // literal text
};

const PositionalLayout* LayoutOf(uint8_t slot) {
    for (const PositionalLayout& l : kPositionalLayouts)
        if (l.slot == slot) return &l;
    return nullptr;
}

struct BodyView {
    uint16_t number;
    uint32_t commandCount;
    const uint8_t* commands;
    ArgumentRecord* args;
    uint32_t argRecordCount;
    const uint8_t* data;
    uint32_t dataSize;
    const uint32_t* lines;
};

void ReportBadInstruction(const BodyView& body, uint32_t i) {
    const char* file = g_ScriptFileNames ? g_ScriptFileNames[body.number] : nullptr;
    ReportError(kErrBadInstruction, 1, file, body.lines[i]);
}

// Checks every instruction against the body and the command definitions before any of it is
// used: the handlers then never read outside the records, the data section or the script.
bool CheckInstructions(const BodyView& body) {
    uint32_t next = 0;
    for (uint32_t i = 0; i < body.commandCount; ++i) {
        uint8_t slot = body.commands[4 * i];
        uint8_t argCount = body.commands[4 * i + 1];
        if (argCount > kMaxArgsPerInstruction || argCount > body.argRecordCount - next ||
            slot >= g_CommandDefinitionCount) {
            ReportBadInstruction(body, i);
            return false;
        }
        const PositionalLayout* layout = LayoutOf(slot);
        if (layout && argCount < layout->minRecords && !(argCount == 0 && layout->noRecordsAllowed)) {
            ReportBadInstruction(body, i);
            return false;
        }
        for (uint32_t p = 0; p < argCount; ++p) {
            const ArgumentRecord& a = body.args[next + p];
            RecordUse use = layout && p < 3 ? layout->uses[p] : kUseCode;
            bool ok = a.argId < kArgIds;
            bool inData = static_cast<uint64_t>(a.codeOffset) + a.codeLength <= body.dataSize;
            // A record the argument decoder evaluates (or hands over as code) is code, whatever
            // else its position carries.
            if (ok && ArgumentKindTable[slot][a.argId] <= kArgRaw) use = kUseCode;
            switch (use) {
                case kUseCode: ok = ok && inData; break;
                case kUseTarget: ok = ok && a.codeLength < body.commandCount; break;
                case kUseKey: break;
                case kUseLabel:
                    ok = ok && (a.codeLength >= kResolvedLabelBase ? a.codeLength - kResolvedLabelBase < g_LabelCount
                                                                    : inData);
                    break;
            }
            if (!ok) {
                ReportBadInstruction(body, i);
                return false;
            }
        }
        next += argCount;
    }
    return true;
}

// Labels that lead into this script must land on one of its instructions.
bool CheckLabelTargets(uint16_t number, uint32_t commandCount) {
    for (uint32_t i = 0; i < g_LabelCount; ++i) {
        const LabelRecord& label = g_LabelTable[i];
        if (label.scriptNumber == number && label.target >= commandCount) {
            ReportError(kErrBadLabel, 1, label.name);
            return false;
        }
    }
    return true;
}

char g_LabelNameBuffer[kTextBufferSize];

// The label that a constant label expression names, or -1 when it needs a variable or is unknown.
int32_t ResolveConstantLabel(const uint8_t* data, const ArgumentRecord& a) {
    g_EvalError = 0;
    g_LabelNameBuffer[0] = 0;
    EvalExprString(g_LabelNameBuffer, data + a.codeOffset, static_cast<int32_t>(a.codeLength));
    g_LabelNameBuffer[kTextBufferSize - 1] = 0;
    if (g_EvalError) return -1;
    return FindLabel(g_LabelNameBuffer, static_cast<uint32_t>(std::strlen(g_LabelNameBuffer)));
}


// Whether the records after `from` are integer values for distinct slots of a call or a return
// (ids first to first + 9), none range-checked, that the argument decoder would evaluate as such.
bool PlainIntegers(uint8_t slot, const ArgumentRecord* records, uint32_t from, uint32_t count, uint32_t first) {
    uint32_t seen = 0;
    for (uint32_t p = from; p < count; ++p) {
        const ArgumentRecord& a = records[p];
        const uint32_t s = a.argId - first;
        if (s >= kParamSlots - 1 || (seen & 1u << s) || ArgumentKindTable[slot][a.argId] != kArgInteger ||
            ArgumentCheckTable[slot][a.argId] != 0 || a.exprType < 1 || a.exprType > 4)
            return false;
        seen |= 1u << s;
    }
    return true;
}

// Go-to and call instructions whose label is a constant jump through the label's index, so that a
// jump at run time costs no evaluation. Names that need a variable stay for the command to resolve.
// Calls and returns that pass only integer values are marked as such.
void BindConstantLabels(LoadedScript* s) {
    const uint8_t* data = s->record.dataSection;
    InstallExpressionOperators(false);
    for (int32_t i = 0; i < s->record.commandCount; ++i) {
        uint8_t slot = s->commands[4 * i];
        ArgumentRecord* records = s->argRecords[i];
        const uint32_t count = s->argCounts[i];
        for (uint32_t p = 0; p < count; ++p) records[p].marks = 0;
        if (slot == kCmdGoto) {
            ArgumentRecord& a = records[0];
            if (a.codeLength >= kResolvedLabelBase) continue;
            int32_t label = ResolveConstantLabel(data, a);
            if (label >= 0 && static_cast<uint32_t>(label) < kResolvedLabelBase)
                a.codeLength = kResolvedLabelBase + static_cast<uint32_t>(label);
        } else if (slot == kCmdCall) {
            for (uint32_t p = 0; p < s->argCounts[i]; ++p) {
                ArgumentRecord& a = records[p];
                if (a.argId != 0) continue;
                a.exprType = 0;
                a.assignOp = 0;
                int32_t label = ResolveConstantLabel(data, a);
                // The index lives in two bytes; a label beyond them is resolved by name when called.
                if (label >= 0 && label <= 0xFFFF) {
                    a.exprType = static_cast<uint8_t>(label);
                    a.assignOp = static_cast<uint8_t>(label >> 8);
                    a.marks = kRecordBoundLabel;
                }
            }
            if (count >= 1 && records[0].argId == kArgCallLabel && (records[0].marks & kRecordBoundLabel) &&
                ArgumentCheckTable[slot][kArgCallLabel] == 0 && PlainIntegers(slot, records, 1, count, kArgCallP1))
                records[0].marks |= kRecordPlainIntegers;
        } else if (slot == kCmdReturn && count >= 1 && PlainIntegers(slot, records, 0, count, kArgReturnI1)) {
            records[0].marks |= kRecordPlainIntegers;
        }
    }
    InstallExpressionOperators(true);
    // The flag speaks of load-time evaluations only; none of them may leave it to the run.
    g_EvalError = 0;
}

void BodyFileName(char (&out)[32], uint16_t number) {
    std::snprintf(out, sizeof out, "vkbin\\vkt%05u.vkb", static_cast<unsigned>(number));
}

void Descramble(uint8_t* section, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) section[i] ^= ScriptDataKey[i & 3];
}

// A section used in place when it starts on a 4-byte boundary, else copied to aligned memory.
template <class T>
T* AlignedSection(uint8_t* start, uint64_t bytes, T** moved) {
    if (reinterpret_cast<uintptr_t>(start) % alignof(T) == 0) return reinterpret_cast<T*>(start);
    *moved = static_cast<T*>(std::malloc(bytes ? bytes : 1));
    if (*moved) std::memcpy(*moved, start, bytes);
    return *moved;
}

}  // namespace

void ReleaseScriptTable() {
    if (!g_ScriptTable) return;
    for (uint32_t i = 0; i < g_ScriptCount; ++i) {
        FreeLoadedScript(reinterpret_cast<LoadedScript*>(g_ScriptTable[i]));
        g_ScriptTable[i] = nullptr;
    }
}

int32_t ReadScriptBody(uint16_t number, uint8_t* image, uint32_t size) {
    if (!g_ScriptTable || number >= g_ScriptCount) {
        std::free(image);
        return 0;
    }
    if (g_ScriptTable[number]) {
        std::free(image);
        return 1;
    }
    char fileName[32];
    BodyFileName(fileName, number);

    ImageReader r{image, size};
    uint32_t commandCount = 0, commandSize = 0, argSize = 0, dataSize = 0, lineSize = 0;
    bool fits = r.Seek(8) && r.U32(&commandCount) && r.U32(&commandSize) && r.U32(&argSize) &&
                r.U32(&dataSize) && r.U32(&lineSize) && r.Seek(kHeaderSize) &&
                uint64_t{commandSize} + argSize + dataSize + lineSize <= r.Left() &&
                uint64_t{commandCount} * 4 <= commandSize && uint64_t{commandCount} * 4 <= lineSize &&
                commandCount <= INT32_MAX;
    if (!fits) {
        std::free(image);
        ReportError(kErrDamagedFile, 1, fileName);
        return 0;
    }
    uint8_t* commands = image + kHeaderSize;
    uint8_t* args = commands + commandSize;
    uint8_t* data = args + argSize;
    uint8_t* lines = data + dataSize;
    Descramble(commands, commandSize);
    Descramble(args, argSize);
    Descramble(data, dataSize);
    Descramble(lines, lineSize);

    LoadedScript* s = static_cast<LoadedScript*>(std::calloc(1, sizeof(LoadedScript)));
    if (!s) {
        std::free(image);
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return 0;
    }
    s->image = image;
    s->commands = commands;
    uint32_t argRecordCount = argSize / sizeof(ArgumentRecord);
    ArgumentRecord* argBase = AlignedSection<ArgumentRecord>(args, uint64_t{argRecordCount} * sizeof(ArgumentRecord),
                                                             &s->movedArgs);
    const uint32_t* lineTable = AlignedSection<uint32_t>(lines, uint64_t{commandCount} * 4, &s->movedLines);
    size_t n = commandCount ? commandCount : 1;
    s->tables[0] = static_cast<CommandHandler*>(std::malloc(n * sizeof(CommandHandler)));
    s->tables[1] = static_cast<CommandHandler*>(std::malloc(n * sizeof(CommandHandler)));
    s->argCounts = static_cast<uint8_t*>(std::malloc(n));
    s->argRecords = static_cast<ArgumentRecord**>(std::malloc(n * sizeof(ArgumentRecord*)));
    if (!argBase || !lineTable || !s->tables[0] || !s->tables[1] || !s->argCounts || !s->argRecords) {
        FreeLoadedScript(s);
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return 0;
    }

    BodyView body{number, commandCount, commands, argBase, argRecordCount, data, dataSize, lineTable};
    if (!CheckInstructions(body) || !CheckLabelTargets(number, commandCount)) {
        FreeLoadedScript(s);
        return 0;
    }
    ArgumentRecord* next = argBase;
    for (uint32_t i = 0; i < commandCount; ++i) {
        uint8_t slot = commands[4 * i];
        s->tables[0][i] = RunCommandWithPause;
        s->tables[1][i] = slot < kCommandSlots ? CommandHandlerTable[slot] : CmdUnknown;
        s->argCounts[i] = commands[4 * i + 1];
        s->argRecords[i] = next;
        next += s->argCounts[i];
    }
    ScriptRecord& record = s->record;
    record.commandCount = static_cast<int32_t>(commandCount);
    record.handlerTables = s->tables;
    record.argCounts = s->argCounts;
    record.argRecords = s->argRecords;
    record.dataSection = data;
    record.lineTable = lineTable;
    record.dataSize = dataSize;

    BindConstantLabels(s);
    InitVariables(number);
    g_ScriptTable[number] = &s->record;
    return 1;
}

int32_t LoadScriptBody(uint16_t number) {
    if (!g_ScriptTable || number >= g_ScriptCount) return 0;
    if (g_ScriptTable[number]) return 1;
    char fileName[32];
    BodyFileName(fileName, number);
    ResourceSource source{};
    if (LoadDataFile(&source, fileName, 0, 1) != 0) return 0;
    return ReadScriptBody(number, source.data, source.size);
}

int32_t FindLabel(const char* name, uint32_t length) {
    uint32_t hash = Crc32(name, length);
    for (uint32_t i = LabelBucketTable[hash >> 24]; i < g_LabelCount; ++i) {
        const LabelRecord& label = g_LabelTable[i];
        if (label.nameHash == hash && std::strcmp(label.name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

namespace {

// One record of the variable definitions, read and checked.
struct VariableDefinition {
    int8_t scope;
    uint16_t scriptNumber;
    uint16_t number;
    uint8_t type;
    int8_t dimCount;
    uint32_t dims[8];
    const uint8_t* value;  // 8 bytes for types 1 and 2, the code for type 3
    uint16_t codeLength;
};

enum class DefinitionRead { kOk, kDamaged, kBadNumber, kBadDims };

DefinitionRead ReadDefinition(ImageReader& r, VariableDefinition* d) {
    uint8_t scope, dimCount;
    if (!r.U8(&scope) || !r.U16(&d->scriptNumber) || !r.U16(&d->number) || !r.U8(&d->type) || !r.U8(&dimCount))
        return DefinitionRead::kDamaged;
    d->scope = static_cast<int8_t>(scope);
    d->dimCount = static_cast<int8_t>(dimCount);
    if (d->number >= g_VariableCount) return DefinitionRead::kBadNumber;
    if (d->dimCount < 0 || d->dimCount > 8) return DefinitionRead::kBadDims;
    std::memset(d->dims, 0, sizeof d->dims);
    for (int k = 0; k < d->dimCount; ++k)
        if (!r.U32(&d->dims[k])) return DefinitionRead::kDamaged;
    d->codeLength = 0;
    d->value = nullptr;
    bool fits = true;
    if (d->type == 1 || d->type == 2) fits = r.Bytes(8, &d->value);
    else if (d->type == 3) fits = r.U16(&d->codeLength) && r.Bytes(d->codeLength, &d->value);
    return fits ? DefinitionRead::kOk : DefinitionRead::kDamaged;
}

int32_t ApplyDefinition(const VariableDefinition& d, char* buffer) {
    VariableRecord* v = g_VariableTable[d.number];
    v->type = d.type;
    v->dimCount = d.dimCount;
    std::memcpy(v->dims, d.dims, sizeof v->dims);
    switch (d.type) {
        case 1: {
            int64_t initial;
            std::memcpy(&initial, d.value, 8);
            return AllocIntVariable(d.number, initial) < 0 ? -1 : 0;
        }
        case 2: {
            double initial;
            std::memcpy(&initial, d.value, 8);
            return AllocFloatVariable(d.number, initial) < 0 ? -1 : 0;
        }
        case 3: {
            buffer[0] = 0;
            uint32_t length = EvalExprString(buffer, d.value, d.codeLength);
            buffer[kTextBufferSize - 1] = 0;
            if (length >= kTextBufferSize) length = static_cast<uint32_t>(std::strlen(buffer));
            return AllocStringVariable(d.number, buffer, length) < 0 ? -1 : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

int32_t InitVariables(int32_t scope) {
    char* buffer = static_cast<char*>(std::malloc(kTextBufferSize));
    if (!buffer) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return -1;
    }
    ImageReader r{g_VariableDefinitions, g_VariableDefinitionsSize};
    uint16_t count = 0;
    int32_t result = 0;
    if (g_VariableDefinitions && (!r.Seek(8) || !r.U16(&count))) {
        ReportError(kErrDamagedFile, 1, "vkbin\\vkv.vkb");
        result = -1;
    }
    for (uint32_t i = 0; result == 0 && i < count; ++i) {
        VariableDefinition d;
        switch (ReadDefinition(r, &d)) {
            case DefinitionRead::kDamaged:
                ReportError(kErrDamagedFile, 1, "vkbin\\vkv.vkb");
                result = -1;
                continue;
            case DefinitionRead::kBadNumber:
                ReportErrorNoArgs(kErrVariableNumberRange, 1);
                result = -1;
                continue;
            case DefinitionRead::kBadDims:
                ReportError(kErrBadVariableDefinition, 1, d.number);
                result = -1;
                continue;
            case DefinitionRead::kOk:
                break;
        }
        bool matches = (scope == -1 && d.scope == 1) || (scope == d.scriptNumber && d.scope == 2);
        if (matches) result = ApplyDefinition(d, buffer);
    }
    std::free(buffer);
    return result;
}

int32_t BindThreadToScript(ThreadContext* ctx, uint16_t number) {
    if (!LoadScriptBody(number)) return -1;
    const ScriptRecord* s = g_ScriptTable[number];
    ctx->scriptNumber = number;
    ctx->handlerTables = s->handlerTables;
    ctx->argCounts = s->argCounts;
    ctx->argRecords = s->argRecords;
    ctx->dataSection = s->dataSection;
    ctx->lineTable = s->lineTable;
    ctx->commandCount = static_cast<uint32_t>(s->commandCount);
    return 0;
}

int32_t BootScripts() {
    if (LoadErrorMessages() != 0 || LoadCommandTable() != 0 || LoadVariableTable() != 0 ||
        LoadScriptFileNames() != 0 || LoadVariableFile() != 0 || InitVariables(-1) != 0 || LoadLabelTable() != 0)
        return 1;
    int32_t label = FindLabel("SYSTEM_START", 12);
    if (label < 0) {
        // Without its first label the game cannot start; say so rather than end without a word.
        ReportError(kErrLabelNotFound, 1, "SYSTEM_START");
        return 1;
    }
    NamedNode* node = g_ThreadRoot ? FindNodeByPath(g_ThreadRoot, "SYSTEM", 0) : nullptr;
    if (!node || !node->payload) return -1;
    ThreadContext* ctx = static_cast<ThreadContext*>(node->payload);
    const LabelRecord& start = g_LabelTable[label];
    if (BindThreadToScript(ctx, start.scriptNumber) != 0) return 1;
    ctx->pc = start.target;
    ctx->blockDepth = static_cast<int8_t>(start.blockDepth);
    ctx->loopDepth = static_cast<int8_t>(start.loopDepth);
    return 0;
}
