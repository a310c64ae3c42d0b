// Page 150: which network hardware to set up (one of the two adapter models, the camera's own
// Ethernet) or a profile export file written earlier. The choices the camera does not support are
// turned off; a hardware choice leads to the action page (400), a file through the connection
// check (200) to the profile loading (410).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AdapterSequences.h"
#include "HardwareChoice.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/liveness.h"

namespace orvel::ui {
class Button;
class Matrix;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class SelectHardwareViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kSelectHardware;
    static constexpr std::int32_t kAllHardware = kAllHardwareFlags;

    SelectHardwareViewController();
    std::string className() const override { return "SelectHardwareViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    // In file mode: reads the chosen file into a new edit profile; stays with an error line when
    // it cannot be used.
    bool shouldLeaveToNextPage(int identifier) override;

    bool keepsTestament() const override { return true; }
    orvel::ui::PropertyValue testament() override;
    void setTestament(const orvel::ui::PropertyValue* kept) override;

    // The session controller's setting mode: 0 profile file, 1 LM8, 2 LM9, 3 camera Ethernet.
    int settingMode() const;
    void setSettingMode(int mode);
    bool canProfileSelection() const { return settingMode() == 0; }
    const std::optional<std::string>& selectedProfile() const { return selectedProfile_; }
    void setSelectedProfile(std::optional<std::string> path);
    const std::optional<std::string>& errorDescription() const { return errorDescription_; }
    void setErrorDescription(std::optional<std::string> text) {
        changeMember("errorDescription", errorDescription_, std::move(text));
    }
    std::int32_t hardwareType() const { return hardwareType_; }
    void setHardwareType(std::int32_t flags) { hardwareType_ = flags; }

    void showProfileSelectionPanel();
    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void selectedProfileDidChange();
    void showRoute();
    void cameraChecked(const CameraCheck& check);
    void cameraDidRelease();

    std::shared_ptr<orvel::ui::Matrix> interfaces_;
    std::shared_ptr<orvel::ui::TextField> explanationLabel_;
    std::shared_ptr<orvel::ui::View> profileContainer_;
    std::shared_ptr<orvel::ui::Button> profileBrowseButton_;
    std::optional<std::string> errorDescription_;
    std::optional<std::string> selectedProfile_;
    std::int32_t hardwareType_ = kAllHardware;
    orvel::ui::Observation selectedProfileObservation_;
    std::unique_ptr<AdapterSequences> sequences_;
    orvel::Liveness liveness_;
};

}  // namespace lumetra
