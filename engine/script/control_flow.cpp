/*
 * Carries out the script commands for blocks, counted loops, label jumps, calls and returns on the
 * thread in g_CurrentContext. Each command reads its argument records (or the decoded argument
 * table), checks the fixed-size stacks in ThreadContext, and moves ctx->pc. Each block entry saves
 * the loop depth, each loop entry saves the block depth, and each call saves both, so leaving one
 * kind of construct restores the depths of the others. A call fills the parameter slots of the
 * next call level and a return fills the return slots at callDepth - 1 before jumping back. The
 * helpers also load script bodies on demand and copy text into heap buffers that grow.
 */
#include "engine/script/control_flow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/script_commands.h"
#include "engine/script/compiled_tables.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/named_tree.h"
#include "engine/script/script_loader.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"

namespace {

// The repeat command's error names the command of slot 0, as game error texts expect.
constexpr uint8_t kRepeatReportSlot = kCmdCheckargs;

// 101300: a command that needs an open block, loop or call found none deep enough.
int32_t ReportNotOpen(uint8_t command, uint8_t opener) {
    // Returning -1 lets each command return this call directly as its failure result.
    ReportErrorAtLine(kErrCommandOutOfPlace, 1, CommandNameTable[command], CommandNameTable[command], CommandNameTable[opener]);
    return -1;
}

// 101600: a block, loop or call nested beyond the 64-entry stacks.
int32_t ReportTooDeep(uint8_t command) {
    ReportErrorAtLine(kErrNestedTooDeep, 1, CommandNameTable[command], CommandNameTable[command], kStackDepth);
    return -1;
}

// A signed index lets a negative "not found" from FindLabel map to null, as does any index at or
// beyond g_LabelCount.
const LabelRecord* LabelAt(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= g_LabelCount) return nullptr;
    return &g_LabelTable[index];
}

// A label index stored by the loader; one outside the table is damaged data.
const LabelRecord* LabelAtReported(uint32_t index) {
    const LabelRecord* label = LabelAt(index);
    if (!label) {
        char shown[16];
        // The label has no name here, so the error shows its index instead, e.g. index 7 shows
        // "#7".
        std::snprintf(shown, sizeof shown, "#%u", index);
        ReportErrorAtLine(kErrLabelNotFound, 1, shown);
    }
    return label;
}

// Moves the thread to `target` of script `script`, switching script when it differs.
bool JumpTo(ThreadContext* ctx, uint16_t script, uint32_t target) {
    // Within the same script only the pc moves; a failed switch leaves the pc untouched.
    if (script != ctx->scriptNumber && !SwitchThreadScript(ctx, script)) return false;
    ctx->pc = target;
    return true;
}

// n of the n-level commands, 1 when absent. Their n shares one id.
static_assert(kArgExitblockN == kArgRedoblockN && kArgExitblockN == kArgBreakN && kArgExitblockN == kArgContinueN);
// The default of 1 means a command given without n acts on the innermost level.
int64_t LevelCount() { return ArgInt(kArgExitblockN, 1); }

int64_t EvalCondition(const ArgumentRecord* records, uint32_t count) {
    // The condition is the first record; with no records it reads 0, which counts as false.
    return count >= 1 ? EvalRecordToInt(records[0]) : 0;
}

uint32_t RecordTarget(const ArgumentRecord* records, uint32_t count, uint32_t position) {
    // position is 1-based and the record's codeLength holds a target pc; e.g. position 3 with only
    // 2 records gives 0, meaning no target.
    return count >= position ? records[position - 1].codeLength : 0;
}

}  // namespace

const LabelRecord* FindLabelReported(const char* name) {
    int32_t index = FindLabel(name, static_cast<uint32_t>(std::strlen(name)));
    const LabelRecord* label = LabelAt(index);
    if (!label) ReportErrorAtLine(kErrLabelNotFound, 1, name);
    return label;
}

bool LoadScriptReported(uint16_t number) {
    // The range check short-circuits, so LoadScriptBody only sees numbers inside the script list.
    if (number < g_ScriptCount && LoadScriptBody(number)) return true;
    // The list may be NULL or hold a null entry, so the error falls back to an empty name.
    const char* name = (g_ScriptFileNames && number < g_ScriptCount && g_ScriptFileNames[number])
                           ? g_ScriptFileNames[number] : "";
    ReportErrorAtLine(kErrScriptNotLoaded, 1, name);
    return false;
}

bool SwitchThreadScript(ThreadContext* ctx, uint16_t number) {
    // BindThreadToScript reports success with 0.
    return LoadScriptReported(number) && BindThreadToScript(ctx, number) == 0;
}

int32_t AssignStringBuffer(char** slot, const char* text) {
    // An empty slot gets an exact-size copy; a null text then leaves the slot null.
    if (!*slot) {
        if (!text) return 0;
        size_t n = std::strlen(text);
        char* buffer = static_cast<char*>(std::malloc(n + 1));
        if (!buffer) {
            ReportErrorNoArgs(kErrOutOfMemory, 1);
            return -1;
        }
        std::memcpy(buffer, text, n + 1);
        *slot = buffer;
        return 0;
    }
    if (!text) {
        (*slot)[0] = 0;
        return 0;
    }
    size_t n = std::strlen(text);
    // The held text's length bounds what the buffer can take without growing.
    if (std::strlen(*slot) < n) {
        // E.g. holding "abc" and given "hello", the buffer grows to 6 bytes. If realloc fails the
        // old buffer stays in the slot.
        char* grown = static_cast<char*>(std::realloc(*slot, n + 1));
        if (!grown) {
            ReportErrorNoArgs(kErrOutOfMemory, 1);
            return -1;
        }
        *slot = grown;
    }
    std::memcpy(*slot, text, n + 1);
    return 0;
}

// --- blocks ---

int32_t CmdBlockEnter() {
    ThreadContext* ctx = g_CurrentContext;
    uint32_t count;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    // Checked before the push so index i stays inside the stacks.
    if (ctx->blockDepth >= kStackDepth) return ReportTooDeep(kCmdIf);
    int i = ctx->blockDepth;
    // The opening instruction is kept so a repeat can run it again and re-test the condition.
    ctx->blockHead[i] = g_CurrentInstruction;
    // Record 3 holds the block's exit target; record 2 holds the next branch.
    ctx->blockExit[i] = RecordTarget(records, count, 3);
    ctx->blockSavedLoopDepth[i] = static_cast<uint8_t>(ctx->loopDepth);
    ctx->blockDepth++;
    // After the push a depth equal to kStackDepth is refused as well, so at most kStackDepth - 1
    // blocks stay open.
    if (ctx->blockDepth >= kStackDepth) return ReportTooDeep(kCmdIf);
    if (EvalCondition(records, count) != 0) return 0;
    uint32_t next = RecordTarget(records, count, 2);
    // On a false condition the pc goes to the next branch, or to the block exit when record 2
    // gives 0.
    ctx->pc = next ? next : ctx->blockExit[i];
    return 0;
}

int32_t CmdBlockElse() {
    ThreadContext* ctx = g_CurrentContext;
    if (ctx->blockDepth <= 0) return ReportNotOpen(kCmdElse, kCmdIf);
    uint32_t count;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    // An else without a condition record always runs its body.
    if (count == 0) return 0;
    if (EvalCondition(records, count) != 0) return 0;
    uint32_t next = RecordTarget(records, count, 2);
    ctx->pc = next ? next : ctx->blockExit[ctx->blockDepth - 1];
    return 0;
}

int32_t CmdBlockExit() {
    ThreadContext* ctx = g_CurrentContext;
    if (ctx->blockDepth <= 0) return ReportNotOpen(kCmdElse, kCmdIf);
    // Only the pc moves; the block's depth is left as it is.
    ctx->pc = ctx->blockExit[ctx->blockDepth - 1];
    return 0;
}

int32_t CmdBlockExitN() {
    if (DecodeCommandArgs(kCmdExitblock) != 0) return -1;
    ThreadContext* ctx = g_CurrentContext;
    int64_t n = LevelCount();
    if (n < 1) return 0;
    // d is the 1-based depth of the target block; e.g. blockDepth 3 and n 2 give d 2, so the pc
    // goes to blockExit[1], depth stays 2, and the loop depth returns to what it was when that
    // block opened.
    int64_t d = ctx->blockDepth - n + 1;
    if (d <= 0) return ReportNotOpen(kCmdExitblock, kCmdIf);
    ctx->blockDepth = static_cast<int8_t>(d);
    ctx->pc = ctx->blockExit[d - 1];
    ctx->loopDepth = static_cast<int8_t>(ctx->blockSavedLoopDepth[d - 1]);
    return 0;
}

int32_t CmdBlockRepeatN() {
    if (DecodeCommandArgs(kCmdRedoblock) != 0) return -1;
    ThreadContext* ctx = g_CurrentContext;
    int64_t n = LevelCount();
    if (n < 1) return 0;
    int64_t d = ctx->blockDepth - n + 1;
    if (d <= 0) return ReportNotOpen(kRepeatReportSlot, kCmdIf);
    // Depth drops to d - 1 and the pc returns to the opener, which pushes the block again; e.g.
    // blockDepth 3 and n 1 give pc blockHead[2] and depth 2.
    ctx->pc = ctx->blockHead[d - 1];
    ctx->loopDepth = static_cast<int8_t>(ctx->blockSavedLoopDepth[d - 1]);
    ctx->blockDepth = static_cast<int8_t>(d - 1);
    return 0;
}

int32_t CmdBlockClose() {
    ThreadContext* ctx = g_CurrentContext;
    if (ctx->blockDepth <= 0) return ReportNotOpen(kCmdEndblock, kCmdIf);
    ctx->blockDepth--;
    // The exit target is zeroed when the entry is popped.
    ctx->blockExit[ctx->blockDepth] = 0;
    return 0;
}

// --- counted loops ---

int32_t CmdLoopStart() {
    ThreadContext* ctx = g_CurrentContext;
    uint32_t count;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    if (ctx->loopDepth >= kStackDepth) return ReportTooDeep(kCmdLoop);
    int i = ctx->loopDepth;
    // The body starts after the loop command, and the end command sends the pc back here.
    ctx->loopBodyStart[i] = g_CurrentInstruction + 1;
    ctx->loopSavedBlockDepth[i] = static_cast<uint8_t>(ctx->blockDepth);
    int64_t passes = EvalCondition(records, count);
    ctx->loopEnd[i] = RecordTarget(records, count, 2);
    // The counter counts the pass about to run; e.g. passes 3: the end command sees 1<3 and 2<3,
    // then 3 is not below 3 and the loop is left after three passes.
    ctx->loopCounter[i] = 1;
    ctx->loopLimit[i] = passes;
    ctx->loopDepth++;
    if (ctx->loopDepth >= kStackDepth) return ReportTooDeep(kCmdLoop);
    // With zero passes the entry stays pushed while the pc goes to the end command, which finds 0
    // not below 0 and pops it. A negative limit other than -1 ends after one pass.
    if (passes == 0) {
        ctx->loopCounter[i] = 0;
        ctx->loopLimit[i] = 0;
        ctx->pc = ctx->loopEnd[i];
    }
    return 0;
}

int32_t CmdLoopEnd() {
    ThreadContext* ctx = g_CurrentContext;
    if (ctx->loopDepth <= 0) {
        ReportErrorAtLineNoArgs(kErrNoLoopStart, 1);
        return -1;
    }
    int i = ctx->loopDepth - 1;
    // A limit of -1 repeats without end.
    if (ctx->loopLimit[i] == -1 || ctx->loopCounter[i] < ctx->loopLimit[i]) {
        ctx->loopCounter[i]++;
        ctx->pc = ctx->loopBodyStart[i];
        // Blocks left open inside the body are dropped on each new pass.
        ctx->blockDepth = static_cast<int8_t>(ctx->loopSavedBlockDepth[i]);
        return 0;
    }
    ctx->loopDepth--;
    ctx->loopCounter[i] = 0;
    ctx->loopLimit[i] = 0;
    ctx->loopBodyStart[i] = 0;
    return 0;
}

namespace {

// Leaves the loops inside the n-th one outward and moves to that loop's end command.
int32_t LeaveLoops(uint8_t slot, bool stopLoop) {
    if (DecodeCommandArgs(slot) != 0) return -1;
    ThreadContext* ctx = g_CurrentContext;
    int64_t n = LevelCount();
    if (n < 1) return 0;
    // d is the 1-based depth of the target loop, kept open with the pc at its end command. Break
    // zeroes its counter and limit so that command pops it; continue keeps them so it decides
    // whether another pass runs.
    int64_t d = ctx->loopDepth - n + 1;
    if (d <= 0) return ReportNotOpen(slot, kCmdLoop);
    ctx->loopDepth = static_cast<int8_t>(d);
    ctx->pc = ctx->loopEnd[d - 1];
    ctx->blockDepth = static_cast<int8_t>(ctx->loopSavedBlockDepth[d - 1]);
    if (stopLoop) {
        ctx->loopCounter[d - 1] = 0;
        ctx->loopLimit[d - 1] = 0;
    }
    return 0;
}

}  // namespace

int32_t CmdLoopBreak() { return LeaveLoops(kCmdBreak, true); }

int32_t CmdLoopContinue() { return LeaveLoops(kCmdContinue, false); }

// --- labels, calls and returns ---

int32_t CmdGotoLabel() {
    ThreadContext* ctx = g_CurrentContext;
    uint32_t count;
    const ArgumentRecord* records = CurrentArgRecords(&count);
    const LabelRecord* label;
    // The loader stores a resolved label as kResolvedLabelBase plus its index; otherwise the first
    // record is evaluated as the label's name.
    if (count >= 1 && records[0].codeLength >= kResolvedLabelBase) {
        label = LabelAtReported(records[0].codeLength - kResolvedLabelBase);
    } else {
        // One static buffer is reused by every goto.
        static char name[kArgStringSize];
        name[0] = 0;
        if (count >= 1) {
            const ArgumentRecord& r = records[0];
            EvalExprString(name, ctx->dataSection + r.codeOffset, static_cast<int32_t>(r.codeLength));
        }
        // Evaluating the name may have requested quitting, so the jump is not made.
        if (g_QuitRequested) return -1;
        label = FindLabelReported(name);
    }
    if (!label) return -1;
    // A label's depths are relative to its routine; inside a call the depths saved at the call are
    // added, e.g. saved block depth 2 and label depth 1 give 3.
    int blockDepth = label->blockDepth, loopDepth = label->loopDepth;
    if (ctx->callDepth > 0) {
        blockDepth += ctx->callSavedBlockDepth[ctx->callDepth - 1];
        loopDepth += ctx->callSavedLoopDepth[ctx->callDepth - 1];
    }
    // Depths are checked before they are stored: a depth beyond the stacks is never kept.
    if (blockDepth >= kStackDepth) return ReportTooDeep(kCmdIf);
    if (loopDepth >= kStackDepth) return ReportTooDeep(kCmdLoop);
    // The jump comes first, so a failed script switch leaves the depths unchanged.
    if (!JumpTo(ctx, label->scriptNumber, label->target)) return -1;
    ctx->blockDepth = static_cast<int8_t>(blockDepth);
    ctx->loopDepth = static_cast<int8_t>(loopDepth);
    return 0;
}

namespace {

// Parameters and return values: ids first + s - 1 carry integers for slot s, first + 10 + s - 1
// reals (raw code), first + 20 + s - 1 texts.
constexpr uint32_t kSlotKindIds = kParamSlots - 1;
static_assert(kArgCallR1 == kArgCallP1 + kSlotKindIds && kArgCallS1 == kArgCallP1 + 2 * kSlotKindIds);
static_assert(kArgReturnR1 == kArgReturnI1 + kSlotKindIds && kArgReturnS1 == kArgReturnI1 + 2 * kSlotKindIds);

// The order of kinds is the order of preference when several kinds fill the same slot.
enum SlotKind { kInt, kFloat, kString, kSlotKinds };

// The arguments of a call or a return by slot: which slots each kind fills, the integer values,
// and the positions of the reals and texts in the argument table.
struct SlotArgs {
    // Each mask holds bit s for slot s, counting from 1, and the arrays are indexed the same way,
    // leaving index 0 unused.
    uint32_t given[kSlotKinds] = {0, 0, 0};
    int64_t ints[kParamSlots];
    uint8_t at[kSlotKinds][kParamSlots];
};

// From the decoded argument table. An id given twice counts at its last position, as the table
// keeps it.
void GatherDecodedArgs(SlotArgs* a, uint32_t first) {
    for (int p = 1; p <= g_ArgCount; ++p) {
        // E.g. id kArgCallP1 + 12 gives kind 1 (real) and slot 3. An id below first wraps to a
        // large kind and is skipped.
        const uint32_t id = g_ArgId[p], k = (id - first) / kSlotKindIds, s = (id - first) % kSlotKindIds + 1;
        // Also skips a duplicate id at any position other than the one the table keeps.
        if (k >= kSlotKinds || g_ArgPosition[id] != p) continue;
        a->given[k] |= 1u << s;
        a->at[k][s] = static_cast<uint8_t>(p);
        if (k == kInt) a->ints[s] = g_ArgIntValue[p];
    }
}

// From records the loader marked kRecordPlainIntegers: evaluated in their order, as the decoder
// would evaluate them.
void EvalPlainArgs(SlotArgs* a, const ArgumentRecord* records, uint32_t count, uint32_t first) {
    const uint8_t* data = g_CurrentContext->dataSection;
    for (uint32_t p = 0; p < count; ++p) {
        const ArgumentRecord& r = records[p];
        // The slot comes straight from the argument id, so these records are taken as integer
        // parameters only.
        const uint32_t s = r.argId - first + 1;
        a->given[kInt] |= 1u << s;
        a->ints[s] = EvalCodeToInt(r.exprType, data + r.codeOffset, r.codeLength);
    }
}

// Fills the parameter or return slots 1 to 10 of one level. A slot without an argument is cleared
// in all three kinds; `held` says which need it.
int32_t FillSlots(int64_t* ints, double* floats, char** strings, uint16_t* held, const SlotArgs& a) {
    uint32_t keep[kSlotKinds] = {held[kInt], held[kFloat], held[kString]};
    const uint32_t any = a.given[kInt] | a.given[kFloat] | a.given[kString];
    // These are slots holding a value of some kind that no kind gives now; e.g. held integers {2}
    // and given {3} clear slot 2.
    const uint32_t clear = (keep[kInt] | keep[kFloat] | keep[kString]) & ~any;
    int32_t result = 0;
    // Slot order, as each slot takes its first kind given: only a failing text stops the walk.
    for (uint32_t work = any | clear; work;) {
        // The lowest set bit first, so slots are filled in ascending order.
        const uint32_t s = static_cast<uint32_t>(__builtin_ctz(work));
        const uint32_t bit = 1u << s;
        work &= work - 1;
        if (a.given[kInt] & bit) {
            ints[s] = a.ints[s];
            keep[kInt] |= bit;
        } else if (a.given[kFloat] & bit) {
            const int p = a.at[kFloat][s];
            // A real is evaluated from its raw code only when its slot is filled.
            floats[s] = EvalExprFloat(g_ArgRawCode[p], static_cast<int32_t>(g_ArgCodeLength[p]));
            keep[kFloat] |= bit;
        } else if (a.given[kString] & bit) {
            keep[kString] |= bit;
            const char* text = g_ArgStringValue[a.at[kString][s]];
            // A missing text is stored as an empty string.
            if (AssignStringBuffer(&strings[s], text ? text : "") != 0) {
                result = -1;
                break;
            }
        } else {
            ints[s] = 0;
            floats[s] = 0.0;
            AssignStringBuffer(&strings[s], nullptr);
            keep[kInt] &= ~bit;
            keep[kFloat] &= ~bit;
            keep[kString] &= ~bit;
        }
    }
    // After a failing text the slots already filled keep their values and held marks.
    for (int k = 0; k < kSlotKinds; ++k) held[k] = static_cast<uint16_t>(keep[k]);
    return result;
}

// The current instruction's records and whether the loader marked them plain integers.
const ArgumentRecord* PlainRecords(uint32_t* count) {
    const ArgumentRecord* records = CurrentArgRecords(count);
    // The mark on the first record applies to the whole instruction.
    return (*count >= 1 && (records[0].marks & kRecordPlainIntegers)) ? records : nullptr;
}

}  // namespace

int32_t CmdCallLabel() {
    ThreadContext* ctx = g_CurrentContext;
    SlotArgs args;
    uint32_t count;
    const ArgumentRecord* plain = PlainRecords(&count);
    if (plain) {
        // In plain form record 0 names the label and the rest are parameters.
        EvalPlainArgs(&args, plain + 1, count - 1, kArgCallP1);
    } else {
        if (DecodeCallArgs(kCmdCall) != 0) return -1;
        GatherDecodedArgs(&args, kArgCallP1);
    }
    int level = ctx->callDepth + 1;
    // Parameters go to level callDepth + 1, which must fit the stacks before anything is written.
    if (level >= kStackDepth) return ReportTooDeep(kCmdCall);
    if (FillSlots(ctx->callInt[level], ctx->callFloat[level], ctx->callString[level], ctx->callHeld[level], args) != 0)
        return -1;
    const LabelRecord* label;
    if (plain) {
        // The label index is split over two bytes, exprType low and assignOp high; e.g. 0x05 and
        // 0x01 give 261.
        label = LabelAtReported(plain[0].exprType | plain[0].assignOp << 8);
    } else {
        const int p = ArgPos(kArgCallLabel);
        // Decoded positions are 1-based, the instruction's records 0-based.
        const bool bound = p && (ctx->argRecords[g_CurrentInstruction][p - 1].marks & kRecordBoundLabel);
        label = bound ? LabelAtReported((g_ArgExprType[p] & 0xFF) | (g_ArgAssignOp[p] & 0xFF) << 8)
                      : FindLabelReported(ArgString(kArgCallLabel));
    }
    if (!label) return -1;
    int i = ctx->callDepth;
    uint16_t callerScript = ctx->scriptNumber;
    if (!JumpTo(ctx, label->scriptNumber, label->target)) return -1;
    // The caller's script number was taken before JumpTo changed it; the call resumes at the next
    // instruction.
    ctx->returnPc[i] = g_CurrentInstruction + 1;
    ctx->returnScript[i] = callerScript;
    // JumpTo changes no depths, so these are still the caller's.
    ctx->callSavedBlockDepth[i] = static_cast<uint8_t>(ctx->blockDepth);
    ctx->callSavedLoopDepth[i] = static_cast<uint8_t>(ctx->loopDepth);
    ctx->callDepth++;
    return 0;
}

int32_t CmdReturn() {
    ThreadContext* ctx = g_CurrentContext;
    SlotArgs args;
    uint32_t count;
    if (const ArgumentRecord* plain = PlainRecords(&count)) {
        EvalPlainArgs(&args, plain, count, kArgReturnI1);
    } else {
        if (DecodeCommandArgs(kCmdReturn) != 0) return -1;
        GatherDecodedArgs(&args, kArgReturnI1);
    }
    // Outside any call a system thread reports an error; any other thread is ended.
    if (ctx->callDepth <= 0) {
        if (ctx->isSystem) return ReportNotOpen(kCmdReturn, kCmdCall);
        EndThread(g_CurrentThreadNode);
        return -1;
    }
    int r = ctx->callDepth - 1;
    // Return values go to index callDepth - 1, where the matching call saved its return point.
    if (FillSlots(ctx->returnInt[r], ctx->returnFloat[r], ctx->returnString[r], ctx->returnHeld[r], args) != 0)
        return -1;
    if (!JumpTo(ctx, ctx->returnScript[r], ctx->returnPc[r])) return -1;
    // The level is popped only after the jump back succeeds.
    ctx->callDepth = static_cast<int8_t>(r);
    return 0;
}

int32_t CmdLabelExists() {
    if (DecodeCommandArgs(kCmdLabelexists) != 0) return -1;
    // Without the go argument the command checks nothing.
    if (!HasArg(kArgLabelexistsGo)) return 0;
    const char* name = ArgString(kArgLabelexistsName);
    bool found = FindLabel(name, static_cast<uint32_t>(std::strlen(name))) >= 0;
    ArgVariable out = ArgRef(kArgLabelexistsOut);
    const VariableRecord* v = FindVariable(out.number);
    // Only integer or real variables (types 1 and 2) take the result, 1 or 0; any other type is
    // reported, yet the command still returns 0.
    if (v && (v->type == 1 || v->type == 2)) SetIntElement(out.number, out.index, found ? 1 : 0);
    else ReportErrorAtLineNoArgs(kErrWrongType, 1);
    return 0;
}

int32_t CmdEndProgram() {
    if (DecodeCommandArgs(kCmdEndprogram) != 0) return -1;
    // The restart value keeps only its low byte.
    if (HasArg(kArgEndprogramRestart)) g_RestartRequested = static_cast<uint8_t>(ArgInt(kArgEndprogramRestart));
    // Only the flag is set; the command itself ends normally with 0.
    g_QuitRequested = 1;
    return 0;
}
