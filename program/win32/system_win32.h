// Start-up services that ask Windows directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False when the executable's path does not fit the engine's path buffers.
bool InitHostPaths();
uint32_t ReadExeSizeResource();
int32_t DetectSystem();
uint32_t GetOsVersionCode();
int32_t IsWindowsNT();
int32_t InitEngine();
// Starts the settings program beside the executable with "/vkcfg".
void StartSettingsProgram();

// The command line as the system keeps it (UTF-16), converted to Shift-JIS explicitly. The
// pointers point into the texts, so neither is copied.
class SjisCommandLine {
public:
    SjisCommandLine();
    SjisCommandLine(const SjisCommandLine&) = delete;
    SjisCommandLine& operator=(const SjisCommandLine&) = delete;
    int argc() const { return static_cast<int>(argv_.size()); }
    const char* const* argv() const { return argv_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> argv_;
};
