#include "engine/data/compiler_bridge.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"

// The headless host starts no programs: a compiler present on disk still cannot be run here.
int32_t LaunchScriptCompiler() {
    ShowEndingBox(kCompilerStartFailedText, nullptr, kBoxSystemModal);
    return 1;
}
