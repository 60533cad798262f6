#include <cstring>

#include "engine/script/arg_access.h"
#include "engine/app/command_handlers.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/control_flow.h"
#include "engine/app/engine_tables.h"
#include "engine/base/errors.h"
#include "engine/app/frame_step.h"
#include "engine/base/named_tree.h"
#include "engine/script/script_loader.h"
#include "engine/base/sjis.h"
#include "engine/app/startup.h"
#include "engine/script/thread_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"


namespace {

enum : uint8_t { kSlotStart = 77, kSlotEnd = 78, kSlotQuery = 79 };

// The thread an instruction names: its path relative to the thread base, with the node when it
// exists. Returns false when the path could not be normalised (already reported).
struct ThreadTarget {
    char path[kEnginePathSize];
    bool group;
    NamedNode* node;
};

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
    const char* name = ArgString(0);
    if (!HasArg(0) || (emptyIsCurrent && !*name)) {
        std::strcpy(t->path, "");
        t->group = false;
        t->node = g_CurrentThreadNode;
        return true;
    }
    if (!NormaliseThreadPath(name, t)) return false;
    t->node = t->group ? nullptr : FindNodeByPath(g_ThreadRoot, t->path, 0);
    if (t->node && !t->node->payload) t->node = nullptr;
    return true;
}

int32_t ApplyPriorityOp(uint32_t op, int32_t base, int64_t operand) {
    uint32_t b = static_cast<uint32_t>(base), v = static_cast<uint32_t>(operand);
    int32_t result;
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
    InsertChildSorted(group, node, priority);
    return node;
}

void SetThreadParameters(ThreadContext* ctx) {
    for (uint32_t s = 1; s < kParamSlots; ++s) {
        ctx->threadInt[s] = ArgInt(3 + s);
        ctx->threadFloat[s] = static_cast<double>(ArgInt(13 + s));
        AssignStringBuffer(&ctx->threadString[s], nullptr);
    }
}

const char* ScriptFileNameOf(const ThreadContext* ctx) {
    if (!g_ScriptFileNames || ctx->scriptNumber >= g_ScriptCount || !g_ScriptFileNames[ctx->scriptNumber]) return "";
    return g_ScriptFileNames[ctx->scriptNumber];
}

}  // namespace

int32_t CmdStartThread() {
    if (DecodeCommandArgs(kSlotStart) != 0) return -1;
    ThreadTarget t;
    if (!FindTargetThread(&t, true)) return -1;
    if (t.group) {
        ReportErrorAtLine(101293, 1, CommandNameTable[kSlotStart], t.path);
        return -1;
    }
    NamedNode* node = t.node;

    int32_t priority = 1;
    if (int p = ArgPos(3)) {
        int32_t base = node ? static_cast<int32_t>(node->sortKey) : 1;
        priority = ApplyPriorityOp(g_ArgAssignOp[p], base, g_ArgIntValue[p]);
        if (node) SetNodePriority(node, priority);
    }
    if (!node && !HasArg(34)) {
        ReportErrorAtLine(101400, 1, CommandNameTable[kSlotStart], t.path);
        return -1;
    }
    if (HasArg(34)) {
        const LabelRecord* label = FindLabelReported(ArgString(34));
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
    if (HasArg(1)) ctx->runFlag1 = static_cast<uint8_t>(ArgInt(1));
    if (HasArg(2)) ctx->runFlag2 = static_cast<uint8_t>(ArgInt(2));
    if (HasArg(35)) {
        uint16_t before = ctx->scriptNumber;
        if (DecodeThreadState(ArgString(35), ctx) <= 0) return -1;
        if (ctx->scriptNumber != before || !ctx->handlerTables) {
            uint16_t restored = ctx->scriptNumber;
            ctx->scriptNumber = before;
            if (!SwitchThreadScript(ctx, restored)) return -1;
        }
    }
    if (HasArg(37)) g_RunThreadsAgain = 1;
    return 0;
}

int32_t CmdEndThread() {
    if (DecodeCommandArgs(kSlotEnd) != 0) return -1;
    if (!HasArg(0)) {
        const ThreadContext* ctx = g_CurrentContext;
        if (ctx->isSystem) {
            ReportErrorAtLine(101420, 1, CommandNameTable[kSlotEnd]);
            return -1;
        }
        EndThread(g_CurrentThreadNode);
        return -1;
    }
    ThreadTarget t;
    if (!NormaliseThreadPath(ArgString(0), &t)) return -1;
    if (std::strcmp(t.path, "SYSTEM") == 0) {
        ReportErrorAtLine(101420, 1, CommandNameTable[kSlotEnd]);
        return -1;
    }
    NamedNode* node = t.group ? nullptr : FindNodeByPath(g_ThreadRoot, t.path, 0);
    if (g_QuitRequested) return -1;
    if (!node) {
        ReportErrorAtLine(101400, 1, CommandNameTable[kSlotEnd], t.path);
        return -1;
    }
    EndThread(node);
    return 0;
}

namespace {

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
constexpr uint32_t kQueryIds[] = {2, 3, 4, 5, 6, 8, 9, 10, 13, 14, 15, 7, 16};

uint32_t SourceLine(const ThreadContext* ctx, bool current) {
    uint32_t i = current ? g_CurrentInstruction : ctx->pc - 1;
    if (!ctx->lineTable || i >= ctx->commandCount) return 0;
    return ctx->lineTable[i];
}

}  // namespace

int32_t CmdQueryThread() {
    if (DecodeCommandArgs(kSlotQuery) != 0) return -1;
    ThreadTarget t;
    if (!FindTargetThread(&t, false)) return -1;
    ArgVariable out = ArgRef(1);
    if (!t.node) {
        StoreEmpty(out);
        return 0;
    }
    const ThreadContext* ctx = static_cast<const ThreadContext*>(t.node->payload);
    uint32_t id = 0;
    for (uint32_t candidate : kQueryIds) {
        if (HasArg(candidate)) {
            id = candidate;
            break;
        }
    }
    int64_t value;
    switch (id) {
    case 0: return 0;
    case 2: value = 1; break;
    case 3: value = ctx->runFlag1; break;
    case 4: value = ctx->runFlag2; break;
    case 5: value = t.node->sortKey; break;
    case 6:
        if (IsStringVariable(out.number)) SetStringElement(out.number, out.index, ScriptFileNameOf(ctx));
        return 0;
    case 8: value = SourceLine(ctx, !HasArg(0)); break;
    case 9: value = ctx->textBlockKey[0]; break;
    case 10: value = ctx->textBlockKey[1]; break;
    case 13: value = ctx->blockDepth; break;
    case 14: value = ctx->callDepth; break;
    case 15: value = ctx->loopDepth; break;
    case 7: value = ctx->scriptNumber; break;
    default: {
        if (!IsStringVariable(out.number)) return 0;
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
