/*
 * Loads the stored printer identifier on construction, lets the person replace it in the print
 * panel, and writes the identifier and print settings as soon as the panel is confirmed. The next
 * page is empty on loading and set only by that confirmation, so the panel has to be confirmed to
 * go on. The outcome is kept as a success flag and a text for the result page; that text also
 * tells the destructor whether a save was already attempted.
 */
#include "SelectPrinterViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/plist.h"
#include "orvel/ui/button.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/print_panel.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<SelectPrinterViewController> kRegistration;

}  // namespace

// The property is defined before loadSettings, which may already announce a change of printerName.
SelectPrinterViewController::SelectPrinterViewController()
    : LMPageViewController("SelectPrinter"), settings_(adapter().applicationFolder()) {
    defineProperty("printerName",
                   [this] { return printerName_ ? PropertyValue(*printerName_) : PropertyValue(); });
    loadSettings();
}

SelectPrinterViewController::~SelectPrinterViewController() {
    // savePrintInfo sets the explanation whether its writes succeed or fail, so a failed save is
    // not tried again here.
    if (!statusExplanation_) saveSettings();
}

std::map<std::string, LMPageViewController::Outlet> SelectPrinterViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["printerLabel"] = outletInto(printerLabel_);
    all["printerNameLabel"] = outletInto(printerNameLabel_);
    all["printerSelectButton"] = outletInto(printerSelectButton_);
    all["printerExplanationLabel"] = outletInto(printerExplanationLabel_);
    all["explanationLabel"] = outletInto(explanationLabel_);
    all["printerLabelsContainer"] = outletInto(printerLabelsContainer_);
    return all;
}

std::map<std::string, orvel::ui::Action> SelectPrinterViewController::actions() {
    return {{"showPrinterSelectionPanel:", [this](orvel::ui::Object&) { showPrinterSelectionPanel(); }}};
}

// If the file cannot be loaded, name and identifier stay unset. An identifier that matches no
// printer is still kept, without a name, so saving later does not lose it.
void SelectPrinterViewController::loadSettings() {
    if (!settings_.load()) return;
    setPrinterID(settings_.printerName());
    if (const auto printer = orvel::ui::printerWithIdentifier(*printerID_)) setPrinterName(printer->name);
}

bool SelectPrinterViewController::saveSettings() {
    // Without an identifier the file holds what a new one holds; without a place nothing is written.
    return settings_.save(printerID_.value_or(" "));
}

void SelectPrinterViewController::pageWillLoad(LMMainWindowController&) {
    setNextPageIdentifier(std::nullopt);
    setBackPageIdentifier(pages::kSelectAction);
}

void SelectPrinterViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeName("");
    setCaption(localizedText("PAGE0500_CAPTION"));
    setExplanation(localizedText("PAGE0500_EXPLANATION"));
    // The page's own texts are keys in its interface file, as on the other task pages.
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    // Set after the key replacement above, so these texts win over the ones from the interface
    // file.
    if (printerExplanationLabel_)
        printerExplanationLabel_->setStringValue(localizedText("PAGE0500_PRINTER_EXPLANATION_MAC"));
    if (printerLabel_) printerLabel_->setStringValue(localizedText("STR_PRINTER_MAC"));
    alignPrinterLabels();
    if (printerSelectButton_) {
        printerSelectButton_->setTitle(localizedText("STR_SELECT_PRINTER_MAC"));
        alignmentLeftToRight({printerSelectButton_.get()});
    }
    alignmentTopToBottom({explanationLabel_.get(), printerExplanationLabel_.get(),
                          printerLabelsContainer_.get(), printerSelectButton_.get()});
}

void SelectPrinterViewController::alignPrinterLabels() {
    if (printerLabel_ && printerNameLabel_)
        alignPrinterLabelandPrinterNameLabel(*printerLabel_, *printerNameLabel_);
}

// Example: the label grows from 80 to 100 wide, so the name label moves from x 90 to 110 and the
// gap of 10 is kept. If the label shrinks to 60, the difference is -20 and the name label moves
// left to 70.
void SelectPrinterViewController::alignPrinterLabelandPrinterNameLabel(orvel::ui::TextField& label,
                                                                       orvel::ui::TextField& nameLabel) {
    const double before = label.frame().size.width;
    label.sizeToFit();
    nameLabel.sizeToFit();
    auto frame = nameLabel.frame();
    frame.origin.x += label.frame().size.width - before;
    nameLabel.setFrame(frame);
}

void SelectPrinterViewController::showPrinterSelectionPanel() {
    auto& info = orvel::ui::PrintInfo::shared();
    // Preselects the current printer in the shared print info. If no printer has that name, the
    // shared info keeps the one it had.
    if (printerName_) {
        if (auto printer = orvel::ui::printerWithName(*printerName_)) info.setPrinter(std::move(printer));
    }
    orvel::ui::PrintPanel panel;
    // Cancelling leaves the stored printer, the next page and the files untouched.
    if (panel.runModalWithPrintInfo(info) != orvel::ui::PanelOK) return;
    // A panel confirmed without a printer keeps the earlier name and identifier, and saving still
    // goes ahead with them.
    if (const auto& printer = info.printer()) {
        setPrinterName(printer->name);
        setPrinterID(printer->identifier);
        alignPrinterLabels();
    }
    setNextPageIdentifier(pages::kResult);
    savePrintInfo(info);
}

// Both writes must succeed. If the identifier cannot be saved, the && stops there and the print
// settings are not written.
void SelectPrinterViewController::savePrintInfo(const orvel::ui::PrintInfo& info) {
    // The settings file's folder is made on its way: the print settings go beside it.
    setSucceeded(saveSettings() &&
                 orvel::writePlistFile(std::filesystem::path(settings_.folder()) / kPrintSettingsFileName,
                                       info.printSettings()));
    // Comes after setSucceeded, because the text is picked by that flag.
    setStatusExplanation(
        localizedText(succeeded() ? "PAGE1500_EXPLANATION_PRINTER" : "PAGE1500_EXPLANATION_PRINTER_FAIL"));
}

}  // namespace lumetra
