// The script machine on tight scripts, beside Lua 5.4 running the same loop.
//
//   cmake --preset native-release && cmake --build --preset native-release -j3 --target bench_vm
//   build/native-release/tests/bench_vm
//
// "time_per_iter" is the time of one loop iteration: one instruction for the machine, one pass of
// `x = x + 1` for Lua. "steady_allocs" counts the heap allocations of a further stretch of runs
// after the timed loop, outside the benchmark library's own book-keeping; it must be 0.
//
// BM_VmCountedLoop_Assign is the loop itself: the loop command with a count of 10,000 around one
// assignment command "x += 1", each iteration the assignment and the loop-end command. The
// straight runs beside it show the dispatch alone and a run of 10,000 assignments without the
// loop (through a handler of this benchmark that decodes, reads, applies and stores).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/script/command_args.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "tests/support/count_allocations.h"
#include "tests/support/variable_table.h"
#include "tests/support/vm_script.h"

namespace {

using vmtest::Call;
using vmtest::CommandDefinitions;
using vmtest::Instr;
using vmtest::IntArg;
using vmtest::Op;
using vmtest::Script;
using vmtest::TargetArg;

constexpr int kLoopLength = 10000;
constexpr uint8_t kAssignSlot = 39;
constexpr uint8_t kDecodeSlot = 1;
constexpr uint32_t kX = 1000;

// Runs `once` a further `times` times after the timed loop and records what they allocated.
template <class F>
void ProbeAllocations(benchmark::State& state, F once, int times) {
    const uint64_t before = g_Allocations.load();
    for (int i = 0; i < times; ++i) once();
    const uint64_t allocated = g_Allocations.load() - before;
    state.counters["steady_allocs"] = static_cast<double>(allocated);
    if (allocated) state.SkipWithError("the steady state allocated");
}

// Time per loop iteration when one run of `once` is kLoopLength iterations.
template <class F>
void MeasureLoop(benchmark::State& state, F once) {
    once();  // warm-up: buffers that are made on first use
    for (auto _ : state) once();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLoopLength);
    state.counters["time_per_iter"] = benchmark::Counter(
        kLoopLength, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ProbeAllocations(state, once, 10);
}

// --- Lua ---

void RunLua(benchmark::State& state, const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, 0);
    lua_setglobal(L, "x");
    if (luaL_loadstring(L, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int function = lua_gettop(L);
    MeasureLoop(state, [&] {
        lua_pushvalue(L, function);
        lua_pushinteger(L, kLoopLength);
        lua_call(L, 1, 0);
    });
    lua_close(L);
}

void BM_LuaLoopGlobal(benchmark::State& state) { RunLua(state, "local n = ... for i = 1, n do x = x + 1 end"); }
BENCHMARK(BM_LuaLoopGlobal);

void BM_LuaLoopLocal(benchmark::State& state) {
    RunLua(state, "local n = ... local x = 0 for i = 1, n do x = x + 1 end");
}
BENCHMARK(BM_LuaLoopLocal);

// --- the machine ---

// x += 1 for an integer variable: argument 0 names the element, argument 1 is the operand with
// its assignment operator.
int32_t StandInAssign() {
    if (DecodeCommandArgs(kAssignSlot)) return -1;
    const uint8_t target = g_ArgPosition[0], operand = g_ArgPosition[1];
    const uint32_t number = g_ArgRefVariable[target];
    const auto index = static_cast<int32_t>(g_ArgRefIndex[target]);
    SetIntElement(number, index, ApplyAssignOp(g_ArgAssignOp[operand], GetIntElement(number, index), g_ArgIntValue[operand]));
    return 0;
}

// Ends the pass; the next pass starts the run again.
int32_t RewindAndYield() {
    g_CurrentContext->pc = 0;
    return 1;
}

struct Machine {
    ScopedVariableTable vars{kX + 10};
    CommandDefinitions defs;
    NamedNode* root = CreateNamedNode("", 0, true);

    Machine() {
        g_Host = &DefaultHeadlessHost();
        InstallExpressionOperators(true);
        FillExpressionEvaluatorTable();
        vars.Int(kX, {}, 0);
        vars.Int(kX + 1, {}, 300);
        vars.Int(kX + 2, {}, 7);
        defs.Install();
        defs.Integers(kAssignSlot);
        defs.Integers(kDecodeSlot);
        defs.checks[kDecodeSlot][2] = 11;  // 0..256
        defs.checks[kDecodeSlot][4] = 19;  // 0..8192
        CreateThreadContext(root);
    }
    ~Machine() { FreeThreadTree(root); }
    void Thread(const Script& script) {
        NamedNode* t = CreateNamedNode("t", 1, false);
        InsertChildSorted(root, t, 100);
        script.Bind(CreateThreadContext(t));
    }
    void Pass() {
        ++g_FrameCounter;
        RunScriptThreads(root);
    }
};

std::vector<Instr> StraightRun(const Instr& body) {
    std::vector<Instr> run(kLoopLength, body);
    run.push_back(Call(RewindAndYield));
    return run;
}

// The straight run as one pass of a single thread; `check` looks at the result afterwards.
template <class Check>
void RunMachine(benchmark::State& state, const Instr& body, Check check) {
    Machine m;
    Script script(StraightRun(body));
    m.Thread(script);
    MeasureLoop(state, [&] { m.Pass(); });
    if (g_QuitRequested) state.SkipWithError("the script reported an error");
    check(m);
}

void BM_VmStraightRun_StandInAssign(benchmark::State& state) {
    Instr assign = Call(StandInAssign);
    assign.args = {IntArg(0, "H1000"), IntArg(1, "B1", kAssignAdd)};
    state.SetLabel("stand-in assignment: x += 1");
    RunMachine(state, assign, [&](Machine&) {
        const int64_t runs = static_cast<int64_t>(state.iterations()) + 11;
        if (GetIntElement(kX, 0) != runs * kLoopLength) state.SkipWithError("x was not counted up");
    });
}
BENCHMARK(BM_VmStraightRun_StandInAssign);

// loop 10000 / x += 1 / end, then back to the start for the next run.
void BM_VmCountedLoop_Assign(benchmark::State& state) {
    Machine m;
    InstallCommandHandlers();
    InstallArrayAssignTable();
    vmtest::Arg target = IntArg(0, "H1000", kAssignAdd);
    Script script({
        Op(41, {IntArg(0, "I" + std::to_string(kLoopLength)), TargetArg(1, 2)}),
        Op(39, {target, IntArg(1, "B1")}),
        Op(44),
        Call(RewindAndYield),
    });
    m.Thread(script);
    state.SetLabel("loop 10000 / x += 1 / end");
    MeasureLoop(state, [&] { m.Pass(); });
    if (g_QuitRequested) state.SkipWithError("the script reported an error");
    const int64_t runs = static_cast<int64_t>(state.iterations()) + 11;
    if (GetIntElement(kX, 0) != runs * kLoopLength) state.SkipWithError("x was not counted up");
}
BENCHMARK(BM_VmCountedLoop_Assign);

// The dispatch alone: a run of commands that decode nothing and do nothing.
void BM_VmStraightRun_ReturnZero(benchmark::State& state) {
    RunMachine(state, Call(ReturnZero), [](Machine&) {});
}
BENCHMARK(BM_VmStraightRun_ReturnZero);

// One pass over n sibling threads that each run one command and yield: the walk over the
// siblings, which must grow with n, not n squared.
void BM_VmPassOverSiblingThreads(benchmark::State& state) {
    Machine m;
    Script script({Call(RewindAndYield)});
    const int64_t threads = state.range(0);
    for (int64_t i = 0; i < threads; ++i) m.Thread(script);
    m.Pass();
    for (auto _ : state) m.Pass();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * threads);
    ProbeAllocations(state, [&] { m.Pass(); }, 10);
}
BENCHMARK(BM_VmPassOverSiblingThreads)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// One decoding of a typical four-argument instruction: a variable, a literal, a subscripted
// element and a small expression, two of them range-checked.
void BM_DecodeCommandArgs_FourArguments(benchmark::State& state) {
    Machine m;
    m.vars.Int(kX + 3, {4}, 12);
    Instr in = Call(ReturnZero);
    in.args = {IntArg(0, "H1001"), IntArg(2, "I255"), IntArg(3, "V1003 B2 )"), IntArg(4, "H1002 B3 * B1 +")};
    Script script({in});
    m.Thread(script);
    g_CurrentContext = static_cast<ThreadContext*>(m.root->firstChild->payload);
    g_CurrentInstruction = 0;
    DecodeCommandArgs(kDecodeSlot);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeCommandArgs(kDecodeSlot));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    ProbeAllocations(state, [] { DecodeCommandArgs(kDecodeSlot); }, 1000);
    if (g_ArgIntValue[g_ArgPosition[4]] != 22 || g_ArgIntValue[g_ArgPosition[3]] != 12 || g_QuitRequested)
        state.SkipWithError("wrong decoding");
}
BENCHMARK(BM_DecodeCommandArgs_FourArguments);

}  // namespace
