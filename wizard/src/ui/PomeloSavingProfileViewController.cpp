/*
 * Joins this computer to the network of the edit profile, then has the paired profile stored and
 * completes. The work starts when setAdaptorName is called, not when the page loads: it keeps the
 * name and registerAndConnectNetworkProfile hands the interface and the profile to the Wi-Fi
 * setting. The join's outcome comes back as a notification, which is passed to the main run loop
 * and ends in entryLocationWithConnectingResult.
 */
#include "PomeloSavingProfileViewController.h"

#include <any>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "EasySetupRoute.h"
#include "LMMainWindowController.h"
#include "orvel/run_loop.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<PomeloSavingProfileViewController> kRegistration;

}  // namespace

PomeloSavingProfileViewController::PomeloSavingProfileViewController()
    : PairingSavingPage("PomeloSavingProfile") {
    // The page that chooses the interface sets this property by its key, so it starts the join
    // without knowing this class.
    defineProperty(
        "adaptorName", [this] { return PropertyValue(adaptorName_); },
        [this](const PropertyValue& value) { setAdaptorName(value.toString()); });
    // Observing begins in the constructor so that the observer is in place before any
    // setAdaptorName can start a join.
    joinObserver_ = orvel::NotificationCenter::defaultCenter().addObserver(
        kWiFiDidCoonectAndRegietNotification, nullptr,
        [this, page = orvel::Liveness::Watch(liveness_)](const orvel::Notification& note) {
            // any_cast on a pointer gives null when the payload is not an int; such a notification
            // counts as a failed join.
            const int* number = std::any_cast<int>(&note.userInfo);
            const int result = number ? *number : kWiFiJoinFailed;
            orvel::RunLoop::main().perform(page,
                                           [this, result] { entryLocationWithConnectingResult(result); });
        });
}

PomeloSavingProfileViewController::~PomeloSavingProfileViewController() {
    // The observer's callback captures this page, so it must not outlast it.
    orvel::NotificationCenter::defaultCenter().removeObserver(joinObserver_);
}

std::map<std::string, LMPageViewController::Outlet> PomeloSavingProfileViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingSavingPage::outlets();
    all["pleaseWaitLabel"] = outletInto(pleaseWaitLabel_);
    all["savingProfileProgressIndicator"] = outletInto(savingProfileProgressIndicator_);
    return all;
}

// The name is stored first because the registration reads it back from adaptorName_. Setting the
// same name again starts the work again.
void PomeloSavingProfileViewController::setAdaptorName(std::string name) {
    changeMember("adaptorName", adaptorName_, std::move(name));
    registerAndConnectNetworkProfile();
}

void PomeloSavingProfileViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE2400_CAPTION"));
    setExplanation(localizedText("PAGE2400_EXPLANATION"));
    setBackPageIdentifier(std::nullopt);
    setNextPageIdentifier(std::nullopt);
    if (pleaseWaitLabel_) pleaseWaitLabel_->setStringValue(localizedText("PAGE2400_C_EXPLANATION"));
    savingProgressTimer_.start(savingProfileProgressIndicator_);

    endOnCompletion(pages::kEasySetupComplete);
}

void PomeloSavingProfileViewController::registerAndConnectNetworkProfile() {
    const ConnectionProfile* profile = adapter().editProfile();
    if (!profile || cancelled()) return;
    const WiFiInterfaceInfo interface { adaptorName_, wifiSetting_->getInterfaceName(adaptorName_) };
    // A refused start fails the page at once; after an accepted one the outcome is left to the
    // notification.
    if (!wifiSetting_->registProfileAndConnect(interface, wifiProfileFor(*profile))) fail();
}

void PomeloSavingProfileViewController::entryLocationWithConnectingResult(int result) {
    // A join that ends after Cancel stores nothing: the adapter has been told the pairing failed.
    if (cancelled()) return;
    // A failed join goes this way too, with false as the first argument, so both outcomes end in
    // completeOnceStored.
    sequences().storePairedEditProfile(result == kWiFiJoinSucceeded,
                                       [this](bool stored) { completeOnceStored(stored); });
}

void PomeloSavingProfileViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingSavingPage::pageWillUnload(controller);
    savingProgressTimer_.stop();
}

}  // namespace lumetra
