// Page 550 through the driver: the folder and the program for received pictures, Lumetra.pref as
// the transfer plug-in finds it (first run, the older file taken over once, the programs offered),
// the folder test that keeps Next off, Back, a failed write, and the folder panel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "ActionCompletedViewController.h"
#include "ApplicationHarness.h"
#include "FileText.h"
#include "OvtPictureChoices/LumetraPreferences.h"
#include "ReadOnlyFolder.h"
#include "SelectDestinationFolderViewController.h"
#include "ViewerConfigurationScope.h"
#include "orvel/plist.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"

using orvel::test::fileText;

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;
namespace fs = std::filesystem;

namespace {

// Drives page 550 through the simulated user and compares what the page shows with the property
// list on disk. Files and configured programs are put in place first, because a page object takes
// its folder, its program list and its selection from them when it is made; changes made
// afterwards need show() again. The tests then type, choose or click, and read either the page or
// the file. The preference file under the harness's root is the state that links one step to the
// next, including from round to round in the tests that loop.
constexpr int kFolderField = SelectDestinationFolderViewController::kFolderFieldTag;
constexpr int kProgramPopUp = SelectDestinationFolderViewController::kShowWithAppPopUpTag;
// The titles stand in the order of the numbers stored under ShowWithApp: 0 for kViewer, 1 for
// kRawEditor and 2 for kDefaultApplication. The number belongs to the program, not to its row in
// the pop-up.
const std::string kViewer = "Glimvane";
const std::string kRawEditor = "Tesselan";
const std::string kDefaultApplication = "The default application";

// A file that could not be read, or whose top level is not a dictionary, comes back as an empty
// dictionary. A comparison with the expected entries then fails in the test itself.
orvel::Value::Dictionary readBack(const fs::path& file) {
    const orvel::PlistResult read = orvel::readPlistFile(file);
    return read && read.value->asDictionary() ? *read.value->asDictionary() : orvel::Value::Dictionary();
}

class DestinationFolderPage : public ApplicationHarness {
protected:
    void configurePrograms(bool viewer, bool rawEditor) { viewers.configurePrograms(viewer, rawEditor); }
    fs::path preferenceFile() const { return destinationPlacesOf(getuid())->preferenceFile; }
    fs::path olderPreferenceFile() const { return destinationPlacesOf(getuid())->olderPreferenceFile; }
    fs::path picturesFolder() const { return ovt::PreferencePlacesOf(getuid())->pictures; }
    // The parent folder is made first because a fresh root need not have it yet. A failed ASSERT
    // in a helper such as this one returns from the helper alone; the test body goes on, with the
    // failure recorded.
    void writePreferences(const fs::path& file, orvel::Value::Dictionary entries) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(orvel::writePlistFile(file, orvel::Value(std::move(entries))));
    }

    void open() {
        launch();
        // The forward in show() waits until the application has reached its own first page, so
        // that the start-up does not replace page 550 afterwards.
        ASSERT_TRUE(waitForPage(100));
        show();
    }
    // A new page object, which reads the file again.
    void show() {
        // The controller is told directly, without walking the pages between, so a loop can return
        // here from page 1500 after Next. Going forward to the same identifier again is what makes
        // the new page object.
        delegate->windowController()->forward(SelectDestinationFolderViewController::kIdentifier);
        ASSERT_EQ(currentPage(), SelectDestinationFolderViewController::kIdentifier);
    }
    // The cast to a reference throws std::bad_cast when another page is current, so call this only
    // while page 550 is shown.
    SelectDestinationFolderViewController& folderPage() {
        return dynamic_cast<SelectDestinationFolderViewController&>(page());
    }
    orvel::ui::TextField& folderField() { return driver->find<orvel::ui::TextField>(kFolderField); }
    orvel::ui::PopUpButton& programs() { return driver->find<orvel::ui::PopUpButton>(kProgramPopUp); }
    // Replaces the folder field's text as a person does.
    void typeFolder(const std::string& text) {
        // One press more than the length of the text: "/a/b" gets five, and an empty field still
        // gets one. The old text has to be gone before typing, or the new path would be joined to
        // it.
        driver->deleteBackward(kFolderField, folderField().stringValue().size() + 1);
        driver->type(kFolderField, text);
    }

    // The scope takes root from the harness. Base classes are constructed before members and
    // destroyed after them, so root exists for the whole life of this scope.
    ViewerConfigurationScope viewers{root};
};

TEST_F(DestinationFolderPage, AFirstRunShowsTheDefaultFolderAndNextWritesTheFiveKeys) {
    configurePrograms(true, true);
    open();
    // Showing the page already makes the folder, while the preference file waits for Next. The two
    // checks around this point keep those moments apart.
    const fs::path lumetra = picturesFolder() / "Lumetra";
    EXPECT_TRUE(fs::is_directory(lumetra));
    EXPECT_EQ(folderField().stringValue(), lumetra.string());
    EXPECT_EQ(programs().itemTitles(), (std::vector<std::string>{kViewer, kRawEditor, kDefaultApplication}));
    // With no file there is no stored number, so the selection falls on the default application
    // although both programs are offered. That is why the expected file below holds 2.
    EXPECT_EQ(programs().titleOfSelectedItem(), kDefaultApplication);
    EXPECT_FALSE(fs::exists(preferenceFile()));

    driver->click("Next");
    ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    EXPECT_EQ(page().caption(), "The task is complete");
    EXPECT_EQ(page().explanation(), "The destination folder and the program were saved.");
    // Success and failure end on the same page class. The colour, black here and red after a
    // failed write, is checked along with the words.
    EXPECT_EQ(dynamic_cast<ActionCompletedViewController&>(page()).explanationColor(),
              orvel::ui::Color::black());
    const orvel::Value::Dictionary expected = {{"DestinationFolderPath", orvel::Value(lumetra.string())},
                                               {"DestinationFolderPrefFileName", orvel::Value("")},
                                               {"DestinationFolderValueName", orvel::Value("")},
                                               {"UseExternalFolder", orvel::Value(false)},
                                               {"ShowWithApp", orvel::Value(2)}};
    EXPECT_EQ(readBack(preferenceFile()), expected);
}

TEST_F(DestinationFolderPage, TheOlderFileIsTakenOverOnceAndNextWritesTheViewer) {
    configurePrograms(true, false);
    const fs::path chosen = root.folder("chosen");
    // The true flag of the older file has to become ShowWithApp 0, which selects the viewer.
    // Without the conversion the selection would fall back to the default application.
    writePreferences(olderPreferenceFile(), {{"DestinationFolderPath", orvel::Value(chosen.string())},
                                             {"ShowWithGlimmer", orvel::Value(true)}});
    open();
    // Read before Next is pressed: unlike a first run, taking over the older file writes the new
    // one as soon as the page is shown.
    EXPECT_EQ(readBack(preferenceFile()).at("ShowWithApp"), orvel::Value(0)) << "taken over at once";
    EXPECT_EQ(programs().itemTitles(), (std::vector<std::string>{kViewer, kDefaultApplication}));
    EXPECT_EQ(programs().titleOfSelectedItem(), kViewer);
    EXPECT_EQ(folderField().stringValue(), chosen.string());
    driver->click("Next");
    ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    const auto written = readBack(preferenceFile());
    EXPECT_EQ(written.at("ShowWithApp"), orvel::Value(0));
    EXPECT_EQ(written.count("ShowWithGlimmer"), 0u);
}

TEST_F(DestinationFolderPage, OnlyInstalledProgramsAreOfferedAndTheStoredOneIsSelected) {
    // The number written is the program's own, not its row. In the second case the pop-up holds
    // the viewer and the default application, so the default stands in row 1, yet 2 is written. A
    // stored 1 without the raw editor and a stored 7 both end as 2.
    const struct {
        const char* name;
        bool viewer, rawEditor;
        int stored;
        std::vector<std::string> offered;
        std::string selected;
        int written;
    } cases[] = {
        {"raw editor chosen", true, true, 1, {kViewer, kRawEditor, kDefaultApplication}, kRawEditor, 1},
        {"raw editor gone", true, false, 1, {kViewer, kDefaultApplication}, kDefaultApplication, 2},
        {"nothing configured", false, false, 0, {kDefaultApplication}, kDefaultApplication, 2},
        {"a value beyond the three",
         true,
         true,
         7,
         {kViewer, kRawEditor, kDefaultApplication},
         kDefaultApplication,
         2},
    };
    // The application is launched once for the whole table. What differs from case to case is set
    // up inside the loop and picked up by the new page object.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configurePrograms(c.viewer, c.rawEditor);
        // The stored folder has to exist, or Next would stay off and the file would keep the
        // number written here instead of the one the page chose.
        writePreferences(preferenceFile(),
                         {{"DestinationFolderPath", orvel::Value(root.folder("mine").string())},
                          {"ShowWithApp", orvel::Value(c.stored)}});
        show();
        EXPECT_EQ(programs().itemTitles(), c.offered);
        EXPECT_EQ(programs().titleOfSelectedItem(), c.selected);
        driver->click("Next");
        EXPECT_EQ(readBack(preferenceFile()).at("ShowWithApp"), orvel::Value(c.written));
    }
}

TEST_F(DestinationFolderPage, AChosenProgramIsWritten) {
    configurePrograms(true, true);
    open();
    driver->choose(kProgramPopUp, kRawEditor);
    // The page's own number is checked before Next, so a wrong mapping from title to number can be
    // told from a fault in writing the file.
    EXPECT_EQ(folderPage().appType(), 1);
    driver->click("Next");
    EXPECT_EQ(readBack(preferenceFile()).at("ShowWithApp"), orvel::Value(1));
}

// Next off says why under the field; a usable folder hides the reason again.
TEST_F(DestinationFolderPage, AFileAReadOnlyFolderOrARelativePathKeepNextOffAndSayWhy) {
    open();
    const fs::path folder = root.folder("box/pictures");
    const fs::path file = root.file("box/picture.jpg", "jpeg");
    // The reference stays good for the whole test because no new page is made after this point;
    // show() would replace the page that owns the field.
    auto& reason =
        driver->find<orvel::ui::TextField>(SelectDestinationFolderViewController::kFolderReasonTag);
    // The relative path has the same last parts as the folder made above, so it is turned down for
    // its form and not for a missing folder. The last path is absolute, but nothing was made
    // there.
    const std::pair<std::string, std::string> cases[] = {
        {file.string(), "This path names a file, not a folder."},
        {"box/pictures", "Enter the folder's full path, beginning with /."},
        {(folder / "missing").string(), "There is no folder at this path."},
    };
    for (const auto& [typed, why] : cases) {
        typeFolder(typed);
        EXPECT_FALSE(folderPage().canNext()) << typed;
        EXPECT_FALSE(reason.isHidden()) << typed;
        EXPECT_EQ(reason.stringValue(), why);
    }
    // Coming after three refusals, this shows that the reason is hidden again and Next comes back,
    // and not merely that a good path passes at the start.
    typeFolder(folder.string());
    EXPECT_TRUE(folderPage().canNext());
    EXPECT_TRUE(reason.isHidden());

    const fs::path readOnly = root.folder("box/read-only");
    // The scope begins once the folder exists and lasts to the end of the test, so both the typing
    // and the page's check of the folder happen while it is read-only.
    ReadOnlyFolderScope scope(readOnly, root.path());
    typeFolder(readOnly.string());
    EXPECT_FALSE(folderPage().canNext());
    EXPECT_EQ(reason.stringValue(),
              "You may not store pictures in this folder. Choose a folder of your own.");
}

// A path that names no usable folder keeps Next off and says why, but the keyboard still leaves
// the field: Tab reaches Choose..., which mends it, and Shift+Tab goes back to the field.
TEST_F(DestinationFolderPage, TabLeavesAFieldNamingNoFolderForChooseAndBack) {
    open();
    typeFolder((root.path() / "missing").string());
    ASSERT_FALSE(folderPage().canNext());
    orvel::ui::Window& window = *delegate->windowController()->window();
    // Gives the tag of the focused view, or -1 when nothing in the window has the focus, so a lost
    // focus fails the comparison instead of dereferencing null.
    const auto focused = [&] { return window.firstResponder() ? window.firstResponder()->tag() : -1; };
    // Typing has left the focus in the field. This is an ASSERT because the two key presses below
    // mean nothing from another starting point.
    ASSERT_EQ(focused(), kFolderField);
    driver->pressTab();
    EXPECT_EQ(focused(), SelectDestinationFolderViewController::kBrowseButtonTag);
    EXPECT_FALSE(folderPage().canNext()) << "the path stays refused";
    EXPECT_FALSE(driver->find<orvel::ui::TextField>(SelectDestinationFolderViewController::kFolderReasonTag)
                     .isHidden());
    driver->pressBacktab();
    EXPECT_EQ(focused(), kFolderField);
}

TEST_F(DestinationFolderPage, BackLeavesTheFileUntouched) {
    writePreferences(preferenceFile(), {{"DestinationFolderPath", orvel::Value(root.folder("mine").string())},
                                        {"ShowWithApp", orvel::Value(2)}});
    const std::string before = fileText(preferenceFile());
    open();
    // The new folder is usable, so the page holds a change that Next would have stored. Back must
    // drop it, and the file is compared as text, not merely by its parsed values.
    typeFolder(root.folder("other").string());
    driver->click("Back");
    EXPECT_EQ(currentPage(), pages::kSelectAction);
    EXPECT_EQ(fileText(preferenceFile()), before);
}

TEST_F(DestinationFolderPage, AFailedWriteShowsTheFailureAndKeepsTheOldFile) {
    writePreferences(preferenceFile(), {{"DestinationFolderPath", orvel::Value(root.folder("mine").string())},
                                        {"ShowWithApp", orvel::Value(2)}});
    const std::string before = fileText(preferenceFile());
    open();
    {
        // The page has read the file before its folder becomes read-only, and the chosen folder
        // itself stays usable. Next is therefore on, and what fails is the write of the settings.
        // The scope ends before the results are read.
        ReadOnlyFolderScope readOnly(preferenceFile().parent_path(), root.path());
        driver->click("Next");
    }
    ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    EXPECT_EQ(page().caption(), "The task could not be completed");
    EXPECT_EQ(page().explanation(),
              "The settings could not be saved. Check that your preferences folder can be written to.");
    const auto& result = dynamic_cast<ActionCompletedViewController&>(page());
    EXPECT_EQ(result.explanationColor(), orvel::ui::Color::red_());
    EXPECT_FALSE(result.canSaveProfile()) << "no profile to export after this task";
    EXPECT_EQ(fileText(preferenceFile()), before);
}

// A Lumetra.pref that could not be read: Next keeps it aside and page 1500 says where it went, or,
// where it cannot be moved, that it was left as it was and nothing was written over it.
TEST_F(DestinationFolderPage, ADamagedFileIsNamedAfterNext) {
    const std::string damaged = "<?xml version=\"1.0\"?><plist><dict><key>ShowWith";
    launch();
    ASSERT_TRUE(waitForPage(100));
    for (const bool movable : {true, false}) {
        SCOPED_TRACE(movable ? "kept aside" : "left in place");
        fs::create_directories(preferenceFile().parent_path());
        // The first round leaves a kept copy and a new file behind. Without this clearing, the
        // second round would find that copy and its list of kept files would not be empty.
        for (const auto& entry : fs::directory_iterator(preferenceFile().parent_path()))
            fs::remove(entry.path());
        std::ofstream(preferenceFile(), std::ios::binary) << damaged;
        show();
        {
            // The optional holds a scope only in the second round, where neither moving the
            // damaged file nor writing a new one can succeed. It ends with the block, before the
            // folder is listed.
            std::optional<ReadOnlyFolderScope> readOnly;
            if (!movable) readOnly.emplace(preferenceFile().parent_path(), root.path());
            driver->click("Next");
        }
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
        std::vector<fs::path> kept;
        // The end of the kept file's name is not fixed in advance, so the file is found by its
        // prefix. The page's text is then checked against the path found here.
        for (const auto& entry : fs::directory_iterator(preferenceFile().parent_path()))
            if (entry.path().filename().string().starts_with("Lumetra.pref.damaged-"))
                kept.push_back(entry.path());
        if (movable) {
            // Exactly one copy has to exist before kept[0] is used. An EXPECT would let the test
            // go on and read past the end of an empty vector.
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(fileText(kept[0]), damaged);
            EXPECT_EQ(page().explanation(),
                      "The destination folder and the program were saved. The settings file that could not "
                      "be read is kept as " +
                          kept[0].string() + ".");
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(fileText(preferenceFile()), damaged);
            EXPECT_EQ(
                page().explanation(),
                "The settings could not be saved. Check that your preferences folder can be written to. " +
                    preferenceFile().string() + " could not be read and was left as it was.");
        }
    }
}

TEST_F(DestinationFolderPage, TheFolderPanelChoosesTheFolder) {
    open();
    const fs::path chosen = root.folder("from the panel");
    // The answer is set up before the click, so it is already waiting when the panel appears.
    WhenShown answer([&](Driver& panel) {
        panel.type(orvel::ui::Panel::kPathFieldTag, chosen.string());
        panel.click("Open");
    });
    driver->click("Choose…");
    ASSERT_TRUE(driver->waitUntil([&] { return answer.ran(); }, std::chrono::seconds(20)));
    // What goes wrong inside the answer is collected as text. An empty text means that the path
    // was typed and Open was clicked.
    EXPECT_EQ(answer.failure(), "");
    // The answer having run says only that Open was clicked. The field is read after the driver
    // has settled, so the panel's result has had time to reach it.
    driver->settle();
    EXPECT_EQ(folderField().stringValue(), chosen.string());
    EXPECT_TRUE(folderPage().canNext());
    driver->click("Next");
    EXPECT_EQ(readBack(preferenceFile()).at("DestinationFolderPath"), orvel::Value(chosen.string()));
}

}  // namespace
