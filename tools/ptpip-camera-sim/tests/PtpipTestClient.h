// A minimal PTP/IP initiator for driving the simulator over the wire.
#pragma once

#include <Ptpsock/PtpipPacket.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <orvel/unique_fd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One blocking TCP connection to the simulator on the loopback address. It can carry whole packets
// or arbitrary bytes, so tests can also send what no proper initiator would.
class RawConnection {
public:
    // Nothing is thrown: when the socket or the connection fails, connected() is false and later
    // sends and reads fail too.
    explicit RawConnection(uint16_t port) {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // Only a broken simulator lets this bound expire.
        timeval limit{20, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool connected() const { return connected_; }
    void close() { fd_.reset(); }
    // Sends nothing more; the simulator sees the end of the stream.
    void finishSending() { ::shutdown(fd_.get(), SHUT_WR); }
    // MSG_NOSIGNAL turns a write to a closed connection into a false result; otherwise SIGPIPE
    // would end the whole test program. A partly sent buffer counts as failure.
    bool send(const std::vector<uint8_t>& bytes) {
        return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // One packet, or nothing at the end of the stream.
    std::optional<ptpip::Packet> read() {
        std::array<uint8_t, ptpip::kHeaderSize> header;
        // The header is read first because it tells how much follows. A timeout or a broken link
        // gives nothing as well, just like the end of the stream.
        if (!readAll(header.data(), header.size())) return std::nullopt;
        ptpip::Header h;
        if (ptpip::checkHeader(header, h) != ptpip::Error::None) return std::nullopt;
        // The length in the header counts the header too, so it is taken off here, after
        // checkHeader has accepted it. A packet of the header alone gets an empty payload.
        ptpip::Packet p{h.type, std::vector<uint8_t>(h.length - ptpip::kHeaderSize)};
        if (!readAll(p.payload.data(), p.payload.size())) return std::nullopt;
        return p;
    }
    // Reads until the simulator closes: the number of bytes it sent
    // meanwhile, or nothing when the link broke or stayed open.
    std::optional<size_t> drain() {
        size_t total = 0;
        uint8_t buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
            // Zero is an orderly close by the peer. A negative result is a reset, or the receive
            // limit running out because the simulator kept the link open in silence.
            if (n == 0) return total;
            if (n < 0) return std::nullopt;
            total += size_t(n);
        }
    }

private:
    // A stream may deliver a packet in pieces, so this loops until all `n` bytes are there. An end
    // or an error midway is a failure, and asking for zero bytes succeeds without touching the
    // socket.
    bool readAll(uint8_t* into, size_t n) {
        while (n > 0) {
            const ssize_t got = ::recv(fd_.get(), into, n, 0);
            if (got <= 0) return false;
            into += got;
            n -= size_t(got);
        }
        return true;
    }

    orvel::UniqueFd fd_;
    bool connected_ = false;
};

// The outcome of one operation: the response code with its parameters, and the data-in bytes
// joined from all chunks. After a data-out phase `data` stays empty.
struct Transaction {
    uint16_t response = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> data;
};

// Performs the PTP/IP handshake in its constructor and then runs one transaction at a time. Tests
// check `ready` first; if the handshake stopped early, `initReply` and `failReason` tell how far
// it came. Both connections are public, so a test can go beneath the transactions.
class PtpipTestClient {
public:
    static constexpr ptpip::Guid kGuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    // Both TCP connections are made before anything is sent. The command connection must be
    // acknowledged first, because the event connection introduces itself with the number from that
    // acknowledgement.
    explicit PtpipTestClient(uint16_t port, ptpip::Guid guid = kGuid) : command(port), event(port) {
        command.send(ptpip::encode(ptpip::InitCommandRequest{guid, "test initiator"}));
        const auto reply = command.read();
        if (!reply) return;
        initReply = reply->type;
        ptpip::InitCommandAck ack;
        // The reply is tried as an acknowledgement and then as a refusal. Either way out leaves
        // `ready` false and the event connection without its request.
        if (ptpip::decode(*reply, ack) != ptpip::Error::None) {
            ptpip::InitFail fail;
            if (ptpip::decode(*reply, fail) == ptpip::Error::None) failReason = fail.reason;
            return;
        }
        cameraName = ack.name;
        event.send(ptpip::encode(ptpip::InitEventRequest{ack.connection}));
        const auto eventReply = event.read();
        ready = eventReply && eventReply->type == ptpip::PacketType::InitEventAck;
    }

    // One transaction with an optional data-in phase; nothing when the link broke.
    std::optional<Transaction> transact(uint16_t op, std::vector<uint32_t> params = {}) {
        // The number is used up even when sending fails, so no later transaction can be mistaken
        // for this one.
        const uint32_t tid = nextTransaction_++;
        if (!command.send(ptpip::encode(ptpip::OperationRequest{ptpip::kDataPhaseNoneOrIn, op, tid, params})))
            return std::nullopt;
        Transaction t;
        for (;;) {
            const auto packet = command.read();
            if (!packet) return std::nullopt;
            ptpip::DataChunk chunk;
            ptpip::OperationResponse response;
            // Chunks are gathered until the response arrives, which alone ends the loop. StartData
            // is passed over, and any other packet, or a response to another transaction, gives
            // nothing.
            if (ptpip::decode(*packet, chunk) == ptpip::Error::None) {
                t.data.insert(t.data.end(), chunk.bytes.begin(), chunk.bytes.end());
            } else if (ptpip::decode(*packet, response) == ptpip::Error::None) {
                if (response.transaction != tid) return std::nullopt;
                t.response = response.code;
                t.params = response.params;
                return t;
            } else if (packet->type != ptpip::PacketType::StartData) {
                return std::nullopt;
            }
        }
    }

    // One transaction with a data-out phase of `data`.
    std::optional<Transaction> transactOut(uint16_t op, std::vector<uint32_t> params,
                                           std::vector<uint8_t> data) {
        const uint32_t tid = nextTransaction_++;
        // Request, announced size and the data in one final chunk are sent without waiting between
        // them; the answer is read afterwards, even if the operation is refused.
        if (!command.send(ptpip::encode(ptpip::OperationRequest{ptpip::kDataPhaseOut, op, tid, params})) ||
            !command.send(ptpip::encode(ptpip::StartData{tid, data.size()})) ||
            !command.send(ptpip::encode(ptpip::DataChunk{tid, true, data})))
            return std::nullopt;
        // Exactly one response must follow; any other packet counts as a failure.
        const auto packet = command.read();
        ptpip::OperationResponse response;
        if (!packet || ptpip::decode(*packet, response) != ptpip::Error::None || response.transaction != tid)
            return std::nullopt;
        return Transaction{response.code, response.params, {}};
    }

    // The next packet on the event connection that is no probe; nothing when the link ended.
    std::optional<ptpip::Packet> nextEventPacket() {
        // Probes are skipped without being answered. The end of the link is returned as it is, so
        // the loop cannot spin on a closed connection.
        for (;;) {
            auto packet = event.read();
            if (!packet || packet->type != ptpip::PacketType::ProbeRequest) return packet;
        }
    }
    // A packet that is no event is used up and reported as nothing, the same as a link that ended.
    std::optional<ptpip::Event> nextEvent() {
        const auto packet = nextEventPacket();
        ptpip::Event e;
        if (!packet || ptpip::decode(*packet, e) != ptpip::Error::None) return std::nullopt;
        return e;
    }

    // Declared in the order in which they connect: members are initialised in this order, the
    // command connection first.
    RawConnection command, event;
    bool ready = false;
    ptpip::PacketType initReply{};
    uint32_t failReason = 0;
    std::string cameraName;

private:
    // Shared by both kinds of transaction, so the numbers run on from 0 whichever is called.
    uint32_t nextTransaction_ = 0;
};
