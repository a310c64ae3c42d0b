// The scope of one localisation call: what the call keeps for deferred release (its layout
// trees) is destroyed when the scope ends, last kept first.
#pragma once

#include <memory>
#include <vector>

namespace rc2 {

class ReleasePool {
public:
    ReleasePool();
    ~ReleasePool();
    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    // Keeps the object until the innermost open pool ends; without an open pool the caller's
    // reference is the only one.
    static void keep(std::shared_ptr<void> object);

private:
    std::vector<std::shared_ptr<void>> kept_;
    ReleasePool* outer_;
};

}  // namespace rc2
