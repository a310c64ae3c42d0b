/*
 * Lets the person choose an action for the hardware and, in a second page, reads the adapter's
 * profiles before moving on. In the first page each change of the selected cell goes through
 * selectActionWithTag, which asks actionRoute for the help text and the pages to go to. The second
 * page is a chain of callbacks: setting the profile mode leads to a first loadingStep, and each
 * step either reads one more profile or names the page to open. Both pages share the adapter
 * session, whose edit mode is reset by the first and read by the second.
 */
#include "SelectActionViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "PageIdentifiers.h"
#include "ProfileSelection.h"
#include "Rc2/OvRc2Additions.h"
#include "TextFormat.h"
#include "orvel/run_loop.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<SelectActionViewController> kActionRegistration;
const PageRegistration<LoadingProfilesViewController> kLoadingRegistration;

}  // namespace

SelectActionViewController::SelectActionViewController() : LMPageViewController("SelectAction") {
    // The key is the same one setHelp passes to changeMember, so the two have to be renamed
    // together.
    defineProperty("help", [this] { return PropertyValue(help_); });
}

std::map<std::string, LMPageViewController::Outlet> SelectActionViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["actions"] = outletInto(actions_);
    all["explanationLabel"] = outletInto(explanationLabel_);
    all["helpLabel"] = outletInto(helpLabel_);
    return all;
}

std::map<std::string, orvel::ui::Action> SelectActionViewController::actions() {
    return {{"changeAction:", [this](orvel::ui::Object&) {
                 if (actions_) selectActionWithTag(actions_->selectedTag());
             }}};
}

void SelectActionViewController::pageDidLoad(LMMainWindowController& controller) {
    // selectActionWithTag writes the forward page only when a route has one, so a target left over
    // from before this page must be cleared here.
    controller.setForwardPageIdentifier(std::nullopt);
    controller.setModeNameForCurrentMode(adapter().settingMode());
    setCaption(localizedText("PAGE0400_CAPTION"));
    setExplanation(localizedText("PAGE0400_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (actions_) {
        const std::pair<int, const char*> titles[] = {{1, "STR_ADD_EDIT_PROFILE"},
                                                      {2, "STR_CHANGE_PASSWORD_CAMERA"},
                                                      {3, "STR_SETUP_PRINTER"},
                                                      {4, "STR_SETUP_FOLDER"}};
        for (const auto& [tag, key] : titles)
            if (auto* cell = actions_->cellWithTag(tag)) cell->setTitle(localizedText(key));
    }
    alignmentTopToBottom({explanationLabel_.get(), actions_.get(), helpLabel_.get()});
    // The row goes after the alignment. As the matrix keeps its top edge, its distance to the
    // explanation above stays as aligned.
    if (actions_) removeUnnecessaryActions(*actions_);
    // Drops a mode left by an earlier pass through the pages; a remaining kEditImported would make
    // the loading page treat this visit as an import.
    adapter().setEditMode(AdapterController::kEditNone);
    // Sets help and Next for the cell that is selected already, as no changeAction: has been sent
    // for it. Without a matrix the route of tag 0 is used.
    selectActionWithTag(actions_ ? actions_->selectedTag() : 0);
}

// Views count y upwards from the bottom, so a shorter frame with the same origin would drop its
// top edge. With y 100 and height 80 the top is 180; if the height shrinks to 60, y becomes 120
// and the top is still 180.
void SelectActionViewController::removeUnnecessaryActions(orvel::ui::Matrix& matrix) {
    for (std::size_t row = 0; row < matrix.numberOfRows(); ++row) {
        for (std::size_t column = 0; column < matrix.numberOfColumns(); ++column) {
            const auto* cell = matrix.cellAt(row, column);
            if (!cell || cell->tag() != kPrinterActionTag) continue;
            auto frame = matrix.frame();
            const double top = frame.origin.y + frame.size.height;
            matrix.removeRow(row);
            matrix.sizeToFit();
            frame = matrix.frame();
            frame.origin.y = top - frame.size.height;
            matrix.setFrame(frame);
            // Stops at the first match: the removal has shifted the rows and reduced their number,
            // so the loop's indexes no longer fit.
            return;
        }
    }
}

// Back and Next are written on every call, but the help text and the forward page only when the
// route carries them; otherwise the previous ones stay.
void SelectActionViewController::selectActionWithTag(int tag) {
    const ActionRoute route = actionRoute(tag, adapterReach(adapter()));
    if (route.helpKey) setHelp(localizedText(*route.helpKey));
    setBackPageIdentifier(pages::kSelectHardware);
    if (route.forward)
        if (auto* window = windowController()) window->setForwardPageIdentifier(route.forward);
    setNextPageIdentifier(route.next);
}

PropertyValue SelectActionViewController::testament() {
    return PropertyValue(actions_ ? actions_->selectedTag() : 0);
}

// Null means nothing was kept and leaves the selection alone. A kept value that is not a number
// selects tag 0.
void SelectActionViewController::setTestament(const PropertyValue* kept) {
    if (kept && actions_) actions_->selectCellWithTag(static_cast<int>(kept->toInt().value_or(0)));
}

std::map<std::string, LMPageViewController::Outlet> LoadingProfilesViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["loadingProfilesLabel"] = outletInto(loadingProfilesLabel_);
    all["loadingProfilesProgressBar"] = outletInto(loadingProfilesProgressBar_);
    return all;
}

// The text names the adapter's capacity, or 0 when no configuration is held.
std::string LoadingProfilesViewController::statusExplanation() const {
    const ResponderCfg* cfg = adapter().responderCfg();
    return formatWithObject(localizedText("STR_ERR_PROFILE_FULL"),
                            std::to_string(cfg ? cfg->maxProfiles : 0));
}

void LoadingProfilesViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE0410_CAPTION"));
    // The count is filled in once the adapter has named it.
    setExplanation(formatWithObject(localizedText("PAGE0410_EXPLANATION"), "…"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (loadingProfilesLabel_) loadingProfilesLabel_->setStringValue(localizedText("Page0410_C_EXPLANATION"));
    auto& content = *controller.window()->contentView();
    alignmentTopToBottom({content.viewWithTag(1001), content.viewWithTag(1002)});
    auto& session = adapter();
    // Kept as a member because the reading goes on after this method returns: takeStep uses the
    // same object for each profile until pageWillUnload drops it.
    sequences_ = std::make_unique<AdapterSequences>(session);
    // The adapter's answer to the mode does not matter: its profiles are read either way.
    sequences_->setProfileMode(profileModeForSettingMode(session.settingMode()),
                               [this](bool) { controllerDidSetProfileMode(); });
}

void LoadingProfilesViewController::pageWillUnload(LMMainWindowController&) { sequences_.reset(); }

// Runs once per load, before any profile is read. Without a configuration there is no count to
// work with, and the chain ends here.
void LoadingProfilesViewController::controllerDidSetProfileMode() {
    const ResponderCfg* cfg = adapter().responderCfg();
    if (!cfg) return;
    setExplanation(
        formatWithObject(localizedText("PAGE0410_EXPLANATION"), std::to_string(cfg->profileCount)));
    // No index is passed because nothing has been read yet; controllerDidReadProfile passes the
    // index just read.
    const LoadingStep step = loadingStep(std::nullopt, cfg->profileCount, cfg->maxProfiles, imported());
    // The bar counts profiles: with 5 on the adapter it runs from 0 to 5. It is left alone when
    // there is nothing to read.
    if (step.readIndex && loadingProfilesProgressBar_) {
        loadingProfilesProgressBar_->setMaxValue(cfg->profileCount);
        loadingProfilesProgressBar_->setMinValue(0);
        loadingProfilesProgressBar_->setDoubleValue(0);
    }
    // The target page is copied into the block, which therefore does not need this page or the
    // step to live on.
    if (step.page) {
        // On a later pass: this answer arrives while the page change that showed this page may still run.
        orvel::RunLoop::current().perform([target = *step.page] {
            if (auto* window = windowController()) window->forward(target);
        });
        return;
    }
    takeStep(step);
}

// The answer to one read asks for the next, so a single read is under way at a time. The bar moves
// by one when another index follows; the last answer leads to a page instead.
void LoadingProfilesViewController::controllerDidReadProfile(int index) {
    const ResponderCfg* cfg = adapter().responderCfg();
    if (!cfg) return;
    const LoadingStep step = loadingStep(index, cfg->profileCount, cfg->maxProfiles, imported());
    if (step.readIndex && loadingProfilesProgressBar_) loadingProfilesProgressBar_->incrementBy(1);
    takeStep(step);
}

// An index to read takes precedence over a page, and a step with neither ends the chain. Together
// with controllerDidReadProfile this forms the reading loop.
void LoadingProfilesViewController::takeStep(const LoadingStep& step) {
    if (step.readIndex)
        sequences_->readProfile(*step.readIndex,
                                [this](const ProfileRead& read) { controllerDidReadProfile(read.index); });
    else if (step.page)
        if (auto* window = windowController()) window->forward(*step.page);
}

bool LoadingProfilesViewController::imported() const {
    return adapter().editMode() == AdapterController::kEditImported;
}

}  // namespace lumetra
