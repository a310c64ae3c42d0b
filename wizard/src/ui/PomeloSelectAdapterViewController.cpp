/*
 * Offers this computer's named wireless interfaces in a pop-up and hands the chosen one to the
 * next page. pageDidLoad fills the array controller with one record per interface; the pop-up
 * takes its titles from "adaptorNames" and shares its selected index with the controller. After a
 * move forward, pageDidUnload sets the chosen system name on the page that is then current, which
 * starts the join there.
 */
#include "PomeloSelectAdapterViewController.h"

#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "WiFiSettingSource.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<PomeloSelectAdapterViewController> kRegistration;

// One interface as the array controller holds it; its shown name is settable.
class InterfaceRecord : public orvel::ui::Object {
public:
    // Only the shown name has a setter; the system name stays as it was read, because the next
    // page looks the interface up by it.
    explicit InterfaceRecord(WiFiInterfaceInfo info) : info_(std::move(info)) {
        defineProperty("name", [this] { return PropertyValue(info_.name); });
        defineProperty(
            "definedName", [this] { return PropertyValue(info_.definedName); },
            [this](const PropertyValue& value) {
                changeMember("definedName", info_.definedName, value.toString());
            });
    }
    std::string className() const override { return "WiFiInterfaceInfo"; }

private:
    WiFiInterfaceInfo info_;
};

}  // namespace

PomeloSelectAdapterViewController::PomeloSelectAdapterViewController()
    : PairingRoadPage("PomeloSelectAdapter") {
    // The pop-up shows the records' shown names; a key path cannot reach into the array itself.
    defineProperty("adaptorNames", [this] {
        orvel::Value::Array names;
        // Titles follow the arranged order, so an index means the same in the pop-up and in the
        // controller: index 1 is the second title and the second record.
        for (const auto& record : adaptors_->arrangedObjects())
            names.emplace_back(record->valueForKey("definedName").toString());
        return PropertyValue(orvel::Value(std::move(names)));
    });
}

std::map<std::string, LMPageViewController::Outlet> PomeloSelectAdapterViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["selectNetworkAdaptorLabel"] = outletInto(selectNetworkAdaptorLabel_);
    all["selectNetworkAdaptorPopupButton"] = outletInto(selectNetworkAdaptorPopupButton_);
    return all;
}

void PomeloSelectAdapterViewController::pageWillLoad(LMMainWindowController& controller) {
    PairingRoadPage::pageWillLoad(controller);
    setCaption(localizedText("PAGE2300_CAPTION"));
    setExplanation(localizedText("PAGE2300_EXPLANATION"));
    setBackPageIdentifier(std::nullopt);
    setNextPageIdentifier(pages::kEasySetupSavingProfile);
}

void PomeloSelectAdapterViewController::pageDidLoad(LMMainWindowController&) {
    if (selectNetworkAdaptorLabel_)
        selectNetworkAdaptorLabel_->setStringValue(localizedText("PAGE2300_C_EXPLANATION"));
    const auto wifi = makeWiFiSetting();
    std::vector<std::shared_ptr<orvel::ui::Object>> records;
    for (auto& info : interfacesToChooseFrom(namedWirelessInterfaces(*wifi)))
        records.push_back(std::make_shared<InterfaceRecord>(std::move(info)));
    // The records go in before the pop-up is bound, so that the bindings start from the full list.
    adaptors_->setContentArray(std::move(records));

    if (auto& popUp = selectNetworkAdaptorPopupButton_) {
        popUp->bind("contentValues", *this, "adaptorNames");
        popUp->bind("selectedIndex", *adaptors_, "selectionIndex");
        // An empty pop-up keeps its size, as there is no title to fit.
        if (popUp->numberOfItems() > 0) popUp->sizeToFit();
    }
    // With no interface to choose, Next loses its page; otherwise the first record is selected, so
    // Next works without a choice being made.
    if (adaptors_->arrangedObjects().empty())
        setNextPageIdentifier(std::nullopt);
    else
        adaptors_->setSelectionIndex(0);
    observeCompletion();
}

// The bindings refer to this page and its array controller, so they are undone when the page
// unloads.
void PomeloSelectAdapterViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    if (auto& popUp = selectNetworkAdaptorPopupButton_) {
        popUp->unbind("contentValues");
        popUp->unbind("selectedIndex");
    }
}

// Next is refused while nothing is selected, so pageDidUnload has a record to hand on after a move
// forward.
bool PomeloSelectAdapterViewController::shouldLeaveToNextPage(int) {
    return adaptors_->selectionIndex() >= 0;
}

void PomeloSelectAdapterViewController::pageDidUnload(LMMainWindowController& controller) {
    // Setting the name starts a join, so a move in any other direction must not get past this
    // line.
    if (controller.movementDirection() != kMovedNext) return;
    const auto selected = adaptors_->selectedObjects();
    if (selected.empty() || !controller.currentViewController()) return;
    // The current controller is the next page by now. It gets "name", not the "definedName" the
    // person saw, which may carry an added number.
    controller.currentViewController()->setValueForKey("adaptorName", selected.front()->valueForKey("name"));
}

}  // namespace lumetra
