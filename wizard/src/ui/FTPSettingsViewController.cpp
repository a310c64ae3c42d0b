#include "FTPSettingsViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "AdapterModes.h"
#include "FtpPortRule.h"
#include "LMAlignment.h"
#include "LMApplicationDelegate.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/window.h"
#include "orvel/user_defaults.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<FTPSettingsViewController> kRegistration;

constexpr int kTcpipPage = 1200;
constexpr int kSummaryPage = 1400;

enum FieldTag : int {
    kServerTag = 1001,
    kPortTag = 1002,
    kPathTag = 1003,
    kUserTag = 1004,
    kPasswordTag = 1005,
    kProxyTag = 1006,
    kProxyPortTag = 1007,
};

struct Field {
    int tag;
    const char* key;
    std::size_t length;  // 0: a port field
};

constexpr Field kFields[] = {
    {kServerTag, "ftpServerAdress", 254},
    {kPortTag, "ftpServerPortNumber", 0},
    {kPathTag, "ftpServerPath", 254},
    {kUserTag, "userName", 32},
    {kPasswordTag, "password", 32},
    {kProxyTag, "proxyServerAddress", 62},
    {kProxyPortTag, "proxyServerPortNumber", 0},
};

constexpr int kPassiveFlag = 0x01;
constexpr int kAnonymousFlag = 0x02;
constexpr int kSftpFlag = 0x08;
constexpr int kProxyFlag = 0x80;

orvel::UserDefaults* defaults() { return orvel::ui::Application::shared().userDefaults(); }

}  // namespace

FTPSettingsViewController::FTPSettingsViewController() : LMPageViewController("FTPSettings") {
    for (const Field& field : kFields) {
        const int tag = field.tag;
        defineProperty(
            field.key, [this, tag] { return PropertyValue(text(tag)); },
            [this, tag](const PropertyValue& v) { setText(tag, v.toString()); });
    }
    defineProperty(
        "ftpServerType", [this] { return PropertyValue(ftpServerType_ == kSftpServerType ? 1 : 0); },
        [this](const PropertyValue& v) { setFtpServerType(static_cast<int>(v.toInt().value_or(0))); });
    defineProperty(
        "anonymousLoginEnabled", [this] { return PropertyValue(anonymous_); },
        [this](const PropertyValue& v) { setAnonymousLoginEnabled(v.toBool()); });
    defineProperty(
        "ftpProxyEnabled", [this] { return PropertyValue(proxy_); },
        [this](const PropertyValue& v) { setFtpProxyEnabled(v.toBool()); });
    defineProperty(
        "passiveModeEnabled", [this] { return PropertyValue(passive_); },
        [this](const PropertyValue& v) { setPassiveModeEnabled(v.toBool()); });
    defineProperty("serverTypeSelectionEnabled", [this] { return PropertyValue(serverTypeSelectable_); });
    defineProperty("loginEnabled", [this] { return PropertyValue(!anonymous_); });
    defineDependentKey("loginEnabled", {"anonymousLoginEnabled"});
    defineProperty("showPasswordAnchor",
                   [this] { return PropertyValue(!anonymous_ && text(kPasswordTag).empty()); });
    defineDependentKey("showPasswordAnchor", {"anonymousLoginEnabled", "password"});
    defineProperty("loginLabelColor", [this] { return PropertyValue(labelColorFor(!anonymous_)); });
    defineDependentKey("loginLabelColor", {"anonymousLoginEnabled"});
    defineProperty("proxyLabelColor", [this] { return PropertyValue(labelColorFor(proxy_)); });
    defineDependentKey("proxyLabelColor", {"ftpProxyEnabled"});
    defineProperty("serverTypeLabelColor",
                   [this] { return PropertyValue(labelColorFor(serverTypeSelectable_)); });
    defineDependentKey("serverTypeLabelColor", {"serverTypeSelectionEnabled"});
}

FTPSettingsViewController::~FTPSettingsViewController() { detachFields(); }

std::map<std::string, LMPageViewController::Outlet> FTPSettingsViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["labelContainer"] = outletInto(labelContainer_);
    all["controlContainer"] = outletInto(controlContainer_);
    all["serverTypePopUp"] = outletInto(serverTypePopUp_);
    all["ftpServerAdressTextField"] = outletInto(serverField_);
    return all;
}

std::map<std::string, orvel::ui::Action> FTPSettingsViewController::actions() {
    const auto state = [](orvel::ui::Object& sender) {
        const auto* button = dynamic_cast<orvel::ui::Button*>(&sender);
        return button && button->state() == orvel::ui::OnState;
    };
    return {
        {"useAnonymousLoginCheckBoxChecked:", [this, state](auto& s) { setAnonymousLoginEnabled(state(s)); }},
        {"useFtpProxyCheckBoxChecked:", [this, state](auto& s) { setFtpProxyEnabled(state(s)); }},
        {"togglePassiveMode:", [this, state](auto& s) { setPassiveModeEnabled(state(s)); }}};
}

const std::string& FTPSettingsViewController::text(int tag) const {
    static const std::string empty;
    const auto found = texts_.find(tag);
    return found == texts_.end() ? empty : found->second;
}

void FTPSettingsViewController::setText(int tag, std::string value) {
    for (const Field& field : kFields)
        if (field.tag == tag) changeMember(field.key, texts_[tag], std::move(value));
    checkNextPageValidation();
}

void FTPSettingsViewController::setFtpServerType(int type) {
    changeMember("ftpServerType", ftpServerType_, type == kSftpServerType ? kSftpServerType : 0);
}

void FTPSettingsViewController::setAnonymousLoginEnabled(bool on) {
    changeMember("anonymousLoginEnabled", anonymous_, on);
    if (on) {
        setText(kUserTag, {});
        setText(kPasswordTag, {});
    }
    checkNextPageValidation();
}

void FTPSettingsViewController::setFtpProxyEnabled(bool on) {
    changeMember("ftpProxyEnabled", proxy_, on);
    if (!on) {
        setText(kProxyTag, {});
        setText(kProxyPortTag, {});
    }
    checkNextPageValidation();
}

void FTPSettingsViewController::setPassiveModeEnabled(bool on) {
    changeMember("passiveModeEnabled", passive_, on);
    checkNextPageValidation();
}

bool FTPSettingsViewController::checkNextPageValidation() {
    const bool complete =
        !text(kServerTag).empty() && isValidPortCompletely(text(kPortTag)) &&
        (anonymous_ || !text(kUserTag).empty()) &&
        (!proxy_ || (!text(kProxyTag).empty() && isValidPortCompletely(text(kProxyPortTag))));
    setNextPageIdentifier(complete ? PageId(kSummaryPage) : PageId());
    return complete;
}

void FTPSettingsViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(kTcpipPage);
    const auto& session = adapter();
    const ConnectionProfile* profile = session.editProfile();
    if (!profile) return;
    setText(kServerTag, profile->ftpServer());
    std::string port = profile->ftpPortText();
    // A new profile's port 0 shows empty, unless the user typed that "0" on an earlier visit.
    if (session.editMode() == AdapterController::kEditAdd && port == "0") {
        const auto typedZero =
            defaults() ? defaults()->value(LMApplicationDelegate::kFtpEnterZeroDefault) : std::nullopt;
        const std::string* text = typedZero ? typedZero->asString() : nullptr;
        if (!text || *text != "Y") port.clear();
    }
    setText(kPortTag, port);
    setText(kPathTag, profile->ftpPath());
    const int flags = profile->ftpFlags();
    setAnonymousLoginEnabled(flags & kAnonymousFlag);
    if (!anonymous_) {
        setText(kUserTag, profile->userID());
        setText(kPasswordTag, profile->password());
    }
    setPassiveModeEnabled(flags & kPassiveFlag);
    setFtpProxyEnabled(flags & kProxyFlag);
    if (proxy_) {
        setText(kProxyTag, profile->proxyServer());
        setText(kProxyPortTag, profile->proxyPortText());
    }
    if (flags & kSftpFlag) setFtpServerType(kSftpServerType);
    changeMember(
        "serverTypeSelectionEnabled", serverTypeSelectable_,
        session.settingMode() == kLm9SettingMode || session.settingMode() == kCameraEthernetSettingMode);
}

void FTPSettingsViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE1300_CAPTION"));
    setExplanation(localizedText("PAGE1300_EXPLANATION"));
    if (view()) {
        rc2KeyToValueWithOperation(*view(), 1);
        for (const Field& field : kFields)
            if (auto* control = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(field.tag))) {
                if (field.length)
                    useRomanCharacterFormatter(*control, field.length);
                else
                    control->setFormatter(std::make_shared<LMPortFormatterFTPSettings>());
                control->setDelegate(this);
            }
    }
    if (serverTypePopUp_) {
        serverTypePopUp_->removeAllItems();
        serverTypePopUp_->addItemsWithTitles({localizedText("STR_FTP"), localizedText("STR_SFTP")});
        serverTypePopUp_->bind("selectedIndex", *this, "ftpServerType");
        serverTypePopUp_->bind("enabled", *this, "serverTypeSelectionEnabled");
    }
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
    if (serverField_ && serverField_->window())
        serverField_->window()->makeFirstResponder(serverField_.get());
}

void FTPSettingsViewController::controlTextDidChange(orvel::ui::TextField& field) {
    setText(field.tag(), field.stringValue());
    if (field.tag() == kPortTag)
        if (auto* store = defaults())
            store->set(LMApplicationDelegate::kFtpEnterZeroDefault,
                       orvel::Value(field.stringValue() == "0" ? "Y" : "N"));
}

bool FTPSettingsViewController::shouldLeaveToNextPage(int) {
    if (view() && view()->window()) view()->window()->endEditing();
    return true;
}

void FTPSettingsViewController::detachFields() {
    if (serverTypePopUp_) {
        serverTypePopUp_->unbind("selectedIndex");
        serverTypePopUp_->unbind("enabled");
    }
    if (!view()) return;
    for (const Field& field : kFields)
        if (auto* control = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(field.tag))) {
            control->setDelegate(nullptr);
            control->setFormatter(nullptr);
        }
}

void FTPSettingsViewController::pageWillUnload(LMMainWindowController&) {
    if (view() && view()->window()) view()->window()->endEditing();
    detachFields();
    ConnectionProfile* profile = adapter().editProfile();
    if (!profile) return;
    int flags = 0;
    profile->setFtpServer(text(kServerTag));
    profile->setFtpPort(text(kPortTag).empty() ? "0" : text(kPortTag));
    profile->setFtpPath(text(kPathTag));
    if (ftpServerType_ == kSftpServerType) flags |= kSftpFlag;
    if (anonymous_) {
        flags |= kAnonymousFlag;
    } else {
        profile->setUserID(text(kUserTag));
        profile->setPassword(text(kPasswordTag));
    }
    if (proxy_) {
        flags |= kProxyFlag;
        profile->setProxyServer(text(kProxyTag));
        profile->setProxyPort(text(kProxyPortTag).empty() ? "0" : text(kProxyPortTag));
    }
    if (passive_) flags |= kPassiveFlag;
    profile->setFtpFlags(flags);
}

}  // namespace lumetra
