// Records the thread rule's breaks (engine/base/threads.h) instead of stopping at the first, for
// the tests that check which thread makes a call. One lives as long as a test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/base/threads.h"

class ThreadRuleRecorder {
public:
    ThreadRuleRecorder() : saved_(g_ThreadRuleBroken) {
        std::lock_guard<std::mutex> lock(Lock());
        Rules().clear();
        g_ThreadRuleBroken = Record;
    }
    ~ThreadRuleRecorder() { g_ThreadRuleBroken = saved_; }
    ThreadRuleRecorder(const ThreadRuleRecorder&) = delete;
    ThreadRuleRecorder& operator=(const ThreadRuleRecorder&) = delete;

    // The rules broken so far, in order, from any thread.
    static std::vector<std::string> Broken() {
        std::lock_guard<std::mutex> lock(Lock());
        return Rules();
    }

private:
    static std::mutex& Lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Rules() {
        static std::vector<std::string> rules;
        return rules;
    }
    static void Record(const char* rule) {
        std::lock_guard<std::mutex> lock(Lock());
        Rules().push_back(rule);
    }

    void (*saved_)(const char*);
};
