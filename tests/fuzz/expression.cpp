// Random expression code against a small variable table, in every evaluation mode.
//
// Input: byte 0 chooses the entry point (bits 0-2), declaration mode (bit 3) and load mode
// (bit 4); byte 1 the call depth of the current thread; the rest is the code. Seeds written
// by hand are in corpus/expression:
//   fuzz_expression -max_total_time=300 <work dir> tests/fuzz/corpus/expression
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "tests/support/variable_table.h"

namespace {

struct World {
    ScopedVariableTable vars{1010};
    ThreadContext* context = new ThreadContext{};
    char param[8] = "param";
    std::string longText = std::string(10000, 'L');

    World() {
        g_Host = &DefaultHeadlessHost();
        InstallExpressionOperators(true);
        FillExpressionEvaluatorTable();
        InstallArrayAssignTable();
        // Reports format their text but show no dialog: the headless host would keep every one.
        g_ErrorDialogShown = 1;
        vars.System(0, 1, 16);
        vars.System(1, 1, 5);
        vars.System(10, 2);
        vars.System(12, 3, 9);
        vars.System(14, 3, 4);
        vars.System(50, 1, 11);
        vars.System(52, 3, 11);
        vars.System(92, 3, 256);
        vars.System(109, 1, 1024);
        vars.System(245, 1, 4096);
        vars.Int(1000, {3, 4}, 7);
        vars.Real(1001, {2, 2}, 0.5);
        vars.Text(1002, {3}, "text");
        vars.Int(1003, {}, -1);
        vars.Text(1005, {}, longText);
        vars.Int(1006, {2, 2, 2, 2, 2, 2, 2, 2}, 3);
        vars.Shape(1007, {5});  // dimensions without storage
        vars.Record(1007).type = 1;
        context->callString[1][1] = param;
        g_CurrentContext = context;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    if (size < 2) return 0;
    uint8_t control = data[0];
    world.context->callDepth = static_cast<int8_t>(data[1] & 0x7F);
    const uint8_t* code = data + 2;
    int32_t length = static_cast<int32_t>(size - 2);

    g_QuitRequested = 0;
    g_VariableReference.declarationMode = (control >> 3) & 1;
    bool loadMode = (control >> 4) & 1;
    if (loadMode) InstallExpressionOperators(false);

    char buffer[kExprTextSize];
    std::memset(buffer, 0x5A, sizeof buffer);
    switch (control & 7) {
        case 0: EvalExprInt(code, length); break;
        case 1: EvalExprFloat(code, length); break;
        case 2: EvalExprFloatToInt(code, length); break;
        case 3: EvalExprIntToFloat(code, length); break;
        case 4:
        case 5: {
            uint32_t n = (control & 7) == 4 ? EvalExprString(buffer, code, length) : EvalExprString2(buffer, code, length);
            if (n >= kExprTextSize || (n > 0 && buffer[n] != 0)) std::abort();
            break;
        }
        default: RunExpression(code, length); break;
    }
    if (g_VariableReference.subscriptCount < 0 || g_VariableReference.subscriptCount > kMaxSubscripts) std::abort();

    if (loadMode) InstallExpressionOperators(true);
    g_VariableReference.declarationMode = 0;
    return 0;
}
