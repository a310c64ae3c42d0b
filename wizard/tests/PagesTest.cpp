// Pages 50 and 100 through the driver, against the simulated adapter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Adapter/ProgramEntry.h"
#include "Adapter/VendorCommands.h"
#include "ApplicationHarness.h"
#include "WelcomeViewController.h"
#include "orvel/bundle.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::Color;

namespace {

// One start of the program: what is set up before launching and the page the search should lead to
// from page 50.
struct ModeCase {
    const char* name;
    std::function<void(ProcessSession&)> arrange;
    int expected;
};

// The value 258 is 0x0102, so its low byte is 2 and it must lead to page 2000 just as mode 2 does.
// Mode 3 matches neither road and falls through to page 100.
const ModeCase kModeCases[] = {
    {"Pairing", [](ProcessSession& s) { s.desk.adapter->setWizardMode(2); }, 2000},
    {"EasySetup", [](ProcessSession& s) { s.desk.adapter->setWizardMode(1); }, 2200},
    {"LowByteTwo", [](ProcessSession& s) { s.desk.adapter->setWizardMode(258); }, 2000},
    {"OtherMode", [](ProcessSession& s) { s.desk.adapter->setWizardMode(3); }, 100},
    {"QueryFailed",
     [](ProcessSession& s) {
         // Mode 2 on its own would lead to page 2000, so reaching page 100 shows that the failed
         // query decided the outcome and not the mode.
         s.desk.adapter->setWizardMode(2);
         s.desk.adapter->inject(kOpGetWizardMode, sim::Fault::respond(sim::kRspGeneralError));
     },
     100},
    {"NoCamera", [](ProcessSession&) { setSupportedProductIds({0x0111}); }, 100},
};

class FirstPage : public ApplicationHarness, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FirstPage, MovesOnByWizardMode) {
    // The arrangement has to precede the launch, because launching starts the search that reads
    // the mode.
    GetParam().arrange(session);
    launch();
    // Checked straight after launching, before the driver waits for anything: once the search has
    // its answer, page 50 is gone.
    EXPECT_EQ(currentPage(), 50) << "the search runs after launching";
    EXPECT_TRUE(driver->find<Button>(kCancelButtonTag).isEnabled());
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled());
    ASSERT_TRUE(waitForPage(GetParam().expected)) << "on page " << currentPage();
    EXPECT_EQ(delegate->windowController()->movementDirection(), kMovedForward);
    // Settling gives a second, unwanted page change the chance to happen before the page is
    // compared again.
    driver->settle();
    EXPECT_EQ(currentPage(), GetParam().expected) << "and stays there";
}

// The case name becomes the last part of the test's name, where GoogleTest takes only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, FirstPage, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One state of the files the program needs. A single false flag is enough for the page to count
// them as missing.
struct FilesCase {
    const char* name;
    bool productIds, ptpsock, nimbrel;
    const char* productTable = nullptr;  // without product ids: the table is read from a bundle holding this
};

// WithParamInterface only adds GetParam(); the GoogleTest fixture itself comes in through
// ApplicationHarness.
class WelcomePage : public ApplicationHarness, public ::testing::WithParamInterface<FilesCase> {};

TEST_P(WelcomePage, ShowsTheMissingFilesInRedWithOnlyCancel) {
    const FilesCase& c = GetParam();
    setFrameworks(c.ptpsock, c.nimbrel);
    launch();
    ASSERT_TRUE(waitForPage(100));
    // Emptied only after the first visit to page 100, so that the launch runs as usual and the
    // second visit below meets the changed table.
    if (!c.productIds) setSupportedProductIds({});
    if (c.productTable) {
        // The folder lasts only to the end of this block, so the table is read from it in here.
        // What the reader returns replaces the empty table set above, and an unusable text must
        // therefore yield no product ids either.
        orvel::test::TempFolder bundle{"lumetra-table"};
        std::filesystem::create_directories(bundle.path() / "Contents/Resources");
        std::ofstream(bundle.path() / "Contents/Resources/DevicesLM8.plist") << c.productTable;
        const auto opened = orvel::Bundle::open(bundle.path());
        ASSERT_TRUE(opened);
        setSupportedProductIds(readSupportedProductIds(&*opened));
    }
    // The table is read when page 100 loads: show it again for the case.
    delegate->windowController()->forward(100);
    // The cases with an unusable table also have productIds false, so they expect the same page as
    // an empty table does.
    const bool missing = !c.productIds || !c.ptpsock || !c.nimbrel;
    // Fetched after the page was shown again, so that the checks look at the page now on screen.
    // The cast to a reference throws std::bad_cast if another page is up.
    auto& welcome = dynamic_cast<WelcomeViewController&>(page());
    auto& next = driver->find<Button>(kNextButtonTag);
    auto& cancel = driver->find<Button>(kCancelButtonTag);
    auto& caution = driver->find<orvel::ui::TextField>(1003);
    if (missing) {
        EXPECT_EQ(welcome.cautionColor(), Color::red_());
        EXPECT_EQ(welcome.explanation(),
                  "A file Lumetra needs is missing. Install Lumetra again, then start it once more.");
        EXPECT_FALSE(caution.isHidden());
        EXPECT_EQ(caution.textColor(), Color::red_());
        EXPECT_FALSE(next.isEnabled());
        EXPECT_TRUE(cancel.isEnabled());
        EXPECT_EQ(cancel.keyEquivalent(), "\r") << "Return is Cancel, the only way on";
        // Goes through the keyboard instead of clicking Cancel, which proves that the key
        // equivalent checked above really ends the program.
        driver->pressReturn();
        EXPECT_TRUE(app.isTerminated());
    } else {
        EXPECT_EQ(welcome.cautionColor(), Color::black());
        EXPECT_TRUE(caution.isHidden());
        EXPECT_TRUE(cancel.isEnabled()) << "a person may leave at the start";
        EXPECT_EQ(cancel.keyEquivalent(), "\x1b");
        driver->click("Next");
        EXPECT_EQ(currentPage(), 150);
        EXPECT_EQ(delegate->windowController()->movementDirection(), kMovedNext);
    }
}

// Only AllPresent takes the branch that goes on to page 150. The last three cases supply a table
// that is cut off, has a dictionary where an array belongs, or is not readable text.
INSTANTIATE_TEST_SUITE_P(Files, WelcomePage,
                         ::testing::Values(FilesCase{"AllPresent", true, true, true},
                                           FilesCase{"EmptyProductTable", false, true, true},
                                           FilesCase{"NoPtpsock", true, false, true},
                                           FilesCase{"NoNimbrelClient", true, true, false},
                                           FilesCase{"UnparsableProductTable", false, true, true,
                                                     "<plist><array><dict><key>PID</key><integer>10"},
                                           FilesCase{"ProductTableNotAnArray", false, true, true,
                                                     "<plist><dict><key>PID</key><integer>1063</integer>"
                                                     "</dict></plist>"},
                                           FilesCase{"ProductTableOfBinaryNoise", false, true, true,
                                                     "bplist00\xff\xfe\x01"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
