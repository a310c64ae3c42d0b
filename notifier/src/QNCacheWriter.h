// Writes the feed cache's sections on a thread of its own, so that a save costs the main thread only
// the copy it hands over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "orvel/mutex.h"
#include "orvel/stop_flag.h"
#include "orvel/value.h"

namespace qn {

// Writes the sections (user-defaults key to value) and synchronises; false, with *error set, when
// that fails.
using QNCacheStore = std::function<bool(orvel::Value::Dictionary sections, std::string* error)>;

// One thread writes, in the order the saves were handed over. Saves that come while one is written
// wait as one: the newest replaces any that had not begun, so nothing older is written after it.
// A failed write is logged; the next save writes everything again.
class QNCacheWriter {
public:
    explicit QNCacheWriter(QNCacheStore store);
    // Writes what is still to be written, then joins the thread.
    ~QNCacheWriter();
    QNCacheWriter(const QNCacheWriter&) = delete;
    QNCacheWriter& operator=(const QNCacheWriter&) = delete;

    // Hands the sections over and returns; the thread starts with the first save (when it cannot
    // start, this save is written at once).
    void save(orvel::Value::Dictionary sections);
    // Waits until every save handed over so far has been written or replaced; false when the last
    // write failed. Any thread may call it.
    bool finish();

private:
    void run();
    bool write(orvel::Value::Dictionary sections);

    QNCacheStore store_;
    orvel::Mutex mutex_;
    std::condition_variable changed_;
    std::optional<orvel::Value::Dictionary> pending_ ORVEL_GUARDED_BY(mutex_);
    // Saves handed over, and those written or replaced, counted from the first.
    std::uint64_t handed_ ORVEL_GUARDED_BY(mutex_) = 0;
    std::uint64_t done_ ORVEL_GUARDED_BY(mutex_) = 0;
    bool lastWritten_ ORVEL_GUARDED_BY(mutex_) = true;
    orvel::StopFlag stop_;
    std::thread thread_;  // started and joined on the owner's thread
};

}  // namespace qn
