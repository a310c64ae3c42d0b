/*
 * Carries each camera's entry through waiting, starting and started as plug reports, resyncs and
 * the session watch change its situation. OnPlugged, Resync and LookAtSessions set an entry to
 * esStarting and give it a start thread, which matches a handler, connects the camera and then
 * launches the command or starts the module. Entries are shared under m_mutex, thread bookkeeping
 * and the stop flag under m_counterMutex; where both are held, m_mutex is taken first. A start
 * thread keeps a pointer to its entry, so meanwhile other paths only change the entry's state and
 * leave erasing it to that thread.
 */
#include "DeviceManager.h"

#include "DaemonLog.h"
#include "DeviceIdentity.h"
#include "Ptpsock/PtpiStatus.h"

#include <algorithm>
#include <cwchar>
#include <thread>

namespace nimbrel {

namespace {

// Transports from this version on connect a device before it is served.
constexpr uint32_t kConnectingTransport = 0x20004;

FNWideString Wide(const std::wstring& text) {
    return FNWideString(text.c_str(), static_cast<int32_t>(text.size()));
}

// A copy that shares nothing with the entry, for use outside the manager lock.
std::wstring Own(const FNWideString& text) {
    return std::wstring(text.Text(), static_cast<size_t>(text.Length()));
}

// Reads up to the first character that is no hex digit: "00ff" gives 255, "12G4" gives 18, and
// text without a leading number gives 0.
uint32_t ParseHexText(const FNWideString& text) {
    return static_cast<uint32_t>(std::wcstoul(text.Text(), nullptr, 16));
}

// Why a camera takes no session, as the transport's connect answers.
const char* WhyNoSession(PtpiStatus status) {
    switch (status) {
        case PTPS_BUSY:
            return "it is busy: another program or initiator holds it, or it is still ending an earlier "
                   "session";
        case PTPS_IO_ERROR:
            return "no proper answer in time";
        case PTPS_DEV_NOT_EXIST:
            return "nothing answers at its address, or another camera does";
        case PTPS_FAIL:
            return "it refused the session";
        case PTPS_ACCESS_DENIED:
            return "it refuses this computer, or the camera lock folder is not private";
        default:
            return "the transport failed";
    }
}

// How often a program that never took its camera is started again before it is left alone.
constexpr int kStartsWithoutSession = 3;

// Rounds up, so a pause of 1500 ms is logged as 2 s and a short one never as 0 s.
long long WholeSeconds(std::chrono::milliseconds pause) {
    return std::chrono::ceil<std::chrono::seconds>(pause).count();
}

}  // namespace

void CDeviceEntry::Refresh(const std::wstring& path, const PtpiDeviceDesc* record) {
    DeviceRecordFields fields = ReadDeviceRecord(record);
    devicePath = Wide(path);
    // The key stays uncleaned because cleaning can make two cameras look alike: "a,b" and "a&b"
    // both clean to "a&b".
    listId = Wide(RawDeviceId(path, record));
    deviceId = Wide(MakeDeviceId(path, record));
    if (fields.hasName) friendlyName = Wide(fields.friendlyName);
    if (fields.hasVendor) vendorId = Wide(fields.vendorId);
    if (fields.hasProduct) productId = Wide(fields.productId);
    if (fields.hasVersion) version = fields.version;
    // Only the first protocol takes part in handler matching.
    if (fields.hasProtocols && !fields.protocols.empty()) appProtocol = Wide(fields.protocols[0]);
    // The default applies only if no protocol was ever given; a replug whose record lists none
    // keeps the earlier one.
    if (appProtocol.IsEmpty()) appProtocol = FNWideString(L"$DSC");
}

CDeviceManager::CDeviceManager(PtpiTransport* transport, PairedList& list, HandlerSettings handlers,
                               AppLauncher& launcher, RetryTimes retry, std::function<bool()> someoneLoggedIn)
    : m_transport(transport),
      m_list(list),
      m_handlers(std::move(handlers)),
      m_launcher(launcher),
      m_retry(retry),
      m_someoneLoggedIn(std::move(someoneLoggedIn)),
      m_sessionWatch(&CDeviceManager::WatchSessions, this) {}

// Order matters here: stop the pauses, end the watch, settle the entries, wait for the start
// threads, and only then drop the entries they point to. No other thread may still be calling the
// manager.
CDeviceManager::~CDeviceManager() {
    {
        orvel::MutexLock lock(m_counterMutex);
        m_stopping = true;  // a start thread waiting on a busy device gives up at once
    }
    m_counterChanged.notify_all();
    // The watch can create start threads, so it has to be gone before the entries are settled
    // below.
    m_sessionWatch.join();
    {
        orvel::MutexLock lock(m_mutex);
        for (CDeviceEntry& entry : m_entries) {
            switch (entry.state) {
                case esWaiting:
                    entry.state = esNew;
                    break;
                case esStarted:
                    entry.state = esNew;
                    if (entry.command && entry.command->IsEmpty())
                        m_launcher.StopIcaModule(Own(entry.devicePath));
                    break;
                // Seen as unplugged, the entry is erased by its own start thread instead of being
                // launched.
                case esStarting:
                case esRepluggedWhileStarting:
                    entry.state = esUnpluggedWhileStarting;
                    break;
            }
        }
    }
    // Called without m_mutex, which the start threads still need to finish.
    WaitUntilIdle();
    orvel::MutexLock lock(m_mutex);
    m_entries.clear();
}

// Runs before each new start thread and when idle, so ended threads do not pile up. An id may be
// reused after the join, so it leaves m_threads and m_ended under the same lock.
void CDeviceManager::JoinEndedThreads() {
    // An ended thread has let the counter lock go for good and only has to return.
    for (std::thread::id id : m_ended) {
        auto it = m_threads.find(id);
        if (it == m_threads.end()) continue;
        it->second.join();
        m_threads.erase(it);
    }
    m_ended.clear();
}

CDeviceManager::EntryList::iterator CDeviceManager::FindLocked(const std::wstring& listId) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->listId.Compare(listId.c_str()) == 0) return it;
    }
    return m_entries.end();
}

std::optional<CDeviceEntry> CDeviceManager::FindEntry(const std::wstring& listId) {
    orvel::MutexLock lock(m_mutex);
    auto it = FindLocked(listId);
    if (it == m_entries.end()) return std::nullopt;
    return *it;
}

bool CDeviceManager::IsEntryPairedAndEnabled(const FNWideString& listId) const {
    return m_list.IsPairedAndEnabled(Own(listId));
}

bool CDeviceManager::MayStart(const FNWideString& listId) const {
    if (!IsEntryPairedAndEnabled(listId)) return false;
    // Asked only for a paired and enabled camera, so the line below is not logged for others.
    // Without a login callback the answer is yes.
    if (!m_someoneLoggedIn || m_someoneLoggedIn()) return true;
    InfoLog("Nimbrel: nobody is logged in at the console; the camera waits for a login");
    return false;
}

// Matches by address, which is all a start thread has; a std::list never moves its elements, so
// the address stays good until the erase.
void CDeviceManager::Erase(CDeviceEntry* entry) {
    m_entries.remove_if([entry](const CDeviceEntry& e) { return &e == entry; });
}

// A repeated report for a camera that is waiting, starting or started changes nothing. Connecting
// can take many tries, so it is left to a start thread and the caller returns at once.
void CDeviceManager::OnPlugged(const std::wstring& devicePath, const PtpiDeviceDesc* record) {
    orvel::MutexLock lock(m_mutex);
    auto it = FindLocked(RawDeviceId(devicePath, record));
    if (it == m_entries.end()) {
        m_entries.emplace_back();
        it = std::prev(m_entries.end());
        it->serial = m_nextSerial++;
        it->Refresh(devicePath, record);
    }
    switch (it->state) {
        // The old start thread still runs. It gives up its connect on seeing the changed state,
        // and StartThread then goes round again with the fields refreshed here, such as a new
        // path.
        case esUnpluggedWhileStarting:
            it->Refresh(devicePath, record);
            it->state = esRepluggedWhileStarting;
            break;
        case esNew:
            if (MayStart(it->listId)) {
                it->state = esStarting;
                CreateStartThread(*it);
            } else {
                it->state = esWaiting;
            }
            break;
        default:
            break;
    }
}

void CDeviceManager::OnUnplugged(const std::wstring& devicePath, const PtpiDeviceDesc* record) {
    orvel::MutexLock lock(m_mutex);
    auto it = FindLocked(RawDeviceId(devicePath, record));
    if (it == m_entries.end()) return;
    switch (it->state) {
        case esWaiting:
            m_entries.erase(it);
            break;
        case esStarted:
            // Only the module is stopped; a program run by a handler command is left alone.
            if (it->command && it->command->IsEmpty()) m_launcher.StopIcaModule(Own(it->devicePath));
            m_entries.erase(it);
            break;
        // The start thread still points to this entry, so it is marked here and erased there.
        case esStarting:
        case esRepluggedWhileStarting:
            it->state = esUnpluggedWhileStarting;
            break;
        default:
            break;
    }
}

// Entries that are starting are passed over: their thread checks the paired list itself before
// each connect and again before the launch.
void CDeviceManager::Resync() {
    orvel::MutexLock lock(m_mutex);
    for (CDeviceEntry& entry : m_entries) {
        if (entry.state == esWaiting && MayStart(entry.listId)) {
            entry.state = esStarting;
            CreateStartThread(entry);
        } else if (entry.state == esStarted && !IsEntryPairedAndEnabled(entry.listId)) {
            // A program that a handler command started keeps running.
            entry.state = esWaiting;
            if (entry.command && entry.command->IsEmpty()) m_launcher.StopIcaModule(Own(entry.devicePath));
        }
    }
}

// Clearing the flag under the lock gives each start to one caller. With two cameras started for
// the module, three calls return the first path, the second and then an empty string.
std::wstring CDeviceManager::GetStartedDevice() {
    orvel::MutexLock lock(m_mutex);
    for (CDeviceEntry& entry : m_entries) {
        if (entry.state == esStarted && entry.command && entry.command->IsEmpty() && entry.moduleStarted) {
            entry.moduleStarted = false;
            return Own(entry.devicePath);
        }
    }
    return {};
}

// A start thread must not call this, as it would wait for itself; nor may a caller hold m_mutex,
// which those threads need to end.
void CDeviceManager::WaitUntilIdle() {
    orvel::MutexLock lock(m_counterMutex);
    m_counterChanged.wait(lock.native(),
                          [this]() ORVEL_REQUIRES(m_counterMutex) { return m_startThreads <= 0; });
    JoinEndedThreads();
}

// Acts on the caller's entry, which may be a copy from FindEntry, and changes no state in the
// list.
bool CDeviceManager::StartOrStopEntry(const CDeviceEntry& entry, bool start) {
    orvel::MutexLock lock(m_mutex);
    if (!entry.command) return false;
    if (entry.command->IsEmpty()) {
        if (start)
            m_launcher.StartIcaModule();
        else
            m_launcher.StopIcaModule(Own(entry.devicePath));
    } else if (start) {
        m_launcher.Launch(TargetOf(
            entry, std::string(entry.command->Text(), static_cast<size_t>(entry.command->Length()))));
    }
    return true;
}

// The caller has already set esStarting, which keeps other paths from erasing the entry or giving
// it a second thread.
void CDeviceManager::CreateStartThread(CDeviceEntry& entry) {
    // Held until the thread is in m_threads. Otherwise a thread that ended at once would not find
    // itself there in StartThreadDone, the count would stay up and WaitUntilIdle would never
    // return.
    orvel::MutexLock counterLock(m_counterMutex);
    JoinEndedThreads();
    ++m_startThreads;
    try {
        std::thread thread(&CDeviceManager::StartThread, this, &entry);
        const std::thread::id id = thread.get_id();
        m_threads.emplace(id, std::move(thread));
    } catch (const std::system_error&) {
        // Without a thread the camera waits for the next resync, and shutdown does not wait for it.
        entry.state = esWaiting;
        --m_startThreads;
        m_counterChanged.notify_all();
    }
}

// Copies the fields under the lock and searches without it. No value means that no handler line
// matched, while an empty command means the module.
std::optional<std::string> CDeviceManager::MatchEntry(const CDeviceEntry& entry) {
    uint32_t vendor, product, version;
    std::wstring protocol;
    {
        orvel::MutexLock lock(m_mutex);
        vendor = ParseHexText(entry.vendorId);
        product = ParseHexText(entry.productId);
        version = entry.version;
        protocol = Own(entry.appProtocol);
    }
    std::string command;
    if (!FindHandler(m_handlers, vendor, product, version, {protocol}, command)) return std::nullopt;
    return command;
}

// Returns true at once if the manager is already stopping. The same condition is notified when a
// start thread ends; that wakes the wait, but the pause goes on.
bool CDeviceManager::PauseOrStop(std::chrono::milliseconds pause) {
    orvel::MutexLock lock(m_counterMutex);
    return m_counterChanged.wait_for(lock.native(), pause,
                                     [this]() ORVEL_REQUIRES(m_counterMutex) { return m_stopping; });
}

void CDeviceManager::SayWhyNotServed(CDeviceEntry* entry, PtpiStatus status,
                                     std::chrono::milliseconds pause) {
    // Compares with the last failure only: busy, busy, I/O error, busy gives three lines. A
    // successful connect clears it, so the next failure is logged again.
    if (entry->lastFailure == status) return;
    entry->lastFailure = status;
    const std::string name = orvel::escapedForLog(Own(entry->friendlyName));
    if (status == PTPS_BUSY)
        InfoLog("Nimbrel: \"%s\" takes no session yet (%s): tried again every %lld s", name.c_str(),
                WhyNoSession(status), WholeSeconds(pause));
    else
        InfoLog(
            "Nimbrel: \"%s\" takes no session yet (%s, status 0x%08X): tried again after pauses "
            "growing to %lld s",
            name.c_str(), WhyNoSession(status), status, WholeSeconds(m_retry.longest));
}

// True means the camera may be served; false means that the manager is stopping, the entry's state
// has changed or the camera is no longer paired and enabled. StartThread looks at the state to
// tell what follows.
bool CDeviceManager::ConnectDevice(CDeviceEntry* entry) {
    std::chrono::milliseconds pause;
    {
        orvel::MutexLock lock(m_mutex);
        pause = entry->pauseBeforeStart;
    }
    // A program that ended without a session is not started again at once.
    if (pause.count() > 0 && PauseOrStop(pause)) return false;
    pause = m_retry.first;
    while (true) {
        std::wstring path;
        {
            orvel::MutexLock lock(m_mutex);
            // Checked anew before each try, since the camera may have been unplugged or unpaired
            // during the pause.
            if (entry->state != esStarting || !IsEntryPairedAndEnabled(entry->listId)) return false;
            path = Own(entry->devicePath);
        }
        uint32_t version = 0;
        m_transport->vtbl->GetVersion(m_transport, &version);
        // An older transport has no connect step here, so the camera counts as ready.
        if (version < kConnectingTransport) return true;
        // Called without m_mutex, so that plug reports and resyncs are not held up by a slow
        // camera. The path is a copy for the same reason.
        const PtpiStatus status = m_transport->vtbl->ConnectDev(m_transport, path.c_str(), 0);
        orvel::MutexLock lock(m_mutex);
        if (status == PTPS_OK) {
            if (entry->lastFailure)
                InfoLog("Nimbrel: \"%s\" takes a session now: served",
                        orvel::escapedForLog(Own(entry->friendlyName)).c_str());
            entry->lastFailure.reset();
            return true;
        }
        // A camera that is present is tried again until it answers properly, or goes, or the
        // daemon stops: one busy elsewhere at a steady pace, any other after growing pauses.
        const std::chrono::milliseconds wait = status == PTPS_BUSY ? m_retry.busy : pause;
        SayWhyNotServed(entry, status, wait);
        // With the default times, repeated failures wait 2, 4, 8 and then 8 s. Busy does not move
        // the growing pause on: I/O error, busy, I/O error waits 2, 5 and 4 s.
        if (status != PTPS_BUSY) pause = std::min(pause * 2, m_retry.longest);
        // Sleeping with the manager lock held would block every other use of the entries.
        lock.unlock();
        if (PauseOrStop(wait)) return false;
    }
}

void CDeviceManager::WatchSessions() {
    while (!PauseOrStop(m_retry.sessionLook)) LookAtSessions();
}

// Works in three steps: note the started cameras under the lock, ask the transport without it,
// then judge the answers under the lock against the entries as they are by then.
void CDeviceManager::LookAtSessions() {
    uint32_t version = 0;
    m_transport->vtbl->GetVersion(m_transport, &version);
    if (version < kConnectingTransport) return;
    struct Served {
        uint64_t serial;
        std::wstring path;
        PtpiStatus held = PTPS_OK;
    };
    std::vector<Served> served;
    {
        orvel::MutexLock lock(m_mutex);
        for (const CDeviceEntry& entry : m_entries)
            if (entry.state == esStarted && entry.command && !entry.command->IsEmpty())
                served.push_back({entry.serial, Own(entry.devicePath)});
    }
    // Only whether a process here holds the camera: no word to the camera.
    for (Served& s : served)
        s.held = m_transport->vtbl->ConnectDev(m_transport, s.path.c_str(), PTPI_CONNECT_HELD_ONLY);
    const auto now = std::chrono::steady_clock::now();
    orvel::MutexLock lock(m_mutex);
    for (const Served& s : served) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [&](const CDeviceEntry& e) { return e.serial == s.serial; });
        // The entry may have gone or changed state while the transport was asked. The serial keeps
        // an answer from being applied to a new entry made for the same camera.
        if (it == m_entries.end() || it->state != esStarted) continue;
        // Held by a session, so the program did its work and the count of failed starts begins
        // anew.
        if (s.held == PTPS_BUSY) {
            it->seenInSession = true;
            it->startsWithoutSession = 0;
            continue;
        }
        // Any other failure does not tell whether the camera is free, so nothing changes until the
        // next look.
        if (s.held != PTPS_OK) continue;
        // Free: the program's session has ended, or it never took the camera.
        const std::string name = orvel::escapedForLog(Own(it->friendlyName));
        if (!it->seenInSession) {
            // A program just launched gets time to take the camera. A launch later than `now`
            // gives a negative difference and is left alone too.
            if (now - it->launchedAt < m_retry.startGrace) continue;
            // A handler command that serves the camera otherwise than by a session is not run
            // again and again.
            if (it->startsWithoutSession == kStartsWithoutSession) {
                if (!it->saidNoSession)
                    InfoLog(
                        "Nimbrel: the program started for \"%s\" takes no session with it: not started "
                        "again while the camera stays",
                        name.c_str());
                it->saidNoSession = true;
                continue;
            }
            ++it->startsWithoutSession;
        }
        InfoLog("Nimbrel: \"%s\" is present but in no session: served again", name.c_str());
        // A session that was seen and ended is followed by an immediate start. Otherwise the
        // count, at least 1 here, sets the pause: with the default times 2, 4 and 8 s for the
        // first, second and third restart, and then no more.
        it->pauseBeforeStart =
            it->seenInSession
                ? std::chrono::milliseconds(0)
                : std::min(m_retry.first * (1 << (it->startsWithoutSession - 1)), m_retry.longest);
        it->state = esStarting;
        CreateStartThread(*it);
    }
}

LaunchTarget CDeviceManager::TargetOf(const CDeviceEntry& entry, const std::string& command) const {
    return LaunchTarget{Own(entry.devicePath),
                        Own(entry.friendlyName),
                        Own(entry.deviceId),
                        Own(entry.vendorId),
                        Own(entry.productId),
                        Own(entry.appProtocol),
                        command};
}

// Each round matches, connects and then acts on the state found under the lock. The slow steps run
// unlocked, so an unplug or replug during them shows only in that state.
void CDeviceManager::StartThread(CDeviceEntry* entry) {
    bool again = true;
    while (again) {
        again = false;
        std::optional<std::string> command = MatchEntry(*entry);
        bool connected = command && ConnectDevice(entry);
        orvel::MutexLock lock(m_mutex);
        // Asked again because connecting may have taken long: the camera may have been unpaired or
        // the user logged out since.
        bool ok = connected && MayStart(entry->listId);
        switch (entry->state) {
            case esStarting:
                if (!ok) {
                    // Also reached when no handler matched. The entry rests here until a resync
                    // starts it again or an unplug removes it.
                    entry->state = esWaiting;
                    break;
                }
                entry->state = esStarted;
                entry->command = FNString(command->c_str());
                if (command->empty()) {
                    // Lets GetStartedDevice hand out this device once.
                    entry->moduleStarted = true;
                    m_launcher.StartIcaModule();
                } else {
                    // Starts the grace time and forgets the earlier session, so that
                    // LookAtSessions judges this launch by itself.
                    entry->launchedAt = std::chrono::steady_clock::now();
                    entry->seenInSession = false;
                    m_launcher.Launch(TargetOf(*entry, *command));
                }
                break;
            case esUnpluggedWhileStarting:
                // The pointer is dead after this; `again` is false, so the loop ends without using
                // it.
                Erase(entry);
                break;
            case esRepluggedWhileStarting:
                // Goes round again on this same thread, with the fields OnPlugged refreshed, so
                // the count of start threads stays as it is.
                entry->state = esStarting;
                again = true;
                break;
            default:
                break;
        }
    }
    // Comes last, after m_mutex is released: once the count is down, the destructor may go on to
    // clear the entries.
    StartThreadDone();
}

bool CDeviceManager::StartThreadDone() {
    orvel::MutexLock lock(m_counterMutex);
    const std::thread::id self = std::this_thread::get_id();
    // The second test keeps a repeated call on the same thread from lowering the count twice.
    if (!m_threads.contains(self) || std::find(m_ended.begin(), m_ended.end(), self) != m_ended.end())
        return false;
    --m_startThreads;
    m_ended.push_back(self);
    // Wakes WaitUntilIdle, which checks the count again and sleeps on while other start threads
    // remain.
    m_counterChanged.notify_all();
    return true;
}

}  // namespace nimbrel
