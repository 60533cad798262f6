// The script machine on tight scripts, beside Lua 5.4 running the same loop.
//
//   cmake --preset native-release && cmake --build --preset native-release -j3 --target bench_vm
//   build/native-release/tests/bench_vm
//
// "time_per_iter" is the time of one loop iteration (one instruction for the machine);
// "allocs_per_iter" counts heap allocations in the measured part.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Every allocation of the process goes through these, so the steady state can be seen to
// allocate nothing.
std::atomic<uint64_t> g_Allocations{0};
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace {

constexpr int kLoopLength = 10000;

void Report(benchmark::State& state, uint64_t allocations) {
    const auto perRun = static_cast<double>(kLoopLength);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLoopLength);
    state.counters["time_per_iter"] =
        benchmark::Counter(perRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_iter"] =
        static_cast<double>(allocations) / (perRun * static_cast<double>(state.iterations()));
}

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
    auto runOnce = [&] {
        lua_pushvalue(L, function);
        lua_pushinteger(L, kLoopLength);
        lua_call(L, 1, 0);
    };
    runOnce();  // warm up
    const uint64_t before = g_Allocations.load();
    for (auto _ : state) runOnce();
    Report(state, g_Allocations.load() - before);
    lua_close(L);
}

void BM_LuaLoopGlobal(benchmark::State& state) {
    RunLua(state, "local n = ... for i = 1, n do x = x + 1 end");
}
BENCHMARK(BM_LuaLoopGlobal);

void BM_LuaLoopLocal(benchmark::State& state) {
    RunLua(state, "local n = ... local x = 0 for i = 1, n do x = x + 1 end");
}
BENCHMARK(BM_LuaLoopLocal);

}  // namespace
