/*
 * Turns requests made on the main thread into commands for one worker thread, and turns their
 * results into cached state and notifications. A finished command travels as an event through the
 * worker's run loop, then the main loop, to a handler that updates the camera, configuration or
 * profile map before it signals. A command holds a plain reference to the open camera, so the
 * first-in, first-out queue is what keeps that camera alive long enough. A session is started
 * first, then a camera found; vendor requests without one do nothing, and the password calls also
 * need a configuration already read.
 */
#include "Adapter/AdapterController.h"

#include <mutex>
#include <utility>

#include "Adapter/AdapterPasswordStore.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ProgramEntry.h"
#include "Adapter/SessionModes.h"
#include "Adapter/VendorCommands.h"
#include "AdapterUsb/UsbCameraBrowser.h"
#include "orvel/notification_center.h"
#include "orvel/run_loop.h"

namespace lumetra {
namespace {

// Has all eight low bits set, so after a failed query a test for a single flag such as 0x04
// succeeds (255 & 0x04 = 4).
constexpr int kFailedHardwareType = 255;

// Built on first use. instance() copies it once, while the controller is being constructed.
AdapterController::Environment& instanceEnvironment() {
    static AdapterController::Environment environment;
    return environment;
}

// Fills in only what the caller left unset. The constructor dereferences mainLoop and center, so
// both must be non-null on return; a null browser is passed through as it is.
AdapterController::Environment completed(AdapterController::Environment environment) {
    if (environment.mainLoop == nullptr) environment.mainLoop = &orvel::RunLoop::main();
    if (environment.center == nullptr) environment.center = &orvel::NotificationCenter::defaultCenter();
    if (environment.applicationFolder.empty()) environment.applicationFolder = applicationFolder();
    return environment;
}

// A finished command back in the controller's hands, of the type its event names.
template <typename Command>
std::unique_ptr<Command> take(LMEvent& event) {
    // The cast is unchecked: Command must be the type that belongs to the event's type number.
    // Emptying event.command moves ownership out, so the delete at the end of handleEvent then
    // meets a null pointer.
    return std::unique_ptr<Command>(static_cast<Command*>(std::exchange(event.command, nullptr)));
}

}  // namespace

// The initialiser runs once, on the first call. The USB browser finishes construction before the
// controller does, so at program end it is destroyed after it and shutdown can still stop the
// delegate that uses it.
AdapterController& AdapterController::instance() {
    static AdapterController controller([] {
        Environment environment = instanceEnvironment();
        if (environment.browser == nullptr) {
            // The application's cameras: those attached on USB.
            const std::span<const uint16_t> ids = supportedProductIds();
            // The ids are copied because lumetraMain frees the table when the application's main
            // function returns. The table must be filled before the first call; later changes do
            // not reach this browser.
            static usb::UsbCameraBrowser browser(orvel::RunLoop::main(), kMakerUsbVendorId,
                                                 std::vector<uint16_t>(ids.begin(), ids.end()));
            environment.browser = &browser;
        }
        return environment;
    }());
    return controller;
}

// Takes effect only before the first instance() call.
void AdapterController::setInstanceEnvironment(const Environment& environment) {
    instanceEnvironment() = environment;
}

// mainLoop_, center_ and delegate_ are initialised from environment_, so environment_ has to be
// declared before them in the class.
AdapterController::AdapterController(const Environment& environment)
    : environment_(completed(environment)),
      mainLoop_(*environment_.mainLoop),
      center_(*environment_.center),
      delegate_(environment_.browser) {
    sessionModes::setCapabilityLevel(0);
}

AdapterController::~AdapterController() {
    shutdown();
    // The worker is joined before the state it may still touch goes.
    worker_.stop(true);
}

// Drops what an earlier session cached, before the worker can deliver anything new. The shutdown
// flag is not cleared, so a controller that was shut down queues nothing even after another start.
void AdapterController::start() {
    responderCfg_.reset();
    sessionModes::setSettingMode(0);
    editMode_ = kEditNone;
    editProfile_.reset();
    clearProfiles();
    worker_.start();
    delegate_.start();
}

void AdapterController::shutdown() {
    // Raised before anything is torn down: from here queue refuses new commands, and post and
    // handleEvent discard results instead of dispatching them. A second call ends here.
    if (!shuttingDown_.requestStop()) return;
    // A camera search waiting for the device's answer would keep the worker from ever stopping.
    delegate_.abandonWaits();
    if (camera_) {
        // The release goes behind the commands already queued, which still use this camera, and
        // the main thread blocks until the worker has ended.
        auto release = std::make_unique<ReleaseQ150Command>(*this, delegate_, std::move(camera_));
        worker_.pushAndStop(release.release(), nullptr, true);
    } else {
        // With no camera to release, waiting commands are not run; the returned vector is a
        // temporary, and its destruction deletes them.
        worker_.clear();
        worker_.stop(true);
    }
    responderCfg_.reset();
    editProfile_.reset();
    clearProfiles();
    editMode_ = kEditNone;
    delegate_.stop();
}

// After shutdown has begun the command is destroyed here unrun, and no notification follows.
// Otherwise release() gives up ownership, since the worker does not own commands; the command
// comes back through its complete step.
void AdapterController::queue(std::unique_ptr<ThreadCommand> command) {
    if (shuttingDown_.stopRequested()) return;
    worker_.pushCommand(command.release(), nullptr);
}

void AdapterController::findCamera(int unused) {
    queue(std::make_unique<DetectQ150Command>(*this, delegate_, unused));
}

void AdapterController::releaseCamera() {
    if (!camera_) {
        // Signalled from inside this call, so an observer may run before releaseCamera returns.
        signal(signals::kCameraReleased);
        return;
    }
    // camera_ is null from here on, so later vendor requests are ignored even while the release is
    // still waiting. Commands queued earlier keep a valid reference, because the camera object now
    // lives in a command that runs after them.
    queue(std::make_unique<ReleaseQ150Command>(*this, delegate_, std::move(camera_)));
}

// Vendor commands need the open camera; without it nothing is queued and no notification follows.
template <typename Command, typename... Args>
void AdapterController::queueVendor(Args&&... args) {
    if (camera_ && camera_->camera)
        queue(std::make_unique<Command>(*camera_->camera, *this, std::forward<Args>(args)...));
}

void AdapterController::authenticate(const std::string& password) { queueVendor<WsAuthenticate>(password); }

void AdapterController::changePassword(const std::string& oldPassword, const std::string& newPassword) {
    queueVendor<WsChangePassword>(oldPassword, newPassword);
}

void AdapterController::resetPassword() { queueVendor<WsResetPassword>(); }

void AdapterController::readResponderCfg() {
    // Dropped before the answer arrives: until a read succeeds, loading a password gives an empty
    // text and saving one gives Kept::No.
    responderCfg_.reset();
    queueVendor<WsGetResponderCfg>();
}

void AdapterController::readProfile(int index) { queueVendor<WsGetProfile>(static_cast<uint32_t>(index)); }

// The edit mode picks the operation: added and imported profiles are sent as new, the current one
// replaces its stored version. In another mode nothing is sent and no notification follows.
void AdapterController::storeProfile(ConnectionProfile& profile) {
    if (editMode_ == kEditAdd || editMode_ == kEditImported) {
        // Stamps come before queueVendor because the command takes its data-out bytes in its
        // constructor; a later stamp would not reach the adapter.
        profile.stampCreated();
        profile.stampModified();
        // The adapter puts a new profile first.
        queueVendor<WsAddProfile>(0u, profile);
    } else if (editMode_ == kEditCurrent) {
        // The creation date stays as it was, since the profile already exists on the adapter.
        profile.stampModified();
        queueVendor<WsReplaceProfile>(static_cast<uint32_t>(currentProfileIndex_), profile);
    }
}

void AdapterController::deleteProfile(int index) {
    queueVendor<WsDeleteProfile>(static_cast<uint32_t>(index));
}

void AdapterController::queryWizardMode() { queueVendor<WsGetWizardMode>(); }
void AdapterController::queryProfileMode() { queueVendor<WsGetProfileMode>(); }

void AdapterController::setProfileMode(int mode) {
    // The flag is raised by suitable answers to the wizard mode, hardware type or possession
    // faculty query. Without it the refusal is signalled from inside this call and nothing is
    // sent.
    if (!canSetProfileMode_) {
        signal(signals::kSetProfileMode, {false, {}});
        return;
    }
    queueVendor<WsSetProfileMode>(static_cast<uint32_t>(mode));
}

void AdapterController::completePairing(int completed) { queueVendor<WsCompletePairing>(completed); }
void AdapterController::queryHardwareType() { queueVendor<WsGetHardwareType>(); }
void AdapterController::queryPossessionFaculty() { queueVendor<WsGetPossessionFaculty>(); }

const DeviceInfo* AdapterController::deviceInfo() const {
    return camera_ && camera_->camera ? camera_->camera->deviceInfo() : nullptr;
}

std::string AdapterController::adapterGuidText() const { return narrowFromWide(guidToText(adapterGuid())); }

bool AdapterController::registerPairedAdapter() const {
    return responderCfg_ && responderCfg_->registerPairedAdapter(environment_.applicationFolder);
}

// An empty result can mean no configuration, no stored password or an unreadable one; the caller
// cannot tell them apart.
std::string AdapterController::loadAdapterPassword() const {
    return responderCfg_ ? passwordStore::load(adapterGuidText()) : std::string();
}

passwordStore::Kept AdapterController::saveAdapterPassword(
    const std::string& password, const passwordStore::PromptShown& promptShown) const {
    // keep lets this thread's run loop go on while it waits, so command results may be handled,
    // and cached state replaced, before this returns. The GUID text is built beforehand and is not
    // affected.
    return responderCfg_ ? passwordStore::keep(adapterGuidText(), password, passwordStore::kCallLimit,
                                               passwordStore::kPromptLimit, promptShown)
                         : passwordStore::Kept::No;
}

// The setting mode and capability level live in sessionModes, outside the controller object.
int AdapterController::settingMode() const { return sessionModes::settingMode(); }
void AdapterController::setSettingMode(int mode) { sessionModes::setSettingMode(mode); }
int AdapterController::possessionFaculty() const { return sessionModes::capabilityLevel(); }
void AdapterController::setPossessionFaculty(int level) { sessionModes::setCapabilityLevel(level); }

int AdapterController::profileTypeAt(int index) const {
    auto it = profiles_.find(index);
    return it == profiles_.end() ? 0 : it->second->profileType();
}

// The map is walked in ascending order, so of several profiles with the same name the lowest index
// is returned; -1 means none.
int AdapterController::findProfileIndex(const std::string& name) const {
    for (const auto& [index, profile] : profiles_)
        if (profile->profileName() == name) return index;
    return -1;
}

// The entry at index is left out, so a profile may keep its own name. With "A" at 0 and "B" at 1,
// asking for "A" gives false for index 0 and true for index 1.
bool AdapterController::isProfileNameUsed(const std::string& name, int index) const {
    for (const auto& [at, profile] : profiles_)
        if (at != index && profile->profileName() == name) return true;
    return false;
}

ConnectionProfile* AdapterController::currentProfile() const {
    auto it = profiles_.find(currentProfileIndex_);
    return it == profiles_.end() ? nullptr : it->second.get();
}

// The edit mode must be set first, as only kEditCurrent starts from a copy; other modes start from
// an empty profile. The controller keeps ownership, and the next call destroys an edit profile
// that was not moved into the map.
ConnectionProfile* AdapterController::newEditProfile() {
    editProfile_ = std::make_unique<ConnectionProfile>();
    if (editMode_ == kEditCurrent) {
        if (ConnectionProfile* stored = currentProfile()) {
            // Copying through the serialised dataset gives an independent profile, so edits do not
            // touch the stored one until the adapter has accepted them.
            const std::vector<uint8_t> copy = stored->dataset();
            editProfile_->readDataset(copy.data(), copy.size());
        }
    }
    return editProfile_.get();
}

// Mirrors the adapter, which puts a new profile first: with profiles at 0 and 1, those move to 1
// and 2 and the edit profile becomes 0. It leaves editProfile_ null, so a repeated call adds
// nothing.
void AdapterController::commitAddedProfile() {
    if (!editProfile_) return;
    std::map<int, std::unique_ptr<ConnectionProfile>> moved;
    moved[0] = std::move(editProfile_);
    for (auto& [index, profile] : profiles_) moved[index + 1] = std::move(profile);
    profiles_ = std::move(moved);
}

// Closes the gap a deletion leaves. Removing 1 from 0, 1, 2, 3 moves 2 to 1 and 3 to 2, then drops
// key 3. The walk relies on consecutive keys and ends at the first missing one.
void AdapterController::removeProfileAt(int index) {
    profiles_.erase(index);
    int k = index + 1;
    for (; profiles_.count(k); ++k) profiles_[k - 1] = std::move(profiles_[k]);
    // The last slot visited holds a null pointer after the move, which the name searches would
    // dereference. If the last profile was removed, the loop did not run and there is nothing to
    // drop.
    if (k > index + 1) profiles_.erase(k - 1);
}

// An action owns its event until it runs: one the loop never runs (the program ends first) still
// frees the event and its command.
struct AdapterController::PendingEvent {
    explicit PendingEvent(LMEvent* e) : event(e) {}
    // A copy would be a second owner and discard the same event twice; callbacks share one
    // instance through a shared_ptr instead.
    PendingEvent(const PendingEvent&) = delete;
    PendingEvent& operator=(const PendingEvent&) = delete;
    ~PendingEvent() {
        if (event) discard(event);
    }
    LMEvent* event;
};

// Hand-over: the complete step posts on the worker's run loop, which turns once the queue is
// empty; from there the event goes to the main thread.
void AdapterController::post(LMEvent* event) {
    // Results that arrive during shutdown end here, including that of the final camera release.
    if (shuttingDown_.stopRequested()) {
        discard(event);
        return;
    }
    auto pending = std::make_shared<PendingEvent>(event);
    // The exchange hands the event on, so PendingEvent's destructor then finds null and frees
    // nothing.
    orvel::RunLoop::current().perform(
        liveness_, [this, pending] { pushCommand(std::exchange(pending->event, nullptr)); });
}

void AdapterController::pushCommand(LMEvent* event) {
    // An event still on its way when the controller goes is dropped with its command.
    auto pending = std::make_shared<PendingEvent>(event);
    mainLoop_.perform(liveness_, [this, pending] { processEvent(std::exchange(pending->event, nullptr)); });
}

// Both deletes are needed, because an event does not delete its command.
void AdapterController::discard(LMEvent* event) {
    delete event->command;
    delete event;
}

void AdapterController::postFindCameraEvent(DetectQ150Command* command) {
    post(new FindCameraEvent(command));
}

void AdapterController::postReleaseCameraEvent(ReleaseQ150Command* command) {
    post(new ReleaseCameraEvent(command));
}

// The operation code travels beside the command, and onCommandResult chooses its branch by it.
void AdapterController::postCommandEvent(ThreadCommand* command, int opCode) {
    post(new LM7CommandEvent(command, opCode));
}

void AdapterController::processEvent(LMEvent* event) { handleEvent(std::unique_ptr<LMEvent>(event)); }

void AdapterController::handleEvent(std::unique_ptr<LMEvent> event) {
    // Shutdown may have begun after the event was posted; its command is then deleted below
    // without touching any state.
    if (!shuttingDown_.stopRequested()) {
        switch (event->type) {
            case LMEvent::kFindCamera:
                onCameraFound(take<DetectQ150Command>(*event));
                break;
            case LMEvent::kReleaseCamera:
                onCameraReleased(take<ReleaseQ150Command>(*event));
                break;
            case LMEvent::kLM7Command:
                onCommandResult(static_cast<LM7CommandEvent&>(*event).opCode, take<LM7Command>(*event));
                break;
            default:
                break;
        }
    }
    delete event->command;  // a command nobody took
}

void AdapterController::signal(const char* name, SignalPayload payload) { center_.post(name, this, payload); }

void AdapterController::onCameraFound(std::unique_ptr<DetectQ150Command> command) {
    // Never replace an open camera here: commands already queued for it run on the worker later.
    if (!camera_)
        camera_ = std::move(command->camera);
    else if (command->camera)
        spareCameras_.push_back(std::move(command->camera));
    // Destroyed before the signal, so observers do not run while the finished command still
    // exists.
    command.reset();
    // Reports whether a camera is open now, so a search that found nothing still signals true if
    // one was already held.
    signal(signals::kCameraFound, {camera_ != nullptr, {}});
}

void AdapterController::onCameraReleased(std::unique_ptr<ReleaseQ150Command> command) {
    // Configuration and profiles described the adapter just released; they go before the signal so
    // that observers do not read stale data.
    clearProfiles();
    responderCfg_.reset();
    command.reset();
    signal(signals::kCameraReleased);
}

void AdapterController::onCommandResult(int opCode, std::unique_ptr<LM7Command> command) {
    // Refers into the command, which this function owns until it returns. A branch may still turn
    // ok to false when the transaction succeeded but its data is unusable.
    const DeviceCommand& result = command->deviceCommand();
    bool ok = result.succeeded();
    const uint32_t response1 = result.responseParam(0);
    const int param1 = static_cast<int>(result.params()[0]);
    switch (opCode) {
        case kOpAuthenticate:
            signal(signals::kAuthenticate, {ok, {}});
            break;
        case kOpChangePassword:
            signal(signals::kChangePassword, {ok, {}});
            break;
        case kOpResetPassword:
            if (ok) {
                // After a successful reset the cached data no longer counts and must be read
                // again; a failed reset leaves it in place.
                responderCfg_.reset();
                clearProfiles();
            }
            signal(signals::kPasswordReset, {ok, {}});
            break;
        case kOpGetResponderCfg:
            if (ok) {
                // A dataset too short to hold the configuration is a failure: nothing is kept.
                auto cfg = std::make_unique<ResponderCfg>();
                if (cfg->read(result.data(), result.dataSize()))
                    responderCfg_ = std::move(cfg);
                else
                    ok = false;
            }
            signal(signals::kReadResponderCfg, {ok, {}});
            break;
        case kOpGetProfile: {
            auto profile = std::make_unique<ConnectionProfile>();
            // A dataset the profile refuses (cut short, a count beyond its bytes, a malformed date)
            // is a failed read: the placeholder stays empty and unreadable.
            if (ok && profile->readDataset(result.data(), result.dataSize()) == 0) ok = false;
            profile->setUnreadable(!ok);
            // Stored even when the read failed, so the index stays occupied and the keys stay
            // consecutive for removeProfileAt.
            profiles_[param1] = std::move(profile);
            signal(signals::kReadProfile, {ok, param1});
            break;
        }
        case kOpStoreProfile:
            // Parameter 1 tells an added profile from a replaced one. An added profile enters the
            // map through commitAddedProfile, not here.
            if (result.params()[1] == 1) {
                // The adapter holds one more profile, as a deletion leaves one fewer.
                if (ok && responderCfg_) ++responderCfg_->profileCount;
                signal(signals::kSaveProfile, {ok, {}});
            } else {
                // The accepted edit becomes the stored profile. currentProfileIndex_ must still be
                // the index the replacement was sent for, as the answer's own index is not
                // consulted.
                if (ok && editProfile_) profiles_[currentProfileIndex_] = std::move(editProfile_);
                signal(signals::kEditProfile, {ok, {}});
            }
            break;
        case kOpDeleteProfile:
            if (ok) {
                removeProfileAt(param1);
                // The guard keeps the count from dropping below zero.
                if (responderCfg_ && responderCfg_->profileCount > 0) --responderCfg_->profileCount;
            }
            signal(signals::kDeleteProfile, {ok, param1});
            break;
        case kOpGetWizardMode:
            // Only the low byte decides: 0x0102 gives 2 and allows mode changes, 0x0103 gives 3
            // and does not. Observers receive the whole value.
            if (ok && ((response1 & 0xFF) == 1 || (response1 & 0xFF) == 2)) canSetProfileMode_ = true;
            signal(signals::kGetWizardMode, {ok, static_cast<int>(response1)});
            break;
        case kOpGetProfileMode:
            signal(signals::kGetProfileMode, {ok, static_cast<int>(response1)});
            break;
        case kOpSetProfileMode:
            signal(signals::kSetProfileMode, {ok, {}});
            break;
        case kOpCompletePairing:
            signal(signals::kCompletePairing, {ok, {}});
            break;
        case kOpGetHardwareType:
            if (ok) {
                hardwareTypeFlags_ = static_cast<int>(response1);
                // Needs bit 0x04 and at least one of 0x01, 0x02, 0x08 and 0x10: 0x06 qualifies,
                // 0x04 alone does not.
                if ((response1 & 0x04) && (response1 & 0x1B)) canSetProfileMode_ = true;
            } else {
                hardwareTypeFlags_ = kFailedHardwareType;
            }
            signal(signals::kGetNetworkHardwareType, {ok, {}});
            break;
        case kOpGetPossessionFaculty:
            if (ok) {
                sessionModes::setCapabilityLevel(static_cast<int>(response1));
                if (response1 == 2 || response1 == 4) {
                    // Reaches an imported profile only if the import finished before this answer
                    // arrived.
                    if (editMode_ == kEditImported && editProfile_) editProfile_->setVersion(300);
                    canSetProfileMode_ = true;
                }
            } else {
                // A failed query returns to level 0, the value set at construction, rather than
                // keeping an earlier answer.
                sessionModes::setCapabilityLevel(0);
            }
            signal(signals::kGetPossessionFaculty, {ok, {}});
            break;
        default:
            break;
    }
}

// The first use also constructs the controller, so a custom environment and the product id table
// must be in place before it.
void startSession() { AdapterController::instance().start(); }

void stopSession() {}

}  // namespace lumetra
