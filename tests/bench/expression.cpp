// Evaluations per second of typical expressions, and proof that the steady state allocates
// nothing: every malloc of the process is counted while the timed loop runs.
#include <benchmark/benchmark.h>

#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/script/variables.h"
#include "tests/support/count_allocations.h"
#include "tests/support/expr_code.h"
#include "tests/support/variable_table.h"

namespace {

struct Setup {
    ScopedVariableTable vars{1020};
    Setup() {
        g_Host = &DefaultHeadlessHost();
        InstallExpressionOperators(true);
        FillExpressionEvaluatorTable();
        vars.Int(1000, {3, 4}, 5);
        vars.Int(1001, {}, 6);
        vars.Int(1002, {}, 40);
        vars.Int(1003, {}, -3);
        vars.Text(1010, {}, "player_name");
        vars.Text(1011, {}, "chapter_03_scene_12");
    }
};

Setup& World() {
    static Setup setup;
    return setup;
}

// Runs `eval` once to fill the string slots, then times it and fails when the loop allocated.
template <class Eval>
void Measure(benchmark::State& state, Eval eval) {
    World();
    uint64_t probe = g_Allocations.load();
    void* p = malloc(16);
    benchmark::DoNotOptimize(p);
    free(p);
    if (g_Allocations.load() == probe) {
        state.SkipWithError("the allocation counter does not see malloc");
        return;
    }
    eval();
    uint64_t before = g_Allocations.load();
    for (auto _ : state) eval();
    uint64_t allocated = g_Allocations.load() - before;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated) state.SkipWithError("the evaluator allocated in the steady state");
}

// (a + 3) * b - c / 2 + d
void BM_EvalExprInt_FiveOperators(benchmark::State& state) {
    ExprCode code = Asm("H1000 L3 + H1001 * H1002 L2 / - H1003 +");
    Measure(state, [&] { benchmark::DoNotOptimize(EvalExprInt(code.data(), code.size())); });
}
BENCHMARK(BM_EvalExprInt_FiveOperators);

// a[2][1] + 1
void BM_EvalExprInt_Subscript(benchmark::State& state) {
    ExprCode code = Asm("V1000 L2 L1 ) L1 +");
    Measure(state, [&] { benchmark::DoNotOptimize(EvalExprInt(code.data(), code.size())); });
}
BENCHMARK(BM_EvalExprInt_Subscript);

// name + "/" + scene
void BM_EvalExprString_Concatenation(benchmark::State& state) {
    ExprCode code = Asm("H1010 M'/' + H1011 +");
    char buffer[kExprTextSize];
    Measure(state, [&] { benchmark::DoNotOptimize(EvalExprString(buffer, code.data(), code.size())); });
}
BENCHMARK(BM_EvalExprString_Concatenation);

}  // namespace
