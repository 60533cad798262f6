// Functions of engine parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/expression.h"
#include "engine/random.h"
#include "engine/variables.h"
#include "engine/vm.h"

void SeedMersenneTwister(uint32_t) {}
void FillExpressionEvaluatorTable() {}
void InstallExpressionOperators(bool) {}
void InstallArrayAssignTable() {}
ThreadContext* CreateThreadContext(NamedNode*) { return nullptr; }
