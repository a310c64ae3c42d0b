#include "TCPIPSettingsViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "AddressMask.h"
#include "LMAddressExtention.h"
#include "LMAlignment.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<TCPIPSettingsViewController> kRegistration;

constexpr int kFtpPage = 1300;
constexpr int kSummaryPage = 1400;
constexpr int kFtpProfile = 2;
constexpr int kAddressTag = 1001;
constexpr int kMaskTag = 1002;
constexpr int kGatewayTag = 1003;
constexpr int kDnsTag = 1004;
constexpr int kObtainFlags = 0x03;
constexpr int kGatewayFlag = 0x40;
constexpr int kDnsFlag = 0x80;

bool flagOf(const orvel::Value::Dictionary& kept, const char* key) {
    const auto found = kept.find(key);
    const bool* on = found == kept.end() ? nullptr : found->second.asBool();
    return on && *on;
}

std::string textOf(const orvel::Value::Dictionary& kept, const char* key) {
    const auto found = kept.find(key);
    const std::string* text = found == kept.end() ? nullptr : found->second.asString();
    return text ? *text : std::string();
}

}  // namespace

TCPIPSettingsViewController::TCPIPSettingsViewController() : LMPageViewController("TCPIPSettings") {
    defineProperty(
        "obtainAddressAutomatically", [this] { return PropertyValue(obtainAddressAutomatically_); },
        [this](const PropertyValue& v) { setObtainAddressAutomatically(v.toBool()); });
    defineProperty(
        "gatewayEnabled", [this] { return PropertyValue(gatewayEnabled_); },
        [this](const PropertyValue& v) { setGatewayEnabled(v.toBool()); });
    defineProperty(
        "dnsEnabled", [this] { return PropertyValue(dnsEnabled_); },
        [this](const PropertyValue& v) { setDnsEnabled(v.toBool()); });
    defineProperty(
        "ipAddress", [this] { return PropertyValue(ipAddress_); },
        [this](const PropertyValue& v) { setIpAddress(v.toString()); });
    defineProperty(
        "subnetMask", [this] { return PropertyValue(subnetMask_); },
        [this](const PropertyValue& v) { setSubnetMask(v.toString()); });
    defineProperty(
        "gatewayAddress", [this] { return PropertyValue(gatewayAddress_); },
        [this](const PropertyValue& v) { setGatewayAddress(v.toString()); });
    defineProperty(
        "dnsAddress", [this] { return PropertyValue(dnsAddress_); },
        [this](const PropertyValue& v) { setDnsAddress(v.toString()); });
    defineProperty("errorDescription", [this] { return PropertyValue(errorDescription_); });
    defineProperty("formColor",
                   [this] { return PropertyValue(labelColorFor(!obtainAddressAutomatically_)); });
    defineDependentKey("formColor", {"obtainAddressAutomatically"});
    // The gateway and DNS fields are usable only with a fixed address and their switch on.
    defineProperty("gatewayFieldEnabled",
                   [this] { return PropertyValue(!obtainAddressAutomatically_ && gatewayEnabled_); });
    defineDependentKey("gatewayFieldEnabled", {"obtainAddressAutomatically", "gatewayEnabled"});
    defineProperty("dnsFieldEnabled",
                   [this] { return PropertyValue(!obtainAddressAutomatically_ && dnsEnabled_); });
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

void TCPIPSettingsViewController::detachFields() {
    if (!view()) return;
    for (const int tag : {kAddressTag, kMaskTag, kGatewayTag, kDnsTag})
        if (auto* field = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(tag))) {
            field->setDelegate(nullptr);
            field->setFormatter(nullptr);
        }
}

void TCPIPSettingsViewController::setObtainAddressAutomatically(bool on) {
    changeMember("obtainAddressAutomatically", obtainAddressAutomatically_, on);
    if (on) {
        setGatewayEnabled(false);
        setDnsEnabled(false);
        setIpAddress({});
        setSubnetMask({});
    }
    checkNextPageValidation();
}

void TCPIPSettingsViewController::setGatewayEnabled(bool on) {
    changeMember("gatewayEnabled", gatewayEnabled_, on);
    if (!on)
        setGatewayAddress({});
    else if (!obtainAddressAutomatically_)
        checkNextPageValidation();
}

void TCPIPSettingsViewController::setDnsEnabled(bool on) {
    changeMember("dnsEnabled", dnsEnabled_, on);
    if (!on)
        setDnsAddress({});
    else if (!obtainAddressAutomatically_)
        checkNextPageValidation();
}

void TCPIPSettingsViewController::setAddress(const char* key, std::string& member, std::string text) {
    changeMember(key, member, std::move(text));
    if (checkNextPageValidation()) setErrorDescription({});
}

bool TCPIPSettingsViewController::checkNextPageValidation() {
    const bool complete =
        obtainAddressAutomatically_ ||
        (isValidAddressFormatCompletely(ipAddress_) && isValidAddressFormatCompletely(subnetMask_) &&
         (!gatewayEnabled_ || isValidAddressFormatCompletely(gatewayAddress_)) &&
         (!dnsEnabled_ || isValidAddressFormatCompletely(dnsAddress_)));
    const ConnectionProfile* profile = adapter().editProfile();
    const bool ftp = profile && profile->profileType() == kFtpProfile;
    setNextPageIdentifier(complete ? PageId(ftp ? kFtpPage : kSummaryPage) : PageId());
    return complete;
}

void TCPIPSettingsViewController::pageWillLoad(LMMainWindowController& controller) {
    // Back returns to the page that led here by Next, also after a visit to the pages after this one.
    if (controller.movementDirection() == kMovedNext && controller.currentViewController())
        controller.setForwardPageIdentifier(controller.currentViewController()->identifier());
    setBackPageIdentifier(controller.forwardPageIdentifier());
}

void TCPIPSettingsViewController::setTestament(const PropertyValue* kept) {
    const orvel::Value* value = kept ? kept->value() : nullptr;
    const orvel::Value::Dictionary* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary || dictionary->empty()) {
        fillFromProfile();
        return;
    }
    setObtainAddressAutomatically(flagOf(*dictionary, "obtainAddressAutomatically"));
    if (obtainAddressAutomatically_) return;
    // The switches first: turning one on or off would clear its address.
    setGatewayEnabled(flagOf(*dictionary, "gatewayEnabled"));
    setDnsEnabled(flagOf(*dictionary, "dnsEnabled"));
    setIpAddress(textOf(*dictionary, "ipAddress"));
    setSubnetMask(textOf(*dictionary, "subnetMask"));
    setGatewayAddress(textOf(*dictionary, "gatewayAddress"));
    setDnsAddress(textOf(*dictionary, "dnsAddress"));
}

void TCPIPSettingsViewController::fillFromProfile() {
    const auto& session = adapter();
    const ConnectionProfile* profile = session.editProfile();
    const bool automatic = session.editMode() == AdapterController::kEditAdd || !profile ||
                           (profile->tcpipFlags() & kObtainFlags) != 0;
    setObtainAddressAutomatically(automatic);
    if (automatic) return;
    setGatewayEnabled(profile->tcpipFlags() & kGatewayFlag);
    setDnsEnabled(profile->tcpipFlags() & kDnsFlag);
    setIpAddress(profile->ipAddressText());
    setSubnetMask(profile->subnetMaskText());
    setGatewayAddress(profile->defaultGatewayText());
    setDnsAddress(profile->dnsServerText());
}

PropertyValue TCPIPSettingsViewController::testament() {
    orvel::Value::Dictionary kept{{"obtainAddressAutomatically", orvel::Value(obtainAddressAutomatically_)}};
    if (!obtainAddressAutomatically_) {
        kept.emplace("ipAddress", orvel::Value(ipAddress_));
        kept.emplace("subnetMask", orvel::Value(subnetMask_));
        kept.emplace("gatewayAddress", orvel::Value(gatewayAddress_));
        kept.emplace("dnsAddress", orvel::Value(dnsAddress_));
        kept.emplace("gatewayEnabled", orvel::Value(gatewayEnabled_));
        kept.emplace("dnsEnabled", orvel::Value(dnsEnabled_));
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
    isNext_ = false;
    checkNextPageValidation();
}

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

void TCPIPSettingsViewController::controlTextDidEndEditing(orvel::ui::TextField& field,
                                                           orvel::ui::TextMovement) {
    if (field.tag() != kAddressTag || !subnetMask_.empty()) return;
    if (const auto mask = addressMask(field.stringValue())) setSubnetMask(*mask);
}

bool TCPIPSettingsViewController::shouldLeaveToNextPage(int) {
    if (view() && view()->window()) view()->window()->endEditing();
    if (!obtainAddressAutomatically_) {
        const char* failure =
            !isValidAddressFormatCompletely(ipAddress_)                           ? "STR_ERR_INVALID_IP"
            : !isValidMaskOfAddress(subnetMask_)                                  ? "STR_ERR_MASK"
            : gatewayEnabled_ && !isValidAddressFormatCompletely(gatewayAddress_) ? "STR_ERR_INVALID_GATEWAY"
            : dnsEnabled_ && !isValidAddressFormatCompletely(dnsAddress_)         ? "STR_ERR_INVALID_DNS"
                                                                                  : nullptr;
        if (failure) {
            setErrorDescription(localizedText(failure));
            return false;
        }
    }
    isNext_ = true;
    return true;
}

void TCPIPSettingsViewController::pageWillUnload(LMMainWindowController&) {
    detachFields();
    ConnectionProfile* profile = adapter().editProfile();
    if (!isNext_ || !profile) return;
    if (obtainAddressAutomatically_) {
        profile->setTcpipFlags(kObtainFlags);
        return;
    }
    int flags = 0;
    profile->setIpAddress(ipAddress_);
    profile->setSubnetMask(subnetMask_);
    if (dnsEnabled_) {
        profile->setDnsServer(dnsAddress_);
        flags |= kDnsFlag;
    }
    if (gatewayEnabled_) {
        profile->setDefaultGateway(gatewayAddress_);
        flags |= kGatewayFlag;
    }
    profile->setTcpipFlags(flags);
}

}  // namespace lumetra
