// Page 520: the printer the print-proxy component uses, chosen in the print panel. Its identifier
// goes to the print-proxy settings file, the panel's settings beside it; the result page 1500
// shows the outcome. No road of the wizard leads here: page 400 removes its printer action.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "HalvaryXML.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace orvel::ui {
class Button;
class PrintInfo;
class TextField;
class View;
}  // namespace orvel::ui

namespace lumetra {

class SelectPrinterViewController : public LMPageViewController, public LMPageActionResultHolder {
public:
    static constexpr int kIdentifier = pages::kSelectPrinter;
    static constexpr const char* kPrintSettingsFileName = "PrintSettings.xml";

    // Reads the settings file of the print-proxy component found through the application folder.
    SelectPrinterViewController();
    // Without a confirmed panel the stored identifier is written again.
    ~SelectPrinterViewController() override;
    std::string className() const override { return "SelectPrinterViewController"; }
    int identifier() const override { return kIdentifier; }

    void loadSettings();
    bool saveSettings();
    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void showPrinterSelectionPanel();
    void savePrintInfo(const orvel::ui::PrintInfo& info);
    // The label fits its text; the name label fits its own and moves right by the label's growth.
    static void alignPrinterLabelandPrinterNameLabel(orvel::ui::TextField& label,
                                                     orvel::ui::TextField& nameLabel);

    const std::optional<std::string>& printerName() const { return printerName_; }
    void setPrinterName(std::optional<std::string> name) {
        changeMember("printerName", printerName_, std::move(name));
    }
    const std::optional<std::string>& printerID() const { return printerID_; }
    void setPrinterID(std::optional<std::string> id) { printerID_ = std::move(id); }
    bool succeeded() const override { return succeeded_; }
    void setSucceeded(bool on) { succeeded_ = on; }
    std::string statusExplanation() const override { return statusExplanation_.value_or(""); }
    void setStatusExplanation(std::optional<std::string> text) { statusExplanation_ = std::move(text); }
    const HalvaryXML& settingsFile() const { return settings_; }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void alignPrinterLabels();

    HalvaryXML settings_;
    std::shared_ptr<orvel::ui::TextField> printerLabel_;
    std::shared_ptr<orvel::ui::TextField> printerNameLabel_;
    std::shared_ptr<orvel::ui::Button> printerSelectButton_;
    std::shared_ptr<orvel::ui::TextField> printerExplanationLabel_;
    std::shared_ptr<orvel::ui::TextField> explanationLabel_;
    std::shared_ptr<orvel::ui::View> printerLabelsContainer_;
    std::optional<std::string> printerName_;
    std::optional<std::string> printerID_;
    bool succeeded_ = false;
    std::optional<std::string> statusExplanation_;
};

}  // namespace lumetra
