/*
 * Runs the quitting walk as a state machine that moves only when tick is called. A tick first
 * settles the application being waited for, then works through the current row's entries, and only
 * when these are used up picks the next enabled row. Two indexes remember where to resume, so no
 * call waits for an application to quit. Both ways out, completed and aborted, pass through
 * finishTerminate.
 */
#include "TerminateController.h"

#include <orvel/log.h>

namespace sweeptor {
namespace {

const std::string* StringAt(const orvel::Value& entry, const char* key) {
    const orvel::Value* value = entry.find(key);
    return value ? value->asString() : nullptr;
}

}  // namespace

// One daemon key is enough, even beside application keys in the same entry. A value that is not a
// string counts as absent.
std::optional<Daemon> DaemonOfEntry(const orvel::Value& entry) {
    const std::string* starter = StringAt(entry, "DaemonSystemStarterName");
    const std::string* label = StringAt(entry, "DaemonLaunchctlIdentifier");
    const std::string* plist = StringAt(entry, "DaemonLaunchctlPlist");
    if (!starter && !label && !plist) return std::nullopt;
    return Daemon{starter ? *starter : "", label ? *label : "", plist ? *plist : ""};
}

// The rows are kept by reference and by index: they must outlive the controller and keep their
// order during a walk.
TerminateController::TerminateController(const std::vector<ModuleRow>& rows, ProcessOperations operations,
                                         std::chrono::milliseconds waitTime)
    : rows_(rows), operations_(std::move(operations)), waitTime_(waitTime) {}

void TerminateController::startTerminate() {
    if (delegate_.willStart) delegate_.willStart();
    resetTerminating();
    active_ = true;
}

void TerminateController::abortTerminate() {
    if (active_) finishTerminate(true);
}

void TerminateController::resetTerminating() {
    current_.reset();
    awaited_.reset();
    waited_ = {};
    productIndex_ = 0;
    processIndex_ = 0;
    active_ = false;
}

void TerminateController::finishTerminate(bool aborted) {
    // The state is cleared before the delegate hears of it, so didEnd sees terminating() false and
    // may start a new walk.
    resetTerminating();
    if (delegate_.didEnd) delegate_.didEnd(aborted);
}

// With two enabled rows that have no entries, the first tick picks row one, the second row two and
// the third ends the walk.
void TerminateController::tick() {
    if (!active_) return;
    waited_ += kTerminateCheckInterval;
    if (!checkTerminatingProcess()) return;
    waited_ = {};
    if (!kickTerminatingNextProcess()) return;
    processIndex_ = 0;
    if (findNextProduct()) finishTerminate(false);
}

bool TerminateController::checkTerminatingProcess() {
    if (!awaited_) return true;
    if (!operations_.isRunning(awaited_->path)) {
        awaited_.reset();
        return true;
    }
    // With a wait of 10000 ms the 20th tick after the request is not yet past it; the 21st, at
    // 10500, calls the delegate. Later ticks call it again while the application runs.
    if (waited_ > waitTime_ && current_ && delegate_.failedTerminateApplication) {
        // A copy: the delegate may abort, which forgets the path.
        const std::string path = awaited_->path;
        delegate_.failedTerminateApplication(path, rows_.at(*current_));
    }
    return false;
}

bool TerminateController::kickTerminatingNextProcess() {
    awaited_.reset();
    const orvel::Value::Array* entries = current_ ? rows_.at(*current_).terminateProcesses() : nullptr;
    while (entries && processIndex_ < entries->size()) {
        // The index moves on before the entry is handled, so the next tick resumes after it.
        // Daemons and applications not running are passed within one tick.
        const orvel::Value& entry = (*entries)[processIndex_++];
        if (!entry.asDictionary()) continue;
        if (const auto daemon = DaemonOfEntry(entry)) {
            operations_.stopDaemon(*daemon);
            continue;
        }
        auto found = operations_.findApplication(entry, rows_.at(*current_));
        if (!found) {
            orvel::logLine(orvel::LogLevel::Info, "Application:" + entry.description() + " is not running.");
            continue;
        }
        // Set before quitting is tried, so an application that could not be asked is still waited
        // for and reaches the delegate.
        awaited_ = std::move(*found);
        if (!operations_.quit(*awaited_)) {
            orvel::logLine(orvel::LogLevel::Warning,
                           "Failed to send quit event to application:" + entry.description() + ".");
        }
        return false;
    }
    return true;
}

bool TerminateController::findNextProduct() {
    current_.reset();
    while (productIndex_ < rows_.size()) {
        const std::size_t index = productIndex_++;
        if (rows_[index].enabled) {
            current_ = index;
            return false;
        }
    }
    return true;
}

}  // namespace sweeptor
