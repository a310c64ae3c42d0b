/*
 * Leads an uninstallation from finding the modules to the closing text and the exit status.
 * begin() fills the rows and, outside the interactive mode, goes on to startUninstall by itself;
 * terminate_ works first, driven by ticker_, and afterTerminating then hands over to uninstall_.
 * Callbacks from the removal thread are passed to the loop before they touch the session's state,
 * and hooks_.changed announces a new state to the interface. afterRemoval closes the run, either
 * by quitting with a status or by way of showEnd, where the user's button press quits.
 */
#include "UninstallSession.h"

#include <algorithm>
#include <cassert>

#include <orvel/log.h>

#include "ModuleDiscovery.h"

namespace sweeptor {

// packageOwner is not named here, so it keeps its default member initialiser, the Debian package
// lookup.
UninstallSettings UninstallSettingsOf(const SweeptorSettings& settings) {
    return {.receiptsFolder = settings.receiptsFolder,
            .protectedFolders = settings.protectedFolders,
            .toolTimeLimit = settings.toolTimeLimit};
}

// The delegates set here capture `this`, so the session must stay at one address while they can be
// called. They are in place before begin() can start anything.
UninstallSession::UninstallSession(SessionRequest request, const WindowTexts& texts, orvel::RunLoop& loop,
                                   SessionHooks hooks)
    : request_(std::move(request)),
      texts_(texts),
      loop_(loop),
      hooks_(std::move(hooks)),
      uninstall_(request_.uninstall),
      terminate_(uninstall_.productFiles(), request_.operations, request_.settings.waitTime) {
    terminate_.setDelegate({
        .willStart =
            [this] {
                state_.panel = SessionPanel::Terminating;
                changed();
            },
        .failedTerminateApplication =
            [this](const std::string& path, const ModuleRow& row) {
                // The alert's loop fires the ticker too: no second question meanwhile.
                asking_ = true;
                // With no keepWaiting hook the answer counts as no, and the terminating step is
                // aborted.
                const bool keep = hooks_.keepWaiting && hooks_.keepWaiting(path, row.productName());
                asking_ = false;
                if (!keep) terminate_.abortTerminate();
            },
        .didEnd = [this](bool aborted) { afterTerminating(aborted); },
    });
    // willStart is called by runUninstall on the caller's thread and so sets the state directly;
    // the other callbacks come on the removal thread and go through onLoop.
    uninstall_.setDelegate({
        .willStart =
            [this] {
                // Fixed once for the whole run; entries that are ignored later are part of it.
                state_.progressMaximum = double(uninstall_.countUninstallPaths());
                state_.progressValue = 0;
                state_.progressAnimating = true;
                state_.finished = false;
                // A single chosen module can be named at once; otherwise the text stays empty
                // until willUninstallProduct brings the first name.
                state_.productText =
                    mode() == SessionMode::SingleModule
                        ? texts_.localizedString("PRODUCT_NOW_UNINSTALLING", {chosenProduct_})
                        : std::string();
                state_.progressButtonTitle = texts_.localizedString("STOP");
                state_.panel = SessionPanel::Progress;
                // Results of an earlier run must not colour the closing text of this one.
                stopped_ = receiptFailed_ = false;
                shortProducts_.clear();
                changed();
            },
        .willUninstallProduct =
            [this](const std::string& name) {
                // The name is captured by value: the action runs later on the loop, when the
                // reference passed in may no longer be valid.
                onLoop([this, name] {
                    if (mode() == SessionMode::NoInterface)
                        return report(texts_.localizedString("UNINSTALL_PRODUCT") + name);
                    const std::string& shown = mode() == SessionMode::SingleModule ? chosenProduct_ : name;
                    state_.productText = texts_.localizedString("PRODUCT_NOW_UNINSTALLING", {shown});
                    changed();
                });
            },
        .didUninstallPath =
            [this](const std::string& path, bool removed) {
                onLoop([this, path, removed] {
                    // Moves one step for each path removed or failed. With 5 listed and 2 ignored
                    // it stops at 3, and afterRemoval fills the rest.
                    state_.progressValue = std::min(state_.progressValue + 1, state_.progressMaximum);
                    if (mode() == SessionMode::NoInterface) {
                        return report(texts_.localizedString("UNINSTALL_PROGURESS") +
                                      std::to_string(std::size_t(state_.progressValue)) + "/" +
                                      std::to_string(std::size_t(state_.progressMaximum)) + "\t" +
                                      (removed ? "Removed\t" : "Failed\t") + path);
                    }
                    changed();
                });
            },
        .didEnd = [this](bool stopped) { onLoop([this, stopped] { afterRemoval(stopped); }); },
        .fellShort =
            [this](const std::string& product, Shortfall what, const std::string& reason) {
                onLoop([this, product, what, reason] {
                    // A module can fall short twice, first by its pre-uninstall tool and then by
                    // its receipt; it is still named once in the closing text.
                    if (std::find(shortProducts_.begin(), shortProducts_.end(), product) ==
                        shortProducts_.end())
                        shortProducts_.push_back(product);
                    if (what == Shortfall::ReceiptFailed) receiptFailed_ = true;
                    const char* key =
                        what == Shortfall::ReceiptFailed ? "RECEIPT_NOT_MADE" : "PRE_UNINSTALL_FAILED";
                    report(texts_.localizedString(key, {product, reason}));
                });
            },
    });
}

// Runs on the loop. Without an interface it reports and quits at once. Otherwise the full bar
// stays for kFullBarPause and the panel closes; the interactive mode then shows the end directly,
// the single-module mode after a second pause.
void UninstallSession::afterRemoval(bool stopped) {
    stopped_ = stopped;
    // Ignored entries never moved the bar, so it is filled here whatever was counted.
    state_.progressValue = state_.progressMaximum;
    if (mode() == SessionMode::NoInterface) {
        report(stopped ? texts_.localizedString("UNINSTALLATION_WAS_STOPPED")
                       : "the uninstallation has ended");
        return quit(endStatus());
    }
    changed();
    pause_ = loop_.addTimer(kFullBarPause, orvel::Duration::zero(), [this](orvel::Timer&) {
        state_.progressAnimating = false;
        state_.panel = SessionPanel::None;
        changed();
        if (mode() == SessionMode::Interactive) return showEnd();
        pause_ = loop_.addTimer(kSingleModuleEndPause, orvel::Duration::zero(),
                                [this](orvel::Timer&) { showEnd(); });
    });
}

UninstallSession::~UninstallSession() {
    // The removal thread reaches this object's members until it has ended: joined here, before any
    // member goes.
    uninstall_.abortUninstall();
    uninstall_.waitUntilEnded();
    // Both timers call back into this object, so they are invalidated before it goes.
    if (ticker_) ticker_->invalidate();
    if (pause_) pause_->invalidate();
}

void UninstallSession::changed() {
    if (hooks_.changed) hooks_.changed();
}

// Brings work from the removal thread to the loop's thread, so that state_ and the lists beside it
// need no lock. Actions must capture copies, as they run after the callback has returned.
void UninstallSession::onLoop(std::function<void()> action) { loop_.perform(liveness_, std::move(action)); }

void UninstallSession::report(const std::string& line) {
    if (hooks_.report) hooks_.report(line);
}

// Lets the first call through and drops later ones, so the status given first is the one that
// stands, for example when close() follows a run that has already quit.
void UninstallSession::quit(int status) {
    if (quitting_) return;
    quitting_ = true;
    if (hooks_.quit) hooks_.quit(status);
}

// Finds the modules, takes out the packaged ones and then acts by mode. The interactive mode stops
// after showing the rows and waits for the user; the others either start the run or quit with
// kRunFailed.
void UninstallSession::begin() {
    const Discovery found = DiscoverModules({request_.settings.searchPaths, request_.settings.extensions,
                                             request_.chosenModule, TrustedOwnerOfThisProcess()});
    uninstall_.productFiles() = found.rows;
    // Must come before startEnabled is worked out, since it can take ticked rows away.
    const bool chosenPackaged = leavePackagedModules();
    const auto& rows = uninstall_.productFiles();
    state_.startEnabled =
        std::any_of(rows.begin(), rows.end(), [](const ModuleRow& row) { return row.enabled; });
    changed();
    if (mode() == SessionMode::Interactive) return;
    // leavePackagedModules has already told the user why, so nothing more is reported.
    if (chosenPackaged) return quit(kRunFailed);
    if (found.chosenRefused) {
        orvel::logLine(orvel::LogLevel::Error, "module refused: " + *found.chosenRefused);
        report("module refused: " + *found.chosenRefused);
        return quit(kRunFailed);
    }
    // Without a window the run starts at once: with no module given, nothing is ticked.
    if (mode() == SessionMode::NoInterface) return startUninstall();
    // The chosen module is the enabled row: the one the discovery vouched for.
    const auto chosen =
        std::find_if(rows.begin(), rows.end(), [](const ModuleRow& row) { return row.enabled; });
    if (chosen == rows.end()) return quit(kRunFailed);
    chosenProduct_ = chosen->productName();
    const std::string confirmTool = chosen->toolPath(kPostRunUninstallConfirm);
    // A missing confirm hook counts as a refusal: the single-module mode removes nothing without a
    // yes.
    if (!hooks_.confirm || !hooks_.confirm(chosenProduct_)) return quit(kRunFailed);
    // Runs after the user's yes and before the run starts, so that a failure line is waiting when
    // the first receipt is written.
    uninstall_.postRunUninstallConfirmFile(confirmTool);
    startUninstall();
}

// Takes the rows owned by a package out of the table and tells the user about them once, together.
// Returns true if one of them was ticked, which at this point in begin() means the chosen module
// cannot be removed here.
bool UninstallSession::leavePackagedModules() {
    const PackageOwnerLookup& owner = request_.uninstall.packageOwner;
    if (!owner) return false;
    auto& rows = uninstall_.productFiles();
    std::vector<std::string> products;
    std::string packages;
    bool chosen = false;
    // One lookup for all: each run of dpkg-query reads its whole database.
    std::vector<std::string> files;
    for (const ModuleRow& row : rows) files.push_back(row.filePath);
    const std::vector<std::optional<std::string>> ownersOf = owner(files);
    assert(ownersOf.size() == rows.size() && "packageOwner answers once a path");
    std::vector<ModuleRow> offered;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        ModuleRow& row = rows[index];
        const std::optional<std::string>& owners = ownersOf[index];
        if (!owners) {
            offered.push_back(std::move(row));
            continue;
        }
        // The package manager's files are its own to remove: the module is not offered at all.
        orvel::logLine(orvel::LogLevel::Warning,
                       row.filePath + " belongs to the Debian package " + *owners + ": left to apt");
        products.push_back(row.productName());
        // Owners come as one text separated by ", ": for "foo, bar" the first turn takes foo and
        // sets start to 5, the second takes bar and ends the loop.
        for (std::size_t start = 0; start < owners->size();) {
            std::size_t end = owners->find(", ", start);
            if (end == std::string::npos) end = owners->size();
            const std::string name = owners->substr(start, end - start);
            if (packages.find(name) == std::string::npos) packages += (packages.empty() ? "" : " ") + name;
            start = end + 2;
        }
        chosen = chosen || row.enabled;
    }
    // The kept rows were moved into `offered` in their old order, so what is left in `rows` is
    // replaced as a whole.
    rows = std::move(offered);
    if (products.empty()) return false;
    std::string names;
    for (const std::string& product : products) names += (names.empty() ? "" : ", ") + product;
    const std::string title = texts_.localizedString("PACKAGED_TITLE");
    const std::string message = texts_.localizedString("PACKAGED_MESSAGE", {names, packages});
    report(title + ": " + message);
    if (hooks_.tell) hooks_.tell(title, message);
    return chosen;
}

// Refused while busy, because the removal thread reads the rows without a lock, and for an index
// beyond the table. The start button follows from whether a ticked row is left.
bool UninstallSession::setTicked(std::size_t row, bool on) {
    auto& rows = uninstall_.productFiles();
    if (busy() || row >= rows.size()) return false;
    rows[row].enabled = on;
    state_.startEnabled =
        std::any_of(rows.begin(), rows.end(), [](const ModuleRow& each) { return each.enabled; });
    changed();
    return true;
}

// Does nothing while busy or once showEnd has set finished, so a second press cannot start another
// run from the closing panel.
void UninstallSession::startUninstall() {
    if (busy() || state_.finished) return;
    terminate_.startTerminate();
    const auto period = std::chrono::duration_cast<orvel::Duration>(kTerminateCheckInterval);
    // Drives the terminating step until afterTerminating invalidates the timer; ticks that fall
    // while a question is open are skipped.
    ticker_ = loop_.addTimer(period, period, [this](orvel::Timer&) {
        if (!asking_) terminate_.tick();
    });
}

// Joins the two steps: a completed terminating step starts the removal, whose willStart opens the
// progress panel. An aborted one returns the interactive mode to its table, while the other modes
// have nothing to go back to and quit.
void UninstallSession::afterTerminating(bool aborted) {
    if (ticker_) ticker_->invalidate();
    state_.panel = SessionPanel::None;
    changed();
    if (!aborted) {
        uninstall_.runUninstall();
    } else if (mode() != SessionMode::Interactive) {
        report("the uninstallation was cancelled: nothing was removed");
        quit(kRunFailed);
    }
}

// A stop outranks modules that fell short, so a stopped run is called stopped even if
// shortProducts_ has names; those are joined as "A, B" only when no stop came.
void UninstallSession::showEnd() {
    orvel::logLine(orvel::LogLevel::Info, "the uninstallation has ended");
    state_.finished = true;
    // What happened, in words: a stop or a module left in place is no completed uninstallation.
    if (stopped_) {
        state_.productText = texts_.localizedString("UNINSTALLATION_WAS_STOPPED");
    } else if (!shortProducts_.empty()) {
        std::string products;
        for (const std::string& product : shortProducts_)
            products += (products.empty() ? "" : ", ") + product;
        state_.productText = texts_.localizedString("UNINSTALLATION_WAS_INCOMPLETE", {products});
    } else {
        state_.productText = texts_.localizedString("UNINSTALLATION_WAS_COMPLETED");
    }
    state_.progressButtonTitle = texts_.localizedString("QUIT");
    state_.panel = SessionPanel::Progress;
    changed();
}

// One button with two jobs: it asks a run under way to stop, and quits once showEnd has set
// finished. In the pauses between the two it does nothing.
void UninstallSession::progressButton() {
    if (uninstall_.uninstalling()) return uninstall_.abortUninstall();
    if (!state_.finished) return;
    state_.panel = SessionPanel::None;
    changed();
    quit(endStatus());
}

void UninstallSession::refuseModule(const std::string& path) {
    orvel::logLine(orvel::LogLevel::Warning, "[" + texts_.localize("UNINSTALLING_TITLE") + "] " +
                                                 texts_.localize("UNINSTALLING_MESSAGE") + " " + path);
    if (hooks_.refused) hooks_.refused(path);
}

// Only asks the work to stop; the wait for the removal thread is left to the destructor. Should an
// abort lead to a quit of its own first, quit() ignores the one here.
void UninstallSession::close() {
    uninstall_.abortUninstall();
    if (terminate_.terminating()) terminate_.abortTerminate();
    quit(kRunFailed);
}

}  // namespace sweeptor
