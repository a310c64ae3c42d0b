// Page 200: connects to the camera before an action on the adapter (release and find it, ask its
// capability and hardware, check the chosen hardware, set the profile mode, read the responder
// configuration, authenticate with the stored password), then goes on to the forward target; 210
// when the camera does not answer, 300 when the password is refused, 1500 for unsupported hardware.
// Page 210 says that the camera was not found and offers to try again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AdapterSequences.h"
#include "LMIndicatorAnimation.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace orvel::ui {
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class ConnectCameraCheckViewController : public LMPageViewController, public LMPageActionResultHolder {
public:
    static constexpr int kIdentifier = pages::kConnectCamera;

    ConnectCameraCheckViewController() : LMPageViewController("ConnectCameraCheck") {}
    std::string className() const override { return "ConnectCameraCheckViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    // Reached by the result page only for unsupported hardware.
    bool succeeded() const override { return false; }
    std::string statusExplanation() const override { return statusExplanation_; }

private:
    void cameraChecked(const CameraCheck& check);

    std::unique_ptr<AdapterSequences> sequences_;

    std::shared_ptr<orvel::ui::TextField> explanationLabel_;
    std::shared_ptr<orvel::ui::TextField> connectingCameraLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> cameraDetectProgressBar_;
    LMIndicatorAnimation incrementer_{LMIndicatorAnimation::Wrap::ToMinimumThenStep,
                                      std::chrono::milliseconds(250)};
    std::string statusExplanation_;
};

class PTPmodeCheckViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kCameraMissing;
    PTPmodeCheckViewController() : LMPageViewController("PTPmodeCheck") {}
    std::string className() const override { return "PTPmodeCheckViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
};

}  // namespace lumetra
