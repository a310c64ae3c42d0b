// A camera with the maker's network adapter behind it, in memory: it answers the PTP transactions
// the set-up application sends (GetDeviceInfo and the adapter's vendor operations) from its own
// state, logs every transaction and fails on request. Tests and the wizard's demo mode use it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Adapter/DeviceInfo.h"
#include "Adapter/HostEntry.h"
#include "Ptpsock/PtpCodes.h"
#include "orvel/mutex.h"

namespace lumetra::sim {

// The maker's USB vendor id and the product id of the simulated camera.
inline constexpr uint16_t kMakerVendorId = 0x04B0;
inline constexpr uint16_t kSimulatedProductId = 0x0427;

// Response codes the adapter answers with: PTP's own and the adapter's.
using ptpwire::kRspGeneralError;
using ptpwire::kRspInvalidParameter;
using ptpwire::kRspOk;
using ptpwire::kRspOperationNotSupported;
using ptpwire::kRspSessionNotOpen;
using ptpwire::kRspStoreFull;
inline constexpr uint16_t kAccessDenied = 0xA002;  // not authenticated, or a wrong password

// One transaction as the adapter received it.
struct Transaction {
    uint16_t opCode = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> dataOut;
};

// What the adapter answered.
struct Answer {
    uint16_t responseCode = kRspOk;
    std::vector<uint32_t> responseParams;
    std::vector<uint8_t> dataIn;
    uint32_t transportError = 0;  // non-zero: no response arrived
};

// A fault for the next transactions of one operation.
struct Fault {
    std::optional<uint16_t> responseCode;  // answered instead of the real outcome (state unchanged)
    uint32_t transportError = 0;           // the transaction fails in transport
    bool latch = false;                    // the transaction waits until release() is called
    std::optional<size_t> dataInSize;      // the data-in phase cut to, or padded with zeros to, this size
    int times = 1;                         // how many transactions it applies to

    static Fault respond(uint16_t code) {
        Fault fault;
        fault.responseCode = code;
        return fault;
    }
    static Fault transport(uint32_t error) {
        Fault fault;
        fault.transportError = error;
        return fault;
    }
    static Fault hold() {
        Fault fault;
        fault.latch = true;
        return fault;
    }
    static Fault dataIn(size_t size) {
        Fault fault;
        fault.dataInSize = size;
        return fault;
    }
};

class SimulatedAdapter {
public:
    // A supported camera with its adapter: password empty, no profiles, wizard mode 1, profile mode 0,
    // hardware type 0x06, capability level 2, responder configuration for five profiles.
    SimulatedAdapter();

    // Identity.
    uint16_t vendorId = kMakerVendorId;
    uint16_t productId = kSimulatedProductId;

    // Runs one transaction; thread-safe. A latched transaction blocks here until released.
    Answer handle(const Transaction& transaction);

    // State, for set-up before and checks after; each call takes the lock.
    DeviceInfo deviceInfo() const;
    void setDeviceInfo(const DeviceInfo& info);
    void setPassword(std::u16string units);  // the units without terminator
    std::u16string password() const;
    bool authenticated() const;
    void setNeedsAuthentication(std::set<uint16_t> opCodes);
    void setResponder(uint16_t leadingValue, uint32_t maxProfiles, uint32_t currentIndex, const Guid& guid,
                      const std::string& name);
    // The configuration as the adapter reports it (profileCount = profiles of the current mode).
    std::vector<uint8_t> responderDataset();
    void setResponderDataset(std::vector<uint8_t> raw);  // answered as it stands, e.g. too short
    // Raw profile datasets of one profile mode, index 0 first.
    void setProfiles(uint32_t profileMode, std::vector<std::vector<uint8_t>> datasets);
    std::vector<std::vector<uint8_t>> profiles(uint32_t profileMode) const;
    void setWizardMode(uint32_t mode);
    void setProfileMode(uint32_t mode);
    uint32_t profileMode() const;
    void setHardwareType(uint32_t flags);
    void setCapabilityLevel(uint32_t level);
    // The last completion of pairing: kRspOk completed, kRspGeneralError abandoned; none yet.
    std::optional<uint32_t> pairingResult() const;

    // Every transaction so far, in order.
    std::vector<Transaction> log() const;
    void clearLog();

    void inject(uint16_t opCode, Fault fault);
    // Blocks until a latched transaction of the operation waits (or `limitMs` passed: false).
    bool waitUntilHeld(uint16_t opCode, int limitMs = 10000);
    void release(uint16_t opCode);

private:
    Answer run(const Transaction& transaction) ORVEL_REQUIRES(mutex_);
    Answer runVendor(const Transaction& transaction) ORVEL_REQUIRES(mutex_);
    std::vector<std::vector<uint8_t>>& currentProfiles() ORVEL_REQUIRES(mutex_);

    mutable orvel::Mutex mutex_;
    std::condition_variable changed_;
    DeviceInfo deviceInfo_ ORVEL_GUARDED_BY(mutex_);
    std::u16string password_ ORVEL_GUARDED_BY(mutex_);
    bool authenticated_ ORVEL_GUARDED_BY(mutex_) = false;
    std::set<uint16_t> needsAuthentication_ ORVEL_GUARDED_BY(mutex_);
    uint16_t leadingValue_ ORVEL_GUARDED_BY(mutex_) = 1;
    uint32_t maxProfiles_ ORVEL_GUARDED_BY(mutex_) = 5;
    uint32_t currentIndex_ ORVEL_GUARDED_BY(mutex_) = 0;
    HostEntry identity_ ORVEL_GUARDED_BY(mutex_);
    std::optional<std::vector<uint8_t>> rawResponder_ ORVEL_GUARDED_BY(mutex_);
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> profiles_ ORVEL_GUARDED_BY(mutex_);
    uint32_t wizardMode_ ORVEL_GUARDED_BY(mutex_) = 1;
    uint32_t profileMode_ ORVEL_GUARDED_BY(mutex_) = 0;
    uint32_t hardwareType_ ORVEL_GUARDED_BY(mutex_) = 0x06;
    uint32_t capabilityLevel_ ORVEL_GUARDED_BY(mutex_) = 2;
    std::optional<uint32_t> pairingResult_ ORVEL_GUARDED_BY(mutex_);
    std::vector<Transaction> log_ ORVEL_GUARDED_BY(mutex_);
    std::map<uint16_t, Fault> faults_ ORVEL_GUARDED_BY(mutex_);
    std::set<uint16_t> held_ ORVEL_GUARDED_BY(mutex_);      // latched transactions waiting now
    std::set<uint16_t> released_ ORVEL_GUARDED_BY(mutex_);  // latches opened
};

}  // namespace lumetra::sim
