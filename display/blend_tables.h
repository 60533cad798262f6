// Blend kernels and their lookup tables.
#pragma once

// Needs the product tables; builds the lookup tables and fills BlendFunctionTable.
void InitBlendTables();
