/*
 * Plays the adapter's side of a PTP transaction: handle() takes the lock, logs the transaction and
 * applies any fault injected for its operation code. Unless that fault already settles the answer,
 * run() checks authentication and runVendor() reads or changes the state. The setters and getters
 * work on the same state under the same mutex, so a test can prepare or check it while another
 * thread waits on a latch. One condition variable serves both sides of a latch: handle() waits on
 * it for release(), and waitUntilHeld() waits on it for handle().
 */
#include "SimulatedAdapter/SimulatedAdapter.h"

#include <algorithm>
#include <chrono>

#include "Adapter/ResponderCfg.h"

namespace lumetra::sim {
namespace {

// Operation codes that runVendor() switches on. They are local to this source, so the tests write
// the numbers out, such as 0x90E8 for kAuthenticate.
enum : uint16_t {
    kAuthenticate = 0x90E8,
    kChangePassword = 0x90E9,
    kResetPassword = 0x90EA,
    kGetResponderCfg = 0x90EB,
    kSetResponderCfg = 0x90EC,
    kGetProfile = 0x90ED,
    kStoreProfile = 0x90EE,
    kDeleteProfile = 0x90EF,
    kGetWizardMode = 0x9356,
    kGetProfileMode = 0x9358,
    kSetProfileMode = 0x9359,
    kCompletePairing = 0x935A,
    kGetHardwareType = 0x935D,
    kGetCapabilityLevel = 0x935E,
};

Answer answer(uint16_t code) { return Answer{code, {}, {}, 0}; }

Answer value(uint32_t v) { return Answer{kRspOk, {v}, {}, 0}; }

// The password units a data phase carries, without the terminator; none when it does not parse.
std::optional<std::u16string> passwordFrom(ByteReader& reader) {
    PtpString units;
    if (!readPtpString(reader, units)) return std::nullopt;
    // Cuts at the first zero unit, so "pw" sent with its terminator compares equal to a password
    // stored without one.
    return std::u16string(units.begin(), std::find(units.begin(), units.end(), u'\0'));
}

// A missing parameter reads as 0: a kGetProfile without parameters asks for index 0, and a
// kStoreProfile without its second one replaces instead of adding.
uint32_t param(const Transaction& t, size_t i) { return i < t.params.size() ? t.params[i] : 0; }

}  // namespace

SimulatedAdapter::SimulatedAdapter() {
    deviceInfo_.standardVersion = 100;
    deviceInfo_.vendorExtensionId = 0x0A;
    deviceInfo_.vendorExtensionDesc = ptpStringFromText("Orvel PTP Extensions");
    // This list is only reported. runVendor() does not consult it, so an operation absent here,
    // such as kGetProfileMode, is still answered.
    deviceInfo_.operationsSupported = {ptpwire::kOpGetDeviceInfo,
                                       kAuthenticate,
                                       kChangePassword,
                                       kResetPassword,
                                       kGetResponderCfg,
                                       kGetProfile,
                                       kStoreProfile,
                                       kDeleteProfile,
                                       kGetWizardMode,
                                       kSetProfileMode,
                                       kCompletePairing,
                                       kGetHardwareType};
    deviceInfo_.manufacturer = ptpStringFromText("Orvel");
    deviceInfo_.model = ptpStringFromText("Q150");
    deviceInfo_.serialNumber = ptpStringFromText("0000001");
    for (int i = 0; i < 16; ++i) identity_.identifier[i] = static_cast<uint8_t>(0xA0 + i);
    identity_.name = ptpStringFromText("LM8 adapter");
    // kAuthenticate and kResetPassword stay out of this set, because a client that does not know
    // the password must still reach them.
    needsAuthentication_ = {kChangePassword, kGetResponderCfg, kSetResponderCfg, kGetProfile,
                            kStoreProfile,   kDeleteProfile,   kSetProfileMode};
}

Answer SimulatedAdapter::handle(const Transaction& transaction) {
    orvel::MutexLock lock(mutex_);
    // Logged before any fault or check, so refused, lost and still latched transactions are in the
    // log too.
    log_.push_back(transaction);
    std::optional<Fault> fault;
    if (auto it = faults_.find(transaction.opCode); it != faults_.end()) {
        fault = it->second;
        // The copy above keeps the fault for this transaction even when the entry is erased here.
        // With times = 2 the first transaction leaves 1 and the second reaches 0 and removes it.
        if (--it->second.times <= 0) faults_.erase(it);
    }
    // The wait gives up the mutex, so other calls go on meanwhile and the transaction later runs
    // against the state as it is after the release. A release() that came earlier is still in
    // released_ and lets it pass at once. Erasing that entry makes each release good for one
    // passage.
    if (fault && fault->latch) {
        held_.insert(transaction.opCode);
        changed_.notify_all();
        changed_.wait(lock.native(),
                      [&]() ORVEL_REQUIRES(mutex_) { return released_.count(transaction.opCode) > 0; });
        released_.erase(transaction.opCode);
        held_.erase(transaction.opCode);
    }
    // Both early returns skip run(), so the state stays unchanged. A transport error wins over a
    // response code when a fault carries both.
    if (fault && fault->transportError) return Answer{0, {}, {}, fault->transportError};
    if (fault && fault->responseCode) return answer(*fault->responseCode);
    Answer result = run(transaction);
    // Unlike the faults above, this one comes after the real run, so state changes of the
    // operation have taken effect.
    if (fault && fault->dataInSize) result.dataIn.resize(*fault->dataInSize, 0);
    return result;
}

Answer SimulatedAdapter::run(const Transaction& t) {
    // Answered before the authentication check, so listing this code in needsAuthentication_ has
    // no effect.
    if (t.opCode == ptpwire::kOpGetDeviceInfo) return Answer{kRspOk, {}, deviceInfo_.write(), 0};
    if (needsAuthentication_.count(t.opCode) && !authenticated_) return answer(kAccessDenied);
    return runVendor(t);
}

// Creates an empty list the first time a mode is used, so callers need no check for a missing one.
std::vector<std::vector<uint8_t>>& SimulatedAdapter::currentProfiles() { return profiles_[profileMode_]; }

Answer SimulatedAdapter::runVendor(const Transaction& t) {
    ByteReader reader(t.dataOut.data(), t.dataOut.size());
    switch (t.opCode) {
        case kAuthenticate: {
            const auto given = passwordFrom(reader);
            // Every attempt sets the flag anew: a wrong or unreadable password also ends an
            // authentication that succeeded before.
            authenticated_ = given && *given == password_;
            return answer(authenticated_ ? kRspOk : kAccessDenied);
        }
        case kChangePassword: {
            // Both reads advance the same reader, so the old password must be read before the new
            // one.
            const auto oldOne = passwordFrom(reader);
            const auto newOne = passwordFrom(reader);
            if (!oldOne || !newOne) return answer(kRspInvalidParameter);
            if (*oldOne != password_) return answer(kAccessDenied);
            password_ = *newOne;
            return answer(kRspOk);
        }
        case kResetPassword:
            password_.clear();
            // Drops the profiles of all modes, not only those of the current one; the profile mode
            // itself stays.
            profiles_.clear();
            authenticated_ = false;
            return answer(kRspOk);
        case kGetResponderCfg: {
            Answer ok = answer(kRspOk);
            // A raw dataset takes precedence over the fields until setResponder() discards it.
            if (rawResponder_) {
                ok.dataIn = *rawResponder_;
            } else {
                ResponderCfg cfg;
                cfg.leadingValue = leadingValue_;
                cfg.profileCount = static_cast<uint32_t>(currentProfiles().size());
                cfg.maxProfiles = maxProfiles_;
                cfg.currentProfileIndex = currentIndex_;
                cfg.adapter = identity_;
                ok.dataIn = cfg.dataset();
            }
            return ok;
        }
        case kSetResponderCfg: {
            ResponderCfg cfg;
            if (!cfg.read(t.dataOut.data(), t.dataOut.size())) return answer(kRspInvalidParameter);
            // Only the identity and the current index are taken over. The leading value, profile
            // count and maximum in the dataset are ignored.
            identity_ = cfg.adapter;
            currentIndex_ = cfg.currentProfileIndex;
            return answer(kRspOk);
        }
        case kGetProfile: {
            auto& list = currentProfiles();
            const uint32_t index = param(t, 0);
            if (index >= list.size()) return answer(kRspInvalidParameter);
            return Answer{kRspOk, {}, list[index], 0};
        }
        case kStoreProfile: {
            auto& list = currentProfiles();
            const uint32_t index = param(t, 0);
            if (param(t, 1) == 1) {
                // Fullness is tested before the index: with 5 of 5 profiles stored, adding at
                // index 9 gives kRspStoreFull. With 2 stored, index 2 appends and index 3 is
                // refused.
                if (list.size() >= maxProfiles_) return answer(kRspStoreFull);
                if (index > list.size()) return answer(kRspInvalidParameter);
                list.insert(list.begin() + index, t.dataOut);
            } else {
                if (index >= list.size()) return answer(kRspInvalidParameter);
                list[index] = t.dataOut;
            }
            return answer(kRspOk);
        }
        case kDeleteProfile: {
            auto& list = currentProfiles();
            const uint32_t index = param(t, 0);
            if (index >= list.size()) return answer(kRspInvalidParameter);
            list.erase(list.begin() + index);
            return answer(kRspOk);
        }
        case kGetWizardMode:
            return value(wizardMode_);
        case kGetProfileMode:
            return value(profileMode_);
        case kSetProfileMode:
            // Modes 0 to 2 are accepted here, while the setter setProfileMode() takes any value.
            if (param(t, 0) > 2) return answer(kRspInvalidParameter);
            profileMode_ = param(t, 0);
            return answer(kRspOk);
        case kCompletePairing:
            pairingResult_ = param(t, 0);
            return answer(kRspOk);
        case kGetHardwareType:
            return value(hardwareType_);
        case kGetCapabilityLevel:
            return value(capabilityLevel_);
        default:
            return answer(kRspOperationNotSupported);
    }
}

DeviceInfo SimulatedAdapter::deviceInfo() const {
    orvel::MutexLock lock(mutex_);
    return deviceInfo_;
}

void SimulatedAdapter::setDeviceInfo(const DeviceInfo& info) {
    orvel::MutexLock lock(mutex_);
    deviceInfo_ = info;
}

void SimulatedAdapter::setPassword(std::u16string units) {
    orvel::MutexLock lock(mutex_);
    password_ = std::move(units);
}

std::u16string SimulatedAdapter::password() const {
    orvel::MutexLock lock(mutex_);
    return password_;
}

bool SimulatedAdapter::authenticated() const {
    orvel::MutexLock lock(mutex_);
    return authenticated_;
}

void SimulatedAdapter::setNeedsAuthentication(std::set<uint16_t> opCodes) {
    orvel::MutexLock lock(mutex_);
    needsAuthentication_ = std::move(opCodes);
}

void SimulatedAdapter::setResponder(uint16_t leadingValue, uint32_t maxProfiles, uint32_t currentIndex,
                                    const Guid& guid, const std::string& name) {
    orvel::MutexLock lock(mutex_);
    leadingValue_ = leadingValue;
    maxProfiles_ = maxProfiles;
    currentIndex_ = currentIndex;
    identity_.identifier = guid;
    identity_.name = ptpStringFromText(name);
    rawResponder_.reset();
}

std::vector<uint8_t> SimulatedAdapter::responderDataset() {
    orvel::MutexLock lock(mutex_);
    // Calls runVendor() directly, so the query is not logged, uses up no fault and needs no
    // authentication.
    return runVendor(Transaction{kGetResponderCfg, {}, {}}).dataIn;
}

void SimulatedAdapter::setResponderDataset(std::vector<uint8_t> raw) {
    orvel::MutexLock lock(mutex_);
    rawResponder_ = std::move(raw);
}

void SimulatedAdapter::setProfiles(uint32_t profileMode, std::vector<std::vector<uint8_t>> datasets) {
    orvel::MutexLock lock(mutex_);
    profiles_[profileMode] = std::move(datasets);
}

std::vector<std::vector<uint8_t>> SimulatedAdapter::profiles(uint32_t profileMode) const {
    orvel::MutexLock lock(mutex_);
    // Uses find() because operator[] would insert an entry, which a const method cannot do.
    auto it = profiles_.find(profileMode);
    return it == profiles_.end() ? std::vector<std::vector<uint8_t>>{} : it->second;
}

void SimulatedAdapter::setWizardMode(uint32_t mode) {
    orvel::MutexLock lock(mutex_);
    wizardMode_ = mode;
}

void SimulatedAdapter::setProfileMode(uint32_t mode) {
    orvel::MutexLock lock(mutex_);
    profileMode_ = mode;
}

uint32_t SimulatedAdapter::profileMode() const {
    orvel::MutexLock lock(mutex_);
    return profileMode_;
}

void SimulatedAdapter::setHardwareType(uint32_t flags) {
    orvel::MutexLock lock(mutex_);
    hardwareType_ = flags;
}

void SimulatedAdapter::setCapabilityLevel(uint32_t level) {
    orvel::MutexLock lock(mutex_);
    capabilityLevel_ = level;
}

std::optional<uint32_t> SimulatedAdapter::pairingResult() const {
    orvel::MutexLock lock(mutex_);
    return pairingResult_;
}

std::vector<Transaction> SimulatedAdapter::log() const {
    orvel::MutexLock lock(mutex_);
    return log_;
}

void SimulatedAdapter::clearLog() {
    orvel::MutexLock lock(mutex_);
    log_.clear();
}

void SimulatedAdapter::inject(uint16_t opCode, Fault fault) {
    orvel::MutexLock lock(mutex_);
    // One fault is kept per operation code, so a new one replaces whatever was left of the last.
    faults_[opCode] = fault;
}

bool SimulatedAdapter::waitUntilHeld(uint16_t opCode, int limitMs) {
    orvel::MutexLock lock(mutex_);
    return changed_.wait_for(lock.native(), std::chrono::milliseconds(limitMs),
                             [&]() ORVEL_REQUIRES(mutex_) { return held_.count(opCode) > 0; });
}

void SimulatedAdapter::release(uint16_t opCode) {
    orvel::MutexLock lock(mutex_);
    released_.insert(opCode);
    // Wakes all waiters, since threads with different conditions share changed_ and each has to
    // test its own.
    changed_.notify_all();
}

}  // namespace lumetra::sim
