#include "PomeloEnterPasswordViewController.h"

#include "EasySetupRoute.h"
#include "LMMainWindowController.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloEnterPasswordViewController> kRegistration;

}  // namespace

PomeloEnterPasswordViewController::PomeloEnterPasswordViewController()
    : PairingEnterPasswordViewController("PomeloEnterPassword") {
    // Page 2310 tells the adapter and shows why, as after page 2200.
    defineProperty("forwardReason", [] { return orvel::ui::PropertyValue(int(kConfigurationUnread)); });
}

void PomeloEnterPasswordViewController::configurationUnread() { forwardTo(pages::kEasySetupError); }

}  // namespace lumetra
