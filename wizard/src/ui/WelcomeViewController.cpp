#include "WelcomeViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ProgramEntry.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<WelcomeViewController> kRegistration;

}  // namespace

WelcomeViewController::WelcomeViewController() : LMPageViewController("Welcome") {
    defineProperty("cautionColor", [this] { return PropertyValue(cautionColor_); });
    defineProperty("descriptionColor", [this] { return PropertyValue(descriptionColor_); });
    defineProperty("errorDescription", [this] { return PropertyValue(errorDescription_); });
}

bool WelcomeViewController::requiredFilesMissing() const {
    return supportedProductIds().empty() || !requiredFrameworksPresent(adapter().applicationFolder());
}

void WelcomeViewController::pageWillLoad(LMMainWindowController&) {
    // Cancel is on from the start: a person who opened the wizard by mistake leaves it here.
    setCancel(true);
    setCaption(localizedText("PAGE0100_CAPTION"));
    setExplanation(localizedText("PAGE0100_EXPLANATION"));
    setErrorDescription({});
    setNextPageIdentifier(std::nullopt);
}

void WelcomeViewController::pageDidLoad(LMMainWindowController&) {
    if (view()) {
        // The page's own texts are keys too: without this they would show as keys.
        rc2KeyToValueWithOperation(*view(), 1);
        alignmentTopToBottom({view()->viewWithTag(1001), view()->viewWithTag(1002)});
    }
    setDescriptionColor(orvel::ui::Color::black());
    if (requiredFilesMissing()) {
        setCautionColor(orvel::ui::Color::red_());
        setExplanation(localizedText("STR_ERR_FILE_MISSING"));
        setErrorDescription({});
    } else {
        setNextPageIdentifier(pages::kSelectHardware);
    }
}

}  // namespace lumetra
