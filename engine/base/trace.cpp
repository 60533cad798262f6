#include "engine/base/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<void (*)(const char*)> g_TraceSink{nullptr};

// Where lines go without a sink: stderr for VK_TRACE=1, the file VK_TRACE names otherwise (a
// Windows program under Wine may have no stderr of its own), nowhere when it is unset or "0".
FILE* TraceFile() {
    static FILE* const file = [] {
        const char* v = std::getenv("VK_TRACE");
        if (!v || !v[0] || std::strcmp(v, "0") == 0) return static_cast<FILE*>(nullptr);
        if (std::strcmp(v, "1") == 0) return stderr;
        return std::fopen(v, "a");
    }();
    return file;
}

}  // namespace

void SetTraceSink(void (*sink)(const char* line)) { g_TraceSink.store(sink); }

void Trace(const char* format, ...) {
    void (*sink)(const char*) = g_TraceSink.load();
    FILE* file = sink ? nullptr : TraceFile();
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
