/*
 * Implements the script commands that start or retarget a thread, end one, and read a thread's
 * state into a variable. Each handler decodes its arguments, then resolves argument 0 to a path
 * under the thread base and to a node in the thread tree; the node's payload is the thread's
 * ThreadContext. Starting may create the node (loading the target script before linking it),
 * switch its script, point its pc at a label, reset its parameter slots, and change its priority,
 * run flags and control state. Querying picks one answer in a fixed preference order and stores it
 * according to the output variable's type.
 */
#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/script_commands.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/control_flow.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/script/script_loader.h"
#include "engine/base/sjis.h"
#include "engine/base/run_state.h"
#include "engine/script/thread_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"


namespace {


// The thread an instruction names: its path relative to the thread base, with the node when it
// exists. Returns false when the path could not be normalised (already reported).
struct ThreadTarget {
    char path[kEnginePathSize];
    bool group;
    NamedNode* node;
};

// A result of 1 from NormalizeEnginePath marks the path as a group rather than a thread. Any
// negative result is an error that the call has already reported.
bool NormaliseThreadPath(const char* name, ThreadTarget* t) {
    t->path[0] = 0;
    int32_t r = NormalizeEnginePath(t->path, name, g_ThreadBasePath ? g_ThreadBasePath : "", 0);
    if (r < 0) return false;
    t->group = r == 1;
    return true;
}

// The thread named by argument 0, or the current thread when the instruction gives no name.
// A missing group on the way has been reported; the thread then counts as missing.
bool FindTargetThread(ThreadTarget* t, bool emptyIsCurrent) {
    static_assert(kArgThreadName == kArgEndthreadName && kArgThreadName == kArgQuerythreadName);
    const char* name = ArgString(kArgThreadName);
    // With no name, or with an empty name when emptyIsCurrent is set, the current thread is chosen
    // and the path is left empty.
    if (!HasArg(kArgThreadName) || (emptyIsCurrent && !*name)) {
        std::strcpy(t->path, "");
        t->group = false;
        t->node = g_CurrentThreadNode;
        return true;
    }
    if (!NormaliseThreadPath(name, t)) return false;
    // Groups never get a node. A node without a payload has no thread context, so it also counts
    // as no thread.
    t->node = t->group ? nullptr : FindNodeByPath(g_ThreadRoot, t->path, 0);
    if (t->node && !t->node->payload) t->node = nullptr;
    return true;
}

int32_t ApplyPriorityOp(uint32_t op, int32_t base, int64_t operand) {
    // Both sides are cut to 32 bits and combined unsigned, so overflow wraps. The operand keeps
    // only its low 32 bits.
    uint32_t b = static_cast<uint32_t>(base), v = static_cast<uint32_t>(operand);
    int32_t result;
    // Ops 0 and 1 return their result directly, and the others fall through to the floor of 1.
    // Base 5 with op 2 and operand 9 gives -4, which is raised to 1. Op 4 with a zero operand
    // keeps the base.
    switch (op) {
    case 0: return static_cast<int32_t>(v);
    case 1: return static_cast<int32_t>(b + v);
    case 2: result = static_cast<int32_t>(b - v); break;
    case 3: result = static_cast<int32_t>(b * v); break;
    case 4:
        // The most negative priority divided by -1 stays as it is instead of trapping.
        if (static_cast<int32_t>(v) == 0) result = base;
        else if (static_cast<int32_t>(v) == -1) result = static_cast<int32_t>(0 - b);
        else result = base / static_cast<int32_t>(v);
        break;
    default: result = base; break;
    }
    return result < 1 ? 1 : result;
}

const char* LastComponent(const char* path) {
    const char* last = path;
    // Steps character by character, so a '/' byte inside a double-byte character is not taken for
    // a separator. For "a/b/c" the result points at "c".
    for (const char* p = path; *p;) {
        size_t n = SjisCharLength(p);
        if (n == 1 && *p == '/') last = p + 1;
        p += n;
    }
    return last;
}

// A new thread under its group, bound to `label`'s script. Its script is loaded first, so that a
// thread is never linked into the tree without tables.
NamedNode* CreateThread(const char* path, int64_t priority, const LabelRecord* label) {
    NamedNode* group = ResolveGroupPath(path, g_ThreadRoot);
    if (!group || !LoadScriptReported(label->scriptNumber)) return nullptr;
    const char* name = LastComponent(path);
    NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), false);
    if (!node) return nullptr;
    ThreadContext* ctx = CreateThreadContext(node);
    if (!ctx || !SwitchThreadScript(ctx, label->scriptNumber)) return nullptr;
    // Linking into the group is the last step, so every earlier failure returns before the node
    // can be reached from the tree.
    InsertChildSorted(group, node, priority);
    return node;
}

void SetThreadParameters(ThreadContext* ctx) {
    // Slot 0 is left as it is. Slots 1 and up take P1 onward, the float slots take the matching
    // integer arguments converted to double, and the string slots are emptied.
    for (uint32_t s = 1; s < kParamSlots; ++s) {
        ctx->threadInt[s] = ArgInt(kArgThreadP1 + s - 1);
        ctx->threadFloat[s] = static_cast<double>(ArgInt(kArgThreadF1 + s - 1));
        AssignStringBuffer(&ctx->threadString[s], nullptr);
    }
}

const char* ScriptFileNameOf(const ThreadContext* ctx) {
    if (!g_ScriptFileNames || ctx->scriptNumber >= g_ScriptCount || !g_ScriptFileNames[ctx->scriptNumber]) return "";
    return g_ScriptFileNames[ctx->scriptNumber];
}

}  // namespace

// An existing thread can be retargeted, reprioritised or restored. A missing one is created only
// when a label is given, and the priority computed here becomes its initial sort key.
int32_t CmdStartThread() {
    if (DecodeCommandArgs(kCmdThread) != 0) return -1;
    ThreadTarget t;
    if (!FindTargetThread(&t, true)) return -1;
    if (t.group) {
        ReportErrorAtLine(kErrThreadNameIsGroup, 1, CommandNameTable[kCmdThread], t.path);
        return -1;
    }
    NamedNode* node = t.node;

    int32_t priority = 1;
    // ArgPos gives 0 when the priority is absent. The operator applies to the thread's current
    // sort key, or to 1 for a thread not yet created. For an existing thread the new priority
    // takes effect at once, before any label lookup can fail.
    if (int p = ArgPos(kArgThreadPriority)) {
        int32_t base = node ? static_cast<int32_t>(node->sortKey) : 1;
        priority = ApplyPriorityOp(g_ArgAssignOp[p], base, g_ArgIntValue[p]);
        if (node) SetNodePriority(node, priority);
    }
    if (!node && !HasArg(kArgThreadLabel)) {
        ReportErrorAtLine(kErrThreadNotFound, 1, CommandNameTable[kCmdThread], t.path);
        return -1;
    }
    if (HasArg(kArgThreadLabel)) {
        // New and existing threads both start at the label's target with fresh parameters. An
        // existing thread is first switched to the label's script.
        const LabelRecord* label = FindLabelReported(ArgString(kArgThreadLabel));
        if (!label) return -1;
        if (!node) {
            node = CreateThread(t.path, priority, label);
            if (!node) return -1;
        } else if (!SwitchThreadScript(static_cast<ThreadContext*>(node->payload), label->scriptNumber)) {
            return -1;
        }
        ThreadContext* ctx = static_cast<ThreadContext*>(node->payload);
        ctx->pc = label->target;
        SetThreadParameters(ctx);
    }
    ThreadContext* ctx = static_cast<ThreadContext*>(node->payload);
    if (HasArg(kArgThreadRun1)) ctx->runFlag1 = static_cast<uint8_t>(ArgInt(kArgThreadRun1));
    if (HasArg(kArgThreadRun2)) ctx->runFlag2 = static_cast<uint8_t>(ArgInt(kArgThreadRun2));
    if (HasArg(kArgThreadState)) {
        uint16_t before = ctx->scriptNumber;
        // DecodeThreadState changes scriptNumber but keeps the old tables. The number is therefore
        // set back before SwitchThreadScript, so the call sees a switch and rebinds the tables. A
        // null table pointer also forces the rebind.
        if (DecodeThreadState(ArgString(kArgThreadState), ctx) <= 0) return -1;
        if (ctx->scriptNumber != before || !ctx->handlerTables) {
            uint16_t restored = ctx->scriptNumber;
            ctx->scriptNumber = before;
            if (!SwitchThreadScript(ctx, restored)) return -1;
        }
    }
    if (HasArg(kArgThreadAgain)) g_RunThreadsAgain = 1;
    return 0;
}

int32_t CmdEndThread() {
    if (DecodeCommandArgs(kCmdEndthread) != 0) return -1;
    // Without a name, the current thread ends itself unless it is a system thread, and the handler
    // returns -1.
    if (!HasArg(kArgEndthreadName)) {
        const ThreadContext* ctx = g_CurrentContext;
        if (ctx->isSystem) {
            ReportErrorAtLine(kErrCannotEndSystemThread, 1, CommandNameTable[kCmdEndthread]);
            return -1;
        }
        EndThread(g_CurrentThreadNode);
        return -1;
    }
    ThreadTarget t;
    if (!NormaliseThreadPath(ArgString(kArgEndthreadName), &t)) return -1;
    // The comparison is made after normalisation, exactly and case-sensitively, against the path
    // SYSTEM.
    if (std::strcmp(t.path, "SYSTEM") == 0) {
        ReportErrorAtLine(kErrCannotEndSystemThread, 1, CommandNameTable[kCmdEndthread]);
        return -1;
    }
    NamedNode* node = t.group ? nullptr : FindNodeByPath(g_ThreadRoot, t.path, 0);
    // When a quit has been requested, the handler stops before reporting the thread as missing.
    if (g_QuitRequested) return -1;
    if (!node) {
        ReportErrorAtLine(kErrThreadNotFound, 1, CommandNameTable[kCmdEndthread], t.path);
        return -1;
    }
    EndThread(node);
    return 0;
}

namespace {

// For a missing thread the output becomes zero, 0.0 or the empty text by its type. An unknown
// variable or type is left untouched.
void StoreEmpty(ArgVariable out) {
    const VariableRecord* v = FindVariable(out.number);
    if (!v) return;
    if (v->type == 1) SetIntElement(out.number, out.index, 0);
    else if (v->type == 2) SetFloatElement(out.number, out.index, 0.0);
    else if (v->type == 3) SetStringElement(out.number, out.index, "");
}

bool IsStringVariable(uint32_t number) {
    const VariableRecord* v = FindVariable(number);
    return v && v->type == 3;
}

// The ids of the query command in the order in which the first present one is chosen.
constexpr uint32_t kQueryIds[] = {
    kArgQuerythreadExists, kArgQuerythreadRun1,       kArgQuerythreadRun2,      kArgQuerythreadPriority,
    kArgQuerythreadFile,   kArgQuerythreadLine,       kArgQuerythreadKey1,      kArgQuerythreadKey2,
    kArgQuerythreadBlockdepth, kArgQuerythreadCalldepth, kArgQuerythreadLoopdepth, kArgQuerythreadScript,
    kArgQuerythreadState,
};

// The current thread's line comes from the instruction now running. Another thread's line comes
// from pc - 1, the instruction before the one it will run next. An index out of range, or a
// missing line table, gives 0.
uint32_t SourceLine(const ThreadContext* ctx, bool current) {
    uint32_t i = current ? g_CurrentInstruction : ctx->pc - 1;
    if (!ctx->lineTable || i >= ctx->commandCount) return 0;
    return ctx->lineTable[i];
}

}  // namespace

int32_t CmdQueryThread() {
    if (DecodeCommandArgs(kCmdQuerythread) != 0) return -1;
    ThreadTarget t;
    if (!FindTargetThread(&t, false)) return -1;
    ArgVariable out = ArgRef(kArgQuerythreadOut);
    if (!t.node) {
        StoreEmpty(out);
        return 0;
    }
    const ThreadContext* ctx = static_cast<const ThreadContext*>(t.node->payload);
    uint32_t id = 0;
    // The first id of kQueryIds that is present answers. When none is present, nothing is stored.
    for (uint32_t candidate : kQueryIds) {
        if (HasArg(candidate)) {
            id = candidate;
            break;
        }
    }
    int64_t value;
    switch (id) {
    case 0: return 0;
    case kArgQuerythreadExists: value = 1; break;
    case kArgQuerythreadRun1: value = ctx->runFlag1; break;
    case kArgQuerythreadRun2: value = ctx->runFlag2; break;
    case kArgQuerythreadPriority: value = t.node->sortKey; break;
    case kArgQuerythreadFile:
        // The file name and the state text are stored only into a string variable. Any other
        // output type is left unchanged and the command still succeeds.
        if (IsStringVariable(out.number)) SetStringElement(out.number, out.index, ScriptFileNameOf(ctx));
        return 0;
    case kArgQuerythreadLine: value = SourceLine(ctx, !HasArg(kArgQuerythreadName)); break;
    case kArgQuerythreadKey1: value = ctx->textBlockKey[0]; break;
    case kArgQuerythreadKey2: value = ctx->textBlockKey[1]; break;
    case kArgQuerythreadBlockdepth: value = ctx->blockDepth; break;
    case kArgQuerythreadCalldepth: value = ctx->callDepth; break;
    case kArgQuerythreadLoopdepth: value = ctx->loopDepth; break;
    case kArgQuerythreadScript: value = ctx->scriptNumber; break;
    default: {
        if (!IsStringVariable(out.number)) return 0;
        // The static buffer is sized above the longest state text, and one byte is held back for
        // the terminator. A failed encode stores the empty text.
        static char text[kThreadStateMaxLength + 72 * 2 + 1024];
        int32_t n = EncodeThreadState(text, sizeof text - 1, ctx);
        text[n < 0 ? 0 : n] = 0;
        SetStringElementN(out.number, out.index, text, n < 0 ? 0 : static_cast<uint32_t>(n));
        return 0;
    }
    }
    SetIntElement(out.number, out.index, value);
    return 0;
}
