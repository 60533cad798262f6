// The trace lines traced while a catcher lives, from any thread, instead of the default output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/trace.h"

// A window handle as the trace writes it ("0x1f").
inline std::string TracedHandle(const void* window) {
    char text[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    return text;
}

class TraceCatcher {
public:
    TraceCatcher() {
        Clear();
        SetTraceSink(Catch);
    }
    ~TraceCatcher() { SetTraceSink(nullptr); }
    TraceCatcher(const TraceCatcher&) = delete;
    TraceCatcher& operator=(const TraceCatcher&) = delete;

    // Every line so far, or those that start with `prefix`.
    std::vector<std::string> Lines(const char* prefix = "") const {
        std::lock_guard<std::mutex> hold(Lock());
        std::vector<std::string> lines;
        for (const std::string& line : Caught())
            if (line.compare(0, std::strlen(prefix), prefix) == 0) lines.push_back(line);
        return lines;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(Lock());
        Caught().clear();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<std::string>& Caught() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Catch(const char* line) {
        std::lock_guard<std::mutex> hold(Lock());
        Caught().emplace_back(line);
    }
};
