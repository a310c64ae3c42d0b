// Pages 700 to 1400 through the driver, against the simulated adapter: choosing, deleting and
// editing profiles, and each settings page's rules as a person meets them.
#include <gtest/gtest.h>

#include "EnterProfileNameViewController.h"
#include "FTPSettingsViewController.h"
#include "ProfileHarness.h"
#include "ProfileInformationViewController.h"
#include "SelectProfileViewController.h"
#include "TCPIPSettingsViewController.h"
#include "WirelessKeyRule.h"
#include "WirelessSettingsViewController.h"
#include "orvel/ui/button.h"
#include "orvel/ui/clipboard.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/text_metrics.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::Button;
using orvel::ui::PopUpButton;
using orvel::ui::TextField;
using orvel::ui::testing::WhenShown;

namespace {

// Walks the profile pages in the order a person meets them, starting on page 700, where
// openProfiles() leaves the wizard. The fixtures cast to their page's controller and, for pages
// 1100 to 1300, add an opener that clicks through the pages before. Input goes in through the
// driver by control tag; results are read from the controls, the page and the controller's edit
// profile, which carries the values from page to page. A tag has its meaning on one page: 2001 is
// a pop-up on page 800 and a switch on page 1200, so the openers assert the current page at their
// end.
constexpr int kTable = 1001;
constexpr int kMessage = 3001;

class SelectProfilePage : public ProfileHarness {
protected:
    SelectProfileViewController& page700() { return dynamic_cast<SelectProfileViewController&>(page()); }
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (const auto& row : page700().rows()) names.push_back(row.name);
        return names;
    }
    // Clicks Delete Profile and answers the alert with `answer`; the informative text it showed.
    std::string deleteRow(int row, const char* answer) {
        // Delete Profile is off until a deletable row is selected, so the selection comes first.
        // The alert's text is taken before the answer closes it, and ran() reports an alert that
        // did not open.
        driver->selectRow(kTable, row);
        std::string informative;
        WhenShown answering([&](orvel::ui::testing::Driver& d) {
            informative = d.dump();
            d.click(answer);
        });
        driver->click("Delete Profile");
        EXPECT_TRUE(answering.ran());
        EXPECT_EQ(answering.failure(), "");
        return informative;
    }
};

TEST_F(SelectProfilePage, ListsProfilesWithProtectedOnesNumberedAndTheAddNewRowLast) {
    // Rows 1 and 2 stand for A and B, whose names the adapter refused to deliver. They are
    // numbered among the protected rows and not by index: index 3 in Deletion below shows as
    // Protected profile 1.
    openProfiles(1, {profileNamed("Home"), profileNamed("A"), profileNamed("B"), profileNamed("Office")},
                 {1, 2});
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Home", "Protected profile 1", "Protected profile 2",
                                                    "Office", "Add a new profile"}));
    EXPECT_EQ(page().caption(), "Select a connection profile");
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled()) << "nothing selected";
    EXPECT_TRUE(driver->find<Button>(kBackButtonTag).isEnabled());
    EXPECT_EQ(page().backPageIdentifier(), 400);

    driver->selectRow(kTable, 1);
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled());
    EXPECT_EQ(driver->find<TextField>(kMessage).stringValue(),
              "A protected profile can be neither edited nor deleted.");
    driver->selectRow(kTable, 4);
    EXPECT_TRUE(driver->find<Button>(kNextButtonTag).isEnabled());
    EXPECT_TRUE(driver->find<TextField>(kMessage).isHidden());
    EXPECT_EQ(*app.userDefaults()->value("FTPSettings_Enter_Zero")->asString(), "N");
}

TEST_F(SelectProfilePage, AFullAdapterNamesItsLimit) {
    // Four profiles at a limit of 4 leave no room, so the add-new row 4 keeps Next off. With four
    // profiles and the default limit of 5 the test above can go on from the same row.
    openProfiles(1, {profileNamed("A"), profileNamed("B"), profileNamed("C"), profileNamed("D")}, {}, 4);
    driver->selectRow(kTable, 4);
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled());
    EXPECT_EQ(page700().message(),
              "The adapter holds no more than 4 profiles. Delete a profile before you add a new one.");
}

TEST_F(SelectProfilePage, EveryProfileProtectedReplacesAnyOtherMessage) {
    // Two reasons meet: two profiles fill a limit of 2, and both are protected. Row 0 alone would
    // give the protected-profile message and row 2, the add-new row, the limit message; the text
    // for a fully protected adapter has to replace both.
    openProfiles(1, {profileNamed("A"), profileNamed("B")}, {0, 1}, 2);
    const std::string allProtected =
        "Every profile on the adapter is protected. Reset the adapter to add a profile.";
    EXPECT_EQ(page700().message(), allProtected) << "on load";
    for (const int row : {0, 2}) {
        driver->selectRow(kTable, row);
        EXPECT_EQ(page700().message(), allProtected) << row;
        EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled());
    }
}

// A row, the answer to its alert and what must follow. Empty operations mean that nothing may
// reach the adapter, and the test then waits for no notification.
struct DeletionCase {
    const char* name;
    int row;
    const char* answer;
    std::optional<std::uint16_t> refusal;   // the adapter's answer to the deletion, none: accepted
    std::vector<std::uint16_t> operations;  // what reaches the adapter
    std::vector<std::string> rowsAfter;
};

class Deletion : public SelectProfilePage, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(Deletion, ReachesTheAdapterOnlyForAStoredProfileAndRemovesOnlyWhatItAccepted) {
    const DeletionCase& c = GetParam();
    // Two profiles share a name: each row deletes its own.
    openProfiles(1, {profileNamed("Home"), profileNamed("Studio"), profileNamed("Home"), profileNamed("X")},
                 {3});
    if (c.refusal) adapter().inject(kOpDeleteProfile, sim::Fault::respond(*c.refusal));
    bool answered = false;
    auto& center = orvel::NotificationCenter::defaultCenter();
    const auto observer =
        center.addObserver(signals::kDeleteProfile, nullptr, [&](const auto&) { answered = true; });
    const std::string alert = deleteRow(c.row, c.answer);
    EXPECT_NE(alert.find("Delete Profile"), std::string::npos) << alert;
    // The page hears the answer before this observer, which was added after it.
    if (!c.operations.empty()) {
        EXPECT_TRUE(driver->waitUntil([&] { return answered; }, std::chrono::seconds(20)));
    }
    // When No is answered there was nothing to wait for; settling gives a deletion sent by mistake
    // the time to reach the log.
    driver->settle();
    // The observer refers to the local answered, so it must be gone before the test returns.
    center.removeObserver(observer);
    EXPECT_EQ(adapterOperations(), c.operations);
    if (!c.operations.empty()) {
        // The index is what tells namesakes apart: rows 0 and 2 are both Home, and
        // SecondOfTwoNamesakes must send 2.
        EXPECT_EQ(adapter().log().back().params.at(0), static_cast<std::uint32_t>(c.row))
            << "the row's own index";
    }
    EXPECT_EQ(rowNames(), c.rowsAfter);
}

const std::vector<std::string> kAllRows{"Home", "Studio", "Home", "Protected profile 1", "Add a new profile"};

INSTANTIATE_TEST_SUITE_P(
    ProfileList, Deletion,
    ::testing::Values(DeletionCase{"SecondOfTwoNamesakes",
                                   2,
                                   "Yes",
                                   std::nullopt,
                                   {kOpDeleteProfile},
                                   {"Home", "Studio", "Protected profile 1", "Add a new profile"}},
                      DeletionCase{"First",
                                   0,
                                   "Yes",
                                   std::nullopt,
                                   {kOpDeleteProfile},
                                   {"Studio", "Home", "Protected profile 1", "Add a new profile"}},
                      DeletionCase{"Refused", 1, "Yes", sim::kRspGeneralError, {kOpDeleteProfile}, kAllRows},
                      DeletionCase{"AnsweredNo", 1, "No", std::nullopt, {}, kAllRows}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectProfilePage, DeleteIsOfferedOnlyForAStoredProfileThatIsNotProtected) {
    openProfiles(1, {profileNamed("Home"), profileNamed("Studio")}, {1});
    const Button& deleteButton = driver->find<Button>("Delete Profile");
    EXPECT_FALSE(deleteButton.isEnabled()) << "nothing selected";
    const struct {
        int row;
        bool offered;
    } rows[] = {{0, true}, {1, false}, {2, false}, {0, true}};  // stored, protected, add-new
    // Row 0 comes twice, so that the button is also seen to come back on after the two rows that
    // turn it off.
    for (const auto& r : rows) {
        driver->selectRow(kTable, r.row);
        EXPECT_EQ(deleteButton.isEnabled(), r.offered) << "row " << r.row;
    }
}

TEST_F(SelectProfilePage, LeavingWithBackChangesNothingInTheController) {
    openProfiles(1, {profileNamed("Home")});
    // A known value, against which a change by selecting or by Back would show. The null edit
    // profile further down means that selecting a row has not begun an edit.
    controller().setEditMode(0);
    driver->selectRow(kTable, 0);
    driver->click("Back");
    EXPECT_EQ(currentPage(), 400);
    EXPECT_EQ(controller().editMode(), 0);
    EXPECT_EQ(controller().editProfile(), nullptr);
}

TEST_F(SelectProfilePage, NextEditsTheRowsOwnProfileOrBeginsANewOne) {
    // Same name as the first profile, but with its own type and server, so ftpServer() tells which
    // of the two was loaded.
    ConnectionProfile second = profileNamed("Home", 2);
    second.setFtpServer("second.example.org");
    openProfiles(2, {profileNamed("Home"), second});
    editRow(1);
    ASSERT_EQ(currentPage(), 800);
    EXPECT_EQ(controller().editMode(), AdapterController::kEditCurrent);
    EXPECT_EQ(controller().currentProfileIndex(), 1) << "not the first profile of that name";
    ASSERT_NE(controller().editProfile(), nullptr);
    EXPECT_EQ(controller().editProfile()->ftpServer(), "second.example.org");

    driver->click("Back");
    ASSERT_EQ(currentPage(), 700);
    // Row 2 follows the two stored profiles and adds a new one. Its empty name shows that the name
    // of the profile edited before has not stayed.
    editRow(2);
    EXPECT_EQ(controller().editMode(), AdapterController::kEditAdd);
    ASSERT_NE(controller().editProfile(), nullptr);
    EXPECT_EQ(controller().editProfile()->profileName(), "");
}

class ProfileNamePage : public ProfileHarness {
protected:
    EnterProfileNameViewController& page800() {
        return dynamic_cast<EnterProfileNameViewController&>(page());
    }
    PopUpButton& typePopUp() { return driver->find<PopUpButton>(2001); }
    PopUpButton& interfacePopUp() { return driver->find<PopUpButton>(2002); }
    TextField& nameField() { return driver->find<TextField>(1001); }
    void retype(const std::string& name) {
        driver->deleteBackward(1001, static_cast<int>(nameField().stringValue().size()));
        driver->type(1001, name);
    }
};

TEST_F(ProfileNamePage, EditingAStoredProfileKeepsItsTypeAndRefusesAnotherProfilesName) {
    // The interface pop-up is hidden in setting mode 2, so the page has to set the interface
    // itself: the profile comes in with interface type 1 and leaves with 3, and Next leads to page
    // 1100.
    openProfiles(2, {profileNamed("Home", 2), profileNamed("Office", 1)});
    editRow(0);
    ASSERT_EQ(currentPage(), 800);
    EXPECT_EQ(nameField().stringValue(), "Home");
    EXPECT_EQ(typePopUp().titleOfSelectedItem(), "FTP upload");
    EXPECT_FALSE(typePopUp().isEnabled()) << "the type of a stored profile cannot change";
    EXPECT_TRUE(interfacePopUp().isHidden()) << "LM9 fixes the interface";
    EXPECT_EQ(page().explanation(), "Enter the profile's name and choose its type.");

    retype("Office");
    EXPECT_TRUE(driver->find<TextField>(3001).isHidden()) << "typing hides the message";
    driver->click("Next");
    EXPECT_EQ(currentPage(), 800);
    EXPECT_FALSE(driver->find<TextField>(3001).isHidden());
    EXPECT_EQ(driver->find<TextField>(3001).stringValue(), "Another profile on the adapter has this name.");
    driver->type(1001, "x");
    EXPECT_TRUE(driver->find<TextField>(3001).isHidden());

    // The comparison has to leave out the profile being edited, or a stored profile could not pass
    // Next under its own name.
    retype("Home");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1100) << "its own name passes; LM9 is wireless";
    EXPECT_EQ(controller().editProfile()->profileName(), "Home");
    EXPECT_EQ(controller().editProfile()->interfaceType(), 3);
}

TEST_F(ProfileNamePage, TheNameKeepsToSixteenCharactersOfTheSetAndMayNotBeEmpty) {
    openProfiles(1, {});
    editRow(0);
    ASSERT_EQ(currentPage(), 800);
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled()) << "a new profile has no name yet";
    // Twenty characters are typed, the escaped backslash counting as one. The first 16 stay and p,
    // q, r and s are dropped.
    driver->type(1001, "abc\\defghijklmnopqrs");
    EXPECT_EQ(nameField().stringValue(), "abc\\defghijklmno") << "16 characters";
    EXPECT_TRUE(driver->find<Button>(kNextButtonTag).isEnabled());
    driver->deleteBackward(1001, 16);
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled());
}

TEST_F(ProfileNamePage, TheEditMenuActsOnTheFocusedNameField) {
    const auto enabled = [&](const char* title) {
        const orvel::ui::Menu& edit = *app.mainMenu()->itemAt(1)->submenu();
        return edit.itemAt(static_cast<std::size_t>(edit.indexOfItemWithTitle(title)))->isEnabled();
    };
    openProfiles(1, {});
    editRow(0);
    ASSERT_EQ(currentPage(), 800);
    ASSERT_TRUE(driver->window().makeFirstResponder(nullptr));
    for (const char* item : {"Cut", "Copy", "Paste", "Select All"})
        EXPECT_FALSE(enabled(item)) << item << " without a focused field";
    driver->type(1001, "Studio");
    EXPECT_FALSE(enabled("Cut")) << "nothing is selected";
    EXPECT_TRUE(enabled("Paste"));
    // Select All gives Cut something to take. Cut and Paste change the field without typed
    // characters, and Next has to follow them all the same.
    driver->chooseMenuItem("Edit/Select All");
    driver->chooseMenuItem("Edit/Cut");
    EXPECT_EQ(nameField().stringValue(), "");
    EXPECT_EQ(orvel::ui::Clipboard::general().text(), "Studio");
    EXPECT_FALSE(driver->find<Button>(kNextButtonTag).isEnabled()) << "the page heard the cut";
    driver->chooseMenuItem("Edit/Paste");
    EXPECT_EQ(nameField().stringValue(), "Studio");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1100);
    EXPECT_EQ(controller().editProfile()->profileName(), "Studio");
}

TEST_F(ProfileNamePage, APcModeProfileSelectsItsOwnRow) {
    ConnectionProfile pc = profileNamed("Desk", 1);
    // Both profiles have type 1. What makes this one a PC mode profile is the current mode 1,
    // where profileNamed() sets 2.
    pc.setCurrentMode(1);
    openProfiles(3, {profileNamed("Plain", 1), pc});
    editRow(1);
    ASSERT_EQ(currentPage(), 800);
    EXPECT_EQ(typePopUp().titleOfSelectedItem(), "PC mode");
    EXPECT_EQ(page800().currentMode(), 1);
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1200) << "the camera's own Ethernet";
    EXPECT_EQ(controller().editProfile()->currentMode(), 1);
}

TEST_F(ProfileNamePage, EthernetOnlyResetsTheWirelessSettingsOnlyOnNext) {
    ConnectionProfile both = profileNamed("Both", 1, 3);
    both.setSsid("studio-net");
    // Differs from the 2 of profileNamed(), so a rewrite on Next would show.
    both.setCurrentMode(5);
    openProfiles(1, {both});
    editRow(0);
    ASSERT_EQ(currentPage(), 800);
    EXPECT_EQ(interfacePopUp().titleOfSelectedItem(), "Ethernet and wireless");
    driver->choose(2002, "Ethernet only");
    EXPECT_EQ(controller().editProfile()->ssid(), "studio-net") << "nothing changes before Next";
    driver->click("Back");
    editRow(0);
    driver->choose(2002, "Ethernet only");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1200);
    EXPECT_EQ(controller().editProfile()->ssid(), "");
    EXPECT_EQ(controller().editProfile()->interfaceType(), 1);
    EXPECT_EQ(controller().editProfile()->currentMode(), 5) << "LM8 leaves the current mode as stored";
}

TEST_F(ProfileNamePage, TheHttpServerRowNeedsThePossessionFaculty) {
    openProfiles(2, {});
    // Set before page 800 is shown, since its list of types depends on it. A new profile's own
    // type then has no row, and the first row is selected in its place.
    controller().setPossessionFaculty(2);
    editRow(0);
    EXPECT_EQ(typePopUp().itemTitles(),
              (std::vector<std::string>{"Image transfer", "FTP upload", "PC mode"}));
    EXPECT_EQ(typePopUp().indexOfSelectedItem(), 0) << "a new profile's type is not offered";
}

class WirelessPage : public ProfileHarness {
protected:
    WirelessSettingsViewController& page1100() {
        return dynamic_cast<WirelessSettingsViewController&>(page());
    }
    // A stored LM8 profile with both interfaces, shown on page 1100.
    void openWireless(const std::function<void(ConnectionProfile&)>& arrange = {}) {
        // Interface type 3 makes Next on page 800 lead to 1100 and not to 1200. Changes by arrange
        // come before openProfiles(), which turns the profile into the adapter's dataset; later
        // ones would not reach it.
        ConnectionProfile profile = profileNamed("Air", 1, 3);
        profile.setSsid("air-net");
        if (arrange) arrange(profile);
        openProfiles(1, {profile});
        editRow(0);
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1100);
    }
    PopUpButton& popUp(int tag) { return driver->find<PopUpButton>(tag); }
    TextField& keyCount() { return driver->find<TextField>(3001); }
    TextField& keyError() { return driver->find<TextField>(3002); }
    bool nextEnabled() { return driver->find<Button>(kNextButtonTag).isEnabled(); }
};

TEST_F(WirelessPage, TheKeyMessageShowsWhileTypingOnlyWhenTheKeyCannotBecomeValid) {
    openWireless();
    driver->choose(2003, "Open system");
    driver->choose(2004, "WEP 64-bit");
    auto& keyField = driver->find<TextField>(1002);
    EXPECT_TRUE(keyField.isSecure()) << "the key is typed into a secure field";
    // Seven characters are too many for the form of 5, so only the form of 10 hexadecimal digits
    // is left. They are all hexadecimal digits, and the key counts as incomplete, not as wrong.
    driver->type(1002, "0123456");
    EXPECT_TRUE(keyError().isHidden()) << "7 hex digits may still become 10";
    EXPECT_EQ(page1100().validateKeycode(), kKeyHexIncomplete);
    EXPECT_FALSE(keyCount().isHidden());
    EXPECT_EQ(keyCount().stringValue(), "7 characters");
    // Makes ten characters, the last of which is no hexadecimal digit, so no further typing can
    // mend the key. Deleting the g leaves nine digits, which can still become ten.
    driver->typeKeys("89g");
    EXPECT_FALSE(keyError().isHidden());
    EXPECT_EQ(keyError().stringValue(), "A WEP 64-bit key is 5 characters or 10 hexadecimal digits.");
    driver->deleteBackward(1002, 1);
    EXPECT_TRUE(keyError().isHidden());

    // Next judges the key again and keeps the page with the rule's message.
    driver->deleteBackward(1002, 9);
    // The nine deletions have emptied the field. Four characters fit neither form, yet Next is
    // enabled by a network name and a key that are not empty; the length is judged on the click.
    // The e makes five characters, a complete key.
    driver->typeKeys("abcd");
    EXPECT_TRUE(nextEnabled()) << "a name and a key are given";
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1100);
    EXPECT_FALSE(keyError().isHidden());
    driver->type(1002, "e");
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1200);
    EXPECT_EQ(controller().editProfile()->encriptionKey(), "abcde");
    EXPECT_EQ(controller().editProfile()->encriptionMode(), 1);
}

TEST_F(WirelessPage, OneCharacterIsCountedInTheSingular) {
    openWireless();
    driver->choose(2004, "WEP 128-bit");
    driver->type(1002, "a");
    EXPECT_EQ(keyCount().stringValue(), "1 character");
}

TEST_F(WirelessPage, NoEncryptionClearsTheKeyAndHidesItsCount) {
    openWireless();
    driver->choose(2003, "Shared key");
    driver->type(1002, "abcde");
    EXPECT_FALSE(keyCount().isHidden());
    driver->choose(2003, "Open system");
    driver->choose(2004, "None");
    EXPECT_EQ(page1100().keycode(), "");
    EXPECT_TRUE(keyCount().isHidden());
    EXPECT_FALSE(driver->find<TextField>(1002).isEnabled());
    EXPECT_TRUE(nextEnabled()) << "the network name alone";
    EXPECT_FALSE(popUp(2005).isEnabled()) << "no key index without WEP";
}

TEST_F(WirelessPage, AdHocOffersOnlyOpenAndSharedKeyAndItsChannel) {
    openWireless();
    EXPECT_FALSE(popUp(2002).isEnabled()) << "the channel only in ad hoc";
    // Ad hoc does not offer WPA2-PSK, so the list is cut down while one of the removed entries is
    // selected.
    driver->choose(2003, "WPA2-PSK");
    driver->choose(2001, "Ad hoc");
    EXPECT_EQ(popUp(2003).itemTitles(), (std::vector<std::string>{"Open system", "Shared key"}));
    EXPECT_TRUE(popUp(2002).isEnabled());
    for (const char* authentication : {"Open system", "Shared key"}) {
        driver->choose(2003, authentication);
        for (const auto& title : popUp(2004).itemTitles())
            EXPECT_TRUE(title == "None" || title == "WEP 64-bit" || title == "WEP 128-bit") << title;
    }
    driver->choose(2002, "11");
    EXPECT_EQ(page1100().caches().at("channel"), 11);
}

TEST_F(WirelessPage, StoredValuesOutsideTheListsFallBack) {
    openWireless([](ConnectionProfile& p) {
        p.setChannel(14);
        p.setKeyIndex(0);
        p.setAuthenticationType(1);
        p.setEncriptionMode(2);
        p.setEncriptionKey("abcdefghijklm");
    });
    EXPECT_EQ(popUp(2002).titleOfSelectedItem(), "1") << "channel 14 is not offered";
    // The cached number is checked beside the title: a pop-up showing 1 over a cached 14 would
    // store a channel that the person did not see.
    EXPECT_EQ(page1100().caches().at("channel"), 1);
    EXPECT_EQ(popUp(2005).titleOfSelectedItem(), "1") << "key index 0 becomes 1";
    EXPECT_EQ(popUp(2003).titleOfSelectedItem(), "Shared key");
    EXPECT_EQ(popUp(2004).titleOfSelectedItem(), "WEP 128-bit");
    EXPECT_EQ(page1100().keycode(), "abcdefghijklm");
    std::string bullets;
    // One bullet for each of the 13 characters of the stored key, so the field shows the length
    // but not the text.
    for (int i = 0; i < 13; ++i) bullets += "\u2022";
    EXPECT_EQ(driver->find<TextField>(1002).displayedText(), bullets) << "the key shows as bullets";
}

TEST_F(WirelessPage, BackKeepsTheTypedValuesInTheEditProfile) {
    openWireless();
    driver->deleteBackward(1001, 7);
    driver->type(1001, "other-net");
    // No encryption is chosen in this test; mode 4 in the profile follows from WPA2-PSK.
    driver->choose(2003, "WPA2-PSK");
    driver->type(1002, "twelve-chars");
    driver->click("Back");
    ASSERT_EQ(currentPage(), 800);
    const ConnectionProfile& profile = *controller().editProfile();
    EXPECT_EQ(profile.ssid(), "other-net");
    EXPECT_EQ(profile.authenticationType(), 4);
    EXPECT_EQ(profile.encriptionMode(), 4);
    EXPECT_EQ(profile.encriptionKey(), "twelve-chars");
    // Both interfaces are still chosen on page 800, so this Next must leave the wireless settings
    // alone; with Ethernet only it would clear them.
    driver->click("Next");
    EXPECT_EQ(page1100().networkName(), "other-net") << "and shows them again";
    EXPECT_EQ(page1100().keycode(), "twelve-chars");
}

class TcpipPage : public ProfileHarness {
protected:
    TCPIPSettingsViewController& page1200() { return dynamic_cast<TCPIPSettingsViewController&>(page()); }
    // A new profile of `type` on an LM8 set-up with Ethernet only, shown on page 1200.
    void openNew(const char* type = "Computer (LAN)") {
        openProfiles(1, {});
        editRow(0);
        driver->type(1001, "Fresh");
        driver->choose(2001, type);
        driver->choose(2002, "Ethernet only");
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1200);
    }
    bool nextEnabled() { return driver->find<Button>(kNextButtonTag).isEnabled(); }
    TextField& field(int tag) { return driver->find<TextField>(tag); }
};

TEST_F(TcpipPage, ANewProfileStartsAutomaticAndTheMaskFollowsTheAddressClass) {
    openNew();
    EXPECT_TRUE(page1200().obtainAddressAutomatically());
    EXPECT_TRUE(nextEnabled());
    EXPECT_EQ(page().nextPageIdentifier(), 1400);
    driver->setChecked(2001, false);
    EXPECT_FALSE(nextEnabled());
    // The first number decides: 10 is class A, 172 class B and 192 class C. 127 does not get the
    // mask of 10 but 255.255.255.0.
    const std::pair<const char*, const char*> masks[] = {{"10.1.2.3", "255.0.0.0"},
                                                         {"172.16.0.1", "255.255.0.0"},
                                                         {"192.168.0.1", "255.255.255.0"},
                                                         {"127.0.0.1", "255.255.255.0"}};
    for (const auto& [address, mask] : masks) {
        // Twenty deletions are more than the 15 characters of the longest address. The mask is
        // emptied as well so that the page fills it in afresh when Tab ends the editing of the
        // address.
        driver->deleteBackward(1001, 20);
        driver->deleteBackward(1002, 20);
        driver->type(1001, address);
        driver->pressTab();
        EXPECT_EQ(field(1002).stringValue(), mask) << address;
    }
    driver->deleteBackward(1002, 20);
    driver->type(1002, "255.255.255.128");
    driver->deleteBackward(1001, 20);
    driver->type(1001, "10.0.0.1");
    driver->pressTab();
    EXPECT_EQ(field(1002).stringValue(), "255.255.255.128") << "a typed mask is kept";
    EXPECT_TRUE(nextEnabled());
}

// The address fields are off while the address is automatic: the switch, the first control a
// person can use, has the focus, and Space turns it off.
TEST_F(TcpipPage, OpensWithTheFocusOnTheAutomaticSwitch) {
    openNew();
    EXPECT_EQ(driver->window().firstResponder(), &driver->find(2001));
    driver->pressKey(0, " ");
    EXPECT_FALSE(page1200().obtainAddressAutomatically());
    EXPECT_TRUE(field(1001).isEnabled());
}

TEST_F(TcpipPage, ABadMaskFailsOnNextAndTheMessageGoesWithTheNextEdit) {
    openNew();
    driver->setChecked(2001, false);
    driver->type(1001, "192.168.1.20");
    // A mask has to be an unbroken run of ones from the left; here a zero octet stands before a
    // full one. Next is enabled all the same, since the run is checked on the click.
    driver->type(1002, "255.255.0.255");
    EXPECT_TRUE(nextEnabled()) << "a complete address";
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1200);
    EXPECT_EQ(page1200().errorDescription(), "The subnet mask is not valid.");
    EXPECT_FALSE(field(3001).isHidden());
    driver->deleteBackward(1002, 3);
    driver->typeKeys("0");
    EXPECT_EQ(page1200().errorDescription(), "");
    EXPECT_TRUE(field(3001).isHidden());
    driver->click("Next");
    EXPECT_EQ(currentPage(), 1400);
    EXPECT_EQ(controller().editProfile()->subnetMaskText(), "255.255.255.0");
    EXPECT_EQ(controller().editProfile()->tcpipFlags(), 0);
}

TEST_F(TcpipPage, GatewayAndDnsSwitches) {
    openNew();
    driver->setChecked(2001, false);
    driver->type(1001, "10.0.0.5");
    driver->pressTab();
    driver->setChecked(2002, true);
    EXPECT_FALSE(nextEnabled()) << "the gateway is on and empty";
    driver->type(1003, "10.0.0.1");
    EXPECT_TRUE(nextEnabled());
    driver->setChecked(2002, false);
    EXPECT_EQ(page1200().gatewayAddress(), "") << "turning it off clears it";
    EXPECT_FALSE(field(1003).isEnabled());
    driver->setChecked(2002, true);
    driver->type(1003, "10.0.0.1");
    driver->setChecked(2003, true);
    driver->type(1004, "10.0.0.53");
    // Clears the address and the mask and turns the gateway and DNS switches off. Turning the
    // automatic address off again brings none of it back, so Next stays off until something is
    // typed.
    driver->setChecked(2001, true);
    EXPECT_EQ(page1200().ipAddress(), "");
    EXPECT_EQ(page1200().subnetMask(), "");
    EXPECT_FALSE(page1200().gatewayEnabled());
    EXPECT_FALSE(page1200().dnsEnabled());
    driver->setChecked(2001, false);
    EXPECT_FALSE(nextEnabled()) << "the fields stay empty";
    EXPECT_EQ(field(1001).stringValue(), "");
}

TEST_F(TcpipPage, AVisitToTheFtpPageKeepsTheTypedValuesAndBackLeadsToWhereTheRoadCameFrom) {
    openNew("Transfer (WAN)");
    driver->setChecked(2001, false);
    driver->type(1001, "192.168.7.7");
    driver->pressTab();
    driver->setChecked(2003, true);
    driver->type(1004, "192.168.7.1");
    EXPECT_EQ(page().nextPageIdentifier(), 1300) << "an FTP profile";
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1300);
    // Here 0x80 comes from the DNS switch alone, as the automatic address and the gateway are off.
    // With the DNS switch off too, the flags would be 0.
    EXPECT_EQ(controller().editProfile()->tcpipFlags(), 0x80);
    EXPECT_EQ(controller().editProfile()->dnsServerText(), "192.168.7.1");
    driver->click("Back");
    ASSERT_EQ(currentPage(), 1200);
    EXPECT_EQ(field(1001).stringValue(), "192.168.7.7");
    EXPECT_EQ(field(1002).stringValue(), "255.255.255.0");
    EXPECT_TRUE(page1200().dnsEnabled());
    EXPECT_EQ(field(1004).stringValue(), "192.168.7.1");
    // Coming back from 1300 must not count as being led here from 1300, or Back on this page would
    // lead there again and the two pages would form a circle.
    driver->click("Back");
    EXPECT_EQ(currentPage(), 800) << "the page that led here by Next";
}

// A profile keeps a gateway and a DNS address whose switches are off: the page shows neither
// address, and turning a switch on does not enable Next with the stale address.
TEST_F(TcpipPage, AStoredAddressWhoseSwitchIsOffIsNotShown) {
    ConnectionProfile stored = profileNamed("Fixed");
    // Replaces the 3 of profileNamed(): with 0 the automatic address, the gateway and the DNS
    // switch are off, although both addresses are stored.
    stored.setTcpipFlags(0);
    stored.setIpAddress("192.168.0.9");
    stored.setSubnetMask("255.255.255.0");
    stored.setDefaultGateway("192.168.0.1");
    stored.setDnsServer("192.168.0.2");
    openProfiles(1, {stored});
    editRow(0);
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1200);
    EXPECT_FALSE(page1200().obtainAddressAutomatically());
    EXPECT_EQ(field(1001).stringValue(), "192.168.0.9");
    EXPECT_TRUE(nextEnabled());
    for (const auto& [switchTag, fieldTag] : {std::pair{2002, 1003}, std::pair{2003, 1004}}) {
        EXPECT_EQ(field(fieldTag).stringValue(), "") << fieldTag;
        driver->setChecked(switchTag, true);
        EXPECT_FALSE(nextEnabled()) << "switch " << switchTag << " on, its address empty";
        // Turned off again before the next pair. With the gateway left on and empty, Next would be
        // off in the DNS pass whatever that switch did.
        driver->setChecked(switchTag, false);
    }
}

class FtpPage : public ProfileHarness {
protected:
    FTPSettingsViewController& page1300() { return dynamic_cast<FTPSettingsViewController&>(page()); }
    // Setting mode 2 has no interface pop-up and its road passes page 1100, which gets the least
    // it needs: a network name and no encryption. Page 1200 can be left at once, since a new
    // profile's address is automatic.
    void openNew(int settingMode = 1) {
        openProfiles(settingMode, {});
        editRow(0);
        driver->type(1001, "Upload");
        driver->choose(2001, settingMode == 1 ? "Transfer (WAN)" : "FTP upload");
        if (settingMode == 1) driver->choose(2002, "Ethernet only");
        driver->click("Next");
        if (currentPage() == 1100) {
            driver->type(1001, "net");
            driver->choose(2004, "None");
            driver->click("Next");
        }
        ASSERT_EQ(currentPage(), 1200);
        driver->click("Next");
        ASSERT_EQ(currentPage(), 1300);
    }
    bool nextEnabled() { return driver->find<Button>(kNextButtonTag).isEnabled(); }
    TextField& field(int tag) { return driver->find<TextField>(tag); }
};

TEST_F(FtpPage, PortTextsAtTheKeyboard) {
    openNew();
    EXPECT_EQ(field(1002).stringValue(), "") << "a new profile's port 0 shows empty";
    // The field takes characters one at a time and keeps what can still be a port. The last 6 of
    // 65536 would pass 65535 and is dropped, a sixth digit is dropped from 123456, a second 0 adds
    // nothing and the letter in 2a is no digit.
    const std::pair<const char*, const char*> typed[] = {{"21", "21"},      {"65535", "65535"},  {"0", "0"},
                                                         {"65536", "6553"}, {"123456", "12345"}, {"00", "0"},
                                                         {"2a", "2"}};
    for (const auto& [keys, shown] : typed) {
        driver->deleteBackward(1002, 6);
        driver->type(1002, keys);
        EXPECT_EQ(field(1002).stringValue(), shown) << keys;
    }
}

TEST_F(FtpPage, ATypedZeroIsShownAgainAndAClearedPortIsNot) {
    openNew();
    driver->type(1001, "ftp.example.org");
    driver->type(1004, "me");
    EXPECT_TRUE(nextEnabled()) << "server and user given, the empty port passes";
    driver->type(1002, "0");
    // An empty field and a typed 0 both become port 0 in the profile. This flag keeps them apart:
    // with Y the 0 is shown again, with N the field is empty.
    EXPECT_EQ(*app.userDefaults()->value("FTPSettings_Enter_Zero")->asString(), "Y");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1400);
    driver->click("Back");
    EXPECT_EQ(field(1002).stringValue(), "0");
    driver->deleteBackward(1002, 1);
    driver->type(1002, "5");
    driver->deleteBackward(1002, 1);
    EXPECT_EQ(*app.userDefaults()->value("FTPSettings_Enter_Zero")->asString(), "N");
    // Going to page 1200 and back makes page 1300 fill its field anew from the profile and the
    // flag.
    driver->click("Back");
    driver->click("Next");
    EXPECT_EQ(field(1002).stringValue(), "") << "port 0 not typed by the user";
}

TEST_F(FtpPage, AnonymousAndProxySwitches) {
    openNew();
    driver->type(1001, "ftp.example.org");
    driver->type(1004, "me");
    driver->type(1005, "pw");
    EXPECT_TRUE(field(1005).isSecure()) << "the password is typed into a secure field";
    // Clears the user name and the password and switches the user field off. They do not come back
    // when anonymous is turned off, which leaves Next without a user name.
    driver->setChecked(2002, true);
    EXPECT_EQ(page1300().text(1004), "");
    EXPECT_EQ(page1300().text(1005), "");
    EXPECT_FALSE(field(1004).isEnabled());
    EXPECT_TRUE(nextEnabled()) << "anonymous needs no user";
    driver->setChecked(2002, false);
    EXPECT_FALSE(nextEnabled()) << "the user name stays empty";
    // With anonymous on, no user is needed, so the missing proxy address is the one reason for
    // Next to be off.
    driver->setChecked(2002, true);
    driver->setChecked(2003, true);
    EXPECT_FALSE(nextEnabled()) << "the proxy is on without an address";
    driver->type(1006, "proxy.example.org");
    EXPECT_TRUE(nextEnabled()) << "the empty proxy port passes";
    driver->setChecked(2003, false);
    EXPECT_EQ(page1300().text(1006), "");
    EXPECT_FALSE(field(1006).isEnabled());
}

TEST_F(FtpPage, TheServerTypeIsChosenOnlyOffAnLm8SetUp) {
    openNew(2);
    auto& serverType = driver->find<PopUpButton>(2001);
    EXPECT_TRUE(serverType.isEnabled());
    driver->choose(2001, "SFTP");
    // A server name and anonymous are enough to enable Next, so the click leaves the page and
    // stores the flags.
    driver->type(1001, "s");
    driver->setChecked(2002, true);
    driver->click("Next");
    EXPECT_EQ(controller().editProfile()->ftpFlags() & 0x08, 0x08);
}

TEST_F(FtpPage, AStoredSftpFlagSurvivesAnLm8Visit) {
    ConnectionProfile stored = profileNamed("Sftp", 2, 1);
    stored.setFtpServer("s");
    stored.setFtpFlags(0x08 | 0x02);
    // Shows as 0 although nobody typed it; a new profile's port 0 shows as an empty field.
    stored.setFtpPort("0");
    stored.setTcpipFlags(3);
    openProfiles(1, {stored});
    editRow(0);
    driver->click("Next");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1300);
    // The pop-up is off in setting mode 1, so the flags cannot come from a choice made here. The
    // page has to carry the stored 0x08 through, or Next would turn the profile into another
    // server type.
    EXPECT_FALSE(driver->find<PopUpButton>(2001).isEnabled());
    EXPECT_EQ(field(1002).stringValue(), "0") << "a stored port 0 shows";
    driver->click("Next");
    EXPECT_EQ(controller().editProfile()->ftpFlags(), 0x08 | 0x02);
}

class SummaryPage : public ProfileHarness {
protected:
    ProfileInformationViewController& page1400() {
        return dynamic_cast<ProfileInformationViewController&>(page());
    }
};

TEST_F(SummaryPage, HeadingsAndSpacersCannotBeSelectedAndColumnsFitTheirWidestValue) {
    ConnectionProfile profile = profileNamed("A profile with a rather long name", 2, 1);
    profile.setFtpServer("a-very-long-server-name.studio.example.org");
    profile.setUserID("me");
    profile.setPassword("12345678");
    openProfiles(1, {profile});
    editRow(0);
    driver->click("Next");
    driver->click("Next");
    driver->click("Next");
    ASSERT_EQ(currentPage(), 1400);
    EXPECT_EQ(page().backPageIdentifier(), 1300);
    EXPECT_EQ(page().nextPageIdentifier(), 1410);
    const auto& rows = page1400().data();
    const auto password =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.fieldName == "Password:"; });
    ASSERT_NE(password, rows.end());
    EXPECT_EQ(password->fieldValue, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    auto& table = driver->find<orvel::ui::TableView>(1001);
    ASSERT_EQ(table.numberOfRows(), rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // Data rows can be selected, as row 0 shows below. For a heading or a spacer the driver
        // refuses what a person could not do, and it does so by throwing Refused.
        if (rows[row].fieldType == kDataRow) continue;
        EXPECT_THROW(driver->selectRow(1001, static_cast<int>(row)), orvel::ui::testing::Refused) << row;
    }
    driver->selectRow(1001, 0);
    EXPECT_EQ(table.selectedRow(), 0);
    auto* values = table.tableColumnWithIdentifier("fieldValue");
    ASSERT_NE(values, nullptr);
    auto cell = values->dataCell();
    // The column's own cell is given the longest value and asked for its size, so the width needed
    // is measured in the font that the column draws with.
    cell->setObjectValue(orvel::ui::PropertyValue(std::string("a-very-long-server-name.studio.example.org")));
    EXPECT_GE(values->width(), cell->cellSize().width) << "as wide as its widest value";
    EXPECT_GT(values->width(), 200) << "wider than the interface file made it";
}

// A summary as long as a profile gets: regular rows that scroll, the last column to the table's
// edge, each heading centred across the table.
TEST_F(SummaryPage, RowsKeepTheRegularFontAndALongSummaryScrolls) {
    ConnectionProfile profile = profileNamed("Studio", 2, 3);  // FTP over wireless: every section
    profile.setSsid("Studio network");
    profile.setFtpServer("ftp.studio.example.org");
    profile.setUserID("me");
    profile.setPassword("12345678");
    profile.setProxyServer("proxy.example.org");
    openProfiles(1, {profile});
    editRow(0);
    // Goes on until the summary shows. The counter allows six clicks, more than the four needed
    // (on 800, 1100, 1200 and 1300), so a page that refuses Next ends in a failed assertion and
    // not in an endless loop.
    for (int page = 800; currentPage() != 1400 && page < 1400; page += 100) driver->click("Next");
    ASSERT_EQ(currentPage(), 1400);
    auto& table = driver->find<orvel::ui::TableView>(1001);
    const orvel::ui::Font regular = orvel::ui::systemFont(orvel::ui::ControlSize::Regular);
    for (const auto& column : table.tableColumns()) EXPECT_EQ(column->dataCell()->font(), regular);
    EXPECT_GE(table.rowHeight(), orvel::ui::measureText("Ag", regular).height) << "no row cuts its text";

    auto& scroll = driver->find<orvel::ui::ScrollView>(1002);
    EXPECT_EQ(scroll.documentView().get(), &table);
    // A row takes up its height and the gap to the next. If the table's frame were shorter than
    // all rows together, the last ones could not be scrolled into view.
    const double pitch = table.rowHeight() + table.intercellSpacing().height;
    EXPECT_GE(table.frame().height(), pitch * static_cast<double>(table.numberOfRows()));
    ASSERT_GT(table.frame().height(), scroll.contentView()->frame().height()) << "this summary is long";
    EXPECT_GT(scroll.knobRect().height(), 0) << "a knob to scroll by";
    EXPECT_TRUE(orvel::ui::intersects(scroll.documentVisibleRect(), table.rectOfRow(0))) << "from its top";

    const auto& last = *table.tableColumns().back();
    const std::size_t lastIndex = table.tableColumns().size() - 1;
    EXPECT_GE(table.frameOfCellAt(lastIndex, 1).maxX() + table.intercellSpacing().width,
              table.frame().width())
        << "the last column fills the table (" << last.width() << ")";

    // A heading's ink lies in the middle of the table.
    const auto& rows = dynamic_cast<ProfileInformationViewController&>(page()).data();
    const auto heading =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.fieldType == kHeadingRow; });
    ASSERT_NE(heading, rows.end());
    const orvel::ui::Image shot = driver->window().render();
    const orvel::ui::Rect band =
        table.convertRectToView(table.rectOfRow(static_cast<std::size_t>(heading - rows.begin())), nullptr);
    const int windowHeight = shot.height();
    // Start values beyond both ends, so without a dark pixel right stays below left and the next
    // assertion stops the test. A pixel whose lowest byte is below 0x80 counts as ink.
    int left = shot.width(), right = -1;
    for (int y = windowHeight - static_cast<int>(band.maxY()); y < windowHeight - static_cast<int>(band.y());
         ++y)
        for (int x = static_cast<int>(band.x()); x < static_cast<int>(band.maxX()); ++x)
            if ((shot.pixel(x, y) & 0xFF) < 0x80) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << "the heading is drawn";
    // The middle is that of the whole row, so a heading centred in just one column would miss it.
    EXPECT_NEAR((left + right) / 2.0, band.x() + band.width() / 2, 4) << "centred";
}

}  // namespace
