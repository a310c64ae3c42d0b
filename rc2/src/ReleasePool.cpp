#include "ReleasePool.h"

namespace rc2 {

namespace {

// Calls run on the main thread only; pools nest with the calls.
ReleasePool* g_innermost = nullptr;

}  // namespace

ReleasePool::ReleasePool() : outer_(g_innermost) { g_innermost = this; }

ReleasePool::~ReleasePool() {
    g_innermost = outer_;
    while (!kept_.empty()) kept_.pop_back();
}

void ReleasePool::keep(std::shared_ptr<void> object) {
    if (g_innermost != nullptr) g_innermost->kept_.push_back(std::move(object));
}

}  // namespace rc2
