#include "PomeloGetAdapterViewController.h"

#include <algorithm>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "PomeloStartViewController.h"
#include "Rc2/OvRc2Additions.h"
#include "WiFiSettingSource.h"
#include "orvel/ui/progress_indicator.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloGetAdapterViewController> kRegistration;

constexpr int kSelectAdapterPage = 2300;
constexpr int kSetupErrorPage = 2310;
constexpr int kAdhocLanMode = 1;

int currentIndexOfResponder(const AdapterController& session) {
    const ResponderCfg* cfg = session.responderCfg();
    return cfg ? static_cast<int>(cfg->currentProfileIndex) : 0;
}

}  // namespace

std::vector<WiFiInterfaceInfo> namedWirelessInterfaces(PomeloWifiSetting& wifi) {
    std::vector<WiFiInterfaceInfo> interfaces = wifi.getWLANInterfaceList();
    std::erase_if(interfaces, [](const WiFiInterfaceInfo& info) { return info.definedName.empty(); });
    return interfaces;
}

PomeloGetAdapterViewController::PomeloGetAdapterViewController() : PairingRoadPage("PomeloGetAdapter") {
    defineProperty("forwardReason", [this] { return orvel::ui::PropertyValue(forwardReason_); });
}

std::map<std::string, LMPageViewController::Outlet> PomeloGetAdapterViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["indicator"] = outletInto(indicator_);
    return all;
}

int PomeloGetAdapterViewController::targetAfterReading(int lanMode,
                                                       const std::vector<WiFiInterfaceInfo>& named) {
    int target = kSelectAdapterPage;
    if (named.empty()) {
        forwardReason_ = kNoWirelessInterface;
        target = kSetupErrorPage;
    }
    // Easy setup joins infrastructure networks only; this test wins over the one before.
    if (lanMode == kAdhocLanMode) {
        forwardReason_ = kAdhocProfile;
        target = kSetupErrorPage;
    }
    return target;
}

void PomeloGetAdapterViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE2200_CAPTION"));
    setExplanation(localizedText("PAGE2200_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    progressTimer_.start(indicator_);
    if (carriesCancel()) return;

    auto& session = adapter();
    observe(signals::kReadProfile, [this, &session](bool ok) {
        if (!ok) {
            forwardReason_ = kProfileUnread;
            return forwardTo(kSetupErrorPage);
        }
        if (cancelled()) return;  // the adapter has been told; the road ends on its answer
        session.setEditMode(AdapterController::kEditCurrent);
        session.setCurrentProfileIndex(currentIndexOfResponder(session));
        const ConnectionProfile* profile = session.newEditProfile();
        const auto wifi = makeWiFiSetting();
        forwardTo(targetAfterReading(profile ? profile->lanMode() : -1, namedWirelessInterfaces(*wifi)));
    });
    observeCompletion();
    session.readProfile(currentIndexOfResponder(session));
}

void PomeloGetAdapterViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    progressTimer_.stop();
}

}  // namespace lumetra
