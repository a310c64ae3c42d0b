// Page 550: the folder where pictures received over the network are stored and the program that
// shows them, written to Lumetra.pref for the transfer plug-in. It needs no camera; Next writes the
// file and page 1500 tells whether it was written.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DestinationPreferences.h"
#include "LMChoiceList.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/liveness.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
class ObjectController;
class OpenPanel;
class PopUpButton;
class View;
}  // namespace orvel::ui

namespace lumetra {

class SelectDestinationFolderViewController : public LMPageViewController,
                                              public LMPageActionResultHolder,
                                              public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kDestinationFolder;
    // The controls the page sizes to their texts and lines up.
    static constexpr int kBrowseButtonTag = 1001;
    static constexpr int kShowWithAppLabelTag = 1002;
    static constexpr int kShowWithAppPopUpTag = 1003;
    static constexpr int kFolderFieldTag = 1004;
    static constexpr int kFolderReasonTag = 1005;  // why a typed folder cannot be used

    // Reads the preference file (which may make the default folder).
    SelectDestinationFolderViewController();
    ~SelectDestinationFolderViewController() override;
    std::string className() const override { return "SelectDestinationFolderViewController"; }
    int identifier() const override { return kIdentifier; }

    // The programs' configuration: the installed suite's OvtTarrow3.conf unless a test or demo
    // names its own (an empty path restores it).
    static void setViewerConfigurationFile(std::filesystem::path file);

    void loadPreference();
    bool savePreference(std::optional<orvel::DamagedFile>* damaged);

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    // Commits the folder field's edit, writes the file and keeps the outcome for page 1500.
    bool shouldLeaveToNextPage(int identifier) override;
    // Drops the folder field's edit; nothing is written.
    bool shouldLeaveToBackPage(int identifier) override;

    // Next follows the folder test on every change. A folder that is not usable keeps Next off and
    // says why, but the edit ends as any other does: the keyboard must reach Choose..., which mends
    // it, and Cancel.
    void controlTextDidChange(orvel::ui::TextField& field) override;

    // The folder panel as a sheet of the wizard window, and its answer.
    void browseFolderButtonClicked();
    void browseFolderSelectionDidEnd(orvel::ui::OpenPanel& panel, int returnCode);

    const orvel::Value::Dictionary& options() const;
    void setOptions(orvel::Value::Dictionary options);
    int appType() const { return appType_; }
    void setAppType(int type) { changeMember("appType", appType_, type); }
    LMChoiceList& applications() { return appArray_; }

    bool succeeded() const override { return succeeded_; }
    void setSucceeded(bool on) { succeeded_ = on; }
    std::string statusExplanation() const override { return statusExplanation_; }
    void setStatusExplanation(std::string text) { statusExplanation_ = std::move(text); }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    class Options;
    void followFolderTest(std::string_view path);
    void selectApplication(int type);

    // This user's files, where the transfer plug-in reads them; none for an unknown user.
    const std::optional<DestinationPlaces> places_;
    std::shared_ptr<Options> options_;
    std::shared_ptr<orvel::ui::ObjectController> prefefence_;
    std::shared_ptr<orvel::ui::TextField> explanationLabel_;
    std::shared_ptr<orvel::ui::View> settingContainer_;
    std::shared_ptr<orvel::ui::TextField> destinationFolderTextField_;
    std::shared_ptr<orvel::ui::TextField> showWithAppTextLabel_;
    std::shared_ptr<orvel::ui::PopUpButton> showWithAppPopUp_;
    LMChoiceList appArray_;
    orvel::ui::Observation appTypeObservation_;
    int appType_ = 2;
    bool succeeded_ = false;
    std::string statusExplanation_;
    // A panel's answer that outlives the page does not run.
    orvel::Liveness liveness_;
};

}  // namespace lumetra
