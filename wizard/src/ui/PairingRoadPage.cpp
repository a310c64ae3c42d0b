/*
 * Ties a page's adapter requests and notification observers to the time it is loaded, and carries
 * a Cancel from page to page. shouldCancel records the Cancel and reports the failure; the
 * completion notification then reaches the handler of observeCompletion, which ends the
 * application or runs the page's own step. Unloading removes the observers and the requests
 * together.
 */
#include "PairingRoadPage.h"

#include "LMMainWindowController.h"
#include "LMSignalPayload.h"
#include "orvel/ui/application.h"

namespace lumetra {

// Handlers capture the page, so none may stay registered once it is destroyed.
PairingRoadPage::~PairingRoadPage() { stopObserving(); }

bool PairingRoadPage::shouldCancel() {
    if (cancelled_) return true;
    // Set before the adapter is told, so that the completion handler already sees the Cancel when
    // the answer comes.
    cancelled_ = true;
    willCancel();
    // Nothing more is asked of the adapter once it has been told.
    if (sequences_) sequences_->stop();
    // sequences() creates the object if the page has made no request yet, so the failure is
    // reported from such a page too.
    sequences().failPairing();
    return false;
}

AdapterSequences& PairingRoadPage::sequences() {
    if (!sequences_) sequences_ = std::make_unique<AdapterSequences>(adapter());
    return *sequences_;
}

void PairingRoadPage::pageWillLoad(LMMainWindowController& controller) {
    // The controller still names the previous page here. No page, or one outside these roads,
    // gives null and nothing is carried.
    const auto* previous = dynamic_cast<const PairingRoadPage*>(controller.currentViewController().get());
    if (previous && previous->cancelled_) {
        cancelled_ = true;
        carried_ = true;
        // The adapter has been told already; its answer ends the application from here.
        observeCompletion();
    }
}

void PairingRoadPage::pageWillUnload(LMMainWindowController&) {
    stopObserving();
    sequences_.reset();  // an answer after the page has gone reaches nobody
}

void PairingRoadPage::observe(const char* name, std::function<void(bool)> handler) {
    observers_.push_back(orvel::NotificationCenter::defaultCenter().addObserver(
        name, nullptr,
        [handler = std::move(handler)](const orvel::Notification& note) { handler(signalSucceeded(note)); }));
}

void PairingRoadPage::observeCompletion(std::function<void(bool)> otherwise) {
    observe(signals::kCompletePairing, [this, otherwise = std::move(otherwise)](bool ok) {
        // Read when the answer arrives, not when the observer is added, so a Cancel pressed in
        // between counts.
        if (cancelled_)
            endApplication();
        else if (otherwise)
            otherwise(ok);
    });
}

void PairingRoadPage::stopObserving() {
    auto& center = orvel::NotificationCenter::defaultCenter();
    for (const auto id : observers_) center.removeObserver(id);
    observers_.clear();
}

void PairingRoadPage::endApplication() {
    if (auto* window = windowController()) window->cancel();
}

void forwardTo(int page) {
    if (auto* window = LMPageViewController::windowController()) window->forward(page);
}

void scheduleCancel() {
    auto* window = LMPageViewController::windowController();
    if (!window) return;
    // A weak reference does not keep the page alive, so the deferred step can tell that it has
    // gone.
    std::weak_ptr<LMPageViewController> page = window->currentViewController();
    orvel::ui::Application::shared().performInDefaultMode([page] {
        if (!page.lock()) return;
        if (auto* alive = LMPageViewController::windowController()) alive->cancel();
    });
}

}  // namespace lumetra
