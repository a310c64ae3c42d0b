// Page 520, shown directly (no road of the wizard leads there): the stored printer, the print
// panel, the two files it writes and the result page after it; end to end against a CUPS
// scheduler of the test's own when the test runs as root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ActionCompletedViewController.h"
#include "ApplicationHarness.h"
#include "FileText.h"
#include "PrivateCupsd.h"
#include "RunProgram.h"
#include "SelectPrinterViewController.h"
#include "orvel/plist.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/print_panel.h"
#include "orvel/ui/text_field.h"

using orvel::test::fileText;

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::PopUpButton;
using orvel::ui::Printer;
using orvel::ui::PrintPanel;
using orvel::ui::TextField;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;
namespace fs = std::filesystem;

namespace {

// Drives page 520 by clicks through the print panel and then judges the result from outside the
// page: the files are compared with a fixture, read by plistutil or loaded by a new HalvaryXML.
// store() writes an identifier and showPrinterPage() launches and jumps to the page, so store()
// has to come first for the page to find it. choose() answers the panel from a callback and leaves
// the offered titles in panelPrinters. expectResultPage() leaves the printer page, so succeeded()
// is read before it.
constexpr int kPrinterNameTag = 1004;
constexpr int kSelectPrinterTag = 1005;
// Identifier and title differ in both entries, so a test can tell which one was shown and which
// was stored. The second holds characters that XML must escape; written raw, they would break the
// settings files.
const std::vector<Printer> kDesk = {{"office_laser", "Office laser"}, {"x<y&z", "Photo <A3>"}};

class PrinterPage : public ApplicationHarness {
protected:
    PrinterPage() { orvel::ui::usePrinterList(kDesk); }
    // The replacement list outlives the fixture, so nullopt takes it back here. halvary.cfg can
    // redirect the settings file; a test that stops at a failed ASSERT may leave it behind, and
    // removing a missing file is no error.
    ~PrinterPage() override {
        orvel::ui::usePrinterList(std::nullopt);
        fs::remove(session.applicationFolder.path() / "halvary.cfg");
    }

    fs::path defaultSettingsFile() const {
        return userApplicationSupportFolder() + "/Orvel/Halvary/HalvarySettings.xml";
    }
    void store(const std::string& identifier) {
        ASSERT_TRUE(HalvaryXML(session.applicationFolder.path()).save(identifier));
    }
    void showPrinterPage() {
        launch();
        ASSERT_TRUE(waitForPage(100));
        delegate->windowController()->forward(SelectPrinterViewController::kIdentifier);
        ASSERT_EQ(currentPage(), SelectPrinterViewController::kIdentifier);
    }
    // Throws std::bad_cast when another page is current, because the cast is to a reference.
    SelectPrinterViewController& printerPage() { return dynamic_cast<SelectPrinterViewController&>(page()); }
    std::string shownName() { return driver->find<TextField>(kPrinterNameTag).stringValue(); }

    // Chooses in the print panel as a person does; the panel's answer.
    int choose(const std::string& printer, const std::string& copies, const std::string& paper) {
        // Set up before the click below, since the panel is answered from inside this callback. An
        // empty printer means Cancel, and the titles are copied before that branch so that both
        // paths fill panelPrinters.
        WhenShown answer([&](Driver& d) {
            panelPrinters = d.find<PopUpButton>(PrintPanel::kPrinterPopUpTag).itemTitles();
            if (printer.empty()) {
                d.click("Cancel");
                return;
            }
            d.choose(PrintPanel::kPrinterPopUpTag, printer);
            // Empties the field first; a 1 left standing before a typed 2 would ask for 12 copies.
            d.deleteBackward(PrintPanel::kCopiesFieldTag, 3);
            d.type(PrintPanel::kCopiesFieldTag, copies);
            d.choose(PrintPanel::kPaperPopUpTag, paper);
            d.click("Print");
        });
        driver->click(kSelectPrinterTag);
        EXPECT_EQ(answer.failure(), "");
        // Next leads on only after a confirmed panel.
        return printerPage().canNext() ? orvel::ui::PanelOK : orvel::ui::PanelCancel;
    }
    // What plistutil, a reader of its own, finds in the panel's settings file.
    orvel::Value printSettingsAsPlistutilReadsThem(const fs::path& file) {
        // The XML is parsed by plistutil alone; orvel reads only the binary copy.
        const fs::path converted = root.path() / "PrintSettings.bin";
        EXPECT_EQ(orvel::test::runProgram(
                      {"/usr/bin/plistutil", "-i", file.string(), "-f", "bin", "-o", converted.string()}),
                  0)
            << "plistutil (libplist-utils) refused " << file;
        auto read = orvel::readPlistFile(converted);
        // An unreadable copy becomes an empty dictionary, so comparing it fails with a description
        // instead of dereferencing an empty result.
        return read.value ? *read.value : orvel::Value(orvel::Value::Dictionary{});
    }
    void expectResultPage(bool succeeded) {
        driver->click("Next");
        ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
        EXPECT_EQ(page().caption(),
                  localizedText(succeeded ? "PAGE1500_CAPTION_OK" : "PAGE1500_CAPTION_FAIL"));
        EXPECT_EQ(page().explanation(), localizedText(succeeded ? "PAGE1500_EXPLANATION_PRINTER"
                                                                : "PAGE1500_EXPLANATION_PRINTER_FAIL"));
    }

    std::vector<std::string> panelPrinters;
};

TEST_F(PrinterPage, ShowsTheStoredPrinterWithNextOffAndBackToTheActions) {
    // A known identifier shows its title. A single space and a printer missing from the list show
    // no name, while printerID() still returns the stored text.
    const std::pair<std::string, std::string> cases[] = {
        {"x<y&z", "Photo <A3>"}, {" ", ""}, {"unplugged_laser", ""}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        store(stored);
        // The first pass launches; the later ones forward to the page again, which has to read the
        // newly stored identifier.
        if (!delegate)
            showPrinterPage();
        else
            delegate->windowController()->forward(SelectPrinterViewController::kIdentifier);
        EXPECT_EQ(printerPage().printerID(), stored);
        EXPECT_EQ(shownName(), shown);
        EXPECT_EQ(printerPage().printerName().has_value(), !shown.empty());
        EXPECT_FALSE(printerPage().canNext());
        EXPECT_EQ(printerPage().backPageIdentifier(), pages::kSelectAction);
        EXPECT_EQ(page().caption(), localizedText("PAGE0500_CAPTION"));
        EXPECT_EQ(delegate->windowController()->modeName(), "");
    }
}

TEST_F(PrinterPage, ConfirmingWritesBothFilesAndTheResultPageSaysSo) {
    store("office_laser");
    showPrinterPage();
    ASSERT_EQ(choose("Photo <A3>", "2", "A4"), orvel::ui::PanelOK);
    EXPECT_EQ(panelPrinters, (std::vector<std::string>{"Office laser", "Photo <A3>"}));
    EXPECT_EQ(shownName(), "Photo <A3>");
    EXPECT_EQ(fileText(defaultSettingsFile()), fileText(WIZARD_FIXTURES "/halvary/HalvarySettings.xml"));
    // The page shows the title, but the plist gets the identifier x<y&z; A4 becomes
    // iso_a4_210x297mm and the typed 2 an integer.
    const orvel::Value settings =
        printSettingsAsPlistutilReadsThem(defaultSettingsFile().parent_path() / "PrintSettings.xml");
    EXPECT_EQ(settings, orvel::Value(orvel::Value::Dictionary{{"printer", orvel::Value("x<y&z")},
                                                              {"copies", orvel::Value(2)},
                                                              {"paper", orvel::Value("iso_a4_210x297mm")}}))
        << settings.description();
    EXPECT_TRUE(printerPage().succeeded());
    expectResultPage(true);
}

// Either file failing to be written fails the task; the other one is still written.
TEST_F(PrinterPage, AFileThatCannotBeWrittenEndsInFailure) {
    {
        SCOPED_TRACE("the settings file's folder cannot be made");
        const fs::path blocker = root.file("not-a-folder");
        // Puts the settings file below the blocker, where its folder Halvary cannot be made.
        std::ofstream(session.applicationFolder.path() / "halvary.cfg")
            << (blocker / "Halvary/Settings.xml").string();
        showPrinterPage();
        ASSERT_EQ(choose("Office laser", "1", "US Letter"), orvel::ui::PanelOK);
        EXPECT_FALSE(printerPage().succeeded());
        expectResultPage(false);
    }
    {
        SCOPED_TRACE("the panel's settings file is a folder");
        // Without the redirect the settings file goes to its default place and can be written. A
        // folder then bears the name PrintSettings.xml, so only the panel's file fails.
        fs::remove(session.applicationFolder.path() / "halvary.cfg");
        fs::create_directories(defaultSettingsFile().parent_path() / "PrintSettings.xml");
        delegate->windowController()->forward(SelectPrinterViewController::kIdentifier);
        ASSERT_EQ(choose("Office laser", "1", "US Letter"), orvel::ui::PanelOK);
        EXPECT_FALSE(printerPage().succeeded());
        HalvaryXML written(session.applicationFolder.path());
        ASSERT_TRUE(written.load());
        EXPECT_EQ(written.printerName(), "office_laser");
        expectResultPage(false);
    }
}

TEST_F(PrinterPage, CancelKeepsThePageAndLeavingWritesTheStoredIdentifierAgain) {
    store("office_laser");
    showPrinterPage();
    ASSERT_EQ(choose("", "", ""), orvel::ui::PanelCancel);
    EXPECT_FALSE(printerPage().canNext());
    EXPECT_EQ(shownName(), "Office laser");
    EXPECT_FALSE(fs::exists(defaultSettingsFile().parent_path() / "PrintSettings.xml"));
    // store() had made this file. Without the removal the load below would succeed even if leaving
    // the page wrote nothing.
    fs::remove(defaultSettingsFile());
    delegate->windowController()->forward(400);
    HalvaryXML written(session.applicationFolder.path());
    ASSERT_TRUE(written.load());
    EXPECT_EQ(written.printerName(), "office_laser");
}

// The panel lists the scheduler's queues by their descriptions; the queue's name is stored.
TEST_F(PrinterPage, WithCupsThePanelListsWhatLpstatListsAndStoresTheQueueName) {
    if (!orvel::test::PrivateCupsd::canRun()) GTEST_SKIP() << "cupsd starts only as root";
    orvel::test::PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.running()) << cupsd.log();
    ASSERT_TRUE(cupsd.addQueue("Office_Laser", "Office laser, 2nd floor"));
    // Has no description, so the panel is expected to list it by its name.
    ASSERT_TRUE(cupsd.addQueue("x<y&z", ""));
    // Takes kDesk away so that the panel lists the scheduler's queues.
    orvel::ui::usePrinterList(std::nullopt);
    showPrinterPage();
    ASSERT_EQ(choose("x<y&z", "3", "A5"), orvel::ui::PanelOK);
    const auto listed = cupsd.lpstatDestinations();
    ASSERT_EQ(listed.size(), 2u);
    // Built in lpstat's order, since the order of addQueue() need not be the one listed.
    std::vector<std::string> expected;
    for (const auto& queue : listed)
        expected.push_back(queue == "Office_Laser" ? "Office laser, 2nd floor" : queue);
    EXPECT_EQ(panelPrinters, expected);
    // The fixture of the kDesk test fits here too, because the chosen queue's name is again x<y&z.
    EXPECT_EQ(fileText(defaultSettingsFile()), fileText(WIZARD_FIXTURES "/halvary/HalvarySettings.xml"));
    const orvel::Value settings =
        printSettingsAsPlistutilReadsThem(defaultSettingsFile().parent_path() / "PrintSettings.xml");
    EXPECT_EQ(*settings.find("printer")->asString(), "x<y&z");
    EXPECT_EQ(settings.find("copies")->toInt64(), 3);
    expectResultPage(true);
}

}  // namespace
