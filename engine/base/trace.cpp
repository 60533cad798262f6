#include "engine/base/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kToStderr[] = "1";
constexpr char kOff[] = "0";

std::atomic<void (*)(const char*)> g_TraceSink{nullptr};

bool SwitchSet(const char* value) { return value && value[0] && std::strcmp(value, kOff) != 0; }

// The switches, read once, and where lines go without a sink: stderr or the file VK_TRACE names
// (a Windows program under Wine may have no stderr of its own), nowhere when the trace is off.
struct TraceOutput {
    TraceSwitches switches;
    FILE* file;
};

const TraceOutput& Output() {
    static const TraceOutput output = [] {
        TraceOutput o{ParseTraceSwitches(std::getenv("VK_TRACE"), std::getenv("VK_TRACE_SOUND")), nullptr};
        if (o.switches.on) o.file = o.switches.file ? std::fopen(o.switches.file, "a") : stderr;
        return o;
    }();
    return output;
}

}  // namespace

TraceSwitches ParseTraceSwitches(const char* trace, const char* sound) {
    TraceSwitches s{};
    s.on = SwitchSet(trace);
    s.file = s.on && std::strcmp(trace, kToStderr) != 0 ? trace : nullptr;
    s.sound = s.on && SwitchSet(sound);
    return s;
}

bool TraceSoundOn() { return Output().switches.sound; }

void SetTraceSink(void (*sink)(const char* line)) { g_TraceSink.store(sink); }

void Trace(const char* format, ...) {
    void (*sink)(const char*) = g_TraceSink.load();
    FILE* file = sink ? nullptr : Output().file;
    if (!sink && !file) return;
    char line[kTraceLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (sink) sink(line);
    else {
        // Each line reaches the file at once (line buffering is full buffering in Windows' C
        // library): a run that ends badly keeps its last lines.
        std::fprintf(file, "%s\n", line);
        std::fflush(file);
    }
}
