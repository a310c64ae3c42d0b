// Page 100: greets the user and checks that the application's required files are present; it
// leads to the hardware choice (150), or says in red that files are missing and offers only Cancel.
#pragma once

#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/ui/property_value.h"

namespace lumetra {

class WelcomeViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kWelcome;

    WelcomeViewController();
    std::string className() const override { return "WelcomeViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    // Nothing is entered before this page: Return may cancel.
    bool returnMayCancel() const override { return true; }
    void pageDidLoad(LMMainWindowController& controller) override;

    orvel::ui::Color cautionColor() const { return cautionColor_; }
    void setCautionColor(orvel::ui::Color color) { changeMember("cautionColor", cautionColor_, color); }
    orvel::ui::Color descriptionColor() const { return descriptionColor_; }
    void setDescriptionColor(orvel::ui::Color color) {
        changeMember("descriptionColor", descriptionColor_, color);
    }
    const std::string& errorDescription() const { return errorDescription_; }
    void setErrorDescription(std::string text) {
        changeMember("errorDescription", errorDescription_, std::move(text));
    }

    // The product-id table is empty or a framework beside the application is missing.
    bool requiredFilesMissing() const;

private:
    orvel::ui::Color cautionColor_ = orvel::ui::Color::black();
    orvel::ui::Color descriptionColor_ = orvel::ui::Color::black();
    std::string errorDescription_;
};

}  // namespace lumetra
