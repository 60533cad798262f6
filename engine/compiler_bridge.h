// Development runs: the external compiler hands the compiled files over through shared memory.
#pragma once

#include <cstdint>

int32_t RunScriptCompiler();
