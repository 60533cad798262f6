// Engine tables built at start-up and the roots of the four named trees. The tables themselves
// are declared where their format or their users live: the decode tables in engine/data/formats.h,
// the product tables in display/pixels/product_tables.h, the tree roots in engine/base/named_tree.h.
#pragma once

#include <cstdint>

#include "display/pixels/product_tables.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/data/formats.h"

extern uint8_t g_EngineTablesBuilt;

// Runs once; the compiler bridge calls it again, which changes nothing.
void InitEngineTables();
// Failures are reported (fatal); start-up goes on.
void CreateRootObjects();
