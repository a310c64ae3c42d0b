// Test pages that record every hook, veto and optional call of the page protocol, each acting as
// its script says; they stand in under the identifiers of pages still to come.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LMMainWindowController.h"
#include "LMPageViewController.h"
#include "orvel/bundle.h"

namespace lumetra::test {

struct PageScript {
    PageId next{};
    PageId back{};
    std::optional<std::string> helpURL{};
    bool cancelEnabled = true;
    bool leaveNext = true, leaveBack = true, leaveForward = true, cancels = true;
    std::optional<std::string> testament{};  // kept between visits when set
    bool handlesUndefined = false;
    bool returnMayCancel = false;  // an end or result page
};

struct Recorder {
    std::map<int, PageScript> scripts;
    std::vector<std::string> log;
};

inline Recorder& recorder() {
    static Recorder shared;
    return shared;
}

inline const orvel::Bundle& fixtureBundle() {
    static const orvel::Bundle bundle = *orvel::Bundle::open(WIZARD_FIXTURES "/Fixtures.bundle");
    return bundle;
}

inline std::string pageName(const std::shared_ptr<LMPageViewController>& page) {
    return page ? std::to_string(page->identifier()) : "none";
}

class RecordingPage : public LMPageViewController {
public:
    explicit RecordingPage(int id, const char* nib = "RecordingPage")
        : LMPageViewController(nib, &fixtureBundle()), id_(id), script_(recorder().scripts[id]) {}
    int identifier() const override { return id_; }

    void pageWillLoad(LMMainWindowController& c) override {
        note("willLoad current=" + pageName(c.currentViewController()));
        setNextPageIdentifier(script_.next);
        setBackPageIdentifier(script_.back);
        setHelpURL(script_.helpURL);
        setCancel(script_.cancelEnabled);
    }
    void pageDidLoad(LMMainWindowController& c) override {
        note("didLoad current=" + pageName(c.currentViewController()));
    }
    void pageWillUnload(LMMainWindowController&) override { note("willUnload"); }
    void pageDidUnload(LMMainWindowController&) override { note("didUnload"); }
    bool shouldLeaveToNextPage(int id) override { return veto("next", id, script_.leaveNext); }
    bool shouldLeaveToBackPage(int id) override { return veto("back", id, script_.leaveBack); }
    bool shouldLeaveToForwardPage(int id) override { return veto("forward", id, script_.leaveForward); }
    bool shouldCancel() override {
        note("shouldCancel");
        return script_.cancels;
    }
    bool keepsTestament() const override { return script_.testament.has_value(); }
    orvel::ui::PropertyValue testament() override {
        note("testament");
        return *script_.testament;
    }
    void setTestament(const orvel::ui::PropertyValue* kept) override {
        note("setTestament " + (kept ? kept->toString() : std::string("none")));
    }
    bool handlesUndefinedIdentifiers() const override { return script_.handlesUndefined; }
    bool returnMayCancel() const override { return script_.returnMayCancel; }
    void actionForUndefinedIdentifier(int id) override { note("action " + std::to_string(id)); }

private:
    void note(const std::string& what) { recorder().log.push_back(std::to_string(id_) + " " + what); }
    bool veto(const char* kind, int id, bool answer) {
        note(std::string(kind) + "? " + std::to_string(id));
        return answer;
    }
    int id_;
    PageScript script_;
};

// Hands back the page it replaced (empty when none was registered).
inline LMMainWindowController::PageFactory registerRecordingPage(int id, const char* nib = "RecordingPage") {
    return LMMainWindowController::registerPageViewClass(id, [id, nib] {
        auto page = std::make_shared<RecordingPage>(id, nib);
        page->loadInterface();
        return page;
    });
}

// Recording pages under the identifiers while it lives. The cases of a process share the
// registry: the pages they replaced (the program's own) come back after, for the next case.
class StandInPages {
public:
    explicit StandInPages(const std::vector<int>& ids) {
        for (const int id : ids) replaced_.emplace_back(id, registerRecordingPage(id));
    }
    ~StandInPages() {
        for (auto& [id, page] : replaced_) {
            if (page)
                LMMainWindowController::registerPageViewClass(id, std::move(page));
            else
                LMMainWindowController::unregisterPageViewClass(id);
        }
    }
    StandInPages(const StandInPages&) = delete;
    StandInPages& operator=(const StandInPages&) = delete;

private:
    std::vector<std::pair<int, LMMainWindowController::PageFactory>> replaced_;
};

}  // namespace lumetra::test
