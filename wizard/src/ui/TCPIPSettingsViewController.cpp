/*
 * Edits the address settings in one shared settings_ value and writes them to the edit profile
 * only when the page is left by an accepted Next. The values come from the kept testament or,
 * without one, from the profile; typed text arrives through controlTextDidChange. All of these go
 * through the same setters, which announce the change, clear what no longer applies and work out
 * the next page again. Leaving by Next ends the editing first, then checks the settings and stays
 * with an error line if they fail.
 */
#include "TCPIPSettingsViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "AddressMask.h"
#include "LMAlignment.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "TcpipSettings.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<TCPIPSettingsViewController> kRegistration;

// These must equal the tags of the text fields in the interface file. A tag without a text field
// is skipped when the fields are attached or detached.
constexpr int kAddressTag = 1001;
constexpr int kMaskTag = 1002;
constexpr int kGatewayTag = 1003;
constexpr int kDnsTag = 1004;

// A missing key or a value that is not a boolean counts as off.
bool flagOf(const orvel::Value::Dictionary& kept, const char* key) {
    const auto found = kept.find(key);
    const bool* on = found == kept.end() ? nullptr : found->second.asBool();
    return on && *on;
}

// A missing key or a value that is not text gives an empty string.
std::string textOf(const orvel::Value::Dictionary& kept, const char* key) {
    const auto found = kept.find(key);
    const std::string* text = found == kept.end() ? nullptr : found->second.asString();
    return text ? *text : std::string();
}

}  // namespace

TCPIPSettingsViewController::TCPIPSettingsViewController() : LMPageViewController("TCPIPSettings") {
    // The writable properties call the setters instead of assigning to settings_, so that bound
    // controls get the same clearing and checking as code does.
    defineProperty(
        "obtainAddressAutomatically", [this] { return PropertyValue(settings_.automatic); },
        [this](const PropertyValue& v) { setObtainAddressAutomatically(v.toBool()); });
    defineProperty(
        "gatewayEnabled", [this] { return PropertyValue(settings_.gateway); },
        [this](const PropertyValue& v) { setGatewayEnabled(v.toBool()); });
    defineProperty(
        "dnsEnabled", [this] { return PropertyValue(settings_.dns); },
        [this](const PropertyValue& v) { setDnsEnabled(v.toBool()); });
    defineProperty(
        "ipAddress", [this] { return PropertyValue(settings_.address); },
        [this](const PropertyValue& v) { setIpAddress(v.toString()); });
    defineProperty(
        "subnetMask", [this] { return PropertyValue(settings_.mask); },
        [this](const PropertyValue& v) { setSubnetMask(v.toString()); });
    defineProperty(
        "gatewayAddress", [this] { return PropertyValue(settings_.gatewayAddress); },
        [this](const PropertyValue& v) { setGatewayAddress(v.toString()); });
    defineProperty(
        "dnsAddress", [this] { return PropertyValue(settings_.dnsAddress); },
        [this](const PropertyValue& v) { setDnsAddress(v.toString()); });
    defineProperty("errorDescription", [this] { return PropertyValue(errorDescription_); });
    defineProperty("formColor", [this] { return PropertyValue(labelColorFor(!settings_.automatic)); });
    // The colour is computed, not stored, so its observers learn of a change only through the key
    // it depends on.
    defineDependentKey("formColor", {"obtainAddressAutomatically"});
    // The gateway and DNS fields are usable only with a fixed address and their switch on.
    defineProperty("gatewayFieldEnabled",
                   [this] { return PropertyValue(!settings_.automatic && settings_.gateway); });
    // Either key can change the result: with a fixed address and the gateway switch on the field
    // is enabled, and turning automatic on disables it.
    defineDependentKey("gatewayFieldEnabled", {"obtainAddressAutomatically", "gatewayEnabled"});
    defineProperty("dnsFieldEnabled",
                   [this] { return PropertyValue(!settings_.automatic && settings_.dns); });
    defineDependentKey("dnsFieldEnabled", {"obtainAddressAutomatically", "dnsEnabled"});
}

TCPIPSettingsViewController::~TCPIPSettingsViewController() { detachFields(); }

std::map<std::string, LMPageViewController::Outlet> TCPIPSettingsViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["labelContainer"] = outletInto(labelContainer_);
    all["controlContainer"] = outletInto(controlContainer_);
    return all;
}

// The fields hold this controller as a plain delegate pointer and may outlive it. Called on
// unloading and again from the destructor; a second call only sets null again.
void TCPIPSettingsViewController::detachFields() {
    if (!view()) return;
    for (const int tag : {kAddressTag, kMaskTag, kGatewayTag, kDnsTag})
        if (auto* field = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(tag))) {
            field->setDelegate(nullptr);
            field->setFormatter(nullptr);
        }
}

// Turning automatic on empties everything else: the two switches clear their own addresses when
// set to off, then the address and the mask follow. Turning it off restores nothing, so the fields
// start empty.
void TCPIPSettingsViewController::setObtainAddressAutomatically(bool on) {
    changeMember("obtainAddressAutomatically", settings_.automatic, on);
    if (on) {
        setGatewayEnabled(false);
        setDnsEnabled(false);
        setIpAddress({});
        setSubnetMask({});
    }
    checkNextPageValidation();
}

// The off branch needs no check of its own, because clearing the address goes through setAddress,
// which checks. Switching on leaves the address empty, so the next page is worked out again at
// once when the address is fixed.
void TCPIPSettingsViewController::setGatewayEnabled(bool on) {
    changeMember("gatewayEnabled", settings_.gateway, on);
    if (!on)
        setGatewayAddress({});
    else if (!settings_.automatic)
        checkNextPageValidation();
}

void TCPIPSettingsViewController::setDnsEnabled(bool on) {
    changeMember("dnsEnabled", settings_.dns, on);
    if (!on)
        setDnsAddress({});
    else if (!settings_.automatic)
        checkNextPageValidation();
}

// The member is a reference into settings_ and the key is the property name announced for it. The
// error line goes away only once the settings allow a next page, so it stays visible while the
// person is still correcting them.
void TCPIPSettingsViewController::setAddress(const char* key, std::string& member, std::string text) {
    changeMember(key, member, std::move(text));
    if (checkNextPageValidation()) setErrorDescription({});
}

// An unset next page means the settings do not yet allow going on. Without an edit profile, the
// type passed on is 0.
bool TCPIPSettingsViewController::checkNextPageValidation() {
    const ConnectionProfile* profile = adapter().editProfile();
    const auto next = tcpipSettingsNextPage(settings_, profile ? profile->profileType() : 0);
    setNextPageIdentifier(next);
    return next.has_value();
}

void TCPIPSettingsViewController::pageWillLoad(LMMainWindowController& controller) {
    // Back returns to the page that led here by Next, also after a visit to the pages after this one.
    if (controller.movementDirection() == kMovedNext && controller.currentViewController())
        controller.setForwardPageIdentifier(controller.currentViewController()->identifier());
    setBackPageIdentifier(controller.forwardPageIdentifier());
}

// Kept values win over the profile, so what was typed here survives leaving and coming back. An
// absent or empty dictionary falls back to the profile.
void TCPIPSettingsViewController::setTestament(const PropertyValue* kept) {
    const orvel::Value* value = kept ? kept->value() : nullptr;
    const orvel::Value::Dictionary* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary || dictionary->empty()) {
        fillFromProfile();
        return;
    }
    // A testament kept in automatic mode holds a single key; the others are then read as off and
    // empty.
    show({.automatic = flagOf(*dictionary, "obtainAddressAutomatically"),
          .gateway = flagOf(*dictionary, "gatewayEnabled"),
          .dns = flagOf(*dictionary, "dnsEnabled"),
          .address = textOf(*dictionary, "ipAddress"),
          .mask = textOf(*dictionary, "subnetMask"),
          .gatewayAddress = textOf(*dictionary, "gatewayAddress"),
          .dnsAddress = textOf(*dictionary, "dnsAddress")});
}

void TCPIPSettingsViewController::fillFromProfile() {
    const auto& session = adapter();
    show(tcpipSettingsOf(session.editProfile(), session.editMode() == AdapterController::kEditAdd));
}

// The automatic setting goes first, because turning it on clears the rest and would wipe addresses
// set before it.
void TCPIPSettingsViewController::show(const TcpipSettings& shown) {
    setObtainAddressAutomatically(shown.automatic);
    if (shown.automatic) return;
    setIpAddress(shown.address);
    setSubnetMask(shown.mask);
    setGatewayAddress(shown.gatewayAddress);
    setDnsAddress(shown.dnsAddress);
    // The switches after the addresses: one that is off clears its address (a profile keeps the
    // address of a switch that is off), so none is shown, or taken for complete once switched on.
    setGatewayEnabled(shown.gateway);
    setDnsEnabled(shown.dns);
}

PropertyValue TCPIPSettingsViewController::testament() {
    orvel::Value::Dictionary kept{{"obtainAddressAutomatically", orvel::Value(settings_.automatic)}};
    // In automatic mode the other values have been cleared, so the one flag is enough to restore
    // the page.
    if (!settings_.automatic) {
        kept.emplace("ipAddress", orvel::Value(settings_.address));
        kept.emplace("subnetMask", orvel::Value(settings_.mask));
        kept.emplace("gatewayAddress", orvel::Value(settings_.gatewayAddress));
        kept.emplace("dnsAddress", orvel::Value(settings_.dnsAddress));
        kept.emplace("gatewayEnabled", orvel::Value(settings_.gateway));
        kept.emplace("dnsEnabled", orvel::Value(settings_.dns));
    }
    return PropertyValue(orvel::Value(std::move(kept)));
}

void TCPIPSettingsViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE1200_CAPTION"));
    setExplanation(localizedText("PAGE1200_EXPLANATION"));
    setErrorDescription({});
    if (view()) {
        rc2KeyToValueWithOperation(*view(), 1);
        for (const int tag : {kAddressTag, kMaskTag, kGatewayTag, kDnsTag})
            if (auto* field = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(tag))) {
                field->setFormatter(std::make_shared<LMAddressFormatter>());
                field->setDelegate(this);
            }
    }
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
    // Reset on each load: a value left from an earlier Next would make a later Back store the
    // settings.
    isNext_ = false;
    checkNextPageValidation();
}

// Runs on each edit of a field, so the next page follows the typing.
void TCPIPSettingsViewController::controlTextDidChange(orvel::ui::TextField& field) {
    switch (field.tag()) {
        case kAddressTag:
            setIpAddress(field.stringValue());
            break;
        case kMaskTag:
            setSubnetMask(field.stringValue());
            break;
        case kGatewayTag:
            setGatewayAddress(field.stringValue());
            break;
        case kDnsTag:
            setDnsAddress(field.stringValue());
            break;
        default:
            break;
    }
}

// Proposes a mask when the address field is left and no mask is set; one already entered is not
// overwritten. If addressMask derives nothing from the text, the mask stays empty.
void TCPIPSettingsViewController::controlTextDidEndEditing(orvel::ui::TextField& field,
                                                           orvel::ui::TextMovement) {
    if (field.tag() != kAddressTag || !settings_.mask.empty()) return;
    if (const auto mask = addressMask(field.stringValue())) setSubnetMask(*mask);
}

bool TCPIPSettingsViewController::shouldLeaveToNextPage(int) {
    // Must come before the check: ending the edit of the address field can still fill in the mask
    // through controlTextDidEndEditing, and the check should see it.
    if (view() && view()->window()) view()->window()->endEditing();
    // Having a next page is not enough to leave; the values are checked again here. A failure
    // returns before isNext_ is set, so nothing is stored.
    if (const auto failure = tcpipSettingsFailure(settings_)) {
        setErrorDescription(localizedText(*failure));
        return false;
    }
    isNext_ = true;
    return true;
}

void TCPIPSettingsViewController::pageWillUnload(LMMainWindowController&) {
    detachFields();
    ConnectionProfile* profile = adapter().editProfile();
    // Going back leaves the profile as it was; the typed values are then held only by the
    // testament.
    if (isNext_ && profile) storeTcpipSettings(settings_, *profile);
}

}  // namespace lumetra
