#include "engine/base/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<void (*)(const char*)> g_TraceSink{nullptr};

bool TraceToStderr() {
    static const bool enabled = [] {
        const char* v = std::getenv("VK_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

}  // namespace

void SetTraceSink(void (*sink)(const char* line)) { g_TraceSink.store(sink); }

void Trace(const char* format, ...) {
    void (*sink)(const char*) = g_TraceSink.load();
    if (!sink && !TraceToStderr()) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (sink) sink(line);
    else std::fprintf(stderr, "%s\n", line);
}
