// The feed cache's writer thread.
#include "QNCacheWriter.h"

#include <system_error>
#include <utility>

#include "orvel/log.h"

namespace qn {

QNCacheWriter::QNCacheWriter(QNCacheStore store) : store_(std::move(store)) {}

QNCacheWriter::~QNCacheWriter() {
    // Without a joinable thread no save is waiting, since save() either started the thread or
    // wrote at once.
    if (!thread_.joinable()) return;
    {
        // The stop is requested under the mutex so that it cannot fall between run() testing its
        // condition and going to sleep, which would lose the wake-up and leave join() waiting.
        orvel::MutexLock lock(mutex_);
        stop_.requestStop();
    }
    changed_.notify_all();
    thread_.join();
}

void QNCacheWriter::save(orvel::Value::Dictionary sections) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to thread cache save (call sync): %s",
                                error.what());
            // The sections are still whole here because the thread's lambda captures this alone.
            const bool written = write(std::move(sections));
            orvel::MutexLock lock(mutex_);
            // Both counters move together, so finish() does not wait for a save that no thread
            // will take.
            done_ = ++handed_;
            lastWritten_ = written;
            changed_.notify_all();
            return;
        }
    }
    // A save that had not begun goes with this one; it is freed after the lock is let go.
    std::optional<orvel::Value::Dictionary> replaced = std::move(sections);
    {
        orvel::MutexLock lock(mutex_);
        pending_.swap(replaced);
        ++handed_;
    }
    changed_.notify_all();
}

bool QNCacheWriter::finish() {
    orvel::MutexLock lock(mutex_);
    // The target is fixed on entry, so saves handed over later by another thread do not lengthen
    // the wait.
    const std::uint64_t target = handed_;
    changed_.wait(lock.native(), [&]() ORVEL_REQUIRES(mutex_) { return done_ >= target; });
    return lastWritten_;
}

void QNCacheWriter::run() {
    orvel::MutexLock lock(mutex_);
    for (;;) {
        changed_.wait(lock.native(),
                      [this]() ORVEL_REQUIRES(mutex_) { return pending_ || stop_.stopRequested(); });
        // What was handed over before the stop is still written.
        if (!pending_) return;
        orvel::Value::Dictionary sections = std::move(*pending_);
        pending_.reset();
        // Read under the same lock as pending_, the count covers replaced saves too. If saves 2
        // and 3 arrive while 1 is written, the next turn writes 3 and done_ goes from 1 to 3,
        // which also releases a finish() waiting for 2.
        const std::uint64_t taken = handed_;
        // The store runs without the lock, so save() can hand over new sections during a slow
        // write.
        lock.unlock();
        const bool written = write(std::move(sections));
        lock.lock();
        done_ = taken;
        lastWritten_ = written;
        changed_.notify_all();
    }
}

bool QNCacheWriter::write(orvel::Value::Dictionary sections) {
    std::string error;
    if (store_(std::move(sections), &error)) return true;
    orvel::logFormatted(orvel::LogLevel::Warning, "[?] failed to synchronize user default: %s/%s/%s (%s)",
                        "OPML", "Feed", "Items", error.c_str());
    return false;
}

}  // namespace qn
