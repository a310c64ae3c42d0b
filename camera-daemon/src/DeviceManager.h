// The live cameras the transport reports: one entry per present camera, a
// start thread for each camera that is paired and enabled, and the module or
// handler command started for it.
#pragma once

#include "AppLauncher.h"
#include "HandlerMatcher.h"
#include "PairedList.h"
#include "Ptpipstorage/FNString.h"
#include "Ptpsock/PtpiTransport.h"

#include <orvel/mutex.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel {

enum EntryState : uint32_t {
    esNew = 0,
    esWaiting = 1,
    esStarted = 2,
    esStarting = 3,
    esUnpluggedWhileStarting = 4,
    esRepluggedWhileStarting = 5,
};

struct CDeviceEntry {
    uint32_t state = esNew;
    std::optional<FNString> command;  // none until a handler line matched; empty: the module
    bool moduleStarted = false;
    FNWideString devicePath;
    FNWideString listId;    // the identifier as the transport reports it: the one key of a camera
    FNWideString deviceId;  // cleaned, for peDeviceID
    FNWideString friendlyName;
    FNWideString vendorId;
    FNWideString productId;
    uint32_t version = 0;
    FNWideString appProtocol;
    uint64_t serial = 0;                    // tells an entry from a later one made in its place
    std::optional<PtpiStatus> lastFailure;  // the connect failure last logged for this camera
    // A camera whose handler command was run: when, whether its session was seen since, the
    // pause before the next start when the program ended without one, and how often that was.
    std::chrono::steady_clock::time_point launchedAt;
    bool seenInSession = false;
    std::chrono::milliseconds pauseBeforeStart{0};
    int startsWithoutSession = 0;  // in a row, each after its program never took the camera
    bool saidNoSession = false;

    // (Re)reads the fields that the record carries; the others keep their values.
    void Refresh(const std::wstring& path, const PtpiDeviceDesc* record);
};

// How a present camera that is not served is tried again.
struct RetryTimes {
    std::chrono::milliseconds busy{5000};  // held elsewhere: tried again at this pace
    // Any other failure: the first pause, doubled after each try up to the longest.
    std::chrono::milliseconds first{2000};
    std::chrono::milliseconds longest{8000};
    // How often a camera whose handler command was run is asked whether a session holds it, and
    // how long its program is given to take it before the camera counts as out of session.
    std::chrono::milliseconds sessionLook{2000};
    std::chrono::milliseconds startGrace{5000};
};

class CDeviceManager {
public:
    // `someoneLoggedIn` tells whether a user is logged in at the console: until one is, paired
    // cameras wait (a login resyncs), so that no picture lands in the daemon's own user's
    // folders; none: cameras never wait for a login.
    CDeviceManager(PtpiTransport* transport, PairedList& list, HandlerSettings handlers,
                   AppLauncher& launcher, RetryTimes retry = {}, std::function<bool()> someoneLoggedIn = {});
    // Stops the module of started cameras and waits for every start thread.
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    void OnPlugged(const std::wstring& devicePath, const PtpiDeviceDesc* record);
    void OnUnplugged(const std::wstring& devicePath, const PtpiDeviceDesc* record);
    // Re-evaluates every present camera against the paired-device list.
    void Resync();
    // The device the module was started for, handed out once; empty when none.
    std::wstring GetStartedDevice();
    // Waits until no start thread runs.
    void WaitUntilIdle();
    // Starts (start true) or stops what the entry's matched command names: an
    // empty command is the module, any other one a handler command, which is
    // never stopped (true). False when no handler line was matched yet.
    bool StartOrStopEntry(const CDeviceEntry& entry, bool start);
    // A copy of the first present camera with this identifier (as the transport reports it).
    std::optional<CDeviceEntry> FindEntry(const std::wstring& listId);
    // Whether the paired-device list has this identifier paired and enabled.
    bool IsEntryPairedAndEnabled(const FNWideString& listId) const;
    // Whether a camera paired and enabled may start now: someone is logged in at the console.
    bool MayStart(const FNWideString& listId) const;
    // The count-down that ends a start thread, called by it as its last step; on any other
    // thread it does nothing and returns false, so the count stays that of running threads.
    bool StartThreadDone();

private:
    using EntryList = std::list<CDeviceEntry>;
    EntryList::iterator FindLocked(const std::wstring& listId) ORVEL_REQUIRES(m_mutex);
    void CreateStartThread(CDeviceEntry& entry) ORVEL_REQUIRES(m_mutex);
    void StartThread(CDeviceEntry* entry);
    std::optional<std::string> MatchEntry(const CDeviceEntry& entry);
    bool ConnectDevice(CDeviceEntry* entry);
    // Logs why the camera takes no session, once for each new cause.
    void SayWhyNotServed(CDeviceEntry* entry, PtpiStatus status, std::chrono::milliseconds pause)
        ORVEL_REQUIRES(m_mutex);
    // Waits `pause`; true when the manager stops meanwhile.
    bool PauseOrStop(std::chrono::milliseconds pause);
    // A camera served by a handler program whose session has ended, while the camera stays
    // present, is started again.
    void WatchSessions();
    void LookAtSessions();
    void Erase(CDeviceEntry* entry) ORVEL_REQUIRES(m_mutex);
    LaunchTarget TargetOf(const CDeviceEntry& entry, const std::string& command) const;

    PtpiTransport* const m_transport;
    PairedList& m_list;
    const HandlerSettings m_handlers;
    AppLauncher& m_launcher;
    const RetryTimes m_retry;
    const std::function<bool()> m_someoneLoggedIn;

    orvel::Mutex m_mutex;  // the manager lock: the entry list and every entry's fields
    EntryList m_entries ORVEL_GUARDED_BY(m_mutex);
    uint64_t m_nextSerial ORVEL_GUARDED_BY(m_mutex) = 1;

    orvel::Mutex m_counterMutex;  // start threads, their count, idle and stop
    std::condition_variable m_counterChanged;
    int m_startThreads ORVEL_GUARDED_BY(m_counterMutex) = 0;
    bool m_stopping ORVEL_GUARDED_BY(m_counterMutex) = false;
    // The start threads are the manager's: each is joined once it has ended (or when the
    // manager goes), so none outlives the entries it points to.
    std::map<std::thread::id, std::thread> m_threads ORVEL_GUARDED_BY(m_counterMutex);
    std::vector<std::thread::id> m_ended ORVEL_GUARDED_BY(m_counterMutex);
    void JoinEndedThreads() ORVEL_REQUIRES(m_counterMutex);
    std::thread m_sessionWatch;  // last: it starts once everything above is made
};

}  // namespace nimbrel
