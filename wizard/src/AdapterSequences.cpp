/*
 * Runs exchanges with the adapter as chains in which a request goes out once the one before it is
 * answered. await registers an observer for one signal, issues the request and passes the answer's
 * payload on; the public sequences nest such steps and end in the caller's completion. At most one
 * step is pending, in step_, and starting another sequence drops it, so the dropped one's
 * completion is not called. Some chains also look at stopped_ between steps and end early. The
 * observer in releases_ is separate and lasts across sequences.
 */
#include "AdapterSequences.h"

#include "Adapter/AdapterController.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/PrintProfileXML.h"
#include "LMSignalPayload.h"
#include "ProfileSelection.h"

namespace lumetra {

namespace {

// When the hardware query failed, only the first adapter model passes.
constexpr int kFlagsWithoutAnswer = PrintProfileXML::kFirstModelFlag;

// An answer that carries no ok flag counts as a failure.
bool succeeded(const SignalPayload& payload) { return payload.ok.value_or(false); }

}  // namespace

AdapterSequences::AdapterSequences(AdapterController& session, orvel::NotificationCenter& center)
    : session_(session), center_(center) {}

// The step's handler captures this, so it must be unregistered before the object goes.
AdapterSequences::~AdapterSequences() {
    dropStep();
    if (releases_) center_.removeObserver(*releases_);
}

// Clearing stopped_ belongs to the start of a sequence only; inner steps go through await directly
// and so keep a stop that came in the meantime.
void AdapterSequences::begin() {
    dropStep();
    stopped_ = false;
}

void AdapterSequences::dropStep() {
    if (step_) center_.removeObserver(*step_);
    step_.reset();
}

void AdapterSequences::await(const char* name, const std::function<void()>& issue, Answer answer) {
    dropStep();
    // The centre keeps the handler alive while it runs, so the step may end and a completion may
    // destroy this object from inside it; nothing here touches the object after the answer.
    step_ = center_.addObserver(name, nullptr,
                                [this, answer = std::move(answer)](const orvel::Notification& note) {
                                    // Dropped before the answer runs, because the answer often
                                    // awaits the next step; dropping afterwards would remove that
                                    // new observer instead.
                                    dropStep();
                                    answer(signalPayload(note));
                                });
    // Issued only after the observer is in place, so an answer posted from inside the call is not
    // missed.
    issue();
}

void AdapterSequences::findCamera(std::function<void(bool)> next) {
    await(
        signals::kCameraFound, [this] { session_.findCamera(0); },
        [next](const SignalPayload& found) { next(succeeded(found)); });
}

// The release's own result is ignored: the search follows whether or not it succeeded.
void AdapterSequences::releaseThenFindCamera(std::function<void(bool)> next) {
    await(
        signals::kCameraReleased, [this] { session_.releaseCamera(); },
        [this, next](const SignalPayload&) { findCamera(next); });
}

void AdapterSequences::checkCamera(CameraStart start, std::function<void(const CameraCheck&)> done) {
    begin();
    auto found = [this, done](bool found) {
        if (found)
            askHardware(done);
        else
            done(CameraCheck{});
    };
    // kReleaseFirst wins even when a camera is open. Otherwise an open camera skips the search and
    // goes straight to the hardware questions.
    if (start == CameraStart::kReleaseFirst)
        releaseThenFindCamera(found);
    else if (session_.hasCamera())
        askHardware(std::move(done));
    else
        findCamera(found);
}

void AdapterSequences::askWizardMode(std::function<void(const WizardModeLook&)> done) {
    begin();
    releaseThenFindCamera([this, done](bool found) {
        if (!found) return done({});
        await(
            signals::kGetWizardMode, [this] { session_.queryWizardMode(); },
            [done](const SignalPayload& mode) {
                // A failed query still reports the camera as found, with no mode, which keeps it
                // apart from the empty result for no camera.
                done({true, succeeded(mode) ? mode.value : std::nullopt});
            });
    });
}

void AdapterSequences::askHardware(std::function<void(const CameraCheck&)> done) {
    // The capability level only has to be known before the hardware: its answer does not matter.
    await(
        signals::kGetPossessionFaculty, [this] { session_.queryPossessionFaculty(); },
        [this, done](const SignalPayload&) {
            await(
                signals::kGetNetworkHardwareType, [this] { session_.queryHardwareType(); },
                [this, done](const SignalPayload& answer) {
                    const bool answered = succeeded(answer);
                    // The flags are taken from the session, not from the payload, and only after a
                    // successful answer; a failed query passes the fallback flag with answered
                    // false.
                    done({true, answered, answered ? session_.hardwareTypeFlags() : kFlagsWithoutAnswer});
                });
        });
}

// Sets the profile mode if one is given, reads the configuration, then signs in with the stored
// password. The answer to the mode change is not examined, so the reading follows in either case.
void AdapterSequences::connect(std::optional<int> profileMode, std::function<void(const Connection&)> done) {
    begin();
    auto read = [this, done] {
        await(
            signals::kReadResponderCfg, [this] { session_.readResponderCfg(); },
            [this, done](const SignalPayload& read) {
                // Sign-in is left empty when it was not tried: a failed read gives false and none,
                // a stop after a good read gives true and none.
                if (!succeeded(read) || stopped_) return done({succeeded(read), std::nullopt});
                // The stored password is found by the adapter the configuration names.
                const std::string password = session_.loadAdapterPassword();
                // The reference to the local password is enough because await runs the issuing
                // lambda before it returns; the answer's handler does not capture it.
                await(
                    signals::kAuthenticate, [this, &password] { session_.authenticate(password); },
                    [done](const SignalPayload& signedIn) {
                        done({true, succeeded(signedIn)});
                    });
            });
    };
    if (profileMode)
        await(
            signals::kSetProfileMode, [this, mode = *profileMode] { session_.setProfileMode(mode); },
            [read](const SignalPayload&) { read(); });
    else
        read();
}

void AdapterSequences::signIn(std::string password, ProfileModeStep modeStep,
                              std::function<void(const SignIn&)> done) {
    begin();
    signInThenConfigure(password, modeStep, std::move(done));
}

// Has no begin of its own, so that a password reset can continue into it as part of the same
// sequence.
void AdapterSequences::signInThenConfigure(const std::string& password, ProfileModeStep modeStep,
                                           std::function<void(const SignIn&)> done) {
    await(
        signals::kAuthenticate, [this, &password] { session_.authenticate(password); },
        [this, modeStep, done](const SignalPayload& signedIn) {
            // Refusal gives an empty result; a stop after signing in gives true and false, meaning
            // signed in but configuration not read.
            if (!succeeded(signedIn)) return done({});
            if (stopped_) return done({true, false});
            if (modeStep == ProfileModeStep::kKeepProfileMode) return readConfiguration(done);
            // The configuration is read after the mode's answer, so the reading does not overtake
            // the change.
            setChosenProfileMode([this, done] { readConfiguration(done); });
        });
}

void AdapterSequences::readConfiguration(std::function<void(const SignIn&)> done) {
    await(
        signals::kReadResponderCfg, [this] { session_.readResponderCfg(); },
        [done](const SignalPayload& read) {
            done({true, succeeded(read)});
        });
}

void AdapterSequences::resetPasswordAndSignIn(std::function<void(const PasswordReset&)> done) {
    begin();
    await(
        signals::kPasswordReset, [this] { session_.resetPassword(); },
        [this, done](const SignalPayload& reset) {
            if (!succeeded(reset)) return done({});
            // After a reset the sign-in uses the empty password. A refused sign-in still reports
            // the reset itself as done, with the failure inside the nested result.
            signInThenConfigure("", ProfileModeStep::kSetProfileMode, [done](const SignIn& signIn) {
                done({true, signIn});
            });
        });
}

void AdapterSequences::changePassword(std::string oldPassword, std::string newPassword,
                                      std::function<void(bool)> done) {
    begin();
    await(
        signals::kChangePassword, [&] { session_.changePassword(oldPassword, newPassword); },
        [done](const SignalPayload& changed) { done(succeeded(changed)); });
}

// Translates the user's setting mode into the adapter's profile mode at the time of the call. next
// runs after a refusal too, so callers cannot take the mode as set.
void AdapterSequences::setChosenProfileMode(std::function<void()> next) {
    const int mode = profileModeForSettingMode(session_.settingMode());
    await(
        signals::kSetProfileMode, [this, mode] { session_.setProfileMode(mode); },
        [next](const SignalPayload&) { next(); });
}

void AdapterSequences::storeEditProfile(std::function<void(const ProfileStore&)> done) {
    begin();
    setChosenProfileMode([this, done] {
        ConnectionProfile* profile = session_.editProfile();
        // Without an edit profile nothing is stored, and the third flag tells this apart from a
        // store the adapter refused.
        if (!profile) return done({false, false, true});
        const int editMode = session_.editMode();
        // Both branches call storeProfile, but the answer arrives under a different signal:
        // kEditProfile for a replacement, kSaveProfile for an addition. Waiting for the wrong one
        // would leave the step pending.
        if (editMode == AdapterController::kEditCurrent) {
            await(
                signals::kEditProfile, [this, profile] { session_.storeProfile(*profile); },
                [this, done](const SignalPayload& stored) {
                    profileStored({succeeded(stored), false, false}, done);
                });
        } else if (editMode == AdapterController::kEditAdd || editMode == AdapterController::kEditImported) {
            await(
                signals::kSaveProfile, [this, profile] { session_.storeProfile(*profile); },
                [this, done](const SignalPayload& stored) {
                    profileStored({succeeded(stored), true, false}, done);
                });
        }
    });
}

// Updates the controller before calling done, so the completion sees the new profile in place. A
// failed store commits and registers nothing.
void AdapterSequences::profileStored(const ProfileStore& store,
                                     const std::function<void(const ProfileStore&)>& done) {
    if (store.stored) {
        // A replacement is already in the controller's map; an addition moves in at index 0.
        if (store.added) session_.commitAddedProfile();
        session_.registerPairedAdapter();  // the daemon's answer does not change the outcome
    }
    done(store);
}

void AdapterSequences::deleteProfile(int index, std::function<void(const ProfileDeletion&)> done) {
    begin();
    setChosenProfileMode([this, index, done] {
        await(
            signals::kDeleteProfile, [this, index] { session_.deleteProfile(index); },
            [done, index](const SignalPayload& deleted) {
                // The index in the answer wins; without one the requested index is reported, so a
                // deletion of 2 answered with no value still reports 2.
                done({succeeded(deleted), deleted.value.value_or(index)});
            });
    });
}

void AdapterSequences::setProfileMode(int mode, std::function<void(bool)> done) {
    begin();
    await(
        signals::kSetProfileMode, [this, mode] { session_.setProfileMode(mode); },
        [done](const SignalPayload& set) { done(succeeded(set)); });
}

void AdapterSequences::readProfile(int index, std::function<void(const ProfileRead&)> done) {
    begin();
    await(
        signals::kReadProfile, [this, index] { session_.readProfile(index); },
        [done, index](const SignalPayload& read) {
            // Falls back to the requested index in the same way, so a failed read can still name
            // its profile.
            done({succeeded(read), read.value.value_or(index)});
        });
}

// Without a configuration the first profile, index 0, stands in as the current one.
int currentProfileIndexOf(const AdapterController& session) {
    const ResponderCfg* cfg = session.responderCfg();
    return cfg ? static_cast<int>(cfg->currentProfileIndex) : 0;
}

// Has to come before a paired profile is stored, since storePaired waits for the replacement
// signal that goes with this edit mode.
void AdapterSequences::editCurrentProfile() {
    session_.setEditMode(AdapterController::kEditCurrent);
    session_.setCurrentProfileIndex(currentProfileIndexOf(session_));
}

void AdapterSequences::readCurrentProfile(std::function<void(const ProfileRead&)> done) {
    readProfile(currentProfileIndexOf(session_), std::move(done));
}

ConnectionProfile* AdapterSequences::newCurrentEditProfile() {
    editCurrentProfile();
    return session_.newEditProfile();
}

// readCurrentProfile begins the sequence, so no begin is needed here. A failed read and a stop
// both end in false, before any edit state is changed.
void AdapterSequences::storePairedCurrentProfile(std::function<void(bool)> done) {
    readCurrentProfile([this, done](const ProfileRead& read) {
        if (!read.read || stopped_) return done(false);
        storePaired(newCurrentEditProfile(), done);
    });
}

void AdapterSequences::storePairedEditProfile(bool joined, std::function<void(bool)> done) {
    begin();
    editCurrentProfile();
    // Not joined is passed on as a null profile, which storePaired reports as false without
    // sending a request.
    storePaired(joined ? session_.editProfile() : nullptr, std::move(done));
}

void AdapterSequences::storePaired(ConnectionProfile* profile, std::function<void(bool)> done) {
    // The pairing data must be in the profile before it is sent; if that fails, done is called at
    // once and the adapter keeps what it has.
    if (!profile || !profile->pairWithThisComputer(session_.applicationFolder())) return done(false);
    // Edit mode 2: the adapter's answer comes as the replacement of a profile.
    await(
        signals::kEditProfile, [this, profile] { session_.storeProfile(*profile); },
        [done](const SignalPayload& stored) { done(succeeded(stored)); });
}

// Registers the adapter first and then reports the pairing as successful, without waiting for the
// registration's answer.
void AdapterSequences::completeStoredPairing() {
    session_.registerPairedAdapter();  // the daemon's answer does not change the outcome
    session_.completePairing(true);
}

void AdapterSequences::failPairing() { session_.completePairing(false); }

void AdapterSequences::releaseCamera() { session_.releaseCamera(); }

// Holds one handler at a time: a new one replaces the old. begin does not remove it, so it also
// hears releases made as a step of a sequence.
void AdapterSequences::onCameraReleased(std::function<void()> handler) {
    if (releases_) center_.removeObserver(*releases_);
    releases_ =
        center_.addObserver(signals::kCameraReleased, nullptr,
                            [handler = std::move(handler)](const orvel::Notification&) { handler(); });
}

}  // namespace lumetra
