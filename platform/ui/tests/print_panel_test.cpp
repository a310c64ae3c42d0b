/*
 * Runs the print panel with scripted input and checks what it writes into a PrintInfo, then checks
 * the printer list behind it. The list comes either from usePrinterList, which replaces it for the
 * whole process, or from CUPS once std::nullopt has removed the replacement. Tests that need CUPS
 * to fail point CUPS_SERVER at a socket that does not exist, and have to clear the variable again.
 * The last test compares the list with the queues of a private cupsd.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PrivateCupsd.h"
#include "TempFolder.h"
#include "orvel/ui/application.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/print_panel.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
namespace {

using testing::Driver;
using testing::WhenShown;

// Identifier and name differ in both entries, so mixing the two up shows. The second also holds
// characters that are special in markup, which must come through unchanged.
const std::vector<Printer> kDesk = {{"office_laser", "Office laser"}, {"photo&co", "Photo <A3>"}};

class PrintPanelTest : public ::testing::Test {
 protected:
  PrintPanelTest() : app(loop) { usePrinterList(kDesk); }
  // The list is not tied to the fixture, so without this the next test would still see these
  // printers.
  ~PrintPanelTest() override { usePrinterList(std::nullopt); }

  RunLoop loop;
  Application app;
  PrintInfo info;
};

TEST_F(PrintPanelTest, PrintTakesThePersonsChoicesIntoTheInformation) {
  // Picks the second printer beforehand, so that the panel has to select it by itself and not
  // merely show the first.
  info.setPrinter(kDesk[1]);
  PrintPanel panel;
  std::vector<std::string> shown;
  WhenShown answer([&](Driver& d) {
    auto& printers = d.find<PopUpButton>(PrintPanel::kPrinterPopUpTag);
    shown = printers.itemTitles();
    // Appended after the two titles, which is why three strings are expected below.
    shown.push_back(printers.titleOfSelectedItem());
    d.choose(PrintPanel::kPrinterPopUpTag, "Office laser");
    d.deleteBackward(PrintPanel::kCopiesFieldTag, 3);
    d.type(PrintPanel::kCopiesFieldTag, "12");
    d.choose(PrintPanel::kPaperPopUpTag, "US Letter");
    d.click("Print");
  });
  ASSERT_EQ(panel.runModalWithPrintInfo(info), PanelOK) << answer.failure();
  EXPECT_EQ(shown, (std::vector<std::string>{"Office laser", "Photo <A3>", "Photo <A3>"}));
  const Value settings = info.printSettings();
  // The settings hold the printer's identifier, not the title chosen in the pop-up.
  EXPECT_EQ(*settings.find("printer")->asString(), "office_laser");
  EXPECT_EQ(settings.find("copies")->toInt64(), 12);
  EXPECT_EQ(*settings.find("paper")->asString(), "na_letter_8.5x11in");
}

TEST_F(PrintPanelTest, CancelAndRefusedCopiesLeaveTheInformationAsItWas) {
  PrintPanel panel;
  std::vector<std::string> errors;
  WhenShown answer([&](Driver& d) {
    auto& copies = d.find<TextField>(PrintPanel::kCopiesFieldTag);
    d.deleteBackward(PrintPanel::kCopiesFieldTag, 4);
    d.type(PrintPanel::kCopiesFieldTag, "x-9");  // letters and signs never reach the field
    // Of "x-9" only the digit remains, so the first entry is "9".
    errors.push_back(copies.stringValue());
    // Both are refused when Print is clicked, and the panel stays open for the next try.
    for (const char* typed : {"", "0"}) {
      d.deleteBackward(PrintPanel::kCopiesFieldTag, 4);
      d.type(PrintPanel::kCopiesFieldTag, typed);
      d.click("Print");
      errors.push_back(d.find<TextField>(PrintPanel::kErrorLabelTag).stringValue());
    }
    d.click("Cancel");
  });
  EXPECT_EQ(panel.runModalWithPrintInfo(info), PanelCancel);
  EXPECT_EQ(answer.failure(), "");
  EXPECT_EQ(errors, (std::vector<std::string>{"9", "Type a number of copies from 1 to 999.",
                                              "Type a number of copies from 1 to 999."}));
  EXPECT_EQ(info.printer(), std::nullopt);
  EXPECT_EQ(info.copies(), 1);
  EXPECT_EQ(info.printSettings().find("printer"), nullptr);
}

// Without printers the pop-up is disabled and the error line says why, as soon as the panel
// shows and again when Print is clicked: an empty list, or a print system that cannot be reached.
TEST_F(PrintPanelTest, WithoutPrintersThereIsNothingToChooseAndTheLineSaysWhy) {
  test::TempFolder folder("orvel-ui-cups");
  // The fixture's list has to go first, or the server named in the environment would never be
  // asked.
  const auto unreachable = [&] {
    usePrinterList(std::nullopt);
    ::setenv("CUPS_SERVER", (folder.path() / "no-server.sock").c_str(), 1);
  };
  struct Case {
    const char* what;
    std::function<void()> setUp;
    // A function rather than a string, because the reason for the second case is known only after
    // its setUp has run.
    std::function<std::string()> expected;
  };
  for (const Case& c : {Case{"no printers", [] { usePrinterList(std::vector<Printer>{}); },
                             [] { return std::string("There is no printer to choose."); }},
                        Case{"an unreachable print system", unreachable, [] {
                               std::string reason;
                               // Asks for the list directly to get the same reason the panel
                               // should quote, so the test does not depend on the wording CUPS
                               // uses.
                               availablePrinters(&reason);
                               EXPECT_NE(reason, "");
                               return "The printers cannot be listed: " + reason;
                             }}}) {
    // Comes before the panel is built, since the panel reads the printers for itself and reports
    // on them as soon as it shows.
    c.setUp();
    const std::string expected = c.expected();
    PrintPanel panel;
    std::vector<std::string> errors;
    // Starts as true, so a callback that never ran would fail the check below.
    bool popUpEnabled = true;
    WhenShown answer([&](Driver& d) {
      popUpEnabled = d.find<PopUpButton>(PrintPanel::kPrinterPopUpTag).isEnabled();
      errors.push_back(d.find<TextField>(PrintPanel::kErrorLabelTag).stringValue());
      d.click("Print");
      errors.push_back(d.find<TextField>(PrintPanel::kErrorLabelTag).stringValue());
      d.pressEscape();
    });
    EXPECT_EQ(panel.runModalWithPrintInfo(info), PanelCancel) << c.what;
    ::unsetenv("CUPS_SERVER");
    EXPECT_FALSE(popUpEnabled) << c.what;
    EXPECT_EQ(errors, (std::vector<std::string>{expected, expected})) << c.what;
  }
}

TEST(Printers, NamesAndIdentifiersAreLookedUpInTheList) {
  usePrinterList(kDesk);
  EXPECT_EQ(printerWithIdentifier("photo&co"), kDesk[1]);
  EXPECT_EQ(printerWithName("Office laser"), kDesk[0]);
  // A printer's name is not accepted where its identifier is asked for.
  EXPECT_EQ(printerWithIdentifier("Office laser"), std::nullopt);
  // There is no fixture here to restore the list, so the test does it.
  usePrinterList(std::nullopt);
}

TEST(CupsPrinters, AServerThatIsNotThereGivesNoPrintersAndAReason) {
  test::TempFolder folder("orvel-ui-cups");
  ::setenv("CUPS_SERVER", (folder.path() / "no-server.sock").c_str(), 1);
  std::string error;
  // An empty list alone could also mean that no printer is set up; the error text tells the two
  // apart.
  EXPECT_TRUE(availablePrinters(&error).empty());
  EXPECT_FALSE(error.empty());
  ::unsetenv("CUPS_SERVER");
}

TEST(CupsPrinters, TheQueuesAreWhatLpstatListsNamedByTheirDescriptions) {
  if (!test::PrivateCupsd::canRun()) GTEST_SKIP() << "cupsd starts only as root";
  test::PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.running()) << cupsd.log();
  ASSERT_TRUE(cupsd.addQueue("Office_Laser", "Office laser, 2nd floor"));
  // Has no description, so its own queue name is expected as the printer's name further down.
  ASSERT_TRUE(cupsd.addQueue("x<y&z", ""));
  std::string error;
  const auto printers = availablePrinters(&error);
  EXPECT_EQ(error, "");
  std::vector<std::string> identifiers;
  for (const auto& printer : printers) identifiers.push_back(printer.identifier);
  auto listed = cupsd.lpstatDestinations();
  // Both lists are sorted because only their contents have to agree, not their order.
  std::sort(identifiers.begin(), identifiers.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(identifiers, listed);
  EXPECT_EQ(printerWithIdentifier("Office_Laser")->name, "Office laser, 2nd floor");
  EXPECT_EQ(printerWithIdentifier("x<y&z")->name, "x<y&z");
}

}  // namespace
}  // namespace orvel::ui
