// The base of the pages of the pairing and easy-setup roads: their Cancel, which tells the adapter
// that the pairing failed before the application ends, their requests to the adapter and their
// controller observers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "AdapterSequences.h"
#include "LMPageViewController.h"
#include "orvel/notification_center.h"

namespace lumetra {

class PairingRoadPage : public LMPageViewController {
public:
    using LMPageViewController::LMPageViewController;
    ~PairingRoadPage() override;

    // The first press stops the page's requests, tells the adapter that the pairing failed and
    // keeps the window; the adapter's answer then ends the application. A second press ends it at
    // once.
    bool shouldCancel() override;
    bool cancelled() const { return cancelled_; }

    // A Cancel pressed while a request that moves the road on was pending: the page it leads to
    // inherits it, sends nothing of its own and ends the application once the adapter answered.
    void pageWillLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;

protected:
    // A page reached with the Cancel of the page before it.
    bool carriesCancel() const { return carried_; }
    // The page's requests to the adapter, made on first use, dropped when the page unloads.
    AdapterSequences& sequences();
    // Called once, on the first press, before the adapter is told.
    virtual void willCancel() {}
    // Observes a controller notification with its success flag until the page unloads.
    void observe(const char* name, std::function<void(bool)> handler);
    // Observes the adapter's answer to the completion; `otherwise` runs when the page was not
    // cancelled.
    void observeCompletion(std::function<void(bool)> otherwise = {});
    void stopObserving();
    // Ends the application through the window controller, as its Cancel button does.
    void endApplication();

private:
    bool cancelled_ = false;
    bool carried_ = false;
    std::vector<orvel::NotificationCenter::ObserverId> observers_;
    std::unique_ptr<AdapterSequences> sequences_;
};

// The navigation all pages of the two roads use.
void forwardTo(int page);
// The window controller's cancel: on the next pass of the run loop in its default mode, unless the
// page shown now is gone by then (the end pages' Next).
void scheduleCancel();

}  // namespace lumetra
