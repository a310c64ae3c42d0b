/*
 * Stores the edit profile through an AdapterSequences object that the page owns, while a timer on
 * the run loop moves a bar that shows activity rather than progress. The answer arrives in
 * controllerDidStore, which keeps the outcome and then forwards to the result page. When that page
 * has become the current one, pageDidUnload hands it the profile's name. The timer and the
 * sequences live from pageDidLoad to pageWillUnload.
 */
#include "SavingProfileViewController.h"

#include <chrono>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "ProfileSaving.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<SavingProfileViewController> kRegistration;

constexpr std::chrono::milliseconds kTick{20};
constexpr std::chrono::milliseconds kRestWhenFull{250};
constexpr double kStep = 5;

}  // namespace

SavingProfileViewController::SavingProfileViewController() : LMPageViewController("SavingProfile") {}

// Covers a page destroyed without pageWillUnload; otherwise the timer is already null here and
// nothing happens.
SavingProfileViewController::~SavingProfileViewController() { setMaintenanceTimer(nullptr); }

std::map<std::string, LMPageViewController::Outlet> SavingProfileViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["pleaseWaitIndicator"] = outletInto(pleaseWaitIndicator_);
    return all;
}

// Passing null only stops the running timer. The old timer is invalidated before it is let go,
// because dropping this pointer alone need not stop a timer that the run loop still knows.
void SavingProfileViewController::setMaintenanceTimer(std::shared_ptr<orvel::Timer> timer) {
    if (maintenanceTimer_) maintenanceTimer_->invalidate();
    maintenanceTimer_ = std::move(timer);
}

// For a bar from 0 to 100, twenty ticks of 5 fill it in about 0.4 s, then it rests. The next tick
// sets it to 0 and at once adds 5, so a new round starts at 5.
void SavingProfileViewController::periodicalWaiting(orvel::ui::ProgressIndicator& bar, orvel::Timer& timer,
                                                    const orvel::Clock& clock) {
    if (bar.doubleValue() >= bar.maxValue()) bar.setDoubleValue(bar.minValue());
    bar.incrementBy(kStep);
    if (bar.doubleValue() >= bar.maxValue()) timer.setFireDate(clock.now() + kRestWhenFull);
}

void SavingProfileViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE1410_CAPTION"));
    setExplanation(localizedText("PAGE1410_C_EXPLANATION"));
    alignmentTopToBottom({controller.window()->contentView()->viewWithTag(1001)});

    if (pleaseWaitIndicator_) {
        // The timer holds the bar weakly, so a tick after the view has gone finds no bar and does
        // nothing.
        std::weak_ptr<orvel::ui::ProgressIndicator> bar = pleaseWaitIndicator_;
        orvel::RunLoop& loop = orvel::RunLoop::current();
        setMaintenanceTimer(loop.addTimer(kTick, kTick, [bar, &clock = loop.clock()](orvel::Timer& timer) {
            if (const auto alive = bar.lock()) periodicalWaiting(*alive, timer, clock);
        }));
    }
    auto& session = adapter();
    // The name is copied before storing starts, since controllerDidStore may clear it and
    // pageDidUnload needs it after the session has moved on.
    if (const ConnectionProfile* profile = session.editProfile()) targetProfileName_ = profile->profileName();
    sequences_ = std::make_unique<AdapterSequences>(session);
    sequences_->storeEditProfile([this](const ProfileStore& store) { controllerDidStore(store); });
}

// The outcome is kept before either way of forwarding, so that succeeded() and statusExplanation()
// already answer for this store when the result page opens.
void SavingProfileViewController::controllerDidStore(const ProfileStore& store) {
    const SavingOutcome outcome = savingOutcome(store);
    succeeded_ = outcome.succeeded;
    statusExplanation_ = localizedText(outcome.explanationKey);
    if (!outcome.keepsProfileName) targetProfileName_.clear();
    if (store.noProfile) {
        // Nothing to store: the failure goes to the result page once this page change is over.
        orvel::RunLoop::current().perform([] {
            // By the time this runs another page may be showing, so it forwards only if this kind
            // of page is still current. It captures nothing and does not depend on the page object
            // being alive.
            auto* window = windowController();
            if (window && window->currentViewController() &&
                window->currentViewController()->identifier() == kIdentifier)
                window->forward(pages::kResult);
        });
        // The deferred block does the forwarding in this case; going on would forward twice.
        return;
    }
    if (auto* window = windowController()) window->forward(pages::kResult);
}

void SavingProfileViewController::pageWillUnload(LMMainWindowController&) {
    setMaintenanceTimer(nullptr);
    sequences_.reset();
}

void SavingProfileViewController::pageDidUnload(LMMainWindowController& controller) {
    // The controller's current page is already the following one here. Only a result page that has
    // the key gets the name, and an empty name is passed as an empty property value.
    const auto& current = controller.currentViewController();
    if (!current || current->identifier() != pages::kResult || !current->hasKey("savingProfileName")) return;
    current->setValueForKey("savingProfileName", targetProfileName_.empty()
                                                     ? orvel::ui::PropertyValue()
                                                     : orvel::ui::PropertyValue(targetProfileName_));
}

}  // namespace lumetra
