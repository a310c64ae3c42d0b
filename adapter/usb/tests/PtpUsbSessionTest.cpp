// PTP transactions over a scripted still-image interface: data phases of every shape, the device's
// failures, and the recovery that leaves it ready for the next transaction.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdapterUsb/UsbCamera.h"
#include "FakePipe.h"
#include "orvel/clock.h"

using namespace lumetra;
using namespace lumetra::usb;
using namespace lumetra::usb::test;

namespace {

// The hand-built header in the failure cases spells this code out low byte first, as 0xEE, 0x90,
// so change both together.
constexpr uint16_t kOp = 0x90EE;

// The step of 7 is odd, so 256 bytes in a row all differ and a lost or shifted byte shows in a
// comparison. From there the values repeat: byte 256 is 1 again, like byte 0.
Bytes pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 7 + 1);
    return b;
}

// A session on a fake pipe, opened at transaction id 0, and a camera over it.
struct Rig {
    // The answer to the opening is queued before openSession runs, because an empty FakePipe queue
    // reads as a timeout.
    Rig() {
        auto owned = std::make_unique<FakePipe>();
        pipe = owned.get();
        pipe->in.push_back(response(0x2001, 0));
        session = std::make_shared<PtpUsbSession>(std::move(owned));
        EXPECT_TRUE(session->openSession());
        // Drops the opening command, so that out[0] is the command of the test's first
        // transaction, which has id 1, and out[1] is whatever follows it.
        pipe->out.clear();
        camera = std::make_unique<UsbCamera>(session);
    }
    // Not owned: the session holds the pipe, so this pointer is good only as long as the session
    // lives.
    FakePipe* pipe;
    std::shared_ptr<PtpUsbSession> session;
    std::unique_ptr<UsbCamera> camera;
};

}  // namespace

TEST(PtpUsbSession, OpensAtTransactionZeroThenCountsFromOneAndClosesAtRelease) {
    // Either response code leaves the session open; 0x2005 at the end of the test does not.
    for (const uint16_t answer : {0x2001, 0x201E}) {
        auto owned = std::make_unique<FakePipe>();
        FakePipe& pipe = *owned;
        pipe.in.push_back(response(answer, 0));
        PtpUsbSession session(std::move(owned));
        ASSERT_TRUE(session.openSession()) << std::hex << answer;
        ASSERT_EQ(pipe.out.size(), 1u);
        // The parameter 1 travels as four bytes, low byte first, which makes this a 16-byte
        // container.
        EXPECT_EQ(pipe.out[0], container(1, 0x1002, 0, {1, 0, 0, 0}));
        pipe.in.push_back(response(0x2001, 1));
        session.closeSession();
        EXPECT_EQ(pipe.out.back(), container(1, 0x1003, 1));
        EXPECT_FALSE(session.isOpen());
    }
    auto owned = std::make_unique<FakePipe>();
    owned->in.push_back(response(0x2005, 0));
    EXPECT_FALSE(PtpUsbSession(std::move(owned)).openSession());
}

TEST(PtpUsbSession, DataPhasesOfEveryShape) {
    {  // data-in over several transfers
        Rig rig;
        const Bytes payload = pattern(1300);
        // 12 bytes of header and 1300 of payload make 1312, cut into 512, 512 and 288. FakePipe
        // never joins two queued entries in one transfer, so the session needs at least three
        // reads.
        const Bytes data = dataBlock(kOp, 1, payload);
        rig.pipe->in.push_back(Bytes(data.begin(), data.begin() + 512));
        rig.pipe->in.push_back(Bytes(data.begin() + 512, data.begin() + 1024));
        rig.pipe->in.push_back(Bytes(data.begin() + 1024, data.end()));
        rig.pipe->in.push_back(response(0x2001, 1, {7}));
        DataReadCommand read(kOp);
        // Far less than the 1300 bytes that come: the expected size must not cut the data short.
        read.setExpectedSize(10);
        rig.camera->executeReadCommand(read);
        EXPECT_TRUE(read.succeeded());
        ASSERT_EQ(read.dataSize(), payload.size());
        EXPECT_EQ(Bytes(read.data(), read.data() + read.dataSize()), payload);
        EXPECT_EQ(read.responseParam(0), 7u);
        // A transaction that ends well sends no class request and clears no halt.
        EXPECT_TRUE(rig.pipe->requests.empty());
    }
    {  // data-in that fills its last packet, then the device's zero-length packet
        Rig rig;
        rig.pipe->in.push_back(dataBlock(kOp, 1, pattern(500)));
        // An empty entry is a successful transfer of 0 bytes, not a timeout. The session has to
        // step over it and still find the response behind it.
        rig.pipe->in.push_back(Bytes{});
        rig.pipe->in.push_back(response(0x2001, 1));
        DataReadCommand read(kOp);
        rig.camera->executeReadCommand(read);
        EXPECT_TRUE(read.succeeded());
        EXPECT_EQ(read.dataSize(), 500u);
    }
    // With the 12-byte header, 500 makes 512 and needs the zero-length packet, 501 makes 513 and
    // ends in a short packet, and 0 still sends a data container of 12 bytes.
    for (const size_t size : {size_t{500}, size_t{501}, size_t{0}}) {  // data-out: a ZLP only on a multiple
        SCOPED_TRACE(size);
        Rig rig;
        rig.pipe->in.push_back(response(0x2001, 1));
        DataWriteCommand write(kOp);
        Bytes payload = pattern(size);
        write.setData(uint32_t(size), payload.data(), true);
        rig.camera->executeWriteCommand(write);
        EXPECT_TRUE(write.succeeded());
        ASSERT_GE(rig.pipe->out.size(), 2u);
        EXPECT_EQ(rig.pipe->out[1], dataBlock(kOp, 1, payload));
        const bool zlp = (12 + size) % 512 == 0;
        ASSERT_EQ(rig.pipe->out.size(), zlp ? 3u : 2u);
        if (zlp) {
            EXPECT_TRUE(rig.pipe->out[2].empty());
        }
    }
    {  // the device answers at once instead of sending the data
        Rig rig;
        // A response container (type 3) arrives where a data container (type 2) could have come;
        // it ends the transaction with the device's own code and no transport error.
        rig.pipe->in.push_back(response(0x2002, 1));
        DataReadCommand read(kOp);
        read.setExpectedSize(100);
        rig.camera->executeReadCommand(read);
        EXPECT_EQ(read.transportError(), 0u);
        EXPECT_EQ(read.responseCode(), 0x2002u);
        EXPECT_EQ(read.dataSize(), 0u);
        EXPECT_EQ(rig.pipe->in.size(), 0u) << "no response is waited for after it";
    }
}

TEST(PtpUsbSession, ResponseSizesGiveTheirParameters) {
    Rig rig;
    rig.pipe->in.push_back(response(0x2001, 1));
    // Both answers are queued ahead, so their ids must follow the order of the two commands. They
    // are 12 and 32 bytes long, and a parameter that was not sent reads as 0.
    rig.pipe->in.push_back(response(0x2001, 2, {1, 2, 3, 4, 5}));
    ExecuteCommand none(kOp), five(kOp);
    rig.camera->executeCommand(none);
    rig.camera->executeCommand(five);
    EXPECT_TRUE(none.succeeded());
    EXPECT_EQ(none.responseParam(0), 0u);
    EXPECT_TRUE(five.succeeded());
    EXPECT_EQ(five.responseParam(4), 5u);
    EXPECT_EQ(transactionIdOf(rig.pipe->out[1]), 2u);
}

TEST(PtpUsbSession, AFailedTransferIsATransportErrorAndTheDeviceIsRecovered) {
    struct Case {
        const char* what;
        std::vector<std::variant<Bytes, PipeStatus>> in;
        bool takesCancel;
        uint32_t error;
        // The calls expected of a device that is ready at the first status poll; the loop below
        // adds the second poll.
        std::vector<std::string> requests;
    } cases[] = {
        {"stall", {PipeStatus::Stall}, true, kTransportStall, {"cancel 1", "status", "clear halt"}},
        {"timeout", {PipeStatus::Timeout}, true, kTransportTimeout, {"cancel 1", "status", "clear halt"}},
        {"wrong transaction id",
         {response(0x2001, 9)},
         true,
         kTransportProtocol,
         {"cancel 1", "status", "clear halt"}},
        {"cancel refused",
         {PipeStatus::Timeout},
         false,
         kTransportTimeout,
         {"cancel 1", "reset", "status", "clear halt"}},
        {"data past the cap",
         {container(2, kOp, 1, {}), response(0x2001, 1)},
         true,
         kTransportTooLarge,
         {"cancel 1", "status", "clear halt"}},
        {"header shorter than itself",
         {Bytes{4, 0, 0, 0, 2, 0, 0xEE, 0x90, 1, 0, 0, 0}},
         true,
         kTransportProtocol,
         {"cancel 1", "status", "clear halt"}},
        {"longer than announced",
         {[] {
             // The header announces 32 bytes, 12 and 20, and the transfer brings 33.
             Bytes b = dataBlock(kOp, 1, pattern(20));
             b.push_back(0);
             return b;
         }()},
         true,
         kTransportProtocol,
         {"cancel 1", "status", "clear halt"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.pipe->takesCancel = c.takesCancel;
        for (auto& step : c.in) rig.pipe->in.push_back(step);
        if (std::string(c.what) == "data past the cap") {  // announce 1 GiB of data
            auto& first = std::get<Bytes>(rig.pipe->in.front());
            // The length is stored low byte first, so byte 3 is its highest: 12 becomes
            // 0x4000000C, a payload of 1 GiB, with none of it queued.
            first[3] = 0x40;
        }
        rig.pipe->deviceStatus = {0x2019, 0x2001};  // busy once, then ready
        DataReadCommand read(kOp);
        rig.camera->executeReadCommand(read);
        EXPECT_EQ(read.transportError(), c.error);
        EXPECT_EQ(read.responseCode(), 0u);
        EXPECT_FALSE(read.succeeded());
        std::vector<std::string> expected = c.requests;
        // The extra poll goes right after the first one: at index 2 behind "cancel 1", or at index
        // 3 when the refused cancel puts "reset" in between.
        expected.insert(expected.begin() + (c.takesCancel ? 2 : 3), "status");  // polled while busy
        EXPECT_EQ(rig.pipe->requests, expected);

        // The next transaction goes through with the next transaction id.
        rig.pipe->in.clear();
        // The failed transaction has used up id 1. The queue is emptied first so that no leftover
        // of its script, such as a response with id 1, is read as this answer.
        rig.pipe->in.push_back(response(0x2001, 2));
        ExecuteCommand next(kOp);
        rig.camera->executeCommand(next);
        EXPECT_TRUE(next.succeeded());
    }
    {  // a stuck command transfer
        Rig rig;
        // Only the first bulk-out transfer fails. The command never reaches the device, yet the
        // transaction is cancelled by its id all the same.
        rig.pipe->outStatus.push_back(PipeStatus::Timeout);
        ExecuteCommand command(kOp);
        rig.camera->executeCommand(command);
        EXPECT_EQ(command.transportError(), kTransportTimeout);
        EXPECT_EQ(rig.pipe->requests.front(), "cancel 1");
    }
}

namespace {

// A device that drips: each bulk-in transfer brings one byte and takes 150 ms of the test's clock,
// well within any one transfer's limit.
struct DrippingPipe : FakePipe {
    explicit DrippingPipe(orvel::TestClock& clock) : clock(clock) {}
    // The time passes before the byte is handed over, and the limit is recorded but not enforced.
    // A timeout must therefore come from the session's own reckoning on the clock.
    PipeStatus bulkIn(uint8_t* buffer, size_t size, size_t& transferred,
                      std::chrono::milliseconds limit) override {
        limits.push_back(limit);
        clock.advance(std::chrono::milliseconds(150));
        return FakePipe::bulkIn(buffer, std::min<size_t>(size, 1), transferred, limit);
    }
    orvel::TestClock& clock;
    std::vector<std::chrono::milliseconds> limits;
};

}  // namespace

TEST(PtpUsbSession, ADrippingDeviceCannotStretchATransactionPastItsDeadline) {
    orvel::TestClock clock;
    auto owned = std::make_unique<DrippingPipe>(clock);
    DrippingPipe& pipe = *owned;
    Limits limits;
    // Each limit is above the 150 ms of one transfer, so only the transaction's limit can end
    // this. The 112-byte data container alone would take 112 x 150 ms, or 16.8 s.
    limits.command = limits.data = limits.response = std::chrono::milliseconds(200);
    limits.transaction = std::chrono::milliseconds(1000);
    PtpUsbSession session(std::move(owned), limits, clock);
    pipe.in.push_back(dataBlock(kOp, 1, pattern(100)));
    pipe.in.push_back(response(0x2001, 1));

    const auto start = clock.now();
    PTPOperationRequest request;
    request.operationCode = kOp;
    const Transaction t = session.transact(request, PtpUsbSession::DataPhase::In);
    EXPECT_EQ(t.transportError, uint32_t{kTransportTimeout});
    // The bytes that came in before the deadline are not handed out as a partial result.
    EXPECT_TRUE(t.dataIn.empty());
    // The deadline may pass during a transfer, hence the allowance of one more: six take 900 ms,
    // and a seventh ends at 1050 ms.
    EXPECT_LE(clock.now() - start, std::chrono::milliseconds(1000 + 150));
    // No transfer is given more time than the transaction has left.
    ASSERT_FALSE(pipe.limits.empty());
    EXPECT_EQ(pipe.limits.front(), std::chrono::milliseconds(200));
    // The last of n transfers starts after n - 1 others. With seven, 900 ms are gone and it may be
    // given 100 ms at most.
    EXPECT_LE(pipe.limits.back(), std::chrono::milliseconds(1000 - 150 * (int(pipe.limits.size()) - 1)));
    EXPECT_EQ(pipe.requests.front(), "cancel 1") << "the device is recovered as after any failed transfer";
}

namespace {

// A device that stays busy after a failed transfer and takes a second of the test's clock to say so.
struct SlowlyBusyPipe : FakePipe {
    explicit SlowlyBusyPipe(orvel::TestClock& clock) : clock(clock) {}
    PipeStatus getDeviceStatus(uint16_t& code, bool& halted) override {
        clock.advance(std::chrono::seconds(1));
        // The busy answer is queued before the base class takes one, since with an empty queue
        // FakePipe would report 0x2001 and end the polling.
        deviceStatus.push_back(0x2019);
        return FakePipe::getDeviceStatus(code, halted);
    }
    orvel::TestClock& clock;
};

}  // namespace

TEST(PtpUsbSession, TheRecoveryOfABusyDeviceIsBoundedToo) {
    orvel::TestClock clock;
    auto owned = std::make_unique<SlowlyBusyPipe>(clock);
    SlowlyBusyPipe& pipe = *owned;
    PtpUsbSession session(std::move(owned), Limits{}, clock);
    // The stall meets the read of the response, as there is no data phase. It stays the reported
    // error even though the recovery then runs out of time.
    pipe.in.push_back(PipeStatus::Stall);
    PTPOperationRequest request;
    request.operationCode = kOp;
    const auto start = clock.now();
    EXPECT_EQ(session.transact(request, PtpUsbSession::DataPhase::None).transportError,
              uint32_t{kTransportStall});
    // Polled while the command's limit lasts (5 s), not 50 times.
    EXPECT_LE(std::count(pipe.requests.begin(), pipe.requests.end(), "status"), 6);
    EXPECT_LE(clock.now() - start, std::chrono::seconds(6));
}
