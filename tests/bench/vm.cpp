// The script machine on tight scripts, beside Lua 5.4 running the same loops.
//
//   tools/bench-vm.sh    (the shipped flags, pinned, the rows interleaved, the goals at the end)
//
// "time_per_iter" is the time of one loop iteration: one instruction for the machine's straight
// runs, one pass of the loop's body otherwise.
//
// The Script_* rows run a game compiled by vkc and booted from its vkbin folder as the engine
// boots one; each beside the Lua chunk doing the same (the Lua_* row of the same name):
//   Call      loop 10000 / call *F / end, *F: return        for i = 1, n do f() end
//   CallAdd   loop 10000 / call *ADD(x, 2) / x = sys_retint[1] / end, *ADD: return
//             sys_callint[1] + sys_callint[2]               for i = 1, n do x = add(x, 2) end
//   Loop      loop 10000 / x += 1 / end                     for i = 1, n do x = x + 1 end
//   LoopIf    loop 10000 / y = x / if y < n / x += 1 / end  for i = 1, n do local y = x
//             / end                                          if y < n then x = x + 1 end end "steady_allocs" counts the heap allocations of a further stretch of runs
// after the timed loop, outside the benchmark library's own book-keeping; it must be 0.
//
// BM_VmCountedLoop_Assign is the loop itself: the loop command with a count of 10,000 around one
// assignment command "x += 1", each iteration the assignment and the loop-end command. The
// straight runs beside it show the dispatch alone and a run of 10,000 assignments without the
// loop (through a handler of this benchmark that decodes, reads, applies and stores).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "display/window/engine_window.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/data/formats.h"
#include "engine/data/pack_archive.h"
#include "engine/script/command_args.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "program/engine_tables.h"
#include "tests/bench/bench_support.h"
#include "tests/support/count_allocations.h"
#include "tests/support/variable_table.h"
#include "tests/support/vm_script.h"
#include "vkc/vkc.h"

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

// The functions the call rows call, as globals like the loop's x.
constexpr const char* kLuaFunctions = "function f() end function add(a, b) return a + b end";

void RunLua(benchmark::State& state, const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushinteger(L, 0);
    lua_setglobal(L, "x");
    if (luaL_dostring(L, kLuaFunctions) != LUA_OK || luaL_loadstring(L, chunk) != LUA_OK) {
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

void BM_Lua_Call(benchmark::State& state) { RunLua(state, "local n = ... for i = 1, n do f() end"); }
BENCHMARK(BM_Lua_Call);

void BM_Lua_CallAdd(benchmark::State& state) { RunLua(state, "local n = ... for i = 1, n do x = add(x, 2) end"); }
BENCHMARK(BM_Lua_CallAdd);

void BM_Lua_Loop(benchmark::State& state) { RunLua(state, "local n = ... for i = 1, n do x = x + 1 end"); }
BENCHMARK(BM_Lua_Loop);

void BM_Lua_LoopIf(benchmark::State& state) {
    RunLua(state, "local n = ... for i = 1, n do local y = x if y < n then x = x + 1 end end");
}
BENCHMARK(BM_Lua_LoopIf);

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

// --- a compiled game ---

// Every row's loop is a label of its own; each pass runs one loop of 10,000 and yields.
constexpr const char* kGameSource = R"(global int x = 0
global int y = 0
*SYSTEM_START
    wait frames=1
    goto *SYSTEM_START
*BENCH_CALL
    loop 10000
        call *F
    end
    wait frames=1
    goto *BENCH_CALL
*BENCH_CALLADD
    loop 10000
        call *ADD(x, 2)
        x = sys_retint[1]
    end
    wait frames=1
    goto *BENCH_CALLADD
*BENCH_LOOP
    loop 10000
        x += 1
    end
    wait frames=1
    goto *BENCH_LOOP
*BENCH_LOOPIF
    loop 10000
        y = x
        if y < 10000
            x += 1
        end
    end
    wait frames=1
    goto *BENCH_LOOPIF
*F
    return
*ADD
    return sys_callint[1] + sys_callint[2]
)";

constexpr uint32_t kGameX = 1000;  // the first global

// The game's folder, written once, and the engine booted on it as the executable boots.
struct Game {
    bool ok = false;
    std::string error;
    Game() {
        vkc::Compiler compiler;
        compiler.AddScript("main.vks", kGameSource);
        vkc::FileSet files;
        char folder[] = "/tmp/vk-bench-vm-XXXXXX";
        if (!compiler.Compile(&files)) {
            error = compiler.Errors();
            return;
        }
        if (mkdtemp(folder)) folder_ = folder;
        if (folder_.empty() || !vkc::WriteFileSet(files, folder, &error) || chdir(folder) != 0) {
            if (error.empty()) error = "no game folder";
            return;
        }
        std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", folder);
        g_Host = &DefaultHeadlessHost();
        if (InitDataDecodeTables() != 0 || BuildPackIndex() != 0) return;
        InitEngineTables();
        // The layer root takes the project's size from the main window's record.
        if (CreateWindowRecords() != 0 || LoadProjectConfig() != 0) return;
        CreateRootObjects();
        ok = BootScripts() == 0 && !g_QuitRequested;
        if (!ok) {
            error = "the game did not boot";
            for (const std::string& text : DefaultHeadlessHost().errorDialogs) error += ": " + text;
        }
    }
    ~Game() {
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    static Game& Get() {
        static Game game;
        return game;
    }

private:
    std::string folder_;
};

// Puts the thread "SYSTEM" at `label` with empty stacks and runs one pass per 10,000 iterations.
void RunGame(benchmark::State& state, const char* label, int64_t xPerIteration) {
    Game& game = Game::Get();
    // The machine's rows install command definitions of their own; the game's come back.
    if (!game.ok || LoadCommandTable() != 0) {
        state.SkipWithError(game.ok ? "no command table" : game.error.c_str());
        return;
    }
    NamedNode* system = FindNodeByPath(g_ThreadRoot, "SYSTEM", 0);
    auto* ctx = static_cast<ThreadContext*>(system->payload);
    const int32_t at = FindLabel(label, static_cast<uint32_t>(std::strlen(label)));
    if (at < 0 || BindThreadToScript(ctx, g_LabelTable[at].scriptNumber) != 0) {
        state.SkipWithError("no such label");
        return;
    }
    ctx->pc = g_LabelTable[at].target;
    ctx->blockDepth = ctx->loopDepth = ctx->callDepth = 0;
    ctx->waitFrames = 0;
    SetIntElement(kGameX, 0, 0);
    int64_t passes = 0;
    MeasureLoop(state, [&] {
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
        ++passes;
    });
    if (g_QuitRequested) state.SkipWithError("the script reported an error");
    else if (GetIntElement(kGameX, 0) != passes * kLoopLength * xPerIteration && xPerIteration >= 0)
        state.SkipWithError("x is not what the loops made it");
}

void BM_Script_Call(benchmark::State& state) { RunGame(state, "BENCH_CALL", 0); }
BENCHMARK(BM_Script_Call);

void BM_Script_CallAdd(benchmark::State& state) { RunGame(state, "BENCH_CALLADD", 2); }
BENCHMARK(BM_Script_CallAdd);

void BM_Script_Loop(benchmark::State& state) { RunGame(state, "BENCH_LOOP", 1); }
BENCHMARK(BM_Script_Loop);

void BM_Script_LoopIf(benchmark::State& state) { RunGame(state, "BENCH_LOOPIF", -1); }
BENCHMARK(BM_Script_LoopIf);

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

// --- the goals ---

struct Row {
    const char* what;
    const char* name;  // BM_Lua_<name> beside BM_Script_<name>
    double goal;       // script / Lua at most; 0: shown only
};
constexpr Row kRows[] = {
    {"call *F / return, no arguments", "Call", 2.0},
    {"call *ADD(x, 2), result read back", "CallAdd", 2.5},
    {"counted loop x += 1", "Loop", 1.2},
    {"loop, y = x, if y < n, x += 1", "LoopIf", 0},
};

void PrintSummary(const benchsupport::SummaryReporter& r) {
    std::printf("\nScripts beside Lua 5.4, ns per loop iteration (medians when repeated)\n");
    std::printf("%-36s %8s %8s %7s %6s\n", "", "Lua", "script", "ratio", "goal");
    for (const Row& row : kRows) {
        const double lua = r.Get(std::string("BM_Lua_") + row.name) / kLoopLength;
        const double script = r.Get(std::string("BM_Script_") + row.name) / kLoopLength;
        if (lua <= 0 || script <= 0) continue;
        const double ratio = script / lua;
        std::printf("%-36s %8.1f %8.1f %6.2fx", row.what, lua, script, ratio);
        if (row.goal > 0) std::printf(" %5.1fx [%s]", row.goal, ratio <= row.goal ? "met" : "NOT MET");
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithSummary(argc, argv, PrintSummary); }
