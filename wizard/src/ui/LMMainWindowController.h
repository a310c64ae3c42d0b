// The wizard window: it shows one page at a time, runs the page protocol around every change,
// keeps each page's testament between visits and binds the window's buttons to the page shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "LMPageViewController.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/object.h"
#include "orvel/ui/window.h"

namespace orvel {
class Bundle;
}
namespace orvel::ui {
class Button;
}

namespace lumetra {

class AdapterController;

// Tags of the window's controls.
enum MainWindowTag : int {
    kCancelButtonTag = 100,
    kNextButtonTag = 101,
    kBackButtonTag = 102,
    kHelpButtonTag = 103,
    kModeNameFieldTag = 200,
};

// Movement directions: how the current page was reached.
enum MovementDirection : std::int32_t {
    kMovedNowhere = 0,
    kMovedBack = 1,
    kMovedNext = 2,
    kMovedForward = 3
};

class LMMainWindowController : public orvel::ui::Object,
                               public orvel::ui::InterfaceOwner,
                               public orvel::ui::WindowDelegate {
public:
    using PageFactory = std::function<std::shared_ptr<LMPageViewController>()>;

    // The registry of page classes; a later registration of an identifier replaces the earlier,
    // which it hands back (empty when there was none) for whoever puts it back later.
    static PageFactory registerPageViewClass(int identifier, PageFactory factory);
    static void unregisterPageViewClass(int identifier);
    static bool isRegistered(int identifier);

    // Loads "MainWindow" from `bundle` (none: the application's main bundle). Throws
    // std::runtime_error when the window cannot be loaded: the wizard has nothing to show then.
    explicit LMMainWindowController(const orvel::Bundle* bundle = nullptr);
    ~LMMainWindowController() override;
    std::string className() const override { return "LMMainWindowController"; }

    const std::shared_ptr<orvel::ui::Window>& window() const { return window_; }
    // Shows the window, loading its first page when its page area is still empty.
    void showWindow();
    void close();

    void showPageWithIdentifier(int identifier);
    void next();
    void back();
    void forward(PageId identifier = std::nullopt);
    void cancel();
    void help();

    const std::shared_ptr<LMPageViewController>& currentViewController() const { return current_; }
    void setCurrentViewController(std::shared_ptr<LMPageViewController> page);
    void setContinuousStateWithPage(const LMPageViewController& page);

    const std::string& modeName() const { return modeName_; }
    void setModeName(std::string name) { changeMember("modeName", modeName_, std::move(name)); }
    void setModeNameForCurrentMode(std::int32_t mode);
    std::int32_t movementDirection() const { return movementDirection_; }
    void setMovementDirection(std::int32_t direction) { movementDirection_ = direction; }
    // The adapter controller handed to every page the window shows.
    void setAdapter(AdapterController* adapter) { adapter_ = adapter; }
    PageId forwardPageIdentifier() const { return forwardPageIdentifier_; }
    void setForwardPageIdentifier(PageId identifier) { forwardPageIdentifier_ = identifier; }
    std::map<int, orvel::ui::PropertyValue>& caches() { return caches_; }
    void clearPageState(int identifier) { caches_.erase(identifier); }
    void localizeAndSizeToFit();

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;
    void windowWillClose(orvel::ui::Window&) override;

private:
    void windowDidLoad();
    void navigate(PageId identifier, std::int32_t direction, bool (LMPageViewController::*veto)(int));
    orvel::ui::Button* button(int tag) const;
    // Once the page has loaded, the focus lies on a control a person can use.
    void focusUsableControlOf(const LMPageViewController& page);

    std::shared_ptr<orvel::ui::Window> window_;
    std::shared_ptr<orvel::ui::View> container_;
    std::shared_ptr<LMPageViewController> current_;
    orvel::ui::Observation continuousObservation_;
    std::string modeName_;
    std::map<int, orvel::ui::PropertyValue> caches_;
    std::int32_t movementDirection_ = kMovedNowhere;
    PageId forwardPageIdentifier_;
    AdapterController* adapter_ = nullptr;
};

// Registers a page class under its identifier before main runs.
template <typename Page>
struct PageRegistration {
    PageRegistration() {
        LMMainWindowController::registerPageViewClass(Page::kIdentifier, [] {
            auto page = std::make_shared<Page>();
            page->loadInterface();
            return page;
        });
    }
};

}  // namespace lumetra
