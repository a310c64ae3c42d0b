// The wizard window's page protocol and navigation, seen through recording test pages and used
// through the headless driver as a person would.
#include <gtest/gtest.h>

#include <algorithm>

#include "LMMainWindowController.h"
#include "LMPageActionResultHolder.h"
#include "RecordingPage.h"
#include "TempFolder.h"
#include "orvel/paths.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/testing.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::testing::Driver;

namespace {

// The constructor registers these and the destructor removes them. An identifier registered
// outside this list would stay behind for later tests.
constexpr int kPages[] = {50, 100, 150, 300, 2000};

class Wizard : public ::testing::Test {
public:
    Wizard() {
        orvel::paths::setRoot(root.path());
        app.setMainBundle(orvel::Bundle::open(LUMETRA_APP));
        // Help requests are collected here, so no browser is started.
        app.setHelpOpener([this](const std::filesystem::path& page) { helpOpened.push_back(page); });
        // The recorder is shared by the pages and outlasts a test, so old scripts and log lines
        // must go first.
        recorder() = {};
        for (const int id : kPages) registerRecordingPage(id);
    }
    ~Wizard() override {
        // The window goes first, while its page classes are still registered and the root is still
        // set.
        window.reset();
        for (const int id : kPages) LMMainWindowController::unregisterPageViewClass(id);
        orvel::paths::setRoot({});
    }
    // Opens the window on page 50 acting as `first` says.
    void open(PageScript first = {}) {
        // The script has to be in place before the window makes its first page. The log is cleared
        // at the end, so tests see only what follows the opening.
        recorder().scripts[50] = first;
        window = std::make_shared<LMMainWindowController>();
        window->showWindow();
        // Replaces a driver bound to an earlier window, which lets a test call open() again for
        // each of its cases.
        driver.emplace(*window->window());
        recorder().log.clear();
    }
    int currentPage() const { return window->currentViewController()->identifier(); }
    Button& button(int tag) { return driver->find<Button>(tag); }
    std::vector<std::string>& log() { return recorder().log; }
    // Matches a whole line, not a part of one.
    bool logged(const std::string& line) { return std::ranges::count(log(), line) > 0; }

    orvel::test::TempFolder root{"lumetra-wizard"};
    orvel::ui::Application app;
    std::vector<std::filesystem::path> helpOpened;
    std::shared_ptr<LMMainWindowController> window;
    std::optional<Driver> driver;
};

TEST_F(Wizard, HooksRunInOrderAroundAChange) {
    open({.next = 100});
    driver->click(kNextButtonTag);
    // The list is compared as a whole, so an extra hook fails as well as a missing one. "willLoad
    // current=50" shows that the old page is still the current one while the new page prepares; by
    // didLoad the new page has taken over, and the old one hears didUnload last. The testament is
    // handed over even on a first visit, as "none".
    EXPECT_EQ(log(),
              (std::vector<std::string>{"50 next? 100", "50 willUnload", "100 willLoad current=50",
                                        "100 setTestament none", "100 didLoad current=100", "50 didUnload"}));
    EXPECT_EQ(currentPage(), 100);
    EXPECT_EQ(window->movementDirection(), kMovedNext);
    ASSERT_NE(window->currentViewController()->view(), nullptr);
    EXPECT_TRUE(driver->exists(1001)) << "the new page's view is in the window";
}

TEST_F(Wizard, TestamentComesBackToTheNextObjectOfThePageBeforeItLoads) {
    // Page 100 gives up "kept" when it is left by Back, and the object made for the second visit
    // must receive it.
    recorder().scripts[100] = {.back = 50, .testament = "kept"};
    open({.next = 100});
    driver->click(kNextButtonTag);
    const auto firstVisit = window->currentViewController();
    driver->click(kBackButtonTag);
    EXPECT_EQ(window->movementDirection(), kMovedBack);
    EXPECT_TRUE(logged("100 testament"));
    log().clear();
    driver->click(kNextButtonTag);
    EXPECT_NE(window->currentViewController(), firstVisit) << "every visit makes a new page object";
    const auto given = std::ranges::find(log(), "100 setTestament kept");
    const auto loaded = std::ranges::find(log(), "100 didLoad current=100");
    ASSERT_NE(given, log().end());
    // The positions in the log are compared: a page must have its testament before didLoad, where
    // it may already want to use it.
    EXPECT_LT(given, loaded);
    window->clearPageState(100);
    driver->click(kBackButtonTag);
    driver->click(kNextButtonTag);
    EXPECT_TRUE(logged("100 setTestament kept")) << "leaving stored it again";
}

TEST_F(Wizard, AVetoKeepsThePageAndTheDirection) {
    struct Case {
        const char* name;
        PageScript script;
        // The table's lambdas capture nothing and get the running fixture as an argument, so they
        // reach the window and driver that open() has just made.
        std::function<void(Wizard&)> act;
        const char* asked;
    };
    const Case cases[] = {
        {"next",
         {.next = 100, .leaveNext = false},
         [](Wizard& w) { w.driver->click(kNextButtonTag); },
         "50 next? 100"},
        {"back",
         {.back = 100, .leaveBack = false},
         [](Wizard& w) { w.driver->click(kBackButtonTag); },
         "50 back? 100"},
        {"forward", {.leaveForward = false}, [](Wizard& w) { w.window->forward(150); }, "50 forward? 150"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.script);
        c.act(*this);
        // The question is the only line: after a refusal the old page hears no willUnload and no
        // new page hears willLoad.
        EXPECT_EQ(log(), std::vector<std::string>{c.asked});
        EXPECT_EQ(currentPage(), 50);
        // The direction may change only once the page has agreed; setting it before asking would
        // fail here.
        EXPECT_EQ(window->movementDirection(), kMovedNowhere);
        // Closes this round's window before the next open() makes another.
        window.reset();
    }
}

TEST_F(Wizard, ForwardGoesToItsArgumentOrTheForwardTarget) {
    open();
    window->forward();
    EXPECT_TRUE(log().empty()) << "no identifier and no target: nothing asked, nothing done";
    EXPECT_EQ(window->movementDirection(), kMovedNowhere);
    // The target belongs to the window, not to the page. The call without an argument uses it and
    // goes to 2000; the later call names 150 and goes there instead.
    window->setForwardPageIdentifier(2000);
    window->forward();
    EXPECT_EQ(currentPage(), 2000);
    EXPECT_EQ(window->movementDirection(), kMovedForward);
    window->forward(150);
    EXPECT_EQ(currentPage(), 150);
}

TEST_F(Wizard, AnIdentifierWithoutAPageReachesThePageAfterTheClick) {
    // No page is registered as -300, so Next has nothing to show and the identifier goes to page
    // 300 itself, which is scripted to handle it.
    recorder().scripts[300] = {.next = -300, .handlesUndefined = true};
    open({.next = 300});
    driver->click(kNextButtonTag);
    log().clear();
    // Called directly, so the log can be looked at before the run loop gets another pass. Only the
    // question is there; the page's action is still queued.
    window->next();
    EXPECT_EQ(currentPage(), 300);
    EXPECT_EQ(window->movementDirection(), kMovedNext);
    EXPECT_EQ(log(), std::vector<std::string>{"300 next? -300"}) << "the action waits for a later pass";

    // While a modal window is up the action waits; it runs once the modal session ended.
    bool ranDuringModal = true;
    // Has to be set up before the modal call, since the code after that call runs only when the
    // session has ended. Settling inside the session gives the queued action every chance to run
    // too early, and the log is read before the session is stopped.
    orvel::ui::testing::WhenShown answer([&](Driver& modal) {
        modal.settle();
        ranDuringModal = logged("300 action -300");
        app.stopModal();
    });
    const auto alert = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{0, 0, 200, 100});
    app.runModalForWindow(*alert);
    alert->close();
    EXPECT_TRUE(answer.ran());
    EXPECT_FALSE(ranDuringModal);
    // With the modal session over, this pass of the loop delivers the action that was held back.
    driver->settle();
    EXPECT_TRUE(logged("300 action -300"));

    // A page without the action just stays.
    recorder().scripts[150] = {.next = 7};
    window->forward(150);
    log().clear();
    // No page is registered as 7 and this one is not scripted to handle it, so even after settling
    // the log holds only the question.
    driver->click(kNextButtonTag);
    driver->settle();
    EXPECT_EQ(log(), std::vector<std::string>{"150 next? 7"});
    EXPECT_EQ(currentPage(), 150);
}

TEST_F(Wizard, ReturnAndEscapeFollowTheNextIdentifier) {
    struct Case {
        PageScript script;
        const char* next;
        const char* cancel;
        const char* returnGoesTo;  // what Return then does
    };
    // With a next page, Return belongs to Next and Escape to Cancel. Without one, Return passes to
    // Cancel only if the page allows it, and Next then loses its key. In the last case the page
    // allows it but Cancel is disabled, so the keys keep their usual places and Return does
    // nothing.
    const Case cases[] = {
        {{.next = 150}, "\r", "\x1b", "150"},
        {{.returnMayCancel = true}, "", "\r", "cancel"},
        // Return confirms fields: without Next it must not throw the session away.
        {{}, "\r", "\x1b", "none"},
        {{.cancelEnabled = false, .returnMayCancel = true}, "\r", "\x1b", "none"},  // as the page before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.returnGoesTo);
        open({});
        // Page 50 opens with an empty script; the case's own must be stored before forward() makes
        // page 100.
        recorder().scripts[100] = c.script;
        window->forward(100);
        EXPECT_EQ(button(kNextButtonTag).keyEquivalent(), c.next);
        EXPECT_EQ(button(kCancelButtonTag).keyEquivalent(), c.cancel);
        log().clear();
        driver->pressReturn();
        // Made a string so that the comparisons below look at the text; two plain pointers would
        // be compared by address.
        const std::string outcome = c.returnGoesTo;
        if (outcome == "150") {
            EXPECT_EQ(currentPage(), 150);
        } else if (outcome == "cancel") {
            EXPECT_TRUE(logged("100 shouldCancel"));
        } else {
            // Not even the question "next?" may appear: Next still has the Return key but is
            // disabled.
            EXPECT_TRUE(log().empty());
        }
        window.reset();
    }
}

TEST_F(Wizard, ClearingTheNextIdentifierChangesTheKeysAtOnce) {
    open({.next = 100});
    EXPECT_EQ(button(kNextButtonTag).keyEquivalent(), "\r");
    // No page change follows, so the setter itself must bring the buttons up to date. Next is
    // disabled yet keeps Return, because this page has not allowed Return to cancel.
    window->currentViewController()->setNextPageIdentifier(std::nullopt);
    EXPECT_FALSE(button(kNextButtonTag).isEnabled());
    EXPECT_EQ(button(kNextButtonTag).keyEquivalent(), "\r");
    EXPECT_EQ(button(kCancelButtonTag).keyEquivalent(), "\x1b");
    log().clear();
    driver->pressReturn();
    EXPECT_TRUE(log().empty()) << "Return on a page without Next keeps the session";
    window->currentViewController()->setNextPageIdentifier(100);
    window.reset();
    open({.next = 100, .returnMayCancel = true});
    // The same step on a page that lets Return cancel: the key moves from Next to Cancel, and
    // giving the identifier back below has to undo both halves of the swap.
    window->currentViewController()->setNextPageIdentifier(std::nullopt);
    EXPECT_EQ(button(kNextButtonTag).keyEquivalent(), "");
    EXPECT_EQ(button(kCancelButtonTag).keyEquivalent(), "\r");
    window->currentViewController()->setNextPageIdentifier(100);
    EXPECT_EQ(button(kNextButtonTag).keyEquivalent(), "\r");
    EXPECT_EQ(button(kCancelButtonTag).keyEquivalent(), "\x1b");
    window->currentViewController()->setCancel(false);
    EXPECT_FALSE(button(kCancelButtonTag).isEnabled());
    // The driver refuses what a person could not do, so clicking a disabled button throws instead
    // of quietly doing nothing.
    EXPECT_THROW(driver->click(kCancelButtonTag), orvel::ui::testing::Refused);
}

TEST_F(Wizard, HelpShowsOnlyWithAHelpAddressAndOpensTheHelpBook) {
    open();
    EXPECT_TRUE(button(kHelpButtonTag).isHidden());
    // The address only decides whether the button shows. Its text differs from the page opened
    // below, so the check can tell the two apart.
    window->currentViewController()->setHelpURL("help/page50.html");
    EXPECT_FALSE(button(kHelpButtonTag).isHidden());
    driver->click(kHelpButtonTag);
    ASSERT_EQ(helpOpened.size(), 1u);
    EXPECT_EQ(helpOpened[0].filename(), "index.html") << "always the help book, never the page's address";
    window->currentViewController()->setHelpURL(std::nullopt);
    EXPECT_TRUE(button(kHelpButtonTag).isHidden());
}

TEST_F(Wizard, CancelEndsTheApplicationOnlyWhenThePageAgrees) {
    open({.cancels = false});
    driver->click(kCancelButtonTag);
    EXPECT_TRUE(logged("50 shouldCancel"));
    EXPECT_FALSE(app.isTerminated());
    // Page 100 has no script of its own and so agrees to cancel; the same button now ends the
    // application.
    window->forward(100);
    driver->click(kCancelButtonTag);
    EXPECT_TRUE(app.isTerminated());
}

TEST_F(Wizard, TheButtonRowStaysPackedFromTheRightWithLongTitles) {
    open({.next = 100, .back = 100});
    // The lambda returns a copy of the frame, so the values taken here stay as they were when the
    // row is laid out again.
    const auto before = [&](int tag) { return button(tag).frame(); };
    const auto cancel = before(kCancelButtonTag), next = before(kNextButtonTag),
               back = before(kBackButtonTag), help = before(kHelpButtonTag);
    button(kCancelButtonTag).setTitle("Assistent abbrechen und beenden");
    button(kNextButtonTag).setTitle("Weiter zum nächsten Schritt");
    button(kBackButtonTag).setTitle("Zurück");  // shorter: keeps its width
    button(kHelpButtonTag).setTitle("?");
    // All four titles are set before this one call lays out the row, since each button's place
    // depends on the widths of those to its right.
    window->localizeAndSizeToFit();
    const auto now = [&](int tag) { return button(tag).frame(); };
    EXPECT_DOUBLE_EQ(now(kCancelButtonTag).maxX(), cancel.maxX()) << "Cancel keeps its right edge";
    EXPECT_GT(now(kCancelButtonTag).width(), cancel.width());
    EXPECT_GT(now(kNextButtonTag).width(), next.width());
    // Next moves left by exactly what Cancel has gained: were Cancel 80 points wider, Next's right
    // edge would lie 80 further left.
    EXPECT_DOUBLE_EQ(now(kNextButtonTag).maxX(),
                     next.maxX() - (now(kCancelButtonTag).width() - cancel.width()));
    EXPECT_DOUBLE_EQ(now(kBackButtonTag).width(), back.width());
    // The gaps are measured from the old frames, so the test holds for whatever spacing the window
    // file uses.
    const double gapBefore = next.minX() - back.maxX(), gapCancel = cancel.minX() - next.maxX();
    EXPECT_DOUBLE_EQ(now(kNextButtonTag).minX() - now(kBackButtonTag).maxX(), gapBefore);
    EXPECT_DOUBLE_EQ(now(kCancelButtonTag).minX() - now(kNextButtonTag).maxX(), gapCancel);
    EXPECT_EQ(now(kHelpButtonTag), help) << "Help never shrinks";
}

TEST_F(Wizard, TheLastRegistrationOfAnIdentifierWins) {
    // The fixture has already registered 150; this second registration has to replace it.
    registerRecordingPage(150, "Missing");
    // Capture begins before the page is made, because the missing file is reported on stderr at
    // that point.
    testing::internal::CaptureStderr();
    open();
    window->forward(150);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->currentViewController()->view(), nullptr) << "a page whose file is missing has no view";
    EXPECT_NE(reported.find("Missing"), std::string::npos) << reported;
    EXPECT_TRUE(logged("150 didLoad current=150")) << "and still runs the protocol";
    // Removing the identifier does not bring the fixture's earlier registration back. The
    // destructor will unregister 150 once more, so a repeated removal has to be harmless.
    LMMainWindowController::unregisterPageViewClass(150);
    EXPECT_FALSE(LMMainWindowController::isRegistered(150));
    EXPECT_TRUE(LMMainWindowController::isRegistered(100));
}

TEST_F(Wizard, TheFirstPageShowsOnlyIntoAnEmptyPageArea) {
    open();
    EXPECT_EQ(currentPage(), 50);
    // The window represents the application bundle that the fixture opened.
    EXPECT_EQ(window->window()->representedFilename(), std::string(LUMETRA_APP));
    EXPECT_TRUE(window->window()->isVisible());
}

}  // namespace

namespace {

// A page that ended its task, and a result page that demands one from the page before it.
class HoldingPage : public RecordingPage, public LMPageActionResultHolder {
public:
    HoldingPage() : RecordingPage(300) {}
    bool succeeded() const override { return true; }
    std::string statusExplanation() const override { return "done"; }
};

class ResultPage : public RecordingPage {
public:
    ResultPage() : RecordingPage(2000) {}
    // Runs while the page being left is still the current one, so asking the window for its
    // current controller gives the page before this one. Called any later, it would find this page
    // instead.
    void pageWillLoad(LMMainWindowController& c) override {
        // Null when the page before it does not implement the holder interface, as with a plain
        // recording page.
        const auto* result = resultHeldBy(c.currentViewController());
        if (!result)
            throw LMPageViewChangeException("previous page view controller is not conforms to protocol.");
        // Comes after the check, so a refused change leaves no willLoad line from this page in the
        // log.
        RecordingPage::pageWillLoad(c);
        // The text is fetched now, while the page that holds the result is still current; the
        // pointer is not kept.
        setExplanation(result->statusExplanation());
    }
};

}  // namespace

TEST_F(Wizard, AResultPageWithoutAResultBeforeItStopsTheChangeAndTheLoopGoesOn) {
    // Replaces the fixture's recording page for 300. The factory loads the interface itself before
    // handing the page over. The identifiers are in kPages, so the destructor removes these
    // classes too.
    LMMainWindowController::registerPageViewClass(300, [] {
        auto page = std::make_shared<HoldingPage>();
        page->loadInterface();
        return page;
    });
    LMMainWindowController::registerPageViewClass(2000, [] {
        auto page = std::make_shared<ResultPage>();
        page->loadInterface();
        return page;
    });
    recorder().scripts[300] = {.next = 2000};
    // One page offers both routes: Next goes straight to the result page from a page without a
    // result, and Back goes to 300, which holds one.
    open({.next = 2000, .back = 300});

    ::testing::internal::CaptureStderr();
    // The exception must not leave the click: it is caught on the way and written to stderr with
    // its type and message, which is where the test looks for it.
    driver->click(kNextButtonTag);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find(
                  "LMPageViewChangeException: previous page view controller is not conforms to protocol."),
              std::string::npos)
        << reported;
    EXPECT_EQ(currentPage(), 50) << "the result page is not shown";

    driver->click(kBackButtonTag);  // the event loop goes on
    ASSERT_EQ(currentPage(), 300);
    // The same result page now follows a holder, so the change goes through and the holder's
    // "done" becomes its explanation.
    driver->click(kNextButtonTag);
    ASSERT_EQ(currentPage(), 2000);
    EXPECT_EQ(window->currentViewController()->explanation(), "done");
}
