// Ends the process if the guarded work has not finished in time: a hang is the fault that
// thread-protocol tests look for, and a hung test would otherwise only stop at the runner's limit.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class HangGuard {
public:
    explicit HangGuard(const char* what) : thread_([this, what] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(120), [this] { return finished_; })) {
            std::fprintf(stderr, "hang: %s\n", what);
            std::abort();
        }
    }) {}
    ~HangGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};
