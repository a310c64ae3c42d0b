// Transactions over an open device: every data direction, cancel, dead peers
// and malformed answers.
#include "TransportFixture.h"

#include <chrono>
#include <functional>
#include <future>

namespace {

using Op = FakeCamera::Operation;

// The body starts with one open device on the fixture's own camera. Tests that set no handler rely
// on the answer the camera gives by default.
class TransactionTest : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        // A fatal failure here keeps the test body from running with a null device; TearDown runs
        // even so, which is why it checks the pointer.
        ASSERT_EQ(open(camera, &dev), PTPS_OK);
    }
    void TearDown() override {
        if (dev) dev->vtbl->Release(dev);
        TransportFixture::TearDown();
    }
    FakeCamera camera;
    PtpiDev* dev = nullptr;
};

TEST_F(TransactionTest, NoDataPhaseNumbersTransactionsAndReturnsTheResponse) {
    // The answer depends on the request: in the second round the parameter is 20, so the response
    // must carry 21 and 7 under transaction ID 2. A stale response from the first round would show
    // 11.
    camera.setHandler([](const Op& op) {
        return FakeCamera::response(op, 0x2001, {op.request.params[0] + 1, 7});
    });
    for (uint32_t i = 1; i <= 3; ++i) {
        Outcome out = transact(dev, 0x1005, {i * 10});
        ASSERT_EQ(out.status, PTPS_OK) << out.failedStep;
        EXPECT_EQ(out.response.respCode, 0x2001);
        EXPECT_EQ(out.response.transactionId, i);
        ASSERT_EQ(out.response.paramCount, 2u);
        EXPECT_EQ(out.response.params[0], i * 10 + 1);
        EXPECT_EQ(out.response.params[1], 7u);
    }
    auto ops = camera.operations();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[2].request.transaction, 3u) << "callers leave the ID 0; the transport numbers";
    EXPECT_EQ(ops[2].request.dataPhase, ptpip::kDataPhaseNoneOrIn);
}

TEST_F(TransactionTest, OpenSessionCarriesTransactionZeroAndNumberingStartsAgainAfterIt) {
    struct Step {
        uint16_t code;
        uint32_t wireId;
    };
    // PTP gives OpenSession the transaction ID 0 and counts from 1 after it. The counter runs on
    // through CloseSession, which takes 3 here, and only the next OpenSession resets it, so the
    // wire shows 1, 0, 1, 2, 3, 0, 1.
    const Step steps[] = {
        {0x1001, 1},  // GetDeviceInfo
        {0x1002, 0},  // OpenSession
        {0x1004, 1},  // GetStorageIDs: the first of the session
        {0x1007, 2},  // GetObjectHandles
        {0x1003, 3},  // CloseSession
        {0x1002, 0},  // a new session
        {0x1004, 1},
    };
    for (const auto& step : steps) {
        Outcome out = transact(dev, step.code);
        ASSERT_EQ(out.status, PTPS_OK) << out.failedStep;
        EXPECT_EQ(out.response.transactionId, step.wireId) << std::hex << step.code;
    }
    auto ops = camera.operations();
    ASSERT_EQ(ops.size(), std::size(steps));
    for (size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(ops[i].request.transaction, steps[i].wireId) << "step " << i;
}

TEST_F(TransactionTest, DataInArrivesWholeHoweverPacketsAndReadsAreCut) {
    struct Case {
        size_t size, packet, readPiece;
    };
    // With packets of 30000 and full reads of 777, 38 reads reach byte 29526 and the next would
    // end at 30303, past the packet's end at 30000. The last case leaves 5 bytes over after three
    // packets of 1 MiB.
    const Case cases[] = {
        {1, 1, SIZE_MAX},            // one byte in the End Data packet
        {100000, 100000, SIZE_MAX},  // all in End Data
        {100000, 4096, SIZE_MAX},    // many Data packets
        {100000, 30000, 777},        // reads that end inside packets
        {3 * 1024 * 1024 + 5, 1 << 20, SIZE_MAX},
    };
    for (const auto& c : cases) {
        auto data = patternBytes(c.size);
        camera.setHandler([&](const Op& op) {
            auto out = FakeCamera::dataIn(op, data, c.packet);
            auto rsp = FakeCamera::response(op, 0x2001);
            out.insert(out.end(), rsp.begin(), rsp.end());
            return out;
        });
        // All cases share one device, so a byte left over from one transaction would upset the
        // next.
        Outcome out = transact(dev, 0x1009, {5}, nullptr, c.readPiece);
        ASSERT_EQ(out.status, PTPS_OK) << out.failedStep << " size " << c.size;
        EXPECT_EQ(out.dataIn, data) << "size " << c.size << " packet " << c.packet;
        EXPECT_EQ(out.response.respCode, 0x2001);
    }
}

TEST_F(TransactionTest, EmptyDataInAndUnreadDataLeaveTheNextTransactionInStep) {
    // 0x1001 with a nonzero parameter brings 5000 bytes in packets of 1000, with 0 an empty data
    // phase, and other codes bring none. Each response repeats its transaction ID as a parameter,
    // so comparing the two shows that the response belongs to the request just made.
    camera.setHandler([](const Op& op) {
        std::vector<uint8_t> out;
        if (op.request.code == 0x1001)
            out = FakeCamera::dataIn(op, op.request.params[0] ? patternBytes(5000) : std::vector<uint8_t>{},
                                     1000);
        auto rsp = FakeCamera::response(op, 0x2001, {op.request.transaction});
        out.insert(out.end(), rsp.begin(), rsp.end());
        return out;
    });
    // Announced as 0 bytes: no data phase for the caller.
    Outcome empty = transact(dev, 0x1001, {0});
    ASSERT_EQ(empty.status, PTPS_OK) << empty.failedStep;
    EXPECT_TRUE(empty.dataIn.empty());

    // A caller that reads part of the data, or none, and goes straight on.
    PtpiCommand cmd{};
    cmd.opCode = 0x1001;
    cmd.paramCount = 1;
    cmd.params[0] = 1;
    ASSERT_EQ(dev->vtbl->SendCmd(dev, &cmd), PTPS_OK);
    uint32_t inSize = 0;
    ASSERT_EQ(dev->vtbl->WaitAck(dev, &inSize), PTPS_OK);
    EXPECT_EQ(inSize, 5000u);
    uint8_t part[10];
    // The size goes in as the room in the buffer and comes back as the bytes delivered. Ten of
    // 5000 are taken; GetRsp has to pass over the other 4990 to reach the response.
    uint64_t room = sizeof part;
    ASSERT_EQ(dev->vtbl->ReadData(dev, part, &room), PTPS_OK);
    EXPECT_EQ(room, sizeof part);
    PtpiResponse rsp{};
    ASSERT_EQ(dev->vtbl->GetRsp(dev, &rsp), PTPS_OK);
    EXPECT_EQ(rsp.params[0], rsp.transactionId);

    ASSERT_EQ(dev->vtbl->SendCmd(dev, &cmd), PTPS_OK);  // left before WaitAck
    // The SendCmd inside transact finds 5000 unread bytes and a response still due. They must be
    // consumed first, or this transaction would take the old answer for its own.
    Outcome next = transact(dev, 0x1002, {1});
    ASSERT_EQ(next.status, PTPS_OK) << next.failedStep;
    EXPECT_EQ(next.response.params[0], next.response.transactionId);
}

TEST_F(TransactionTest, DataOutReachesTheCameraByteForByte) {
    camera.setHandler(
        [](const Op& op) { return FakeCamera::response(op, 0x2001, {uint32_t(op.dataOut.size())}); });
    for (size_t size : {size_t(1), size_t(4096), size_t(1536 * 1024 + 3)}) {
        auto data = patternBytes(size);
        Outcome out = transact(dev, 0x100D, {}, &data);
        ASSERT_EQ(out.status, PTPS_OK) << out.failedStep;
        EXPECT_EQ(out.response.params[0], size);
        auto ops = camera.operations();
        EXPECT_EQ(ops.back().request.dataPhase, ptpip::kDataPhaseOut);
        EXPECT_EQ(ops.back().dataOut, data) << size;
    }
}

TEST_F(TransactionTest, CancelFromAnotherThreadWakesTheBlockedStep) {
    camera.setHandler([](const Op&) { return std::vector<uint8_t>{}; });  // never answers, but lives
    auto blocked = std::async(std::launch::async, [this] { return transact(dev, 0x9010, {0x2001}); });
    // Once the camera has the operation the command is out, so the cancel meets a transaction in
    // flight and the step that fails is WaitAck rather than SendCmd.
    ASSERT_TRUE(camera.waitForOperations(1));
    ASSERT_EQ(dev->vtbl->CancelTransaction(dev, 0xFFFFFFFF), PTPS_OK);
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Outcome out = blocked.get();
    EXPECT_EQ(out.status, PTPS_CANCELLED);
    EXPECT_EQ(out.failedStep, "WaitAck");
    EXPECT_TRUE(camera.waitForCancel(1)) << "the camera hears of it";
    // The device is done: later steps fail at once rather than hang.
    EXPECT_EQ(transact(dev, 0x1003).status, PTPS_CANCELLED);
    PtpiEvent event;
    EXPECT_EQ(dev->vtbl->WaitEvent(dev, &event), PTPS_CANCELLED);
}

TEST_F(TransactionTest, EventsArriveAndAbortWaitWakesTheWaiter) {
    // The probe comes first on the same connection, so WaitEvent has to deal with it and go on to
    // the event behind it, not return it to the caller.
    camera.sendOnEventConnection(ptpip::encodeEmpty(ptpip::PacketType::ProbeRequest));
    camera.sendOnEventConnection(ptpip::encode(ptpip::Event{0x4002, 9, {0x10, 0x20}}));
    PtpiEvent event{};
    ASSERT_EQ(dev->vtbl->WaitEvent(dev, &event), PTPS_OK);
    EXPECT_EQ(event.eventCode, 0x4002);
    EXPECT_EQ(event.transactionId, 9u);
    ASSERT_EQ(event.paramCount, 2u);
    EXPECT_EQ(event.params[1], 0x20u);
    EXPECT_TRUE(camera.waitForProbeResponses(1)) << "the transport answers probes";

    // The abort may come before or after the thread enters WaitEvent; both must end the wait,
    // since nothing else is sent that could.
    auto waiting = std::async(std::launch::async, [this] {
        PtpiEvent e;
        return dev->vtbl->WaitEvent(dev, &e);
    });
    ASSERT_EQ(dev->vtbl->AbortWait(dev), PTPS_OK);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), PTPS_OPERATION_ABORTED);

    // An abort that comes before the wait still ends that wait, once.
    ASSERT_EQ(dev->vtbl->AbortWait(dev), PTPS_OK);
    EXPECT_EQ(dev->vtbl->WaitEvent(dev, &event), PTPS_OPERATION_ABORTED);
    // This event shows that the abort was used up by one wait: were it still pending, the next
    // WaitEvent would return PTPS_OPERATION_ABORTED instead of 0x400D.
    camera.sendOnEventConnection(ptpip::encode(ptpip::Event{0x400D, 0, {}}));
    ASSERT_EQ(dev->vtbl->WaitEvent(dev, &event), PTPS_OK);
    EXPECT_EQ(event.eventCode, 0x400D);
}

TEST_F(TransactionTest, MalformedAnswersFailTheStepAndEndTheDevice) {
    using Bytes = std::vector<uint8_t>;
    // Builds packets byte by byte, for answers that are not well formed. A packet begins with a
    // 4-byte length and a 4-byte type, both low byte first, and the length counts these eight
    // bytes too.
    auto raw = [](std::initializer_list<int> list) { return Bytes(list.begin(), list.end()); };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Announced lengths have 64 bits, but WaitAck reports a uint32_t. A length of 0x100000000 cut
    // to 32 bits would be 0, which transact takes for no data phase, so such sizes must fail in
    // WaitAck before anything is read.
    auto start = [](const Op& op, uint64_t total) {
        return ptpip::encode(ptpip::StartData{op.request.transaction, total});
    };
    // A txn of 0 stands for the operation's own ID; a case that needs a foreign one passes it in.
    auto data = [](const Op& op, size_t n, bool last, uint32_t txn = 0) {
        Bytes payload(n, 0xAA);
        return ptpip::encode(ptpip::DataChunk{txn ? txn : op.request.transaction, last, payload});
    };
    // The step names the call that must report the error. Trouble before a valid Start Data shows
    // in WaitAck, trouble after it in ReadData, so the expected step also tells how far the
    // transaction got.
    struct Case {
        const char* what;
        std::function<Bytes(const Op&)> answer;
        PtpiStatus status;
        const char* step;
        bool closeAfter = false;
    };
    const Case cases[] = {
        {"length below the header",
         [&](const Op&) {
             // A length of 4 cannot even cover the length and type fields.
             return raw({4, 0, 0, 0, 7, 0, 0, 0});
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"length beyond the cap",
         [&](const Op&) {
             // Length 0x10000000, 256 MiB, with no payload after it: the header alone has to be
             // enough for the refusal.
             return raw({0, 0, 0, 0x10, 7, 0, 0, 0});
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"unknown packet type",
         [&](const Op&) {
             return raw({8, 0, 0, 0, 0x99, 0, 0, 0});
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"event on the command connection",
         [&](const Op& op) {
             return ptpip::encode(ptpip::Event{0x4002, op.request.transaction, {}});
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"data without Start Data", [&](const Op& op) { return data(op, 4, true); }, PTPS_IO_ERROR,
         "WaitAck"},
        {"response to another transaction",
         [&](const Op& op) {
             return ptpip::encode(ptpip::OperationResponse{0x2001, op.request.transaction + 1, {}});
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"response with six parameters",
         [&](const Op& op) {
             return join(raw({34, 0, 0, 0, 7, 0, 1, 0x20}),
                         join(Bytes{uint8_t(op.request.transaction), 0, 0, 0}, Bytes(24, 0)));
         },
         PTPS_IO_ERROR, "WaitAck"},
        {"data-in of 4 GiB", [&](const Op& op) { return start(op, 0x100000000ull); },
         PTPS_INVALID_BUFFER_SIZE, "WaitAck"},
        {"data-in of 0xFFFFFFFF", [&](const Op& op) { return start(op, 0xFFFFFFFF); },
         PTPS_INVALID_BUFFER_SIZE, "WaitAck"},
        {"unknown data length", [&](const Op& op) { return start(op, ptpip::kUnknownDataLength); },
         PTPS_INVALID_BUFFER_SIZE, "WaitAck"},
        {"data longer than announced", [&](const Op& op) { return join(start(op, 4), data(op, 8, true)); },
         PTPS_IO_ERROR, "ReadData"},
        {"data ends before all of it came",
         [&](const Op& op) { return join(start(op, 8), data(op, 4, true)); }, PTPS_IO_ERROR, "ReadData"},
        {"data for another transaction",
         [&](const Op& op) { return join(start(op, 4), data(op, 4, true, op.request.transaction + 5)); },
         PTPS_IO_ERROR, "ReadData"},
        {"data packet shorter than its transaction",
         [&](const Op& op) {
             // The length of 10 leaves two bytes after the header, where the transaction ID needs
             // four.
             return join(start(op, 4), raw({10, 0, 0, 0, 12, 0, 0, 0, 1, 0}));
         },
         PTPS_IO_ERROR, "ReadData"},
        {"response where data should be",
         [&](const Op& op) { return join(start(op, 4), FakeCamera::response(op, 0x2001)); }, PTPS_IO_ERROR,
         "ReadData"},
        {"connection closed mid-data",
         [&](const Op& op) {
             // Seven of the header's eight bytes arrive before the close, so the reader is left in
             // the middle of a header.
             return join(start(op, 4), raw({16, 0, 0, 0, 12, 0, 0}));
         },
         PTPS_IO_ERROR, "ReadData", true},
        {"connection closed instead of a response", [&](const Op&) { return Bytes{}; }, PTPS_IO_ERROR,
         "WaitAck", true},
    };
    // A failure ends the device, so each case gets its own camera and device and leaves the
    // fixture's pair alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtpiDev* d = nullptr;
        FakeCamera cam;
        cam.setHandler(c.answer);
        cam.setCloseAfterAnswer(c.closeAfter);
        ASSERT_EQ(open(cam, &d), PTPS_OK);
        Outcome out = transact(d, 0x1009, {1});
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.failedStep, c.step);
        // After a malformed answer the position in the stream can no longer be relied on, so the
        // device refuses further commands instead of trying to go on.
        EXPECT_EQ(transact(d, 0x1002).status, PTPS_NOT_CONNECTED);
        d->vtbl->Release(d);
    }
}

TEST_F(TransactionTest, MalformedEventPacketEndsTheEventWait) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"unknown packet type", {8, 0, 0, 0, 0x77, 0, 0, 0}},
        // Only small packets belong here: the connection must not wait for a megabyte.
        {"data packet announcing 1 MiB", {0, 0, 0x10, 0, 10, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCamera cam;
        PtpiDev* d = nullptr;
        ASSERT_EQ(open(cam, &d), PTPS_OK);
        // Eight header bytes are all that is sent, so in the second case the announced 0x00100000
        // bytes never follow.
        cam.sendOnEventConnection(c.bytes);
        auto waiting = std::async(std::launch::async, [d] {
            PtpiEvent event;
            return d->vtbl->WaitEvent(d, &event);
        });
        if (waiting.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the event wait hangs";
            // The abort lets the blocked thread return, so that the get below does not block for
            // good.
            d->vtbl->AbortWait(d);
        }
        EXPECT_EQ(waiting.get(), PTPS_NOT_CONNECTED);
        d->vtbl->Release(d);
    }
}

TEST_F(TransactionTest, StepsOutOfOrderOrWithoutArgumentsAreRefused) {
    uint32_t inSize;
    uint64_t size = 0;
    PtpiResponse rsp;
    // No command has been sent, and that decides the status: even ReadData with a null buffer
    // reports the wrong order, not the bad argument.
    EXPECT_EQ(dev->vtbl->WaitAck(dev, &inSize), PTPS_INVALID_FUNCTION);
    EXPECT_EQ(dev->vtbl->ReadData(dev, nullptr, &size), PTPS_INVALID_FUNCTION);
    EXPECT_EQ(dev->vtbl->GetRsp(dev, &rsp), PTPS_INVALID_FUNCTION);
    EXPECT_EQ(dev->vtbl->SendCmd(dev, nullptr), PTPS_INVALID_ARG);
    PtpiCommand tooMany{};
    // A PTP operation carries at most five parameters.
    tooMany.paramCount = 6;
    EXPECT_EQ(dev->vtbl->SendCmd(dev, &tooMany), PTPS_INVALID_ARG);
    // A data-out phase the caller announced but did not send goes out empty.
    PtpiCommand withData{};
    withData.opCode = 0x100D;
    withData.dataOutSize = 10;
    ASSERT_EQ(dev->vtbl->SendCmd(dev, &withData), PTPS_OK);
    uint64_t ten = 10;
    EXPECT_EQ(dev->vtbl->WriteData(dev, nullptr, &ten), PTPS_INVALID_ARG);
    // The refused WriteData leaves the data-out phase open, so the response cannot be asked for
    // yet.
    EXPECT_EQ(dev->vtbl->GetRsp(dev, &rsp), PTPS_INVALID_FUNCTION);
    // None of that broke the device.
    EXPECT_EQ(transact(dev, 0x1002, {1}).status, PTPS_OK);
    auto ops = camera.operations();
    // The refused calls put nothing on the wire: the camera sees just the abandoned 0x100D,
    // completed by the next SendCmd, and then 0x1002.
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].request.code, 0x100D);
    EXPECT_TRUE(ops[0].dataOut.empty());
}

// Not derived from TransactionTest, whose SetUp opens a device: these tests shorten the timeouts
// and remake the transport first, and each opens its own.
class DeadPeerTest : public TransportFixture {};

TEST_F(DeadPeerTest, APeerThatStopsAnsweringFailsTheStepWithinTheBound) {
    settings.timeouts.deadMs = 600;
    makeTransport();
    FakeCamera camera;
    PtpiDev* dev = nullptr;
    ASSERT_EQ(open(camera, &dev), PTPS_OK);
    // Probes are silenced after the open, so it succeeds and the silence begins on an established
    // connection. The transaction bound keeps its default; only deadMs is short.
    camera.setAnswerProbes(false);
    camera.setHandler([](const Op&) { return std::vector<uint8_t>{}; });
    auto blocked = std::async(std::launch::async, [dev] { return transact(dev, 0x9010, {0x2001}); });
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the step hangs";
    Outcome out = blocked.get();
    EXPECT_EQ(out.status, PTPS_IO_ERROR);
    EXPECT_EQ(out.failedStep, "WaitAck");
    dev->vtbl->Release(dev);
}

// A camera that keeps answering probes (so it is not dead) but leaves a step
// waiting past the transaction bound, wherever in the transaction that is.
TEST_F(DeadPeerTest, ACameraThatAnswersProbesButStallsATransactionFailsTheStepWithinTheBound) {
    settings.timeouts.deadMs = 300;  // probes go out every 100 ms, and are answered
    settings.timeouts.transactionMs = 1000;
    makeTransport();
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>(const Op&)> answer;
        const char* failedStep;
    };
    const Case cases[] = {
        {"no answer at all", [](const Op&) { return std::vector<uint8_t>{}; }, "WaitAck"},
        {"data cut short",
         [](const Op& op) {
             // Cutting 60 bytes off the end leaves 40 of the 100 that the packet header promised,
             // so WaitAck succeeds on Start Data and ReadData waits for the rest.
             auto bytes = FakeCamera::dataIn(op, patternBytes(100), 100);
             bytes.resize(bytes.size() - 60);
             return bytes;
         },
         "ReadData"},
        {"no response after the data",
         [](const Op& op) { return FakeCamera::dataIn(op, patternBytes(100), 40); }, "GetRsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCamera camera;
        PtpiDev* dev = nullptr;
        ASSERT_EQ(open(camera, &dev), PTPS_OK);
        camera.setHandler(c.answer);
        auto blocked = std::async(std::launch::async, [dev] { return transact(dev, 0x9010, {0x2001}); });
        if (blocked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            dev->vtbl->CancelTransaction(dev, 0xFFFFFFFF);  // so that the test ends
            blocked.wait();
            dev->vtbl->Release(dev);
            ADD_FAILURE() << "the step hangs";
            continue;
        }
        Outcome out = blocked.get();
        EXPECT_EQ(out.status, PTPS_IO_ERROR);
        EXPECT_EQ(out.failedStep, c.failedStep);
        // The session is over for the camera too: it hears of the cancel and
        // both connections close, so its one session is free again.
        EXPECT_TRUE(camera.waitForCancel(1));
        // The two are the command and the event connection.
        EXPECT_TRUE(camera.waitForClosedConnections(2));
        EXPECT_EQ(transact(dev, 0x1003).status, PTPS_NOT_CONNECTED);
        dev->vtbl->Release(dev);
    }
}

// The bound is on silence, not on the transaction: a camera that sends
// slowly but steadily takes as long as it needs.
TEST_F(DeadPeerTest, ACameraThatSendsSlowlyButSteadilyIsNotCut) {
    settings.timeouts.transactionMs = 1000;
    makeTransport();
    FakeCamera camera;
    PtpiDev* dev = nullptr;
    ASSERT_EQ(open(camera, &dev), PTPS_OK);
    const auto data = patternBytes(2000);
    // All 2000 bytes form one packet, so the progress that holds off the bound has to be seen
    // within a packet, not just when one is complete.
    camera.setHandler([&](const Op& op) {
        auto bytes = FakeCamera::dataIn(op, data, data.size());
        auto rsp = FakeCamera::response(op, 0x2001);
        bytes.insert(bytes.end(), rsp.begin(), rsp.end());
        return bytes;
    });
    // At 100 bytes every 100 ms the data alone takes twice the 1000 ms bound, while each pause is
    // a tenth of it.
    camera.setDrip(100, std::chrono::milliseconds(100));  // about 2 s in all
    Outcome out = transact(dev, 0x1009, {1});
    EXPECT_EQ(out.status, PTPS_OK) << out.failedStep;
    EXPECT_EQ(out.dataIn, data);
    dev->vtbl->Release(dev);
}

}  // namespace
