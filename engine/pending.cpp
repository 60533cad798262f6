// Functions of engine parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/arg_access.h"
#include "engine/expression.h"
#include "engine/variables.h"
#include "engine/vm.h"

void FillExpressionEvaluatorTable() {}
void InstallExpressionOperators(bool) {}
void InstallArrayAssignTable() {}
ThreadContext* CreateThreadContext(NamedNode*) { return nullptr; }

const char* CommandName(uint8_t) { return ""; }
const char* ArgumentName(uint8_t, uint32_t) { return ""; }
