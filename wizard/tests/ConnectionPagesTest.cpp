// Pages 150, 200, 210, 400 and 410 through the driver, against the simulated adapter: the hardware
// choice and the profile file, the connection check, the actions and the reading of the profiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "ActionCompletedViewController.h"
#include "Adapter/ControllerSignals.h"
#include "Adapter/PrintProfileXML.h"
#include "TaskHarness.h"
#include "orvel/ui/button.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/text_field.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::Matrix;
using orvel::ui::TextField;
namespace fs = std::filesystem;

namespace {

// Page 150's interface matrix and page 400's action matrix are both looked up by this tag, so the
// page on show decides which one a test gets.
constexpr int kInterfacesTag = 1003;
constexpr int kFileErrorTag = 1006;

// ---- Page 150: the hardware check ----

struct HardwareCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits or underscores.
    const char* name;
    // Runs before the page is opened, so the camera's answer is already arranged when the page
    // asks for it.
    std::function<void(TaskHarness&)> arrange;
    bool lm8, lm9, ether;  // enabled choices
    // Checked twice: as the matrix's selected tag and as the controller's setting mode, which use
    // the same numbers.
    int selected;
    // What the page reports afterwards, which is not always what the camera sent: a failed query
    // still gives 0x04, and no camera gives kAllHardware.
    int hardwareType;
};

// Flag 0x04 turns on choice 1, and flag 0x10 turns on choices 2 and 3. In each row the selected
// choice is the highest one that is on: 0x04 gives 1, 0x10 gives 3. A failed query must end like
// the first row, while a missing camera leaves everything on.
const HardwareCase kHardwareCases[] = {
    {"FirstModelOnly", [](TaskHarness& t) { t.adapter().setHardwareType(0x04); }, true, false, false, 1,
     0x04},
    {"Bit0x10", [](TaskHarness& t) { t.adapter().setHardwareType(0x10); }, false, true, true, 3, 0x10},
    {"QueryFailed",
     [](TaskHarness& t) {
         // Only the hardware type query is answered with an error. The camera itself is present,
         // which sets this row apart from NoCamera.
         t.adapter().inject(kOpGetHardwareType, sim::Fault::respond(sim::kRspGeneralError));
     },
     true, false, false, 1, 0x04},
    {"NoCamera", [](TaskHarness&) { setSupportedProductIds({0x0111}); }, true, true, true, 3,
     SelectHardwareViewController::kAllHardware},
};

class HardwareChoice : public TaskHarness, public ::testing::WithParamInterface<HardwareCase> {};

TEST_P(HardwareChoice, TurnsOffWhatTheCameraLacksAndLeadsToTheActions) {
    const HardwareCase& c = GetParam();
    c.arrange(*this);
    openHardwareChoice();
    auto& interfaces = driver->find<Matrix>(kInterfacesTag);
    EXPECT_EQ(interfaces.cellWithTag(1)->isEnabled(), c.lm8);
    EXPECT_EQ(interfaces.cellWithTag(2)->isEnabled(), c.lm9);
    EXPECT_EQ(interfaces.cellWithTag(3)->isEnabled(), c.ether);
    EXPECT_TRUE(interfaces.cellWithTag(0)->isEnabled()) << "the file is always a choice";
    EXPECT_EQ(interfaces.selectedTag(), c.selected);
    // Nothing has been clicked yet, so opening the page must by itself carry the preselected
    // choice into the controller.
    EXPECT_EQ(controller().settingMode(), c.selected);
    auto& hardware = shown<SelectHardwareViewController>();
    EXPECT_EQ(hardware.hardwareType(), c.hardwareType);
    // An adapter choice leads to the actions on page 400. The file choice, tested below, leads to
    // the connection check on 200 instead.
    EXPECT_EQ(hardware.nextPageIdentifier(), PageId(400));
    EXPECT_FALSE(driver->find<Button>(kBackButtonTag).isEnabled());
    // Checked in every row, so the title must stay the same in FirstModelOnly too, where this cell
    // is off.
    EXPECT_EQ(interfaces.cellWithTag(2)->title(), "Wireless adapter (LM9), built into the camera");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 400);
}

// The generator turns a row's name into the test's suffix, for example
// Flags/HardwareChoice.TurnsOffWhatTheCameraLacksAndLeadsToTheActions/QueryFailed.
INSTANTIATE_TEST_SUITE_P(Flags, HardwareChoice, ::testing::ValuesIn(kHardwareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Page 150: the profile file ----

class ProfileFile : public TaskHarness {
public:
    // An export file of a profile for `settingMode`.
    fs::path exportFile(const char* name, int settingMode) {
        // The profile's content is the same for each file. Only the setting mode passed to the
        // export document varies, and that is the value the tests expect back in the controller.
        ConnectionProfile profile;
        profile.setProfileName("Imported");
        profile.setProfileType(1);
        profile.setCurrentMode(2);
        profile.setInterfaceType(1);
        profile.setTcpipFlags(3);
        const fs::path file = root.path() / name;
        PrintXML writer(file.string());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does
        // not compile in a function that returns a path.
        EXPECT_TRUE(writer.saveFile(
            profileExportDocument(profile, settingMode, 1, PrintProfileXML::bundleIdentity())));
        return file;
    }
    // Answers the open panel with the file's path and returns once the page has taken it in. A
    // fatal failure here only leaves this helper, so the caller still has to check that Next is
    // on.
    void chooseFile(const fs::path& file) {
        // Has to exist before the click below, since that click brings up the panel it answers.
        orvel::ui::testing::WhenShown answer([&](orvel::ui::testing::Driver& panel) {
            panel.type(orvel::ui::Panel::kPathFieldTag, file.string());
            panel.click("Open");
        });
        driver->click("Choose a File…");
        ASSERT_TRUE(driver->waitUntil([&] { return answer.ran(); }, std::chrono::seconds(20)));
        // A problem inside the panel's callback is collected there and becomes a test failure only
        // through this check.
        EXPECT_EQ(answer.failure(), "");
        driver->settle();
    }

private:
    // Page 200 is replaced for the whole life of the fixture, so a successful read comes to rest
    // there and the tests can look at the controller before a real check moves on.
    StandInPages check_{{ConnectCameraCheckViewController::kIdentifier}};  // the check is not this suite's
};

TEST_F(ProfileFile, EachKindOfFileLeadsOnAndADamagedOneGivesTheErrorLine) {
    // 0x04 | 0x10 is 0x14, so all three interfaces are supported and no row can fail for want of
    // hardware.
    adapter().setHardwareType(0x04 | 0x10);
    openHardwareChoice();
    struct Case {
        const char* name;
        std::function<fs::path(ProfileFile&)> file;
        int settingMode;    // after the read; 0 when refused
        const char* error;  // empty: Next leads on
    };
    const Case cases[] = {
        {"first model", [](ProfileFile& t) { return t.exportFile("lm8.lmprofile", 1); }, 1, ""},
        {"second model", [](ProfileFile& t) { return t.exportFile("lm9.lmprofile", 2); }, 2, ""},
        {"camera Ethernet", [](ProfileFile& t) { return t.exportFile("ether.lmprofile", 3); }, 3, ""},
        {"damaged",
         [](ProfileFile& t) {
             const fs::path file = t.root.path() / "damaged.lmprofile";
             // Well-formed XML with an empty header and no profile: the row covers a file that can
             // be parsed but has nothing to import.
             PrintXML(file.string()).saveFile("<utl_xml_doc><header></header></utl_xml_doc>");
             return file;
         },
         0, "The file is not a valid profile file."},
    };
    // The rows share one running application, so each starts by showing page 150 again. The
    // damaged file comes last, after modes 1, 2 and 3 were set, and its expected mode of 0 shows
    // that nothing of an earlier import is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window().forward(SelectHardwareViewController::kIdentifier);
        ASSERT_EQ(currentPage(), 150);
        driver->choose(kInterfacesTag, "A profile file exported earlier");
        // Comparing addresses picks out the first row. In later rows the page may still hold the
        // file of the row before, so Next's state is not checked there.
        if (&c == cases) {
            EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled()) << "no file yet";
        }
        chooseFile(c.file(*this));
        // The damaged file turns Next on as well: choosing only notes the path, and the content is
        // judged when Next is clicked.
        ASSERT_TRUE(driver->find<Button>(kNextButtonTag).isEnabled());
        // 410 is where the connection check goes on to afterwards, not the page that Next shows
        // directly.
        EXPECT_EQ(window().forwardPageIdentifier(), PageId(410));
        driver->click("Next");
        if (*c.error) {
            EXPECT_EQ(currentPage(), 150);
            // The page's own camera check may end only now: its end leaves the error line.
            orvel::NotificationCenter::defaultCenter().post(std::string(signals::kCameraReleased), nullptr);
            driver->settle();
            EXPECT_EQ(driver->find<TextField>(kFileErrorTag).stringValue(), c.error);
            EXPECT_FALSE(driver->find<TextField>(kFileErrorTag).isHidden());
            EXPECT_EQ(controller().settingMode(), 0);
        } else {
            EXPECT_EQ(currentPage(), 200);
            EXPECT_EQ(controller().settingMode(), c.settingMode);
            EXPECT_EQ(controller().editMode(), AdapterController::kEditImported);
            // Fatal, because the next line dereferences the profile.
            ASSERT_NE(controller().editProfile(), nullptr);
            EXPECT_EQ(controller().editProfile()->profileName(), "Imported");
        }
    }
}

// Page 210 is reached straight from 200 here, by way of the import and without the actions page,
// so Back has to return to 150 with the file still chosen.
TEST_F(ProfileFile, BackFrom210KeepsTheFileAndTheFileChoice) {
    openHardwareChoice();
    const fs::path file = exportFile("kept.lmprofile", 3);
    driver->choose(kInterfacesTag, "A profile file exported earlier");
    chooseFile(file);
    driver->click("Next");
    ASSERT_EQ(currentPage(), 200);
    // Page 210 has to be registered before it is shown; the fixture itself only stands in for page
    // 200.
    registerPage<PTPmodeCheckViewController>();
    window().forward(210);
    EXPECT_EQ(page().backPageIdentifier(), PageId(150)) << "page 400 was never shown";
    driver->click("Back");
    ASSERT_EQ(currentPage(), 150);
    auto& hardware = shown<SelectHardwareViewController>();
    EXPECT_EQ(hardware.selectedProfile(), file.string());
    EXPECT_EQ(driver->find<Matrix>(kInterfacesTag).selectedTag(), 0);
    // With the remembered file the page is ready to lead on again without a second choice.
    EXPECT_EQ(hardware.nextPageIdentifier(), PageId(200));
}

TEST_F(ProfileFile, NextInFileModeWithoutAFileStaysWithTheReadError) {
    setSupportedProductIds({0x0111});  // the search's not-found answer turns Next on
    openHardwareChoice();
    driver->choose(kInterfacesTag, "A profile file exported earlier");
    auto& hardware = shown<SelectHardwareViewController>();
    // Even with page 400 set as the next page, a click in file mode must try to read the file and
    // stay here when there is none.
    hardware.setNextPageIdentifier(400);  // as the not-found answer left it, racing the choice
    driver->click("Next");
    EXPECT_EQ(currentPage(), 150);
    EXPECT_EQ(hardware.errorDescription(), "The profile file could not be read.");
}

TEST_F(ProfileFile, AnImportThatCannotBePairedWithThisComputerGivesTheErrorLine) {
    openHardwareChoice();
    driver->choose(kInterfacesTag, "A profile file exported earlier");
    chooseFile(exportFile("unpaired.lmprofile", 3));
    // Shows that the file itself was accepted, so the refusal below can only come from the
    // transport that is taken away next.
    ASSERT_TRUE(driver->find<Button>(kNextButtonTag).isEnabled());
    setFrameworks(false, false);  // without the transport this computer's identifier cannot be had
    driver->click("Next");
    EXPECT_EQ(currentPage(), 150);
    EXPECT_EQ(shown<SelectHardwareViewController>().errorDescription(),
              "The profile could not be paired with this computer, so it was not loaded.");
}

class ConnectionCheck : public TaskHarness {
protected:
    // The real pages 200 and 210 are registered, so these tests run the check itself, unlike the
    // ProfileFile tests.
    ConnectionCheck() {
        registerPage<ConnectCameraCheckViewController>();
        registerPage<PTPmodeCheckViewController>();
    }
    // Shows page 200 with `settingMode` chosen and `target` as the forward target.
    void check(int settingMode, int target = 700) {
        launch();
        ASSERT_TRUE(waitForPage(100));
        // Mode and target have to be set before page 200 is shown, since the check starts with the
        // page and reads them.
        controller().setSettingMode(settingMode);
        window().setForwardPageIdentifier(target);
        // Drops what the launch has sent, so that the log holds only the operations of the check.
        adapter().clearLog();
        window().forward(ConnectCameraCheckViewController::kIdentifier);
    }
};

TEST_F(ConnectionCheck, ASupportedAdapterWithItsStoredPasswordLeadsToTheForwardTarget) {
    check(2);
    ASSERT_TRUE(waitForPage(700)) << "on page " << currentPage();
    const std::vector<std::uint16_t> expected{kOpGetPossessionFaculty, kOpGetHardwareType, kOpSetProfileMode,
                                              kOpGetResponderCfg, kOpAuthenticate};
    auto ops = sentOps();
    // Standard operations such as OpenSession, 0x1002, lie below 0x9000 and are dropped. What
    // remains is compared in order, so a reordered, repeated or extra vendor operation fails the
    // test.
    std::erase_if(ops, [](std::uint16_t op) { return op < 0x9000; });  // the session's own PTP operations
    EXPECT_EQ(ops, expected);
    EXPECT_NE(controller().responderCfg(), nullptr);
}

TEST_F(ConnectionCheck, UnsupportedHardwareEndsOnTheResultPageWithTheReason) {
    // 0x04 allows only mode 1, and the check below asks for mode 3, which needs 0x10.
    adapter().setHardwareType(0x04);
    check(3);
    ASSERT_TRUE(waitForPage(1500));
    EXPECT_EQ(page().caption(), "The task could not be completed");
    EXPECT_EQ(page().explanation(), "The camera has no Ethernet interface of its own.");
    EXPECT_EQ(controller().editMode(), AdapterController::kEditNone);
}

TEST_F(ConnectionCheck, ACameraThatDoesNotAnswerLeadsTo210AndNextTriesAgain) {
    struct Case {
        const char* name;
        std::function<void(ConnectionCheck&)> fail;
    };
    const Case cases[] = {
        {"camera missing", [](ConnectionCheck&) { setSupportedProductIds({0x0111}); }},
        {"configuration unread",
         [](ConnectionCheck& t) {
             t.adapter().inject(kOpGetResponderCfg, sim::Fault::respond(sim::kRspGeneralError));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before page 200 is shown, as the check would otherwise get through.
        c.fail(*this);
        // Only the first row has to launch. The second shows page 200 again in the same run and
        // relies on the mode and the target of 700 that check(1) set.
        if (!delegate)
            check(1);
        else
            window().forward(ConnectCameraCheckViewController::kIdentifier);
        ASSERT_TRUE(waitForPage(210)) << "on page " << currentPage();
        EXPECT_EQ(page().backPageIdentifier(), PageId(400));
        // Brings the camera back for the first row. The second row has nothing to restore: its
        // injected error must be used up by the first try, or the second try would fail as well.
        setSupportedProductIds({sim::kSimulatedProductId});
        driver->click("Next");
        ASSERT_EQ(currentPage(), 200);
        // The forward target has to survive the detour through page 210.
        ASSERT_TRUE(waitForPage(700)) << "the second try gets through";
    }
}

// ---- Pages 400 and 410 ----

class Actions : public TaskHarness {
protected:
    Actions() {
        registerPage<SelectActionViewController>();
        registerPage<LoadingProfilesViewController>();
        registerPage<ConnectCameraCheckViewController>();
    }
    // Connects as page 200 leaves it, then shows page 400 for `settingMode`.
    void openActions(int settingMode = 1) {
        launch();
        ASSERT_TRUE(waitForPage(100));
        controller().setSettingMode(settingMode);
        window().forward(SelectActionViewController::kIdentifier);
    }
    // Fills the adapter with profiles P0, P1 and so on, and sets how many it can hold. With count
    // equal to maxProfiles the adapter is full. Call it before the profiles are read.
    void storeProfiles(int count, std::uint32_t maxProfiles = 5) {
        std::vector<std::vector<std::uint8_t>> datasets;
        for (int i = 0; i < count; ++i) {
            ConnectionProfile p;
            p.setProfileName("P" + std::to_string(i));
            p.setProfileType(1);
            p.setInterfaceType(1);
            p.setCurrentMode(2);
            datasets.push_back(p.dataset());
        }
        adapter().setProfiles(2, datasets);
        Guid guid{};
        for (std::size_t i = 0; i < guid.size(); ++i) guid[i] = static_cast<std::uint8_t>(0xA0 + i);
        adapter().setResponder(1, maxProfiles, 0, guid, "LM8 adapter");
    }
    // Keeps the order of sending and any repeats, so comparing with {0, 1, 2} also shows that no
    // index was read twice.
    std::vector<std::uint32_t> readIndexes() const {
        std::vector<std::uint32_t> indexes;
        for (const auto& t : session.desk.adapter->log())
            if (t.opCode == kOpGetProfile && !t.params.empty()) indexes.push_back(t.params[0]);
        return indexes;
    }
};

TEST_F(Actions, ThePrinterIsNeverOfferedAndEachActionHasItsRoad) {
    openActions();
    ASSERT_EQ(currentPage(), 400);
    auto& actions = driver->find<Matrix>(kInterfacesTag);
    // The cell must be absent altogether, not merely turned off.
    EXPECT_EQ(actions.cellWithTag(SelectActionViewController::kPrinterActionTag), nullptr);
    EXPECT_EQ(actions.numberOfRows(), 3u);
    EXPECT_EQ(page().backPageIdentifier(), PageId(150));
    EXPECT_EQ(window().modeName(), "Running mode: Wireless adapter (LM8)");

    // Without a camera the adapter's actions go through the connection check.
    EXPECT_EQ(page().nextPageIdentifier(), PageId(200));
    EXPECT_EQ(window().forwardPageIdentifier(), PageId(410));
    driver->choose(kInterfacesTag, "Change the adapter's password");
    EXPECT_EQ(page().nextPageIdentifier(), PageId(200));
    EXPECT_EQ(window().forwardPageIdentifier(), PageId(600));
    // Unlike the two choices before it, the folder leads directly to its page and skips the
    // connection check.
    driver->choose(kInterfacesTag, "Choose the destination folder");
    EXPECT_EQ(page().nextPageIdentifier(), PageId(550));
    EXPECT_EQ(shown<SelectActionViewController>().help(),
              "Choose where received pictures are stored and which program opens them.");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 550);
    window().forward(400);
    // The matrix is looked up afresh, because page 550 was shown in between.
    EXPECT_EQ(driver->find<Matrix>(kInterfacesTag).selectedTag(), 4) << "the choice is kept";
    EXPECT_EQ(window().forwardPageIdentifier(), std::nullopt) << "the folder needs no camera";
    EXPECT_EQ(page().nextPageIdentifier(), PageId(550));
}

TEST_F(Actions, LoadingReadsEveryIndexThenOpensTheList) {
    storeProfiles(3);
    openActions();
    driver->click("Next");  // add or edit: through the check, then 410
    // Reaching 700 takes the whole road: 400, the check on 200, the loading on 410, then the list.
    ASSERT_TRUE(waitForPage(700)) << "on page " << currentPage();
    EXPECT_EQ(readIndexes(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(controller().profiles().size(), 3u);

    // Connected with every profile loaded, the list comes straight away.
    window().forward(400);
    EXPECT_EQ(page().nextPageIdentifier(), PageId(700));
}

TEST_F(Actions, AnEmptyAdapterMovesOnOnTheNextPass) {
    storeProfiles(0);
    openActions();
    driver->click("Next");
    ASSERT_TRUE(waitForPage(700)) << "on page " << currentPage();
    // With no profile there is no read whose end could move the page on, so page 410 has to leave
    // without one.
    EXPECT_TRUE(readIndexes().empty());
}

TEST_F(Actions, AnImportIntoAFullAdapterEndsOnTheResultPage) {
    // Two profiles with room for two: the adapter is exactly full.
    storeProfiles(2, 2);
    openActions();
    driver->click("Next");
    // A full adapter still opens its list. Only the added import below is refused.
    ASSERT_TRUE(waitForPage(700));
    // An imported profile, as page 150 leaves it, goes through the loading again.
    controller().setEditMode(AdapterController::kEditImported);
    window().forward(LoadingProfilesViewController::kIdentifier);
    ASSERT_TRUE(waitForPage(1500)) << "on page " << currentPage();
    EXPECT_EQ(page().caption(), "The task could not be completed");
    // The 2 in the text is the adapter's own limit, as set by storeProfiles.
    EXPECT_EQ(page().explanation(),
              "The adapter holds no more than 2 profiles. Delete a profile before you add a new one.");
    EXPECT_TRUE(driver->find<Button>(1002).isHidden() == false);
    EXPECT_FALSE(driver->find<Button>(1002).isEnabled()) << "offered, but nothing was saved";
}

}  // namespace
