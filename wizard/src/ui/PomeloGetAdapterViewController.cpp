/*
 * Reads the adapter's current profile and picks the page that follows from its LAN mode and from
 * whether this computer has a named wireless interface. pageDidLoad starts the indicator and the
 * read; the read's callback records a reason and forwards. The error page then fetches that reason
 * from this page through the "forwardReason" property.
 */
#include "PomeloGetAdapterViewController.h"

#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"
#include "AdapterSequences.h"
#include "EasySetupRoute.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "WiFiSettingSource.h"
#include "orvel/ui/progress_indicator.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloGetAdapterViewController> kRegistration;

}  // namespace

PomeloGetAdapterViewController::PomeloGetAdapterViewController() : PairingRoadPage("PomeloGetAdapter") {
    defineProperty("forwardReason", [this] { return orvel::ui::PropertyValue(forwardReason_); });
}

std::map<std::string, LMPageViewController::Outlet> PomeloGetAdapterViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["indicator"] = outletInto(indicator_);
    return all;
}

void PomeloGetAdapterViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE2200_CAPTION"));
    setExplanation(localizedText("PAGE2200_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    progressTimer_.start(indicator_);
    // A page opened with a Cancel already carried starts neither the observer nor the read; only
    // the indicator runs.
    if (carriesCancel()) return;

    observeCompletion();
    sequences().readCurrentProfile([this](const ProfileRead& read) {
        if (!read.read) {
            // The reason has to be set before forwardTo, since the error page reads it from this
            // page while it loads.
            forwardReason_ = kProfileUnread;
            return forwardTo(pages::kEasySetupError);
        }
        if (cancelled()) return;  // the adapter has been told; the road ends on its answer
        const ConnectionProfile* profile = sequences().newCurrentEditProfile();
        const auto wifi = makeWiFiSetting();
        // A missing profile goes in as LAN mode -1, so a step is chosen in that case too.
        const EasySetupStep step = stepAfterReadingProfile(profile ? profile->lanMode() : -1,
                                                           !namedWirelessInterfaces(*wifi).empty());
        if (step.reason) forwardReason_ = *step.reason;
        forwardTo(step.page);
    });
}

void PomeloGetAdapterViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    progressTimer_.stop();
}

}  // namespace lumetra
