// Page 2300: the person chooses the wireless interface that joins the adapter's network; two
// interfaces of one name are told apart by a number.
#pragma once

#include <memory>
#include <vector>

#include "EasySetupRoute.h"
#include "PageIdentifiers.h"
#include "PairingRoadPage.h"
#include "orvel/ui/controllers.h"

namespace orvel::ui {
class PopUpButton;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class PomeloSelectAdapterViewController : public PairingRoadPage {
public:
    static constexpr int kIdentifier = pages::kEasySetupSelectAdapter;
    PomeloSelectAdapterViewController();
    std::string className() const override { return "PomeloSelectAdapterViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    void pageDidUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    std::map<std::string, Outlet> outlets() override;

    orvel::ui::ArrayController& adaptors() { return *adaptors_; }

private:
    std::shared_ptr<orvel::ui::TextField> selectNetworkAdaptorLabel_;
    std::shared_ptr<orvel::ui::PopUpButton> selectNetworkAdaptorPopupButton_;
    std::shared_ptr<orvel::ui::ArrayController> adaptors_ = std::make_shared<orvel::ui::ArrayController>();
};

}  // namespace lumetra
