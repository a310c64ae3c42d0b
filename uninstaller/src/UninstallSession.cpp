#include "UninstallSession.h"

#include <algorithm>

#include <orvel/log.h>

#include "ModuleDiscovery.h"

namespace sweeptor {

UninstallSession::UninstallSession(SessionRequest request, const WindowTexts& texts, orvel::RunLoop& loop,
                                   SessionHooks hooks)
    : request_(std::move(request)),
      texts_(texts),
      loop_(loop),
      hooks_(std::move(hooks)),
      uninstall_(request_.uninstall),
      terminate_(uninstall_.productFiles(), request_.operations, request_.settings.waitTime) {
    terminate_.setDelegate({[this] {
                                state_.panel = SessionPanel::Terminating;
                                changed();
                            },
                            [this](const std::string& path, const ModuleRow& row) {
                                // The alert's loop fires the ticker too: no second question meanwhile.
                                asking_ = true;
                                const bool keep =
                                    hooks_.keepWaiting && hooks_.keepWaiting(path, row.productName());
                                asking_ = false;
                                if (!keep) terminate_.abortTerminate();
                            },
                            [this](bool aborted) { afterTerminating(aborted); }});
    uninstall_.setDelegate(
        {[this] {
             state_.progressMaximum = double(uninstall_.countUninstallPaths());
             state_.progressValue = 0;
             state_.progressAnimating = true;
             state_.finished = false;
             state_.productText = mode() == SessionMode::SingleModule
                                      ? texts_.localizedString("PRODUCT_NOW_UNINSTALLING", {chosenProduct_})
                                      : std::string();
             state_.progressButtonTitle = texts_.localizedString("STOP");
             state_.panel = SessionPanel::Progress;
             changed();
         },
         [this](const std::string& name) {
             onLoop([this, name] {
                 const std::string& shown = mode() == SessionMode::SingleModule ? chosenProduct_ : name;
                 state_.productText = texts_.localizedString("PRODUCT_NOW_UNINSTALLING", {shown});
                 changed();
             });
         },
         [this](const std::string&, bool) {
             onLoop([this] {
                 state_.progressValue = std::min(state_.progressValue + 1, state_.progressMaximum);
                 changed();
             });
         },
         [this](bool stopped) {
             onLoop([this, stopped] {
                 stopped_ = stopped;
                 state_.progressValue = state_.progressMaximum;
                 changed();
                 pause_ = loop_.addTimer(kFullBarPause, orvel::Duration::zero(), [this](orvel::Timer&) {
                     state_.progressAnimating = false;
                     state_.panel = SessionPanel::None;
                     changed();
                     if (mode() == SessionMode::Interactive) return showEnd();
                     pause_ = loop_.addTimer(kSingleModuleEndPause, orvel::Duration::zero(),
                                             [this](orvel::Timer&) { showEnd(); });
                 });
             });
         }});
}

UninstallSession::~UninstallSession() {
    // The removal thread reaches this object's members until it has ended: joined here, before any
    // member goes.
    uninstall_.abortUninstall();
    uninstall_.waitUntilEnded();
    *alive_ = false;
    if (ticker_) ticker_->invalidate();
    if (pause_) pause_->invalidate();
}

void UninstallSession::changed() {
    if (hooks_.changed) hooks_.changed();
}

void UninstallSession::onLoop(std::function<void()> action) {
    loop_.perform([alive = alive_, action = std::move(action)] {
        if (*alive) action();
    });
}

void UninstallSession::quit(int status) {
    if (quitting_) return;
    quitting_ = true;
    if (hooks_.quit) hooks_.quit(status);
}

void UninstallSession::begin() {
    const Discovery found = DiscoverModules({request_.settings.searchPaths, request_.settings.extensions,
                                             request_.chosenModule, TrustedOwnerOfThisProcess()});
    uninstall_.productFiles() = found.rows;
    const auto& rows = uninstall_.productFiles();
    state_.startEnabled =
        std::any_of(rows.begin(), rows.end(), [](const ModuleRow& row) { return row.enabled; });
    changed();
    if (mode() == SessionMode::Interactive) return;
    if (found.chosenRefused) {
        orvel::logLine(orvel::LogLevel::Error, "module refused: " + *found.chosenRefused);
        return quit(kRunFailed);
    }
    // The chosen module is the enabled row: the one the discovery vouched for.
    const auto chosen =
        std::find_if(rows.begin(), rows.end(), [](const ModuleRow& row) { return row.enabled; });
    if (chosen == rows.end()) return quit(kRunFailed);
    chosenProduct_ = chosen->productName();
    const std::string confirmTool = chosen->toolPath(kPostRunUninstallConfirm);
    if (!hooks_.confirm || !hooks_.confirm(chosenProduct_)) return quit(kRunFailed);
    uninstall_.postRunUninstallConfirmFile(confirmTool);
    startUninstall();
}

bool UninstallSession::setTicked(std::size_t row, bool on) {
    auto& rows = uninstall_.productFiles();
    if (busy() || row >= rows.size()) return false;
    rows[row].enabled = on;
    state_.startEnabled =
        std::any_of(rows.begin(), rows.end(), [](const ModuleRow& each) { return each.enabled; });
    changed();
    return true;
}

void UninstallSession::startUninstall() {
    if (busy() || state_.finished) return;
    terminate_.startTerminate();
    const auto period =
        std::chrono::duration_cast<orvel::Duration>(std::chrono::duration<double>(kTerminateCheckInterval));
    ticker_ = loop_.addTimer(period, period, [this](orvel::Timer&) {
        if (!asking_) terminate_.tick();
    });
}

void UninstallSession::afterTerminating(bool aborted) {
    if (ticker_) ticker_->invalidate();
    state_.panel = SessionPanel::None;
    changed();
    if (!aborted) {
        uninstall_.runUninstall();
    } else if (mode() == SessionMode::SingleModule) {
        quit(kRunFailed);
    }
}

void UninstallSession::showEnd() {
    orvel::logLine(orvel::LogLevel::Info, "the uninstallation has ended");
    state_.finished = true;
    state_.productText = texts_.localizedString("UNINSTALLATION_WAS_COMPLETED");
    state_.progressButtonTitle = texts_.localizedString("QUIT");
    state_.panel = SessionPanel::Progress;
    changed();
}

void UninstallSession::progressButton() {
    if (uninstall_.uninstalling()) return uninstall_.abortUninstall();
    if (!state_.finished) return;
    state_.panel = SessionPanel::None;
    changed();
    quit(stopped_ ? kRunFailed : kRunDone);
}

void UninstallSession::refuseModule(const std::string& path) {
    orvel::logLine(orvel::LogLevel::Warning, "[" + texts_.localize("UNINSTALLING_TITLE") + "] " +
                                                 texts_.localize("UNINSTALLING_MESSAGE") + " " + path);
    if (hooks_.refused) hooks_.refused(path);
}

void UninstallSession::close() {
    uninstall_.abortUninstall();
    if (terminate_.terminating()) terminate_.abortTerminate();
    quit(kRunFailed);
}

}  // namespace sweeptor
