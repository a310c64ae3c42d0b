/*
 * Turns one framed request into work on the paired list or the daemon and, except for quit, a
 * reply. HandleControlMessage holds the stated length against what the code allows, takes in the
 * body and only then asks whether the peer may change state; listing and notice requests skip that
 * question. False ends the connection, for input that breaks the framing or a peer that can't be
 * read or written, while a well-framed request that fails gets an error code and the connection
 * goes on. No state is kept here between calls.
 */
#include "ControlMessages.h"

#include "DaemonLog.h"
#include "Nimbrel/NimbrelWire.h"
#include "Ptpsock/PtpiStatus.h"

#include <algorithm>
#include <string>

namespace nimbrel {

namespace {

constexpr size_t kAddMinTotal = kNimbrelHeaderSize + kNimbrelMinAddBody;
constexpr size_t kAddMaxTotal = kNimbrelHeaderSize + kNimbrelMaxAddBody;

bool Reply(ControlPeer& peer, uint32_t code) { return peer.Send(BuildMessage(code)); }

// A request the peer may not make: refused, and logged with who asked.
bool Refuse(ControlPeer& peer, uint32_t code) {
    const std::optional<uid_t> uid = peer.PeerUid();
    WarningLog("Nimbrel: request %u refused: uid %s may not change the daemon's state", code,
               uid ? std::to_string(*uid).c_str() : "unknown");
    return Reply(peer, NIMBREL_MSG_CODE_ACCESS_DENIED);
}

// An entry starts with eight fixed bytes: its length from offset 0, the flags at 4, the rest zero.
// The texts follow in wire order, so reordering these appends changes the format.
std::vector<uint8_t> DeviceListEntry(const PairedDevice& device, bool withVendorAndProduct) {
    std::vector<uint8_t> entry(8, 0);
    entry[4] = static_cast<uint8_t>((IsPaired(device.state) ? kNimbrelFlagPaired : 0) |
                                    (IsPlugged(device.state) ? kNimbrelFlagPlugged : 0) |
                                    (IsEnabledFlag(device.state) ? kNimbrelFlagEnabled : 0));
    AppendUTF16Text(entry, device.friendlyName);
    AppendUTF16Text(entry, device.deviceId);
    AppendUTF16Text(entry, device.devicePath);
    if (withVendorAndProduct) {
        AppendUTF16Text(entry, device.vendorId);
        AppendUTF16Text(entry, device.productId);
    }
    // Filled in last, because the length takes in the texts, and through a fresh data(), because
    // appending may have moved the buffer.
    WriteU32LE(entry.data(), static_cast<uint32_t>(entry.size()));
    return entry;
}

uint32_t PairReply(uint32_t status) {
    switch (status) {
        case 0:
            return NIMBREL_MSG_CODE_OK;
        case PTPS_ACCESS_DENIED:
            return NIMBREL_MSG_CODE_ACCESS_DENIED;
        case PTPS_BUSY:
            return NIMBREL_MSG_CODE_BUSY;
        case PTPS_DEV_NOT_EXIST:
            return NIMBREL_MSG_CODE_NOT_FOUND;
        default:
            return NIMBREL_MSG_CODE_ERROR;
    }
}

uint32_t ServeDeviceRequest(uint32_t code, const std::wstring& id, PairedList& list, DaemonControl& daemon) {
    static const char* const kLogs[] = {"Nimbrel: pair for %s\n", "Nimbrel: remove for %s\n",
                                        "Nimbrel: enable for %s\n", "Nimbrel: disable for %s\n"};
    // The code picks the log line by its distance from the pair code, so the four codes must be
    // consecutive in the order pair, remove, enable, disable, and the caller must pass no other.
    DebugLog(kLogs[code - NIMBREL_MSG_CODE_PAIR], orvel::escapedForLog(id).c_str());
    std::optional<PairedDevice> entry = list.Find(id);
    if (!entry) return NIMBREL_MSG_CODE_NOT_FOUND;
    if (code == NIMBREL_MSG_CODE_PAIR) {
        // The pair event is sent only when the camera could be opened. The other three requests
        // don't open it and are answered with OK once the entry is found.
        uint32_t reply = PairReply(daemon.OpenDevice(entry->devicePath));
        if (reply == NIMBREL_MSG_CODE_OK) list.SendEvent(entry->deviceId, {}, evPair);
        return reply;
    }
    PairedEvent event = code == NIMBREL_MSG_CODE_REMOVE   ? evRemove
                        : code == NIMBREL_MSG_CODE_ENABLE ? evEnable
                                                          : evDisable;
    list.SendEvent(entry->deviceId, {}, event);
    return NIMBREL_MSG_CODE_OK;
}

// Request 19: u32 enabled, then name, identifier, vendor and product, filling the body exactly.
uint32_t ServeAddRequest(const std::vector<uint8_t>& body, PairedList& list) {
    DebugLog("Nimbrel: NimbrelAddPairedDevice().\n");
    if (body.size() < 4) return NIMBREL_MSG_CODE_ERROR;
    PairedDevice record;
    record.state = ReadU32LE(body.data()) != 0 ? tzPairedUnpluggedEnabled : tzPairedUnpluggedDisabled;
    const uint8_t* pos = body.data() + 4;
    const uint8_t* end = body.data() + body.size();
    // Each call moves pos past one text, so this order is the wire order. Unlike a list entry, the
    // request carries no device path.
    for (std::wstring* text : {&record.friendlyName, &record.deviceId, &record.vendorId, &record.productId}) {
        if (!TakeUTF16Text(end, pos, *text)) return NIMBREL_MSG_CODE_ERROR;
    }
    if (pos != end) {
        WarningLog("Nimbrel: error, NimbrelAddPairedDevice, sizeCount != packet_len, %d != %d",
                   static_cast<int>(pos - body.data()), static_cast<int>(body.size()));
        return NIMBREL_MSG_CODE_ERROR;
    }
    return list.AddPaired(record) == PairedList::AddResult::Refused ? NIMBREL_MSG_CODE_ERROR
                                                                    : NIMBREL_MSG_CODE_OK;
}

}  // namespace

std::vector<uint8_t> BuildDeviceListReply(const std::vector<PairedDevice>& entries, bool withVendorAndProduct,
                                          size_t first) {
    // The head is reserved now and filled in at the end, when size and count are known. If ten
    // entries are asked for from 0 and six fit, count is 6 and the trailer holds the marker and
    // then 6, which a list-from request takes as `first`. A `first` at or past the end gives count
    // 0 and no trailer.
    std::vector<uint8_t> reply(kNimbrelListHeadSize, 0);
    uint32_t count = 0;
    for (size_t i = first; i < entries.size(); ++i) {
        std::vector<uint8_t> entry = DeviceListEntry(entries[i], withVendorAndProduct);
        // Trailer space is set aside for every entry, the last one included, so the trailer fits
        // whenever it is needed.
        if (reply.size() + entry.size() + kNimbrelListMoreSize > kNimbrelMaxMessage) {
            // The marker takes all 32 bits, which WriteU32LE would not write.
            for (uint32_t value : {kNimbrelListMoreMarker, static_cast<uint32_t>(i)})
                for (int shift = 0; shift < 32; shift += 8)
                    reply.push_back(static_cast<uint8_t>(value >> shift));
            break;
        }
        reply.insert(reply.end(), entry.begin(), entry.end());
        ++count;
    }
    WriteU32LE(reply.data(),
               withVendorAndProduct ? NIMBREL_MSG_CODE_DEVICE_LIST2 : NIMBREL_MSG_CODE_DEVICE_LIST);
    WriteU32LE(reply.data() + 4, static_cast<uint32_t>(reply.size()));
    WriteU32LE(reply.data() + 8, count);
    return reply;
}

bool HandleControlMessage(ControlPeer& peer, PairedList& list, DaemonControl& daemon) {
    uint8_t header[kNimbrelHeaderSize];
    if (!peer.ReadHeader(header)) return false;
    uint32_t code = ReadU32LE(header);
    uint32_t total = ReadU32LE(header + 4);
    // Keeps the subtraction from wrapping: with the 8-byte header, a total of 5 would become an
    // enormous body size.
    if (total < kNimbrelHeaderSize) return false;
    size_t bodySize = total - kNimbrelHeaderSize;
    std::vector<uint8_t> body;
    switch (code) {
        case NIMBREL_MSG_CODE_LIST_DEVICES:
        case NIMBREL_MSG_CODE_LIST_DEVICES2: {
            // A body stated here would not be read, and its bytes would be taken for the next
            // header, so the connection ends instead.
            if (bodySize != 0) return false;
            bool second = code == NIMBREL_MSG_CODE_LIST_DEVICES2;
            DebugLog(second ? "Nimbrel: NimbrelListDevices2().\n" : "Nimbrel: NimbrelListDevices().\n");
            return peer.Send(BuildDeviceListReply(list.Snapshot(), second));
        }
        case NIMBREL_MSG_CODE_LIST_DEVICES_FROM: {
            if (bodySize != kNimbrelListFromBody) return false;
            body.resize(bodySize);
            if (!peer.ReadBody(body.data(), body.size())) return false;
            bool second = ReadU32LE(body.data() + 4) != 0;
            DebugLog("Nimbrel: NimbrelListDevices%s() from %u.\n", second ? "2" : "", ReadU32LE(body.data()));
            return peer.Send(BuildDeviceListReply(list.Snapshot(), second, ReadU32LE(body.data())));
        }
        case NIMBREL_MSG_CODE_PAIR:
        case NIMBREL_MSG_CODE_REMOVE:
        case NIMBREL_MSG_CODE_ENABLE:
        case NIMBREL_MSG_CODE_DISABLE: {
            if (bodySize > kNimbrelMaxDeviceRequestBody) return false;
            body.resize(bodySize);
            if (!peer.ReadBody(body.data(), body.size())) return false;
            const uint8_t* pos = body.data();
            std::wstring id;
            if (!TakeUTF16Text(body.data() + body.size(), pos, id))
                return Reply(peer, NIMBREL_MSG_CODE_ERROR);
            // Asked after the body was read: a refused request is then fully consumed and the next
            // header is found where it begins.
            if (!peer.MayChangeState()) return Refuse(peer, code);
            uint32_t reply = ServeDeviceRequest(code, id, list, daemon);
            // Runs before the reply and also after a failed request, so a client that has its
            // answer knows the cameras were looked at again.
            daemon.Resync();
            return Reply(peer, reply);
        }
        case NIMBREL_MSG_CODE_GET_STARTED_DEVICE: {
            if (bodySize != 0) return false;
            // Must come before TakeStartedDevice, which hands the device out once: a refused peer
            // would otherwise use it up.
            if (!peer.MayChangeState()) return Refuse(peer, code);
            std::wstring path = daemon.TakeStartedDevice();
            if (path.empty()) return Reply(peer, NIMBREL_MSG_CODE_NO_STARTED_DEVICE);
            path.resize(std::min(path.size(), kPairedPathMax));
            // The stated length leaves room for the path twice over; readers stop at the terminator.
            AppendUTF16Text(body, path);
            body.resize(2 * body.size(), 0);
            return peer.Send(BuildMessage(NIMBREL_MSG_CODE_STARTED_DEVICE, body));
        }
        case NIMBREL_MSG_CODE_QUIT:
            if (bodySize != 0) return false;
            if (!peer.MayChangeState()) return Refuse(peer, code);
            InfoLog("Nimbrel: quit request(NIMBREL_MSG_CODE_QUIT)");
            // No reply follows. True leaves the connection to ServeClient, whose loop ends when
            // the server is stopped.
            daemon.Quit();
            return true;
        case NIMBREL_MSG_CODE_NOTIFY_REFRESH:
            if (bodySize != 0) return false;
            DebugLog("Nimbrel: notify refresh.\n");
            // The accepting reply is handed over and not sent here, because only the peer can put
            // the enrolment and the reply under one lock.
            return peer.SubscribeToNotices(BuildMessage(NIMBREL_MSG_CODE_OK));
        case NIMBREL_MSG_CODE_ADD_PAIRED_DEVICE: {
            if (total < kAddMinTotal || total > kAddMaxTotal) return false;
            body.resize(bodySize);
            if (!peer.ReadBody(body.data(), body.size())) return false;
            if (!peer.MayChangeState()) return Refuse(peer, code);
            uint32_t reply = ServeAddRequest(body, list);
            daemon.Resync();
            return Reply(peer, reply);
        }
        default:
            WarningLog("Nimbrel: invalid opcode.\n");
            // The body is passed over so that the next header is read where it begins.
            if (bodySize > kNimbrelMaxMessage - kNimbrelHeaderSize) return false;
            body.resize(bodySize);
            if (!peer.ReadBody(body.data(), body.size())) return false;
            return Reply(peer, NIMBREL_MSG_CODE_ERROR);
    }
}

}  // namespace nimbrel
