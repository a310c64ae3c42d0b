/*
 * Loads the edit profile's wireless values into five lists and two text fields and writes them
 * back on unload. Choosing a network type refills the authentication list, whose choice refills
 * the encryption list, whose choice turns the key and its index on or off; observers on the lists
 * drive this chain. They also copy the chosen numbers into caches_, from which the profile is
 * written at the end. The lists must be attached, filled and observed before the profile's values
 * are selected, because a later list has the right rows only after the earlier choice has been
 * handled.
 */
#include "WirelessSettingsViewController.h"

#include <algorithm>
#include <limits>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMColors.h"
#include "LMMainWindowController.h"
#include "LMValidationFormatter.h"
#include "PageIdentifiers.h"
#include "ProfileChoices.h"
#include "Rc2/OvRc2Additions.h"
#include "TextFormat.h"
#include "WirelessKeyRule.h"
#include "WirelessSettings.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<WirelessSettingsViewController> kRegistration;

// The tags tell the two fields apart in controlTextDidChange. The key field has no outlet, so its
// tag is also the way to find it.
constexpr int kNetworkNameTag = 1001;
constexpr int kKeyTag = 1002;
constexpr std::size_t kNetworkNameLength = 32;
const std::vector<std::string> kKeyIndexTexts{"1", "2", "3", "4"};

}  // namespace

// The three colours hold no state: they are worked out from their flags when read. The dependent
// keys make a change of a flag count as a change of its colour, so a label bound to the colour
// follows.
WirelessSettingsViewController::WirelessSettingsViewController() : LMPageViewController("WirelessSettings") {
    defineProperty(
        "networkName", [this] { return PropertyValue(networkName_); },
        [this](const PropertyValue& v) { setNetworkName(v.toString()); });
    defineProperty(
        "keycode", [this] { return PropertyValue(keycode_); },
        [this](const PropertyValue& v) { setKeycode(v.toString()); });
    defineProperty("canSelectChannels", [this] { return PropertyValue(canSelectChannels_); });
    defineProperty("enableKeycode", [this] { return PropertyValue(enableKeycode_); });
    defineProperty("canSelectIndexes", [this] { return PropertyValue(canSelectIndexes_); });
    defineProperty("channelColor", [this] { return PropertyValue(labelColorFor(canSelectChannels_)); });
    defineProperty("keycodeColor", [this] { return PropertyValue(labelColorFor(enableKeycode_)); });
    defineProperty("indexColor", [this] { return PropertyValue(labelColorFor(canSelectIndexes_)); });
    defineDependentKey("channelColor", {"canSelectChannels"});
    defineDependentKey("keycodeColor", {"enableKeycode"});
    defineDependentKey("indexColor", {"canSelectIndexes"});
}

// The fields hold a plain pointer to this page and may outlive it if the view is kept elsewhere,
// so the pointer is taken back here.
WirelessSettingsViewController::~WirelessSettingsViewController() {
    if (auto* field = networkNameField_.get()) field->setDelegate(nullptr);
    if (view())
        if (auto* key = dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kKeyTag)))
            key->setDelegate(nullptr);
}

std::map<std::string, LMPageViewController::Outlet> WirelessSettingsViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["keyCountField"] = outletInto(keyCountField_);
    all["keyErrorField"] = outletInto(keyErrorField_);
    all["networkNameTextField"] = outletInto(networkNameField_);
    all["labelContainer"] = outletInto(labelContainer_);
    all["controlContainer"] = outletInto(controlContainer_);
    // Indexing popUps_ creates an empty entry for the outlet to fill. A std::map keeps references
    // to its entries valid while others are added, so the earlier outlets stay good.
    for (const char* name :
         {"modesPopUp", "channelsPopUp", "mechanismsPopUp", "encryptionsPopUp", "keyIndexPopUp"})
        all[name] = outletInto(popUps_[name]);
    return all;
}

void WirelessSettingsViewController::setNetworkName(std::string name) {
    changeMember("networkName", networkName_, std::move(name));
    updateNext();
}

// The key is counted and checked again even when the text is the same, since the encryption it is
// judged by may have changed.
void WirelessSettingsViewController::setKeycode(std::string key) {
    changeMember("keycode", keycode_, std::move(key));
    keycodeChanged();
}

void WirelessSettingsViewController::setCanSelectChannels(bool on) {
    changeMember("canSelectChannels", canSelectChannels_, on);
    channels_.controller().setEditable(on);
}

void WirelessSettingsViewController::setEnableKeycode(bool on) {
    changeMember("enableKeycode", enableKeycode_, on);
}

void WirelessSettingsViewController::setCanSelectIndexes(bool on) {
    changeMember("canSelectIndexes", canSelectIndexes_, on);
    keyIndexes_.controller().setEditable(on);
}

void WirelessSettingsViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(pages::kProfileName);
    setHelpURL("html/dialog50.html");
}

void WirelessSettingsViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE1100_CAPTION"));
    setExplanation(localizedText("PAGE1100_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    auto* keyField = view() ? dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kKeyTag)) : nullptr;
    if (networkNameField_) {
        useRomanCharacterFormatter(*networkNameField_, kNetworkNameLength);
        networkNameField_->setDelegate(this);
    }
    if (keyField) {
        // Typing has no practical length limit here; the length is left to the rule of the
        // selected encryption.
        useRomanCharacterFormatter(*keyField, std::numeric_limits<std::size_t>::max());
        keyField->setDelegate(this);
    }

    // The widths must be read before the lists are filled and realign first runs, as they serve
    // there as the least width.
    for (const char* name : {"channelsPopUp", "keyIndexPopUp"})
        if (const auto& popUp = popUps_[name])
            numberPopUpWidths_.emplace_back(popUp.get(), popUp->frame().width());
    modes_.attach(popUps_["modesPopUp"]);
    channels_.attach(popUps_["channelsPopUp"]);
    mechanisms_.attach(popUps_["mechanismsPopUp"]);
    encryptions_.attach(popUps_["encryptionsPopUp"]);
    keyIndexes_.attach(popUps_["keyIndexPopUp"]);
    modes_.setChoices(networkTypeChoices());
    // Without an edit profile the page thus starts with no network type chosen.
    modes_.clearSelection();
    channels_.setNumberTexts(channelTexts());
    keyIndexes_.setNumberTexts(kKeyIndexTexts);
    setCanSelectChannels(false);
    setCanSelectIndexes(false);

    // Observing starts after the lists are filled and before the profile's values are selected, so
    // that those selections run the same handlers as a user's choice.
    listObservations_.push_back(
        modes_.controller().observe("selection.type", [this](const auto&) { networkTypeChanged(); }));
    listObservations_.push_back(
        mechanisms_.controller().observe("selection.type", [this](const auto&) { mechanismChanged(); }));
    listObservations_.push_back(
        encryptions_.controller().observe("selection.type", [this](const auto&) { encryptionChanged(); }));
    // A lost selection leaves the last channel in the cache; the key index below works the same
    // way.
    listObservations_.push_back(channels_.controller().observe("selection", [this](const auto&) {
        if (const auto channel = channels_.selectedType()) caches_["channel"] = *channel;
    }));
    listObservations_.push_back(keyIndexes_.controller().observe("selection", [this](const auto&) {
        if (const auto index = keyIndexes_.selectedType()) caches_["index"] = *index;
    }));

    if (const ConnectionProfile* profile = adapter().editProfile()) {
        // From here the order matters: network type, then authentication, then encryption, then
        // key. Selecting the type refills the authentication list, and looking up the profile's
        // value before that would search the wrong rows.
        modes_.select(modes_.indexOfType(profile->lanMode()), 0);
        const auto& texts = channelTexts();
        const auto channel = std::find(texts.begin(), texts.end(), profile->channelText());
        // A channel outside the list selects the first, channel 1.
        channels_.select(
            channel == texts.end() ? std::nullopt : std::optional<std::size_t>(channel - texts.begin()), 0);
        if (const auto number = channels_.selectedType()) caches_["channel"] = *number;
        mechanisms_.select(mechanisms_.indexOfType(profile->authenticationType()), 0);
        // An encryption that the chosen authentication does not offer gives way to WEP64. If that
        // is not offered either, the list keeps the selection it already has.
        auto encryption = encryptions_.indexOfType(profile->encriptionMode());
        if (!encryption) encryption = encryptions_.indexOfType(kWep64);
        if (encryption) encryptions_.select(encryption, 0);
        setNetworkName(profile->ssid());
        // The key comes after the encryption because encryptionChanged sets enableKeycode_ and
        // empties the key when none is used; a key set earlier could be lost.
        if (enableKeycode_) setKeycode(profile->encriptionKey());
        const int index = wirelessKeyIndexShown(profile->keyIndex());
        caches_["index"] = index;
        keyIndexes_.select(keyIndexes_.indexOfType(index), 0);
    }
    // Brings the counter, the message and Next up to date also when there is no profile or no key
    // was set above.
    keycodeChanged();
    realign();
    if (networkNameField_ && networkNameField_->window())
        networkNameField_->window()->makeFirstResponder(networkNameField_.get());
}

void WirelessSettingsViewController::realign() {
    alignmentLeftToRight({labelContainer_.get(), controlContainer_.get()});
    // A pop-up of one or two digits, fitted, is narrower than GTK draws a pop-up's arrow and
    // padding: the number lists keep the width the interface file gives them.
    for (const auto& [popUp, width] : numberPopUpWidths_) {
        auto frame = popUp->frame();
        // For example, a list that was 60 wide and is fitted to 40 goes back to 60, while one
        // fitted to 75 stays at 75.
        frame.size.width = std::max(frame.size.width, width);
        popUp->setFrame(frame);
    }
}

// No selection counts as 0, and that 0 is cached too, unlike the channel, index and encryption,
// which keep their last value.
void WirelessSettingsViewController::networkTypeChanged() {
    const int mode = modes_.selectedType().value_or(0);
    mechanisms_.setChoices(authenticateMechanismsWithMode(mode));
    setCanSelectChannels(wirelessChannelSelectable(mode));
    caches_["mode"] = mode;
    realign();
}

void WirelessSettingsViewController::mechanismChanged() {
    const int mechanism = mechanisms_.selectedType().value_or(0);
    encryptions_.setChoices(encryptionTypesWithMechanism(mechanism));
    caches_["mechanism"] = mechanism;
    realign();
}

// Both branches end in keycodeChanged, as setKeycode calls it. A switch to an encryption without a
// key empties the field; a switch between two that use one keeps the text and checks it by the new
// rule. The flags are set first because updateNext reads enableKeycode_.
void WirelessSettingsViewController::encryptionChanged() {
    const std::optional<int> encryption = encryptions_.selectedType();
    setCanSelectIndexes(wirelessKeyIndexSelectable(encryption));
    setEnableKeycode(wirelessKeyInUse(encryption));
    if (encryption) caches_["encryption"] = *encryption;
    if (!wirelessKeyInUse(encryption))
        setKeycode({});
    else
        keycodeChanged();
}

void WirelessSettingsViewController::keycodeChanged() {
    if (keyCountField_) {
        const std::size_t length = orvel::ui::characterCount(keycode_);
        // Lengths 0 and 1 take the singular text, and 0 is hidden below; a key "ab" gives the
        // plural text with "2".
        keyCountField_->setStringValue(
            formatWithObject(localizedText(length < 2 ? "STR_CHAR_COUNT_ONE" : "STR_CHAR_COUNT_MANY"),
                             std::to_string(length)));
        keyCountField_->sizeToFit();
        keyCountField_->setHidden(keycode_.empty());
    }
    std::string reason;
    const int error = validateKeycode(&reason);
    // Some errors may be held back while the user is still typing; shouldLeaveToNextPage shows the
    // message for whichever error remains.
    showKeyError(showsKeyMessageWhileTyping(error), reason);
    updateNext();
}

void WirelessSettingsViewController::showKeyError(bool shown, const std::string& text) {
    if (!keyErrorField_) return;
    if (shown) keyErrorField_->setStringValue(text);
    keyErrorField_->setHidden(!shown);
}

void WirelessSettingsViewController::updateNext() {
    // The encryption is not passed on, so an enabled Next does not mean that the key meets its
    // rule. That is settled in shouldLeaveToNextPage.
    setNextPageIdentifier(wirelessSettingsNextPage(networkName_, keycode_, enableKeycode_));
}

int WirelessSettingsViewController::validateKeycode(std::string* reason) const {
    // Several or no selected rows take the WEP64 rule, as the rule table says.
    const std::optional<int> encryption = encryptions_.selectedType();
    const int error = wirelessKeyError(encryption, keycode_);
    // On a valid key `reason` is left untouched; a rule without a message gives an empty text.
    if (error != kKeyValid && reason) {
        const char* key = wirelessKeyRule(encryption).messageKey;
        *reason = key ? localizedText(key) : std::string();
    }
    return error;
}

void WirelessSettingsViewController::controlTextDidChange(orvel::ui::TextField& field) {
    if (field.tag() == kKeyTag)
        setKeycode(field.stringValue());
    else if (field.tag() == kNetworkNameTag)
        setNetworkName(field.stringValue());
}

bool WirelessSettingsViewController::shouldLeaveToNextPage(int) {
    // Ending the edit first lets text still being entered reach the page before the key is
    // checked.
    if (networkNameField_ && networkNameField_->window()) networkNameField_->window()->endEditing();
    std::string reason;
    if (validateKeycode(&reason) == kKeyValid) return true;
    showKeyError(true, reason);
    return false;
}

void WirelessSettingsViewController::pageWillUnload(LMMainWindowController&) {
    // The observers go first: otherwise detaching the lists could run the handlers, which might
    // empty the key or overwrite caches_ just before both are saved.
    listObservations_.clear();
    for (LMChoiceList* list : {&modes_, &channels_, &mechanisms_, &encryptions_, &keyIndexes_})
        list->attach(nullptr);
    ConnectionProfile* profile = adapter().editProfile();
    if (!profile) return;
    // Back keeps the values as well, so page 800 and a later visit see them.
    const auto cached = [this](const char* key) {
        // A value that was never chosen is saved as 0, and looking it up with find adds no entry
        // to the cache.
        const auto found = caches_.find(key);
        return found == caches_.end() ? 0 : found->second;
    };
    profile->setSsid(networkName_);
    profile->setLanMode(cached("mode"));
    profile->setAuthenticationType(cached("mechanism"));
    profile->setEncriptionMode(cached("encryption"));
    profile->setChannel(cached("channel"));
    profile->setEncriptionKey(keycode_);
    profile->setKeyIndex(cached("index"));
}

}  // namespace lumetra
