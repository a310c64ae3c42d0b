// The base of every wizard page: its interface file, the texts and navigation targets the window
// shows and binds, and the hooks and vetoes the window controller calls around a page change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "orvel/ui/interface_file.h"
#include "orvel/ui/object.h"
#include "orvel/ui/view.h"

namespace orvel {
class Bundle;
}

namespace lumetra {

class AdapterController;
class LMMainWindowController;

// A page identifier; none disables the button it would drive.
using PageId = std::optional<int>;

class LMPageViewController : public orvel::ui::Object, public orvel::ui::InterfaceOwner {
public:
    // The page's interface file is `nibName` of `bundle` (none: the application's main bundle).
    explicit LMPageViewController(std::string nibName, const orvel::Bundle* bundle = nullptr);
    ~LMPageViewController() override;
    std::string className() const override { return "LMPageViewController"; }

    virtual int identifier() const = 0;
    std::string description() const;
    // The window controller of the running application ("delegate.windowController").
    static LMMainWindowController* windowController();
    // The adapter controller the page works on, handed by the window that shows it; a page shown
    // without one works on the process's controller.
    AdapterController& adapter() const;
    void setAdapter(AdapterController* adapter) { adapter_ = adapter; }

    const std::shared_ptr<orvel::ui::View>& view() const { return view_; }
    void setView(std::shared_ptr<orvel::ui::View> view) { view_ = std::move(view); }
    const std::string& caption() const { return caption_; }
    void setCaption(std::string text) { changeMember("caption", caption_, std::move(text)); }
    const std::string& explanation() const { return explanation_; }
    void setExplanation(std::string text) { changeMember("explanation", explanation_, std::move(text)); }
    PageId backPageIdentifier() const { return back_; }
    void setBackPageIdentifier(PageId id);
    PageId nextPageIdentifier() const { return next_; }
    void setNextPageIdentifier(PageId id);
    const std::optional<std::string>& helpURL() const { return helpURL_; }
    void setHelpURL(std::optional<std::string> url);
    void setCancel(bool enabled);

    bool canBack() const { return back_.has_value(); }
    bool canNext() const { return next_.has_value(); }
    bool canCancel() const { return enableCancel_; }
    bool continuous() const { return canNext(); }
    bool hasHelp() const { return helpURL_.has_value(); }

    // Hooks around one change, in the order the window controller calls them.
    virtual void pageWillUnload(LMMainWindowController&) {}
    virtual void pageWillLoad(LMMainWindowController&) {}
    virtual void pageDidLoad(LMMainWindowController&) {}
    virtual void pageDidUnload(LMMainWindowController&) {}

    // Vetoes; false keeps the page.
    virtual bool shouldLeaveToNextPage(int) { return true; }
    virtual bool shouldLeaveToBackPage(int) { return true; }
    virtual bool shouldLeaveToForwardPage(int) { return true; }
    virtual bool shouldCancel() { return true; }
    // Whether Return may stand for Cancel while the page has no next identifier: only where
    // cancelling loses nothing the person entered (the wizard's end and result pages). Elsewhere
    // Return, the key that confirms a field, does nothing while Next is off.
    virtual bool returnMayCancel() const { return false; }

    // Optional: what survives a visit (never none) and its hand-back (none on a first visit).
    virtual bool keepsTestament() const { return false; }
    virtual orvel::ui::PropertyValue testament() { return {}; }
    virtual void setTestament(const orvel::ui::PropertyValue*) {}
    // Optional: Next or forward reached an identifier without a page.
    virtual bool handlesUndefinedIdentifiers() const { return false; }
    virtual void actionForUndefinedIdentifier(int) {}

    std::map<std::string, Outlet> outlets() override;
    // Loads the interface file with the page as its owner (after construction, so that the outlets
    // of the page's own class are declared), then enables Cancel. A missing or broken file, or one
    // that leaves an outlet of the page unconnected, leaves the page without a view and is reported
    // on standard error.
    void loadInterface();

private:
    std::string nibName_;
    const orvel::Bundle* bundle_;
    std::shared_ptr<orvel::ui::View> view_;
    std::string caption_;
    std::string explanation_;
    PageId back_;
    PageId next_;
    std::optional<std::string> helpURL_;
    bool enableCancel_ = false;
    AdapterController* adapter_ = nullptr;
};

}  // namespace lumetra
