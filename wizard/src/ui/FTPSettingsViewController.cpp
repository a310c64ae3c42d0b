/*
 * Keeps an editable copy of a connection profile's FTP settings and ties it to the page's controls
 * through named properties. Loading fills the copy from the profile being edited, the setters work
 * on the copy alone, and unloading writes it back. One table of text fields drives the property
 * definitions, the lookups by tag, the formatters and the detaching. A change to a text, to the
 * anonymous or proxy switch or to passive mode works out the next page again from the whole copy.
 * The fields have this object as their delegate, so both unloading and destruction detach them.
 */
#include "FTPSettingsViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "FtpPortRule.h"
#include "FtpSettings.h"
#include "LMAlignment.h"
#include "LMApplicationDelegate.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "PageIdentifiers.h"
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

// pageDidLoad() and detachFields() find the controls by these numbers, so they must agree with the
// tags in the page's view; a field whose tag is not found gets no formatter and no delegate.
enum FieldTag : int {
    kServerTag = 1001,
    kPortTag = 1002,
    kPathTag = 1003,
    kUserTag = 1004,
    kPasswordTag = 1005,
    kProxyTag = 1006,
    kProxyPortTag = 1007,
};

// Ties a control's tag to its property key and to the string in FtpSettings that it edits. The
// member pointer lets text() and setText() serve all rows with the same code.
struct Field {
    int tag;
    const char* key;
    std::size_t length;  // 0: a port field
    std::string FtpSettings::*text;
};

// Tags must stay unique: setText() moves its value into the row that matches, so a second match
// would receive a moved-from string.
constexpr Field kFields[] = {
    {kServerTag, "ftpServerAdress", 254, &FtpSettings::server},
    {kPortTag, "ftpServerPortNumber", 0, &FtpSettings::port},
    {kPathTag, "ftpServerPath", 254, &FtpSettings::path},
    {kUserTag, "userName", 32, &FtpSettings::user},
    {kPasswordTag, "password", 32, &FtpSettings::password},
    {kProxyTag, "proxyServerAddress", 62, &FtpSettings::proxyServer},
    {kProxyPortTag, "proxyServerPortNumber", 0, &FtpSettings::proxyPort},
};

orvel::UserDefaults* defaults() { return orvel::ui::Application::shared().userDefaults(); }

}  // namespace

FTPSettingsViewController::FTPSettingsViewController() : LMPageViewController("FTPSettings") {
    for (const Field& field : kFields) {
        const int tag = field.tag;
        defineProperty(
            field.key, [this, tag] { return PropertyValue(text(tag)); },
            [this, tag](const PropertyValue& v) { setText(tag, v.toString()); });
    }
    // A value that is not a number counts as 0, which is plain FTP.
    defineProperty(
        "ftpServerType", [this] { return PropertyValue(ftpServerType()); },
        [this](const PropertyValue& v) { setFtpServerType(static_cast<int>(v.toInt().value_or(0))); });
    defineProperty(
        "anonymousLoginEnabled", [this] { return PropertyValue(settings_.anonymous); },
        [this](const PropertyValue& v) { setAnonymousLoginEnabled(v.toBool()); });
    defineProperty(
        "ftpProxyEnabled", [this] { return PropertyValue(settings_.proxy); },
        [this](const PropertyValue& v) { setFtpProxyEnabled(v.toBool()); });
    defineProperty(
        "passiveModeEnabled", [this] { return PropertyValue(settings_.passive); },
        [this](const PropertyValue& v) { setPassiveModeEnabled(v.toBool()); });
    defineProperty("serverTypeSelectionEnabled", [this] { return PropertyValue(serverTypeSelectable_); });
    // The computed keys from here on have no setter. Naming the stored keys they derive from lets
    // their observers follow, for instance, a flip of the anonymous switch.
    defineProperty("loginEnabled", [this] { return PropertyValue(!settings_.anonymous); });
    defineDependentKey("loginEnabled", {"anonymousLoginEnabled"});
    // True while a login is wanted and its password is still empty; the first character typed
    // turns it false, hence the dependence on two keys.
    defineProperty("showPasswordAnchor",
                   [this] { return PropertyValue(!settings_.anonymous && settings_.password.empty()); });
    defineDependentKey("showPasswordAnchor", {"anonymousLoginEnabled", "password"});
    defineProperty("loginLabelColor", [this] { return PropertyValue(labelColorFor(!settings_.anonymous)); });
    defineDependentKey("loginLabelColor", {"anonymousLoginEnabled"});
    defineProperty("proxyLabelColor", [this] { return PropertyValue(labelColorFor(settings_.proxy)); });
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
    // A sender that is not a button counts as switched off.
    const auto state = [](orvel::ui::Object& sender) {
        const auto* button = dynamic_cast<orvel::ui::Button*>(&sender);
        return button && button->state() == orvel::ui::OnState;
    };
    return {
        {"useAnonymousLoginCheckBoxChecked:", [this, state](auto& s) { setAnonymousLoginEnabled(state(s)); }},
        {"useFtpProxyCheckBoxChecked:", [this, state](auto& s) { setFtpProxyEnabled(state(s)); }},
        {"togglePassiveMode:", [this, state](auto& s) { setPassiveModeEnabled(state(s)); }}};
}

// The result is a reference, so an unknown tag needs a string that outlives the call: the static
// empty one.
const std::string& FTPSettingsViewController::text(int tag) const {
    static const std::string empty;
    for (const Field& field : kFields)
        if (field.tag == tag) return settings_.*field.text;
    return empty;
}

void FTPSettingsViewController::setText(int tag, std::string value) {
    for (const Field& field : kFields)
        if (field.tag == tag) changeMember(field.key, settings_.*field.text, std::move(value));
    checkNextPageValidation();
}

// Only kSftpServerType sets the flag; any other number, such as 2, is kept as FTP and reads back
// as 0.
void FTPSettingsViewController::setFtpServerType(int type) {
    changeMember("ftpServerType", settings_.sftp, type == kSftpServerType);
}

// Going anonymous drops the user name and password, and switching back does not restore them. The
// closing check matters for switching off, where no setText() call has run it.
void FTPSettingsViewController::setAnonymousLoginEnabled(bool on) {
    changeMember("anonymousLoginEnabled", settings_.anonymous, on);
    if (on) {
        setText(kUserTag, {});
        setText(kPasswordTag, {});
    }
    checkNextPageValidation();
}

// Clears in the opposite case to the anonymous switch: the proxy texts go when the option is
// turned off.
void FTPSettingsViewController::setFtpProxyEnabled(bool on) {
    changeMember("ftpProxyEnabled", settings_.proxy, on);
    if (!on) {
        setText(kProxyTag, {});
        setText(kProxyPortTag, {});
    }
    checkNextPageValidation();
}

void FTPSettingsViewController::setPassiveModeEnabled(bool on) {
    changeMember("passiveModeEnabled", settings_.passive, on);
    checkNextPageValidation();
}

// An empty result is passed on as well, so a next page set earlier does not linger once an entry
// it depended on is deleted.
bool FTPSettingsViewController::checkNextPageValidation() {
    const auto next = ftpSettingsNextPage(settings_);
    setNextPageIdentifier(next);
    return next.has_value();
}

void FTPSettingsViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(pages::kTcpipSettings);
    const auto& session = adapter();
    const ConnectionProfile* profile = session.editProfile();
    if (!profile) return;
    // A new profile's port 0 shows empty, unless the user typed that "0" on an earlier visit.
    bool showZeroPort = session.editMode() != AdapterController::kEditAdd;
    if (!showZeroPort) {
        const auto typedZero =
            defaults() ? defaults()->value(LMApplicationDelegate::kFtpEnterZeroDefault) : std::nullopt;
        // No store, no entry, a value that is not a string or any text but "Y" leaves the zero
        // port hidden.
        const std::string* text = typedZero ? typedZero->asString() : nullptr;
        showZeroPort = text && *text == "Y";
    }
    // Held apart from settings_, because the switch setters below may clear texts there. The loop
    // then fills the texts from this untouched copy, and its last setText() checks the next page
    // against the full set.
    const FtpSettings shown = ftpSettingsOf(*profile, showZeroPort);
    // The switches first: turning one off clears its texts.
    setAnonymousLoginEnabled(shown.anonymous);
    setPassiveModeEnabled(shown.passive);
    setFtpProxyEnabled(shown.proxy);
    setFtpServerType(shown.sftp ? kSftpServerType : 0);
    for (const Field& field : kFields) setText(field.tag, shown.*field.text);
    changeMember("serverTypeSelectionEnabled", serverTypeSelectable_,
                 ftpServerTypeSelectable(session.settingMode()));
}

void FTPSettingsViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE1300_CAPTION"));
    setExplanation(localizedText("PAGE1300_EXPLANATION"));
    if (view()) {
        rc2KeyToValueWithOperation(*view(), 1);
        for (const Field& field : kFields)
            if (auto* control = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(field.tag))) {
                // Length 0 picks the port formatter; other rows hand their own length to the roman
                // character formatter, such as 254 for the server and 32 for the user name.
                if (field.length)
                    useRomanCharacterFormatter(*control, field.length);
                else
                    control->setFormatter(std::make_shared<LMPortFormatterFTPSettings>());
                control->setDelegate(this);
            }
    }
    if (serverTypePopUp_) {
        serverTypePopUp_->removeAllItems();
        // The order carries meaning: the bound index is stored as the server type, so FTP must be
        // item 0 and SFTP item 1, the value of kSftpServerType.
        serverTypePopUp_->addItemsWithTitles({localizedText("STR_FTP"), localizedText("STR_SFTP")});
        serverTypePopUp_->bind("selectedIndex", *this, "ftpServerType");
        serverTypePopUp_->bind("enabled", *this, "serverTypeSelectionEnabled");
    }
    // Comes after the texts and pop-up titles are in place, since fitting the controls depends on
    // them.
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
    if (serverField_ && serverField_->window())
        serverField_->window()->makeFirstResponder(serverField_.get());
}

// For the port it also records whether the text is exactly "0": typing "0" stores "Y", going on to
// "02" stores "N". pageWillLoad() reads this mark to tell a typed zero from a port never entered.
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

// Undoes what pageDidLoad() attached. The destructor can still call it, as the base class and its
// view outlive the destructor's body.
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

// The order matters: editing ends while this object is still the fields' delegate, so a last
// change can reach settings_; only then are the fields detached and the copy stored. Without an
// edited profile the entries are not stored.
void FTPSettingsViewController::pageWillUnload(LMMainWindowController&) {
    if (view() && view()->window()) view()->window()->endEditing();
    detachFields();
    if (ConnectionProfile* profile = adapter().editProfile()) storeFtpSettings(settings_, *profile);
}

}  // namespace lumetra
