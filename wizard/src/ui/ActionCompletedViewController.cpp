/*
 * Takes over the result of the page before it, shows it, and turns the chosen action into closing
 * the wizard or into a camera release that ends in a move. pageWillLoad reads the outgoing page
 * while it is still the current one and builds the sequences; pageDidLoad prepares the view and
 * borrows the window's explanation field, which pageWillUnload gives back. The export runs beside
 * this, from the button through a save panel to a document written from the profile found by name.
 */
#include "ActionCompletedViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/PrintProfileXML.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "LMPageActionResultHolder.h"
#include "Rc2/OvRc2Additions.h"
#include "ResultPageRules.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

using orvel::ui::Color;
using orvel::ui::PropertyValue;

namespace {

const PageRegistration<ActionCompletedViewController> kRegistration;

void showExportFailure() {
    orvel::ui::Alert alert;
    alert.setMessageText(localizedText("STR_ERR_PROFILE_EXPORT"));
    alert.setInformativeText({});
    alert.addButtonWithTitle(localizedText("STR_OK_MAC"));
    alert.runModal();
}

}  // namespace

ActionCompletedViewController::ActionCompletedViewController() : LMPageViewController("ActionCompleted") {
    // The first three properties have a getter only, so their values change through this class
    // alone; the profile name can also be set by key.
    defineProperty("canSaveProfile", [this] { return PropertyValue(canSaveProfile_); });
    defineProperty("enableSaving", [this] { return PropertyValue(enableSaving_); });
    defineProperty("explanationColor", [this] { return PropertyValue(explanationColor_); });
    // The saving page hands the stored profile's name over by key as it gives way to this page.
    defineProperty(
        "savingProfileName",
        [this] { return savingProfileName_ ? PropertyValue(*savingProfileName_) : PropertyValue(); },
        [this](const PropertyValue& value) {
            // A none value clears the name, and the save panel then opens with an empty name
            // field.
            setSavingProfileName(value.isNone() ? std::nullopt : std::optional(value.toString()));
        });
}

ActionCompletedViewController::~ActionCompletedViewController() = default;

std::map<std::string, LMPageViewController::Outlet> ActionCompletedViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["actions"] = outletInto(actions_);
    return all;
}

std::map<std::string, orvel::ui::Action> ActionCompletedViewController::actions() {
    return {{"showProfileSavingPanel:", [this](orvel::ui::Object&) { showProfileSavingPanel(); }}};
}

void ActionCompletedViewController::setSavingProfileName(std::optional<std::string> name) {
    changeMember("savingProfileName", savingProfileName_, std::move(name));
}

void ActionCompletedViewController::pageWillLoad(LMMainWindowController& controller) {
    const auto* previous =
        dynamic_cast<const LMPageActionResultHolder*>(controller.currentViewController().get());
    // The cast gives null both when there is no current page and when that page holds no result.
    // Either way this throws before a member of this page has changed.
    if (!previous)
        throw orvel::ui::NamedException(kPageViewChangeException,
                                        "previous page view controller is not conforms to protocol.");
    sequences_ = std::make_unique<AdapterSequences>(adapter());
    sequences_->onCameraReleased([this] { cameraDidRelease(); });
    const bool succeeded = previous->succeeded();
    setCaption(localizedText(resultCaptionKey(succeeded)));
    if (!succeeded) setExplanationColor(Color::red_());
    setExplanation(previous->statusExplanation());
    setBackPageIdentifier(std::nullopt);
    // Next does not follow this identifier by itself: shouldLeaveToNextPage returns false, and
    // cameraDidRelease makes the move.
    setNextPageIdentifier(pages::kSelectHardware);
    // A failed profile task gives an export that is offered but not enabled; with edit mode none
    // there is no offer, even after a success.
    const ResultExport offer = resultExport(adapter().editMode(), succeeded);
    changeMember("canSaveProfile", canSaveProfile_, offer.offered);
    changeMember("enableSaving", enableSaving_, offer.enabled);
}

void ActionCompletedViewController::pageDidLoad(LMMainWindowController& controller) {
    // The titles set here are keys, so this must run before the view is localised, or the keys
    // themselves would stay on screen.
    if (actions_) {
        if (auto* cell = actions_->cellWithTag(kCloseWizardTag)) cell->setTitle("STR_CLOSE_WIZARD");
        if (auto* cell = actions_->cellWithTag(kContinueWizardTag)) cell->setTitle("STR_CONTINUE_WIZARD");
    }
    if (view()) {
        // Localising the view turns the cells' keys into their texts with the rest.
        rc2KeyToValueWithOperation(*view(), 1);
        auto* exportButton = dynamic_cast<orvel::ui::Control*>(view()->viewWithTag(1002));
        if (exportButton) sizeToFitIfWidened(*exportButton);
        // Aligned last, because localising and the resizing above can change the sizes it has to
        // work with.
        alignmentTopToBottom({view()->viewWithTag(1001), actions_.get(), exportButton});
    }
    // The window shows the explanation; in red when the task failed.
    windowExplanation_ = dynamic_cast<orvel::ui::TextField*>(
        controller.window()->contentView()->viewWithTag(kWindowExplanationTag));
    if (windowExplanation_) {
        // Saved before the binding takes over the colour, because pageWillUnload needs the old
        // value to restore it.
        windowExplanationColor_ = windowExplanation_->textColor();
        windowExplanation_->bind("textColor", *this, "explanationColor");
    }
}

void ActionCompletedViewController::pageWillUnload(LMMainWindowController&) {
    sequences_.reset();
    if (windowExplanation_) {
        // The binding goes first, so that the restored colour no longer depends on
        // explanationColor. The field belongs to the window and outlives this page's use of it, so
        // the pointer is cleared as well.
        windowExplanation_->unbind("textColor");
        windowExplanation_->setTextColor(windowExplanationColor_);
        windowExplanation_ = nullptr;
    }
}

bool ActionCompletedViewController::shouldLeaveToNextPage(int) {
    // Without the matrix the page acts as if continue were chosen, and a tag other than close is
    // treated the same way below.
    const int action = actions_ ? actions_->selectedTag() : kContinueWizardTag;
    if (action == kCloseWizardTag) {
        if (auto* window = windowController()) window->cancel();
    } else if (sequences_) {
        // Starts the release only; the move to the hardware choice waits for the callback
        // registered in pageWillLoad.
        sequences_->releaseCamera();
    }
    // False for both actions, because cancel or the later forward does the leaving; true would let
    // Next move on before the camera is released.
    return false;
}

void ActionCompletedViewController::cameraDidRelease() {
    if (auto* window = windowController()) window->forward(pages::kSelectHardware);
}

PropertyValue ActionCompletedViewController::testament() {
    // The 0 given without a matrix matches neither action tag.
    return PropertyValue(actions_ ? actions_->selectedTag() : 0);
}

void ActionCompletedViewController::setTestament(const PropertyValue* kept) {
    if (!kept || !actions_) return;
    // A kept 1 selects close again; a kept 2 comes back empty, so the selection stays as the view
    // set it.
    if (const auto action = resultActionKept(static_cast<int>(kept->toInt().value_or(0))))
        actions_->selectCellWithTag(*action);
}

void ActionCompletedViewController::showProfileSavingPanel() {
    auto* window = windowController();
    if (!window) return;
    const std::string extension = localizedText("STR_PROFILE_DEFAULT_EXT");
    auto panel = std::make_shared<orvel::ui::SavePanel>();
    panel->setAllowedFileTypes({extension});
    panel->setNameFieldStringValue(suggestedProfileFileName(savingProfileName_, extension));
    // The completion keeps the panel until it ran; the page may be gone by then.
    panel->beginSheetModal(*window->window(), liveness_.guard([this, panel](int returnCode) {
        savePanelDidEnd(*panel, returnCode);
    }));
}

void ActionCompletedViewController::savePanelDidEnd(orvel::ui::SavePanel& panel, int returnCode) {
    // A cancelled sheet ends here: nothing is written and no alert appears.
    if (returnCode != orvel::ui::PanelOK) return;
    auto& session = adapter();
    PrintProfileXML document(session, panel.path().string());
    // The profile is looked up by its stored name, not by the file name chosen in the panel, so
    // renaming the file does not change which profile is exported.
    const int index = session.findProfileIndex(savingProfileName_.value_or(std::string()));
    const auto found = session.profiles().find(index);
    // The order matters: the index must be known and its entry must hold a profile before that
    // profile is dereferenced. A missing profile and a failed write lead to the same alert.
    const bool written =
        found != session.profiles().end() && found->second && document.writeDocument(*found->second);
    // The alert follows once the sheet has closed, never from inside its completion.
    if (!written) orvel::ui::Application::shared().performInDefaultMode(showExportFailure);
}

}  // namespace lumetra
