/*
 * Edits the destination folder and the viewing program kept in a preference file. The constructor
 * loads the file into an Options object, which the folder field edits by key, while the program is
 * held apart in appType_ and follows the pop-up's selection. Each change of the folder goes
 * through followFolderTest, which decides whether Next is available. Leaving by Next commits the
 * field, saves both values and keeps the outcome text for the result page; leaving by Back
 * discards the edit.
 */
#include "SelectDestinationFolderViewController.h"

#include <unistd.h>

#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "OvtPictureChoices/LumetraPreferences.h"
#include "OvtPictureChoices/ViewerConfiguration.h"
#include "ProfileChoices.h"
#include "Rc2/OvRc2Additions.h"
#include "TextFormat.h"
#include "orvel/ui/controllers.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace fs = std::filesystem;
using orvel::ui::PropertyValue;

namespace {

const PageRegistration<SelectDestinationFolderViewController> kRegistration;

// Shared by all pages of this kind and read in pageDidLoad, so a change takes effect at the next
// load. Empty means the default file.
fs::path g_viewerConfiguration;

const std::string kFolderKey(ovt::kDestinationFolderPathKey);

}  // namespace

// The preference file's content as the object the folder field edits through `prefefence`.
class SelectDestinationFolderViewController::Options : public orvel::ui::Object {
public:
    Options() {
        defineProperty(
            kFolderKey, [this] { return PropertyValue(folder()); },
            [this](const PropertyValue& value) {
                // Replaces this one entry only; the other values read from the preference file
                // stay in the dictionary and are passed on when it is saved.
                values_.insert_or_assign(kFolderKey, orvel::Value(value.toString()));
            });
    }
    std::string className() const override { return "LumetraPreferenceOptions"; }

    const orvel::Value::Dictionary& values() const { return values_; }
    // The whole dictionary is swapped, which bypasses the property's setter, so observers of the
    // folder key are told by hand, before and after the change.
    void setValues(orvel::Value::Dictionary values) {
        willChangeValueForKey(kFolderKey);
        values_ = std::move(values);
        didChangeValueForKey(kFolderKey);
    }
    // A missing entry and one that is not a string both read as an empty folder.
    std::string folder() const {
        const auto found = values_.find(kFolderKey);
        const std::string* text = found == values_.end() ? nullptr : found->second.asString();
        return text ? *text : std::string();
    }

private:
    orvel::Value::Dictionary values_;
};

SelectDestinationFolderViewController::SelectDestinationFolderViewController()
    : LMPageViewController("SelectDestinationFolder"),
      places_(destinationPlacesOf(getuid())),
      options_(std::make_shared<Options>()) {
    defineProperty("options", [this] { return PropertyValue(std::shared_ptr<orvel::ui::Object>(options_)); });
    defineProperty("appType", [this] { return PropertyValue(appType_); });
    // Has to come after the initializers, because it needs both places_ and options_.
    loadPreference();
}

SelectDestinationFolderViewController::~SelectDestinationFolderViewController() {
    // The field is shared and may outlive the page, so it must not keep a pointer to it. This
    // covers a page destroyed without pageWillUnload.
    if (destinationFolderTextField_) destinationFolderTextField_->setDelegate(nullptr);
}

void SelectDestinationFolderViewController::setViewerConfigurationFile(fs::path file) {
    g_viewerConfiguration = std::move(file);
}

std::map<std::string, LMPageViewController::Outlet> SelectDestinationFolderViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["prefefence"] = outletInto(prefefence_);
    all["explanationLabel"] = outletInto(explanationLabel_);
    all["settingContainer"] = outletInto(settingContainer_);
    all["destinationFolderTextField"] = outletInto(destinationFolderTextField_);
    all["showWithAppTextLabel"] = outletInto(showWithAppTextLabel_);
    all["showWithAppPopUpButton"] = outletInto(showWithAppPopUp_);
    return all;
}

std::map<std::string, orvel::ui::Action> SelectDestinationFolderViewController::actions() {
    return {{"browseFolderButtonClicked:", [this](orvel::ui::Object&) { browseFolderButtonClicked(); }}};
}

const orvel::Value::Dictionary& SelectDestinationFolderViewController::options() const {
    return options_->values();
}

void SelectDestinationFolderViewController::setOptions(orvel::Value::Dictionary options) {
    options_->setValues(std::move(options));
}

// For an unknown user there is no file to read, and the options become an empty dictionary.
void SelectDestinationFolderViewController::loadPreference() {
    setOptions(places_ ? loadDestinationPreferences(*places_) : orvel::Value::Dictionary());
}

// Without places nothing is written, the result is false and damaged stays untouched. The program
// comes from appType_, not from the dictionary.
bool SelectDestinationFolderViewController::savePreference(std::optional<orvel::DamagedFile>* damaged) {
    return places_ && saveDestinationPreferences(places_->preferenceFile, options(), appType_, damaged);
}

void SelectDestinationFolderViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(pages::kSelectAction);
    // Only a starting value: the folder test at the end of pageDidLoad replaces it.
    setNextPageIdentifier(pages::kResult);
}

void SelectDestinationFolderViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeName({});
    setCaption(localizedText("PAGE0550_CAPTION"));
    setExplanation(localizedText("PAGE0550_EXPLANATION"));
    if (view()) {
        rc2KeyToValueWithOperation(*view(), 1);
        // A tag that is absent or belongs to something other than a control is skipped.
        for (const int tag : {kBrowseButtonTag, kShowWithAppLabelTag})
            if (auto* control = dynamic_cast<orvel::ui::Control*>(view()->viewWithTag(tag)))
                sizeToFitIfWidened(*control);
    }
    if (destinationFolderTextField_) {
        destinationFolderTextField_->setDelegate(this);
        if (auto* window = destinationFolderTextField_->window())
            window->makeFirstResponder(destinationFolderTextField_.get());
    }
    if (showWithAppTextLabel_) showWithAppTextLabel_->setStringValue(localizedText("STR_SHOW_ORVEL_APP"));

    // Only the programs the plug-in can start are offered.
    const ovt::ViewerCommands programs = ovt::ReadViewerCommands(
        g_viewerConfiguration.empty() ? ovt::ViewerConfigurationFile() : g_viewerConfiguration);
    // A file that names no program counts as kShowInNeither. The stored choice and what is
    // installed together decide the rows offered and the one selected, which can therefore differ
    // from the stored one.
    const ApplicationChoices offered = applicationChoices(
        ovt::ShowWithAppOf(options()).value_or(ovt::kShowInNeither), ovt::IsInstalledProgram(programs.viewer),
        ovt::IsInstalledProgram(programs.rawEditor));
    std::vector<Choice> rows;
    for (const int type : offered.types) rows.push_back({applicationNameKey(type), type});
    appArray_.attach(showWithAppPopUp_);
    appArray_.setChoices(rows);
    // Selecting comes before observing, so filling the list and the first selection are not
    // reported back; appType_ is set directly. From then on the pop-up's changes arrive through
    // the observation.
    selectApplication(offered.selected);
    appTypeObservation_ = appArray_.controller().observe("selection.type", [this](const auto&) {
        // An empty selection leaves the last program in place.
        if (const auto type = appArray_.selectedType()) setAppType(*type);
    });

    if (view()) {
        auto* popUp = view()->viewWithTag(kShowWithAppPopUpTag);
        alignmentTopToBottom(
            {explanationLabel_.get(), settingContainer_.get(), showWithAppTextLabel_.get(), popUp});
        alignmentLeftToRight({popUp});
    }
    // A folder the plug-in would not take (a relative path, one that is gone) keeps Next off.
    followFolderTest(options_->folder());
}

// The row is looked up by type because its position depends on which programs are offered.
void SelectDestinationFolderViewController::selectApplication(int type) {
    setAppType(type);
    appArray_.select(appArray_.indexOfType(type), 0);
}

void SelectDestinationFolderViewController::pageWillUnload(LMMainWindowController&) {
    if (destinationFolderTextField_) destinationFolderTextField_->setDelegate(nullptr);
    // The observation ends before the pop-up is detached, so that a selection lost by detaching
    // cannot change appType_.
    appTypeObservation_.reset();
    appArray_.attach(nullptr);
}

// Serves typed text, a folder chosen in the panel and the folder shown at load, so the three are
// judged alike.
void SelectDestinationFolderViewController::followFolderTest(std::string_view path) {
    const FolderCheck check = destinationFolderCheck(path);
    setNextPageIdentifier(check.next);
    // Next off says why under the field, so that a person knows what to change.
    auto* reason =
        view() ? dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kFolderReasonTag)) : nullptr;
    // Next has been set by now, so a view without the reason label loses only the explanation.
    if (!reason) return;
    reason->setStringValue(check.reasonKey ? localizedText(*check.reasonKey) : std::string());
    // A usable folder has no reason key, which gives an empty text and hides the label again.
    reason->setHidden(reason->stringValue().empty());
}

// Tests the text in the field and not the options, which may not have the edit until it is
// committed.
void SelectDestinationFolderViewController::controlTextDidChange(orvel::ui::TextField& field) {
    followFolderTest(field.stringValue());
}

// Committing comes first, since savePreference writes the options and would otherwise miss text
// still being edited. A failed save does not hold the person here: the result is true either way
// and the result page reports the failure.
bool SelectDestinationFolderViewController::shouldLeaveToNextPage(int) {
    if (prefefence_) prefefence_->commitEditing();
    // Set when saving reports a damaged file. The explanation then names the place it was kept at
    // or, if keptAs is empty, the file itself.
    std::optional<orvel::DamagedFile> damaged;
    // The outcome is stored first because the choice of text below reads succeeded_.
    setSucceeded(savePreference(&damaged));
    std::string explanation =
        localizedText(succeeded_ ? "PAGE1500_EXPLANATION_FOLDER" : "PAGE1500_EXPLANATION_FOLDER_FAIL");
    // The page showed a file that could not be read as missing: the person learns which it was
    // and where it went.
    if (damaged)
        explanation +=
            " " + formatWithObject(
                      localizedText(damaged->keptAs.empty() ? "PAGE1500_EXPLANATION_FOLDER_DAMAGED_LEFT"
                                                            : "PAGE1500_EXPLANATION_FOLDER_DAMAGED_KEPT"),
                      (damaged->keptAs.empty() ? damaged->file : damaged->keptAs).string());
    setStatusExplanation(std::move(explanation));
    return true;
}

// The folder field's pending edit must not reach the options; changes already made there are not
// undone.
bool SelectDestinationFolderViewController::shouldLeaveToBackPage(int) {
    if (prefefence_) prefefence_->discardEditing();
    return true;
}

void SelectDestinationFolderViewController::browseFolderButtonClicked() {
    auto* window = windowController();
    if (!window) return;
    auto panel = std::make_shared<orvel::ui::OpenPanel>();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    // The panel opens at the folder held in the options, so text typed but not yet committed does
    // not count.
    panel->setDirectory(options_->folder());
    // The completion keeps the panel until it ran; the page may be gone by then.
    panel->beginSheetModal(*window->window(), liveness_.guard([this, panel](int returnCode) {
        browseFolderSelectionDidEnd(*panel, returnCode);
    }));
}

// A cancelled panel or one without a choice changes neither the folder nor the state of Next.
void SelectDestinationFolderViewController::browseFolderSelectionDidEnd(orvel::ui::OpenPanel& panel,
                                                                        int returnCode) {
    if (returnCode != orvel::ui::PanelOK || panel.urls().empty()) return;
    const std::string chosen = panel.urls().front().string();
    // Going through the key, and not through the dictionary, lets whatever is bound to the folder
    // follow. The test is then called directly, without relying on the field to report a change.
    options_->setValueForKey(kFolderKey, PropertyValue(chosen));
    followFolderTest(chosen);
}

}  // namespace lumetra
