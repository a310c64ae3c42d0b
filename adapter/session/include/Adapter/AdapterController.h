// The one object through which the wizard pages talk to the camera and its network adapter: it
// holds the session state, issues every command to the worker thread, takes each finished command
// back on the main thread, updates its state and announces the outcome as a notification.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/CameraDetection.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/ControllerSignals.h"
#include "Adapter/Events.h"
#include "Adapter/ResponderCfg.h"
#include "Adapter/WorkerThread.h"
#include "orvel/liveness.h"
#include "orvel/stop_flag.h"

namespace orvel {
class NotificationCenter;
class RunLoop;
}  // namespace orvel

namespace lumetra {

class LM7Command;

class AdapterController {
public:
    // Where the controller finds its camera browser, its main thread's run loop, its notification
    // centre and the folder of the outside frameworks.
    struct Environment {
        CameraBrowser* browser = nullptr;
        orvel::RunLoop* mainLoop = nullptr;           // default: the main thread's
        orvel::NotificationCenter* center = nullptr;  // default: the default centre
        std::filesystem::path applicationFolder;      // default: lumetra::applicationFolder()
    };

    // Edit modes: none, add a new profile, edit the profile at currentProfileIndex, imported.
    enum EditMode { kEditNone = 0, kEditAdd = 1, kEditCurrent = 2, kEditImported = 4 };

    // The process's controller, made on first use with the environment given to setInstanceEnvironment.
    static AdapterController& instance();
    static void setInstanceEnvironment(const Environment& environment);

    explicit AdapterController(const Environment& environment);
    // Shuts down: the worker is stopped and joined before the state goes.
    ~AdapterController();
    AdapterController(const AdapterController&) = delete;
    AdapterController& operator=(const AdapterController&) = delete;

    // Lifetime.
    void start();
    void shutdown();

    // Issuers: each queues its command; the outcome arrives as the notification named.
    void findCamera(int unused);                     // sgnl_CameraFound
    void releaseCamera();                            // sgnl_CameraReleased
    void authenticate(const std::string& password);  // sgnl_Authenticate
    void changePassword(const std::string& oldPassword,
                        const std::string& newPassword);  // sgnl_ChangePassword
    void resetPassword();                                 // sgnl_PasswordReset
    void readResponderCfg();                              // sgnl_ReadResponderCfg
    void readProfile(int index);                          // sgnl_ReadProfile
    void storeProfile(ConnectionProfile& profile);        // sgnl_SaveProfile or sgnl_EditProfile
    void deleteProfile(int index);                        // sgnl_DeleteProfile
    void queryWizardMode();                               // sgnl_GetWizardMode
    void queryProfileMode();                              // sgnl_GetProfileMode
    void setProfileMode(int mode);                        // sgnl_SetProfileMode
    void completePairing(int completed);                  // sgnl_CompleteParing
    void queryHardwareType();                             // sgnl_GetNetworkHardwareType
    void queryPossessionFaculty();                        // sgnl_GetPossessionFaculty

    // State.
    bool hasCamera() const { return camera_ != nullptr; }
    const DeviceInfo* deviceInfo() const;
    const ResponderCfg* responderCfg() const { return responderCfg_.get(); }
    const Guid& adapterGuid() const { return responderCfg_->adapter.identifier; }
    std::string adapterGuidText() const;
    bool registerPairedAdapter() const;
    // The password kept in the keyring for the adapter whose responder configuration is held; empty
    // when none is held, stored or readable. The save says where the password went (nowhere
    // without a held configuration), so that a page can tell the person it was not kept;
    // `promptShown` as passwordStore::keep takes it.
    std::string loadAdapterPassword() const;
    passwordStore::Kept saveAdapterPassword(const std::string& password,
                                            const passwordStore::PromptShown& promptShown = {}) const;
    // The folder of the outside frameworks (this computer's identifier, the daemon's client).
    const std::filesystem::path& applicationFolder() const { return environment_.applicationFolder; }
    int editMode() const { return editMode_; }
    void setEditMode(int mode) { editMode_ = mode; }
    int settingMode() const;
    void setSettingMode(int mode);
    int currentProfileIndex() const { return currentProfileIndex_; }
    void setCurrentProfileIndex(int index) { currentProfileIndex_ = index; }
    int hardwareTypeFlags() const { return hardwareTypeFlags_; }
    int possessionFaculty() const;
    void setPossessionFaculty(int level);
    bool canSetProfileMode() const { return canSetProfileMode_; }

    // Profiles by index, ascending.
    const std::map<int, std::unique_ptr<ConnectionProfile>>& profiles() const { return profiles_; }
    int profileTypeAt(int index) const;
    int findProfileIndex(const std::string& name) const;
    bool isProfileNameUsed(const std::string& name, int index) const;
    ConnectionProfile* editProfile() const { return editProfile_.get(); }
    ConnectionProfile* currentProfile() const;
    ConnectionProfile* newEditProfile();
    // Takes a profile made elsewhere (an imported file) as the edit profile.
    void setEditProfile(std::unique_ptr<ConnectionProfile> profile) { editProfile_ = std::move(profile); }
    void commitAddedProfile();
    void removeProfileAt(int index);

    // Hand-over of finished commands. The post operations run on the worker thread (in a
    // command's complete step); processEvent on the main thread takes the event and deletes it.
    void postFindCameraEvent(DetectQ150Command* command);
    void postReleaseCameraEvent(ReleaseQ150Command* command);
    void postCommandEvent(ThreadCommand* command, int opCode);
    void processEvent(LMEvent* event);

private:
    void post(LMEvent* event);
    void pushCommand(LMEvent* event);
    static void discard(LMEvent* event);
    struct PendingEvent;
    void handleEvent(std::unique_ptr<LMEvent> event);
    void onCameraFound(std::unique_ptr<DetectQ150Command> command);
    void onCameraReleased(std::unique_ptr<ReleaseQ150Command> command);
    void onCommandResult(int opCode, std::unique_ptr<LM7Command> command);
    void signal(const char* name, SignalPayload payload = {});
    void queue(std::unique_ptr<ThreadCommand> command);
    template <typename Command, typename... Args>
    void queueVendor(Args&&... args);
    void clearProfiles() { profiles_.clear(); }

    Environment environment_;
    orvel::RunLoop& mainLoop_;
    orvel::NotificationCenter& center_;
    CameraDeviceDelegate delegate_;
    WorkerThread worker_;
    orvel::StopFlag shuttingDown_;
    std::unique_ptr<OpenCamera> camera_;
    // Cameras a second search found while one was open: queued commands hold the open one, so it
    // stays, and these are kept unused until the controller ends.
    std::vector<std::unique_ptr<OpenCamera>> spareCameras_;
    std::unique_ptr<ResponderCfg> responderCfg_;
    std::map<int, std::unique_ptr<ConnectionProfile>> profiles_;
    std::unique_ptr<ConnectionProfile> editProfile_;
    int editMode_ = kEditNone;
    int currentProfileIndex_ = 0;
    int hardwareTypeFlags_ = 0;
    bool canSetProfileMode_ = false;
    // Performs on the run loops run only while the controller is there; one dropped discards its event.
    orvel::Liveness liveness_;
};

// Starts the process's controller (worker thread and camera browser); stopSession does nothing.
void startSession();
void stopSession();

}  // namespace lumetra
