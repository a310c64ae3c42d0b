// A feed cache store that keeps each write waiting until the test lets it go, and records them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <string>
#include <utility>
#include <vector>

#include "QNCacheWriter.h"
#include "orvel/mutex.h"

namespace qn::test {

class HeldCacheStore {
public:
    // Each write, once let go, goes on to `next` (none: it succeeds).
    explicit HeldCacheStore(QNCacheStore next = {}) : next_(std::move(next)) {}

    // The store to give the cache or its writer; it must not outlive this object.
    QNCacheStore store() {
        return [this](orvel::Value::Dictionary sections, std::string* error) {
            return write(std::move(sections), error);
        };
    }
    // Lets the next `count` writes go.
    void release(int count = 1) {
        orvel::MutexLock lock(mutex_);
        released_ += count;
        changed_.notify_all();
    }
    // Waits until `count` writes have begun; false on the deadline.
    bool waitUntilBegun(int count) {
        orvel::MutexLock lock(mutex_);
        return changed_.wait_for(lock.native(), kLongest,
                                 [&]() ORVEL_REQUIRES(mutex_) { return begun_ >= count; });
    }
    // The writes that have ended, in order.
    std::vector<orvel::Value::Dictionary> written() const {
        orvel::MutexLock lock(mutex_);
        return written_;
    }
    // Whether a write stopped waiting to be let go: it ran where the test could not let it go.
    bool gaveUp() const {
        orvel::MutexLock lock(mutex_);
        return gaveUp_;
    }

private:
    // Only a broken test or a write on the test's own thread waits this long.
    static constexpr std::chrono::seconds kLongest{10};

    bool write(orvel::Value::Dictionary sections, std::string* error) {
        orvel::MutexLock lock(mutex_);
        const int turn = ++begun_;
        changed_.notify_all();
        if (!changed_.wait_for(lock.native(), kLongest,
                               [&]() ORVEL_REQUIRES(mutex_) { return released_ >= turn; }))
            gaveUp_ = true;
        lock.unlock();
        const bool stored = !next_ || next_(sections, error);
        lock.lock();
        written_.push_back(std::move(sections));
        changed_.notify_all();
        return stored;
    }

    QNCacheStore next_;
    mutable orvel::Mutex mutex_;
    std::condition_variable changed_;
    int begun_ ORVEL_GUARDED_BY(mutex_) = 0;
    int released_ ORVEL_GUARDED_BY(mutex_) = 0;
    bool gaveUp_ ORVEL_GUARDED_BY(mutex_) = false;
    std::vector<orvel::Value::Dictionary> written_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace qn::test
