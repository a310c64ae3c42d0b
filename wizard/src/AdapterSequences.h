// The request sequences the wizard's pages share, over the adapter controller: each is started
// with a completion that gets one typed result, on the main thread where the controller answers.
// The controller still posts its notifications; only this class reads them for the pages.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "orvel/notification_center.h"

namespace lumetra {

class AdapterController;
class ConnectionProfile;
struct SignalPayload;

// The responder configuration's current profile index; 0 before the configuration was read.
int currentProfileIndexOf(const AdapterController& session);

// The camera found, its capability level and then its hardware asked for.
struct CameraCheck {
    bool cameraFound = false;
    bool hardwareAnswered = false;  // the hardware-type query succeeded
    int hardwareFlags = 0;          // the adapter's; only the first model's when the query failed
};

// The camera released and found again, then the adapter's wizard mode asked.
struct WizardModeLook {
    bool cameraFound = false;
    std::optional<int> mode;  // none: the adapter did not answer
};

// The responder configuration read, then signed in with the password stored for the adapter.
struct Connection {
    bool configurationRead = false;
    std::optional<bool> signedIn;  // none: not tried (configuration unread, or stopped before)
};

// Signed in with a given password, then (where asked) the profile mode of the chosen hardware set
// and the responder configuration read.
struct SignIn {
    bool signedIn = false;
    bool configurationRead = false;  // tried only once signed in
};

// One profile read; an unreadable one is held as such at its index.
struct ProfileRead {
    bool read = false;
    int index = 0;
};

// The edit profile stored, after the profile mode of the chosen hardware was set.
struct ProfileStore {
    bool stored = false;
    bool added = false;      // a new profile (index 0), else the one at the current index replaced
    bool noProfile = false;  // there was no edit profile to store
};

// A profile deleted, after the profile mode of the chosen hardware was set.
struct ProfileDeletion {
    bool deleted = false;
    int index = 0;
};

// The adapter's password reset, then signed in with the empty one.
struct PasswordReset {
    bool reset = false;
    SignIn signIn;  // tried only after a reset
};

class AdapterSequences {
public:
    enum class CameraStart {
        kReleaseFirst,   // release the camera held and find it again
        kUseOpenCamera,  // find one only when none is open
    };
    enum class ProfileModeStep {
        kSetProfileMode,  // the mode of the chosen hardware, before the configuration
        kKeepProfileMode,
    };

    explicit AdapterSequences(AdapterController& session,
                              orvel::NotificationCenter& center = orvel::NotificationCenter::defaultCenter());
    // An answer still on its way reaches nobody.
    ~AdapterSequences();
    AdapterSequences(const AdapterSequences&) = delete;
    AdapterSequences& operator=(const AdapterSequences&) = delete;

    // One sequence runs at a time: starting one drops the one running. A completion may end the
    // owner of this object (a page that moves on).
    void checkCamera(CameraStart start, std::function<void(const CameraCheck&)> done);
    void askWizardMode(std::function<void(const WizardModeLook&)> done);
    // `profileMode`, when given, is set first; the adapter's answer to it does not matter.
    void connect(std::optional<int> profileMode, std::function<void(const Connection&)> done);
    void signIn(std::string password, ProfileModeStep modeStep, std::function<void(const SignIn&)> done);
    // The answer in flight ends a connection or a sign-in as it stands; nothing more is asked of
    // the adapter (it has been told that the pairing ends).
    void stop() { stopped_ = true; }
    void resetPasswordAndSignIn(std::function<void(const PasswordReset&)> done);
    void changePassword(std::string oldPassword, std::string newPassword, std::function<void(bool)> done);
    // The profile mode's answer does not matter to these two: the adapter's answer to the store or
    // the deletion decides. An edit mode that neither adds nor replaces stores nothing and never
    // completes. Once stored, an added profile moves into the controller's list (at index 0) and
    // the adapter is registered with the enumeration daemon (its answer does not change the outcome).
    void storeEditProfile(std::function<void(const ProfileStore&)> done);
    void deleteProfile(int index, std::function<void(const ProfileDeletion&)> done);
    // Single requests, for a page that goes on by a rule of its own.
    void setProfileMode(int mode, std::function<void(bool)> done);
    void readProfile(int index, std::function<void(const ProfileRead&)> done);
    // The profile at the responder configuration's current index.
    void readCurrentProfile(std::function<void(const ProfileRead&)> done);
    // A fresh edit profile copied from the current profile read, to replace it (edit mode 2 at
    // the current index); none when it was not read.
    ConnectionProfile* newCurrentEditProfile();

    // The pairing roads' store, which replaces the adapter's current profile (edit mode 2 at the
    // responder configuration's current index) with one that has this computer as its only paired
    // host. Each completes with whether the adapter stored it: not when the profile could not be
    // had, nor when this computer's identifier could not, as a profile stored without it would
    // pair nothing. A stop before the first answer stores nothing.
    // The current profile read first, and its fresh copy stored.
    void storePairedCurrentProfile(std::function<void(bool stored)> done);
    // The edit profile stored, once this computer has joined the profile's network (`joined`).
    void storePairedEditProfile(bool joined, std::function<void(bool stored)> done);
    // After a stored pairing: the adapter registered with the enumeration daemon (its answer does
    // not change the outcome), then the pairing completed. The road's pages hear its completion.
    void completeStoredPairing();
    // Tells the adapter that the pairing failed.
    void failPairing();

    // Every release of the camera, until this object goes.
    void onCameraReleased(std::function<void()> handler);
    // Releases the camera; onCameraReleased's handler hears it.
    void releaseCamera();

private:
    using Answer = std::function<void(const SignalPayload&)>;
    void begin();
    // Waits for `name` before it issues, so that an answer posted inside the call is heard too.
    void await(const char* name, const std::function<void()>& issue, Answer answer);
    void dropStep();
    void askHardware(std::function<void(const CameraCheck&)> done);
    void findCamera(std::function<void(bool found)> next);
    void releaseThenFindCamera(std::function<void(bool found)> next);
    void signInThenConfigure(const std::string& password, ProfileModeStep modeStep,
                             std::function<void(const SignIn&)> done);
    void readConfiguration(std::function<void(const SignIn&)> done);
    // Sets the profile mode of the chosen hardware, then runs `next` whatever the adapter answered.
    void setChosenProfileMode(std::function<void()> next);
    // Edit mode 2 at the responder configuration's current profile index.
    void editCurrentProfile();
    void storePaired(ConnectionProfile* profile, std::function<void(bool stored)> done);
    void profileStored(const ProfileStore& store, const std::function<void(const ProfileStore&)>& done);

    AdapterController& session_;
    orvel::NotificationCenter& center_;
    std::optional<orvel::NotificationCenter::ObserverId> step_;
    std::optional<orvel::NotificationCenter::ObserverId> releases_;
    bool stopped_ = false;
};

}  // namespace lumetra
