// File steps are tried up to six times with a pause between attempts: the
// camera folder may be busy for a moment (an indexer, a viewer opening it).
#pragma once

#include <chrono>
#include <thread>

namespace ovt {

constexpr int kAttempts = 6;

// Runs `step` until it returns true, at most `attempts` times; whether it did.
template <typename Step>
bool Retry(std::chrono::milliseconds pause, Step&& step, int attempts = kAttempts) {
    for (int attempt = 1;; ++attempt) {
        if (step()) return true;
        if (attempt >= attempts) return false;
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace ovt
