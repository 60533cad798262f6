// Functions and state of engine parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "engine/compiled_tables.h"
#include "engine/engine_tables.h"
#include "engine/errors.h"
#include "engine/vm.h"

const char* GetLicenceNotice() { return ""; }

int32_t ReturnZero() { return 0; }

uint32_t g_CompiledDataWord;

uint32_t g_DirectXVersion;
NamedNode* g_LayerRoot;
NamedNode* g_ThreadRoot;
NamedNode* g_SoundRoot;
NamedNode* g_MenuRoot;
char* g_CurrentLayerDir;
char* g_ThreadBasePath;
char* g_SoundBasePath;
char* g_MenuBasePath;
