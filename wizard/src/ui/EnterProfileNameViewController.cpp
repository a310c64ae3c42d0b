/*
 * Collects a profile's name, type and network type in members and writes them to the edited
 * profile only when the user goes on. Typing arrives through the text field's delegate call and
 * pop-up choices through two observers. The name and network type decide Next, so their setters
 * call updateNext. pageDidLoad sets up the observers before it selects the profile's rows, so the
 * initial selection takes the same path as a user's choice.
 */
#include "EnterProfileNameViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "ProfileChoices.h"
#include "ProfileNameSettings.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<EnterProfileNameViewController> kRegistration;

constexpr std::size_t kNameLength = 16;
// Fallback handed to networkTypes_.select for when there is no profile or its interface type
// matches no row; the profile type pop-up uses 0 instead.
constexpr std::size_t kFallbackInterfaceRow = 1;

}  // namespace

EnterProfileNameViewController::EnterProfileNameViewController() : LMPageViewController("EnterProfileName") {
    // The property names must match those used with changeMember, such as "profileName" in
    // setProfileName.
    defineProperty("profileName", [this] { return PropertyValue(profileName_); });
    defineProperty("profileType", [this] { return PropertyValue(profileType_); });
    defineProperty("currentMode", [this] { return PropertyValue(currentMode_); });
    defineProperty("networkType", [this] { return PropertyValue(networkType_); });
    defineProperty("nameErrorShown", [this] { return PropertyValue(nameErrorShown_); });
}

EnterProfileNameViewController::~EnterProfileNameViewController() {
    if (nameField_) nameField_->setDelegate(nullptr);
}

std::map<std::string, LMPageViewController::Outlet> EnterProfileNameViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["profileNameField"] = outletInto(nameField_);
    all["alreadyExistErrLabael"] = outletInto(nameErrorLabel_);
    all["labelContainer"] = outletInto(labelContainer_);
    all["controlContainer"] = outletInto(controlContainer_);
    all["ProfileTypePopUpButton"] = outletInto(profileTypePopUp_);
    all["InterfaceTypePopUpButton"] = outletInto(interfaceTypePopUp_);
    all["InterfaceTypeLabel"] = outletInto(interfaceTypeLabel_);
    return all;
}

// The member changes first, because updateNext reads it.
void EnterProfileNameViewController::setProfileName(std::string name) {
    changeMember("profileName", profileName_, std::move(name));
    updateNext();
}

void EnterProfileNameViewController::setNetworkType(int type) {
    changeMember("networkType", networkType_, type);
    updateNext();
}

void EnterProfileNameViewController::updateNext() {
    setNextPageIdentifier(profileNameNextPage(profileName_, networkType_));
}

void EnterProfileNameViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(profileNameBackPage(adapter().editMode()));
    setHelpURL("html/dialog40.html");
}

void EnterProfileNameViewController::pageDidLoad(LMMainWindowController&) {
    auto& session = adapter();
    const int settingMode = session.settingMode();
    setCaption(localizedText("PAGE0800_CAPTION"));
    setExplanation(localizedText(profileNameExplanationKey(settingMode)));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (nameField_) {
        useRomanCharacterFormatter(*nameField_, kNameLength);
        nameField_->setDelegate(this);
    }

    const auto typeRows = profileTypeChoices(settingMode, session.possessionFaculty());
    profileTypes_.attach(profileTypePopUp_);
    profileTypes_.setChoices(typeRows);
    // The selection is emptied before observing starts, so the choice made further down is what
    // fills profileType_ and currentMode_.
    profileTypes_.clearSelection();
    profileTypeObservation_ = profileTypes_.controller().observe("selection.mode", [this](const auto&) {
        // With nothing selected both values become 0.
        profileType_ = profileTypes_.selectedType().value_or(0);
        currentMode_ = profileTypes_.selectedMode().value_or(0);
    });

    const auto interfaceRows = interfaceChoices(settingMode);
    // When the setting mode dictates the network type, the value is set directly and the pop-up is
    // hidden without being attached. Otherwise the observer passes each selection to
    // setNetworkType, which also updates Next.
    if (const auto fixed = fixedNetworkType(settingMode)) {
        setNetworkType(*fixed);
        if (interfaceTypeLabel_) interfaceTypeLabel_->setHidden(true);
        if (interfaceTypePopUp_) interfaceTypePopUp_->setHidden(true);
    } else {
        networkTypes_.attach(interfaceTypePopUp_);
        networkTypes_.setChoices(interfaceRows);
        networkTypes_.clearSelection();
        networkTypeObservation_ = networkTypes_.controller().observe("selection.type", [this](const auto&) {
            setNetworkType(networkTypes_.selectedType().value_or(0));
        });
    }

    const ConnectionProfile* profile = session.editProfile();
    // Goes through the setter so that Next is right from the start; without a profile the name
    // begins empty. The field does not follow the member, so its text is set separately.
    setProfileName(profile ? profile->profileName() : std::string());
    if (nameField_) nameField_->setStringValue(profileName_);
    const auto typeRow =
        profile ? indexOfProfileType(typeRows, profile->profileType(), settingMode, profile->currentMode())
                : std::nullopt;
    // The type of a stored profile stays what it is.
    if (session.editMode() == AdapterController::kEditCurrent) profileTypes_.controller().setEditable(false);
    profileTypes_.select(typeRow, 0);
    // The same test as above: with a fixed type the pop-up has no rows, so there is nothing to
    // select.
    if (!fixedNetworkType(settingMode))
        networkTypes_.select(profile ? indexOfType(interfaceRows, profile->interfaceType()) : std::nullopt,
                             kFallbackInterfaceRow);

    if (nameErrorLabel_) alignmentTopToBottom({nameErrorLabel_.get()});
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
    if (nameField_ && nameField_->window()) nameField_->window()->makeFirstResponder(nameField_.get());
}

// An empty name is refused without touching the error label, which speaks only of names already
// taken. For any other name the error is shown or hidden to match the result.
bool EnterProfileNameViewController::validateProfileName(const std::string& name) {
    if (name.empty()) return false;
    const bool taken = profileNameTaken(adapter(), name);
    setNameErrorShown(taken);
    return !taken;
}

// Typing hides the error at once; whether the new name is taken is checked again only on Next.
void EnterProfileNameViewController::controlTextDidChange(orvel::ui::TextField& field) {
    setProfileName(field.stringValue());
    setNameErrorShown(false);
}

bool EnterProfileNameViewController::shouldLeaveToNextPage(int) {
    // Editing ends before profileName_ is validated and stored, so a pending edit can still reach
    // it.
    if (nameField_ && nameField_->window()) nameField_->window()->endEditing();
    if (!validateProfileName(profileName_)) return false;
    auto& session = adapter();
    // Ethernet alone drops the wireless settings only now that the user goes on.
    if (ConnectionProfile* profile = session.editProfile())
        storeProfileNameSettings({.name = profileName_,
                                  .networkType = networkType_,
                                  .profileType = profileType_,
                                  .currentMode = currentMode_},
                                 session.settingMode(), *profile);
    return true;
}

// Undoes what pageDidLoad attached, so that the shared field and the pop-ups stop reporting to
// this page.
void EnterProfileNameViewController::pageWillUnload(LMMainWindowController& controller) {
    if (nameField_) {
        nameField_->setFormatter(nullptr);
        nameField_->setDelegate(nullptr);
    }
    // The observers go before the pop-ups are detached: if detaching emptied a selection, a live
    // observer would overwrite the chosen types with 0.
    profileTypeObservation_.reset();
    networkTypeObservation_.reset();
    profileTypes_.attach(nullptr);
    networkTypes_.attach(nullptr);
    // Runs however this page is left, so state held for the TCP/IP page does not carry over to the
    // next visit.
    controller.clearPageState(pages::kTcpipSettings);
}

}  // namespace lumetra
