/*
 * Creates wizard pages from a registry of factories and swaps them inside one window. Button
 * actions ask the current page for a target and its consent, record the direction, and then show
 * the page registered for that target. The swap calls the load and unload hooks of both pages
 * around the exchange of views, bindings and saved state. Buttons follow the current page through
 * bindings, while their Return and Escape keys are set again whenever the page's continuous state
 * changes.
 */
#include "LMMainWindowController.h"

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "Adapter/AppUtilities.h"
#include "PageIdentifiers.h"
#include "Rc2/OvRc2Additions.h"
#include "TextFormat.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"

namespace lumetra {

using orvel::ui::Button;
using orvel::ui::PropertyValue;

namespace {

// The pointer starts as null without any run-time initialisation, so page registrations in other
// files can run before main in any order. It is returned by reference because callers create and
// delete the map through it.
std::map<int, LMMainWindowController::PageFactory>*& registry() {
    static std::map<int, LMMainWindowController::PageFactory>* pages = nullptr;
    return pages;
}

// Later pages draw random address parts; seeded once, as the first window is made.
void seedRandomNumbers() {
    static const bool seeded = [] {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        return true;
    }();
    (void)seeded;
}

}  // namespace

LMMainWindowController::PageFactory LMMainWindowController::registerPageViewClass(int identifier,
                                                                                  PageFactory factory) {
    auto*& pages = registry();
    if (!pages) pages = new std::map<int, PageFactory>();
    return std::exchange((*pages)[identifier], std::move(factory));
}

void LMMainWindowController::unregisterPageViewClass(int identifier) {
    auto*& pages = registry();
    if (!pages) return;
    pages->erase(identifier);
    // The map goes with its last entry, so each reader of the registry has to allow for a null
    // pointer.
    if (pages->empty()) {
        delete pages;
        pages = nullptr;
    }
}

bool LMMainWindowController::isRegistered(int identifier) {
    const auto* pages = registry();
    return pages && pages->contains(identifier);
}

LMMainWindowController::LMMainWindowController(const orvel::Bundle* bundle) {
    seedRandomNumbers();
    // The properties are defined before the interface loads, because windowDidLoad, called at the
    // end of this constructor, binds the mode name field to one of them.
    defineProperty("currentViewController",
                   [this] { return PropertyValue(std::shared_ptr<Object>(current_)); });
    defineProperty(
        "modeName", [this] { return PropertyValue(modeName_); },
        [this](const PropertyValue& value) { setModeName(value.toString()); });
    const auto& main = orvel::ui::Application::shared().mainBundle();
    if (!bundle && main) bundle = &*main;
    if (!bundle) throw std::runtime_error("no application bundle holds the interface file MainWindow");
    const auto loaded = orvel::ui::loadInterfaceNamed(*bundle, "MainWindow", this);
    if (!loaded) throw std::runtime_error(loaded.error);
    window_->setDelegate(this);
    windowDidLoad();
}

LMMainWindowController::~LMMainWindowController() {
    forwardPageIdentifier_.reset();
    // Done while the window still exists: this unbinds the buttons from the page and takes its
    // view out. The delegate is cleared afterwards, since the window is shared and may outlive
    // this object.
    setCurrentViewController(nullptr);
    if (window_) window_->setDelegate(nullptr);
}

std::map<std::string, LMMainWindowController::Outlet> LMMainWindowController::outlets() {
    using orvel::ui::outletInto;
    return {{"window", outletInto(window_)}, {"container", outletInto(container_)}};
}

std::map<std::string, orvel::ui::Action> LMMainWindowController::actions() {
    return {{"next:", [this](Object&) { next(); }},
            {"back:", [this](Object&) { back(); }},
            {"cancel:", [this](Object&) { cancel(); }},
            {"help:", [this](Object&) { help(); }}};
}

Button* LMMainWindowController::button(int tag) const {
    // Gives null both when no view has the tag and when that view is not a button, which is why
    // callers test the result.
    return dynamic_cast<Button*>(window_->contentView()->viewWithTag(tag));
}

void LMMainWindowController::windowDidLoad() {
    localizeAndSizeToFit();
    if (auto* field = window_->contentView()->viewWithTag(kModeNameFieldTag))
        field->bind("value", *this, "modeName");
    if (container_->subviews().empty()) showPageWithIdentifier(pages::kConfirmingCameraStatus);
    // The window's represented file has no counterpart on this desktop; the model keeps it.
    if (const auto& bundle = orvel::ui::Application::shared().mainBundle())
        window_->setRepresentedFilename(bundle->path().string());
    window_->center();
}

void LMMainWindowController::localizeAndSizeToFit() {
    rc2KeyToValueWithOperation(*window_, 1);
    // Cancel keeps its right edge; Next and Back move left by what the buttons right of them
    // gained, so the row stays packed from the right. A button never shrinks.
    double gained = 0;
    for (const int tag : {kCancelButtonTag, kNextButtonTag, kBackButtonTag}) {
        Button* b = button(tag);
        if (!b) continue;
        const auto old = b->frame();
        b->sizeToFit();
        auto frame = b->frame();
        frame.size.width = std::max(frame.size.width, old.size.width);
        // If Cancel grows from 80 to 100, it moves left by 20. If Next then grows from 80 to 90,
        // the sum is 30 and Next moves left by 30, which keeps the gap between them.
        gained += frame.size.width - old.size.width;
        frame.origin.x = old.origin.x - gained;
        b->setFrame(frame);
    }
    if (Button* help = button(kHelpButtonTag)) {
        const auto old = help->frame();
        help->sizeToFit();
        // Help keeps its left edge when it grows, and gets its old frame back when the fitted size
        // would be narrower.
        if (help->frame().size.width < old.size.width) help->setFrame(old);
    }
}

void LMMainWindowController::showWindow() { window_->makeKeyAndOrderFront(); }

void LMMainWindowController::close() { window_->close(); }

void LMMainWindowController::windowWillClose(orvel::ui::Window&) {
    if (auto* field = window_->contentView()->viewWithTag(kModeNameFieldTag)) field->unbind("value");
}

void LMMainWindowController::navigate(PageId identifier, std::int32_t direction,
                                      bool (LMPageViewController::*veto)(int)) {
    if (!identifier) return;
    // The veto is the page's own consent method for this kind of move, called with the target. A
    // refusal leaves both the page and the recorded direction as they were.
    if (current_ && !((*current_).*veto)(*identifier)) return;
    // Set before the page is shown, so that the load hooks can already read how the page was
    // reached.
    movementDirection_ = direction;
    showPageWithIdentifier(*identifier);
}

void LMMainWindowController::next() {
    if (current_)
        navigate(current_->nextPageIdentifier(), kMovedNext, &LMPageViewController::shouldLeaveToNextPage);
}

void LMMainWindowController::back() {
    if (current_)
        navigate(current_->backPageIdentifier(), kMovedBack, &LMPageViewController::shouldLeaveToBackPage);
}

void LMMainWindowController::forward(PageId identifier) {
    // An identifier given by the caller wins over the stored one, which is not cleared by its use.
    // With neither, nothing happens.
    navigate(identifier ? identifier : forwardPageIdentifier_, kMovedForward,
             &LMPageViewController::shouldLeaveToForwardPage);
}

void LMMainWindowController::cancel() {
    if (current_ && !current_->shouldCancel()) return;
    orvel::ui::Application::shared().terminate();
}

void LMMainWindowController::help() { orvel::ui::Application::shared().showHelp(); }

void LMMainWindowController::showPageWithIdentifier(int identifier) {
    const auto* pages = registry();
    // The empty iterator is only a placeholder for a missing registry; the test below checks the
    // pointer first and so never compares it.
    const auto found = pages ? pages->find(identifier) : decltype(pages->end()){};
    if (!pages || found == pages->end()) {
        // Runs after the click that led here, and never while an alert or panel is up.
        if (current_ && current_->handlesUndefinedIdentifiers()) {
            // A weak pointer, so that the queued call does not keep the page alive; if the page is
            // gone by then, nothing is called.
            std::weak_ptr<LMPageViewController> page = current_;
            orvel::ui::Application::shared().performInDefaultMode([page, identifier] {
                if (const auto alive = page.lock()) alive->actionForUndefinedIdentifier(identifier);
            });
        }
        return;
    }
    // This copy keeps the old page alive until its pageDidUnload below, after current_ has already
    // moved on.
    const std::shared_ptr<LMPageViewController> previous = current_;
    if (previous) previous->pageWillUnload(*this);
    auto page = found->second();
    // A page given no adapter here falls back to the shared instance.
    if (adapter_) page->setAdapter(adapter_);
    page->pageWillLoad(*this);
    // The order matters to pages: pageWillLoad runs before the view is in the window and before
    // the testament is handed over, pageDidLoad after both.
    setCurrentViewController(page);
    page->pageDidLoad(*this);
    focusUsableControlOf(*page);
    if (previous) previous->pageDidUnload(*this);
    setContinuousStateWithPage(*page);
}

// Takes the old page down completely before the new one is put up; null only takes down. It calls
// no load or unload hooks, which are left to showPageWithIdentifier.
void LMMainWindowController::setCurrentViewController(std::shared_ptr<LMPageViewController> page) {
    willChangeValueForKey("currentViewController");
    if (current_) {
        continuousObservation_.reset();
        for (const int tag : {kNextButtonTag, kBackButtonTag, kCancelButtonTag})
            if (Button* b = button(tag)) b->unbind("enabled");
        if (Button* help = button(kHelpButtonTag)) help->unbind("hidden");
        // The testament is taken while the page still has its view, and is stored under the page's
        // identifier for a later page with the same one.
        if (current_->keepsTestament()) caches_[current_->identifier()] = current_->testament();
        if (const auto& view = current_->view()) {
            // The focus is given up first, so that the window's first responder is not left inside
            // a removed view.
            if (window_->firstResponder() && window_->firstResponder()->isDescendantOf(view.get()))
                window_->makeFirstResponder(nullptr);
            view->removeFromSuperview();
        }
        current_->setView(nullptr);
    }
    current_ = std::move(page);
    if (current_) {
        if (const auto& view = current_->view()) {
            container_->addSubview(view);
            // The page's own first field takes the focus when the view takes none, so that a
            // person types into it at once.
            if (!window_->makeFirstResponder(view.get())) window_->focusFirstFieldIn(*view);
        }
        const auto kept = caches_.find(current_->identifier());
        // Null tells the page that nothing was kept from an earlier visit.
        current_->setTestament(kept == caches_.end() ? nullptr : &kept->second);
        if (Button* b = button(kNextButtonTag)) b->bind("enabled", *current_, "canNext");
        if (Button* b = button(kBackButtonTag)) b->bind("enabled", *current_, "canBack");
        if (Button* b = button(kCancelButtonTag)) b->bind("enabled", *current_, "canCancel");
        if (Button* help = button(kHelpButtonTag))
            help->bind("hidden", *current_, "hasHelp", {orvel::ui::ValueTransformer::negateBoolean()});
        // Held weakly, so that the callback, stored in the window's observation, does not extend
        // the page's life.
        std::weak_ptr<LMPageViewController> weak = current_;
        continuousObservation_ = current_->observe("continuous", [this, weak](const orvel::ui::Change&) {
            if (const auto alive = weak.lock()) setContinuousStateWithPage(*alive);
        });
    }
    didChangeValueForKey("currentViewController");
}

void LMMainWindowController::focusUsableControlOf(const LMPageViewController& page) {
    const auto& view = page.view();
    orvel::ui::View* focused = window_->firstResponder();
    // Nothing changes when the page has no view, or when the focus is on that view or on a control
    // that can take keys.
    if (!view || (focused && (focused == view.get() || focused->canBecomeKeyView()))) return;
    // Loading turned off the control that took the focus (page 1200's address field once the
    // address is automatic): the first one a person can use takes it.
    window_->focusFirstFieldIn(*view);
}

// Gives Return and Escape to Next and Cancel. A next page identifier decides first, even if the
// page would let Return cancel. With neither a next page nor a way to cancel, both keys stay as
// they were.
void LMMainWindowController::setContinuousStateWithPage(const LMPageViewController& page) {
    Button* nextButton = button(kNextButtonTag);
    Button* cancelButton = button(kCancelButtonTag);
    if (!nextButton || !cancelButton) return;
    if (page.nextPageIdentifier()) {
        nextButton->setKeyEquivalent("\r");
        cancelButton->setKeyEquivalent("\x1b");
    } else if (page.canCancel() && page.returnMayCancel()) {
        nextButton->setKeyEquivalent("");
        cancelButton->setKeyEquivalent("\r");
    } else if (page.canCancel()) {
        // Return on a disabled Next does nothing: it must not throw away what was entered.
        nextButton->setKeyEquivalent("\r");
        cancelButton->setKeyEquivalent("\x1b");
    }
}

void LMMainWindowController::setModeNameForCurrentMode(std::int32_t mode) {
    // Mode 2 picks STR_LM9, whose text is then set into STR_RUNNING_MODE. A mode outside 1 to 3,
    // or a missing or empty text, clears the name instead.
    const char* key = mode == 1   ? "STR_LM8"
                      : mode == 2 ? "STR_LM9"
                      : mode == 3 ? "STR_CAMERA_ETHER"
                                  : nullptr;
    const auto text = key ? Rc2LocalizedString(std::string(key)) : std::nullopt;
    if (!text || text->empty()) {
        setModeName({});
        return;
    }
    setModeName(formatWithObject(localizedText("STR_RUNNING_MODE"), *text));
}

}  // namespace lumetra
