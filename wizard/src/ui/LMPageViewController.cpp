/*
 * Supplies what wizard pages share: loading their interface, their navigation state, and the
 * properties the window binds its buttons to. Setters announce the derived keys around each
 * change, so that bound buttons and the observer of the continuous state follow without being
 * called directly. The window and the adapter are looked up when asked for.
 */
#include "LMPageViewController.h"

#include <cstdio>
#include <sstream>

#include "Adapter/AdapterController.h"
#include "LMMainWindowController.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

// A missing identifier becomes an empty value, so that observers can tell it from page number 0.
PropertyValue idValue(PageId id) { return id ? PropertyValue(*id) : PropertyValue(); }

}  // namespace

LMPageViewController::LMPageViewController(std::string nibName, const orvel::Bundle* bundle)
    : nibName_(std::move(nibName)), bundle_(bundle) {
    defineProperty("caption", [this] { return PropertyValue(caption_); });
    defineProperty("explanation", [this] { return PropertyValue(explanation_); });
    defineProperty("backPageIdentifier", [this] { return idValue(back_); });
    defineProperty("nextPageIdentifier", [this] { return idValue(next_); });
    defineProperty("canBack", [this] { return PropertyValue(canBack()); });
    defineProperty("canNext", [this] { return PropertyValue(canNext()); });
    defineProperty("canCancel", [this] { return PropertyValue(canCancel()); });
    defineProperty("hasHelp", [this] { return PropertyValue(hasHelp()); });
    defineProperty("continuous", [this] { return PropertyValue(continuous()); });
    // A change announced for one of these three keys also counts as a change of "continuous",
    // which the window observes to reassign its Return and Escape keys.
    defineDependentKey("continuous", {"canNext", "canBack", "canCancel"});
}

LMPageViewController::~LMPageViewController() = default;

// Called after construction, by the registered factory for instance. A failure is only printed and
// the page goes on, so its view may be null; cancelling is enabled either way.
void LMPageViewController::loadInterface() {
    const orvel::Bundle* bundle = bundle_;
    const auto& main = orvel::ui::Application::shared().mainBundle();
    if (!bundle && main) bundle = &*main;
    if (!bundle) {
        std::fprintf(stderr, "Lumetra: no bundle holds the interface file %s\n", nibName_.c_str());
    } else if (const auto loaded = orvel::ui::loadInterfaceNamed(*bundle, nibName_, this); !loaded) {
        std::fprintf(stderr, "Lumetra: %s\n", loaded.error.c_str());
    }
    setCancel(true);
}

std::map<std::string, LMPageViewController::Outlet> LMPageViewController::outlets() {
    return {{"view", orvel::ui::outletInto(view_)}};
}

std::string LMPageViewController::description() const {
    std::ostringstream text;
    text << '<' << className() << ": " << static_cast<const void*>(this) << "> {" << identifier() << ", "
         << caption_ << '}';
    return text.str();
}

LMMainWindowController* LMPageViewController::windowController() {
    const auto value = orvel::ui::Application::shared().valueForKeyPath("delegate.windowController");
    // Null when the application delegate's controller is of another class or there is none, so
    // callers have to test it.
    return dynamic_cast<LMMainWindowController*>(value.object());
}

AdapterController& LMPageViewController::adapter() const {
    // The adapter set by the window wins; the shared instance is used only without one.
    return adapter_ ? *adapter_ : AdapterController::instance();
}

void LMPageViewController::setBackPageIdentifier(PageId id) {
    // The announcement encloses the change, so observers of "canBack" are told once the new
    // identifier is in place.
    willChangeValueForKey("canBack");
    changeMember("backPageIdentifier", back_, id);
    didChangeValueForKey("canBack");
}

void LMPageViewController::setNextPageIdentifier(PageId id) {
    willChangeValueForKey("canNext");
    changeMember("nextPageIdentifier", next_, id);
    didChangeValueForKey("canNext");
}

void LMPageViewController::setHelpURL(std::optional<std::string> url) {
    // "hasHelp" is announced here because the URL itself is not an observable property.
    willChangeValueForKey("hasHelp");
    helpURL_ = std::move(url);
    didChangeValueForKey("hasHelp");
}

void LMPageViewController::setCancel(bool enabled) {
    willChangeValueForKey("canCancel");
    enableCancel_ = enabled;
    didChangeValueForKey("canCancel");
}

}  // namespace lumetra
