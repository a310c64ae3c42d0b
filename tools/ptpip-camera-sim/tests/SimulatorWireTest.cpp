// The simulator program over the wire: handshake, one session at a time,
// the transfer-job exchange with partial reads, faults and hostile packets.
#include <gtest/gtest.h>

#include "DatasetReader.h"
#include "FileText.h"
#include "PatternFile.h"
#include "PtpipTestClient.h"
#include "SimProcess.h"

namespace {

constexpr uint32_t kChunk = 0x100000;

// Copies the file's text byte by byte into the element type of a data phase, so the two compare
// with ==.
std::vector<uint8_t> contents(const std::filesystem::path& file) {
    const std::string text = orvel::test::fileText(file);
    return {text.begin(), text.end()};
}

// One answer to operation 0x9010. For a kind other than 0x02 the remaining fields keep their
// defaults, so its handle and size read as 0.
struct Job {
    uint8_t kind = 0;
    uint32_t handle = 0;
    std::u16string path;
    uint32_t size = 0;
};

// Fields are taken in wire order: kind, handle, path, size. The kind decides whether there is more
// to read, so it is checked before the rest.
Job readJob(const std::vector<uint8_t>& data) {
    DatasetReader r{data};
    Job job;
    job.kind = r.u8();
    if (job.kind != 0x02) return job;
    job.handle = r.u32();
    job.path = r.string().value();
    job.size = r.u32();
    return job;
}

// Receives one object in chunks from `offset` as the storage server does.
std::vector<uint8_t> receive(PtpipTestClient& client, uint32_t handle, uint32_t size, uint32_t offset = 0) {
    // Holds what has arrived so far. A failed read ends the loop without a test failure here, so
    // callers compare the returned length with the announced size. A size of 0 gives an empty
    // result without a single request.
    std::vector<uint8_t> bytes;
    while (offset < size) {
        // The length asked for is a whole chunk even near the end of the object, and the camera
        // answers with what is left. For 2621440 bytes the offsets are 0, 1048576 and 2097152, and
        // the last answer brings 524288 bytes.
        const auto t = client.transact(0x101B, {handle, offset, kChunk});
        // Empty data has to end the loop too: the offset would stand still and the same request
        // would go out forever.
        if (!t || t->response != 0x2001 || t->data.empty()) break;
        // The response's one parameter is the number of bytes sent in its data phase.
        EXPECT_EQ(t->params, std::vector<uint32_t>{uint32_t(t->data.size())});
        bytes.insert(bytes.end(), t->data.begin(), t->data.end());
        offset += uint32_t(t->data.size());
    }
    return bytes;
}

// `pictures` is the folder the camera serves. `work` keeps the log and sample files outside it, so
// they do not turn up as objects. Both are members, so they outlive the SimProcess a test body
// declares.
struct SimWire : testing::Test {
    orvel::test::TempFolder pictures, work;
    std::filesystem::path log() const { return work.path() / "ops.log"; }
    // Reads the log afresh on every call, which lets a test poll it with waitFor while the
    // simulator is still writing.
    bool logHas(const std::string& piece) const {
        for (const std::string& line : readLines(log()))
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST_F(SimWire, TransferJobSessionDeliversEveryObjectByPartialReads) {
    // Three sizes with different paths through receive(): two and a half chunks, an empty file
    // that needs no read at all, and a single byte in a subfolder.
    const auto a = patternFile(pictures, "A.JPG", 2 * kChunk + kChunk / 2);
    const auto b = patternFile(pictures, "B.JPG", 0);
    const auto c = patternFile(pictures, "sub/C.NEF", 1);
    SimProcess sim({"--objects", pictures.path().string(), "--log", log().string(), "--name", "Cam One"});
    ASSERT_NE(sim.port(), 0);

    PtpipTestClient client(sim.port());
    ASSERT_TRUE(client.ready);
    EXPECT_EQ(client.cameraName, "Cam One");
    // Operation 0x1002 opens the PTP session. It goes out as transaction 0, which the transaction
    // numbers in the log below depend on.
    ASSERT_EQ(client.transact(0x1002, {1})->response, 0x2001);

    std::map<std::u16string, std::vector<uint8_t>> received;
    // The first request has no earlier job to report on, so it carries the OK code.
    uint32_t result = 0x2001;
    // Four requests are enough here, three jobs and the end. The bound keeps a camera that never
    // says 0x01 from looping the test forever.
    for (int i = 0; i < 10; ++i) {
        const auto t = client.transact(0x9010, {result});
        ASSERT_TRUE(t);
        ASSERT_EQ(t->response, 0x2001);
        const Job job = readJob(t->data);
        if (job.kind == 0x01) break;
        ASSERT_EQ(job.kind, 0x02);
        received[job.path] = receive(client, job.handle, job.size);
        // The outcome of this job travels with the next request for one. A short receive is
        // reported as 0x2002, which leaves the object undelivered.
        result = received[job.path].size() == job.size ? 0x2001 : 0x2002;
    }
    EXPECT_EQ(received.size(), 3u);
    // The two top-level files share the folder 100ORVEL, while the file from `sub` appears under
    // 101ORVEL without the name of its source folder.
    EXPECT_EQ(received[u"/DCIM/100ORVEL/A.JPG"], contents(a));
    EXPECT_EQ(received[u"/DCIM/100ORVEL/B.JPG"], contents(b));
    EXPECT_EQ(received[u"/DCIM/101ORVEL/C.NEF"], contents(c));
    // A new pass finds nothing left.
    EXPECT_EQ(readJob(client.transact(0x9010, {0x2001})->data).kind, 0x01);
    EXPECT_EQ(client.transact(0x1003)->response, 0x2001);

    // Every partial read and job result is in the log.
    EXPECT_TRUE(
        logHas("op=0x101B tid=3 params=0x00000003,0x00100000,0x00100000 response=0x2001 "
               "handle=0x00000003 offset=1048576 length=1048576 sent=1048576"));
    // The last read asked for 1048576 bytes, but the log's length is what was left of the object:
    // 2621440 - 2097152 = 524288.
    EXPECT_TRUE(logHas("offset=2097152 length=524288 sent=524288"));
    // Handle 6 is C.NEF: folders take handles as well, so /DCIM is 1, 100ORVEL 2, A.JPG 3, B.JPG 4
    // and 101ORVEL 5. Its result came with the request that was answered by the end, job 0x01.
    EXPECT_TRUE(logHas("jobresult=0x2001 for=0x00000006 job=0x01"));
}

TEST_F(SimWire, OneSessionAtATimeOnlyPairedInitiatorsAndTheBusyFault) {
    const ptpip::Guid other = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // Both conditions are set at once to show their order: an unpaired initiator is turned away
    // before the busy fault is looked at, so the fault is still there for the paired one that
    // follows.
    SimProcess sim({"--paired", ptpip::guidToText(PtpipTestClient::kGuid), "--fault", "busy"});
    {
        PtpipTestClient stranger(sim.port(), other);
        EXPECT_FALSE(stranger.ready);
        EXPECT_EQ(stranger.failReason, ptpip::kFailRejectedInitiator);
    }
    {
        PtpipTestClient toldBusy(sim.port());
        EXPECT_FALSE(toldBusy.ready);
        EXPECT_EQ(toldBusy.failReason, ptpip::kFailBusy);
    }
    {
        // The fault is spent by now. `first` stays connected while `second` tries, so this busy
        // answer comes from the session that is really open.
        PtpipTestClient first(sim.port());
        ASSERT_TRUE(first.ready);
        PtpipTestClient second(sim.port());
        EXPECT_FALSE(second.ready);
        EXPECT_EQ(second.failReason, ptpip::kFailBusy);
    }
    // Once the first initiator has gone the camera is free again.
    EXPECT_TRUE(waitFor([&] { return PtpipTestClient(sim.port()).ready; }));
}

// The answer to an Init Command Request after which the initiator sends nothing more: nothing
// when the simulator closes without a word.
std::optional<ptpip::PacketType> initAnswer(uint16_t port) {
    RawConnection connection(port);
    // A refused connect gives the same empty result as a close without an answer; a caller cannot
    // tell the two apart.
    if (!connection.connected()) return std::nullopt;
    connection.send(ptpip::encode(ptpip::InitCommandRequest{PtpipTestClient::kGuid, "test initiator"}));
    connection.finishSending();
    const auto packet = connection.read();
    if (!packet) return std::nullopt;
    return packet->type;
}

TEST_F(SimWire, ACameraNotReadyAnswersAsItsModeSaysAndServesOnceReady) {
    // For each mode, the first packet expected while the camera is not ready. "silent" and "close"
    // look alike from here, since neither sends one.
    const struct {
        const char* mode;
        std::optional<ptpip::PacketType> answer;
    } cases[] = {
        {"silent", std::nullopt}, {"close", std::nullopt}, {"init-fail", ptpip::PacketType::InitFail}};
    // All at once: each waits for its readiness.
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const auto& c : cases)
        sims.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--not-ready", std::string("5:") + c.mode}));
    // This whole pass has to come before the next one, which waits for the cameras to become ready
    // and would leave no refusal to observe.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].mode);
        ASSERT_NE(sims[i]->port(), 0);
        EXPECT_EQ(initAnswer(sims[i]->port()), cases[i].answer);
    }
    // Each poll is a connection of its own that stops after the Init Command Request. The full
    // handshake afterwards shows that these abandoned attempts do not keep the camera occupied.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].mode);
        EXPECT_TRUE(
            waitFor([&] { return initAnswer(sims[i]->port()) == ptpip::PacketType::InitCommandAck; }));
        EXPECT_TRUE(PtpipTestClient(sims[i]->port()).ready);
    }
}

TEST_F(SimWire, InitFaultsStrikeTheInitCommandRequestTheyName) {
    // The number counts Init Command Requests and is 1 when left out, so the order of the options
    // does not matter: the first request is closed on, the second gets Init Fail and the third
    // succeeds.
    SimProcess sim({"--fault", "init-fail=2", "--fault", "init-close"});
    ASSERT_NE(sim.port(), 0);
    EXPECT_EQ(initAnswer(sim.port()), std::nullopt);
    PtpipTestClient failed(sim.port());
    EXPECT_FALSE(failed.ready);
    EXPECT_EQ(failed.failReason, ptpip::kFailUnspecified);
    EXPECT_TRUE(PtpipTestClient(sim.port()).ready);
}

// A camera with room for one session's two connections: a third initiator's connect is refused,
// and a connection that is no session's takes the room a session's event connection needs.
TEST_F(SimWire, OneInitiatorAtATimeRefusesFurtherConnections) {
    SimProcess sim({"--one-initiator"});
    ASSERT_NE(sim.port(), 0);
    {
        // A ready client holds both places, its command and its event connection, so the raw
        // connection below is refused at connect, before any packet.
        PtpipTestClient first(sim.port());
        ASSERT_TRUE(first.ready);
        EXPECT_FALSE(RawConnection(sim.port()).connected());
    }
    // An optional, because each emplace drops the previous attempt before it makes the next, and
    // the one that succeeds stays open after waitFor returns.
    std::optional<RawConnection> look;
    ASSERT_TRUE(waitFor([&] { return look.emplace(sim.port()).connected(); }));
    // `look` has one of the two places. The client's command connection can take the other, but
    // its event connection finds none, so the handshake cannot finish.
    EXPECT_FALSE(PtpipTestClient(sim.port()).ready);
    look.reset();
    std::optional<PtpipTestClient> next;
    EXPECT_TRUE(waitFor([&] { return next.emplace(sim.port()).ready; }));
}

// An initiator that hangs up frees the camera for the very next one, whether or not the thread
// that served it has run since (a newer storage server takes a camera over so).
TEST_F(SimWire, AnInitiatorThatHungUpFreesTheCameraForTheNextAtOnce) {
    SimProcess sim({});
    ASSERT_NE(sim.port(), 0);
    // No waitFor here, unlike in the other tests: a retry would hide the very delay this test
    // looks for. The client goes at the end of each round and the next connects straight away;
    // many rounds give a late release the chance to show.
    for (int round = 0; round < 50; ++round) {
        PtpipTestClient next(sim.port());
        ASSERT_TRUE(next.ready) << "round " << round;
    }
}

TEST_F(SimWire, CutAfterResumesCleanlyInTheNextSession) {
    const auto a = patternFile(pictures, "A.JPG", 3 * kChunk);
    // The limit counts object bytes across reads: 1572864 lets the first chunk of 1048576 through
    // whole and stops the second after 524288.
    const uint32_t cut = kChunk + kChunk / 2;
    SimProcess sim({"--objects", pictures.path().string(), "--log", log().string(), "--fault",
                    "cut-after=" + std::to_string(cut)});
    const std::vector<uint8_t> expected = contents(a);
    uint32_t handle = 0;
    {
        PtpipTestClient client(sim.port());
        ASSERT_TRUE(client.ready);
        client.transact(0x1002, {1});
        handle = readJob(client.transact(0x9010, {0x2001})->data).handle;
        EXPECT_EQ(client.transact(0x101B, {handle, 0, kChunk})->data.size(), kChunk);
        // The second chunk breaks off half-way, without a response.
        client.command.send(ptpip::encode(ptpip::OperationRequest{1, 0x101B, 99, {handle, kChunk, kChunk}}));
        const size_t framing = 20 + 12;  // Start Data, then the Data header
        // 20 + 12 + 1572864 - 1048576 = 524320 bytes, then the end of the connection. The request
        // was sent by hand because no response follows for transact() to return.
        EXPECT_EQ(client.command.drain(), framing + cut - kChunk);
    }
    // The line is written once the cut connection is shut, so it may follow the end the client saw.
    EXPECT_TRUE(waitFor([&] {
        return logHas("response=none handle=0x00000003 offset=1048576 length=1048576 sent=524288 fault=cut");
    }));

    std::optional<PtpipTestClient> again;
    // The camera may still be winding up the cut session, so the new handshake is tried until it
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return again.emplace(sim.port()).ready; }));
    again->transact(0x1002, {1});
    const Job job = readJob(again->transact(0x9010, {0x2001})->data);
    EXPECT_EQ(job.handle, handle);  // offered again: its result never came
    // Resumes at the last whole chunk and fetches the broken half again. The cut has struck once
    // and does not return, so both remaining chunks arrive.
    const std::vector<uint8_t> rest = receive(*again, handle, job.size, kChunk);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + kChunk, expected.end()));
    EXPECT_EQ(rest.size(), expected.size() - kChunk);
}

TEST_F(SimWire, FaultyChunksReachTheInitiatorAsAnnounced) {
    const auto a = patternFile(pictures, "A.JPG", 100);
    // Each fault strikes one partial read: the first comes back empty, the second one byte too
    // long and the third correct.
    SimProcess sim(
        {"--objects", pictures.path().string(), "--fault", "chunk-empty", "--fault", "chunk-long"});
    PtpipTestClient client(sim.port());
    ASSERT_TRUE(client.ready);
    client.transact(0x1002, {1});
    const uint32_t handle = readJob(client.transact(0x9010, {0x2001})->data).handle;

    // The response code says OK although nothing came, so an initiator has to look at the data
    // itself to notice.
    const auto empty = client.transact(0x101B, {handle, 0, kChunk});
    EXPECT_EQ(empty->response, 0x2001);
    EXPECT_TRUE(empty->data.empty());

    std::vector<uint8_t> pastEnd = contents(a);
    // The surplus byte is a zero after the file's 100. The response parameter counts it too, hence
    // 101 below.
    pastEnd.push_back(0);
    const auto longer = client.transact(0x101B, {handle, 0, kChunk});
    EXPECT_EQ(longer->response, 0x2001);
    EXPECT_EQ(longer->data, pastEnd);
    EXPECT_EQ(longer->params, std::vector<uint32_t>{101});

    EXPECT_EQ(client.transact(0x101B, {handle, 0, kChunk})->data, contents(a));
}

// A stall goes silent; a hang looks alive (it answers probes). Either ends
// when the initiator gives up, and the next session runs clean.
TEST_F(SimWire, StalledSessionEndsWhenTheInitiatorGivesUp) {
    patternFile(pictures, "A.JPG", 10);
    for (const std::string fault : {"stall", "hang"}) {
        SCOPED_TRACE(fault);
        // A new simulator for each fault, but the same log file name. The fault name in the line
        // searched for below keeps the two rounds apart.
        SimProcess sim({"--objects", pictures.path().string(), "--log", log().string(), "--fault",
                        fault + "-on=0x9010"});
        {
            PtpipTestClient client(sim.port());
            ASSERT_TRUE(client.ready);
            client.transact(0x1002, {1});
            // Sent by hand, since transact() would wait for a response that neither fault gives.
            client.command.send(ptpip::encode(ptpip::OperationRequest{1, 0x9010, 5, {0x2001}}));
            // Waiting for the log line makes sure the fault has taken hold before the probe goes
            // out or the client hangs up.
            ASSERT_TRUE(waitFor(
                [&] { return logHas("op=0x9010 tid=5 params=0x00002001 response=none fault=" + fault); }));
            if (fault == "hang") {
                client.event.send(ptpip::encodeEmpty(ptpip::PacketType::ProbeRequest));
                const auto probe = client.event.read();
                ASSERT_TRUE(probe);
                EXPECT_EQ(probe->type, ptpip::PacketType::ProbeResponse);
            }
        }
        // The client went out of scope just above, which is how the initiator gives up here.
        std::optional<PtpipTestClient> again;
        ASSERT_TRUE(waitFor([&] { return again.emplace(sim.port()).ready; }));
        again->transact(0x1002, {1});
        // A job is offered again: the fault is used up, and the request it swallowed did not cost
        // the object its turn.
        EXPECT_EQ(readJob(again->transact(0x9010, {0x2001})->data).kind, 0x02);
    }
}

TEST_F(SimWire, OnceEndsWithTheFirstSessionAndProbesAreAnswered) {
    SimProcess sim({"--once"});
    {
        PtpipTestClient client(sim.port());
        ASSERT_TRUE(client.ready);
        // The probe goes over the event connection after the handshake alone, with no PTP session
        // opened.
        client.event.send(ptpip::encodeEmpty(ptpip::PacketType::ProbeRequest));
        const auto probe = client.event.read();
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->type, ptpip::PacketType::ProbeResponse);
    }
    int status = -1;
    ASSERT_TRUE(sim.exitedWith(status));
    // `status` is a raw wait status: the exit code means something only if the process ended by
    // itself and not by a signal.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SimWire, HostilePacketsCloseTheConnectionAndTheCameraServesOn) {
    // The eight bytes that start every PTP/IP packet, little-endian: the length, which includes
    // these eight, then the type. Only the low byte of `type` is written, enough for the values
    // used here.
    auto header = [](uint32_t length, uint32_t type) {
        return std::vector<uint8_t>{uint8_t(length),
                                    uint8_t(length >> 8),
                                    uint8_t(length >> 16),
                                    uint8_t(length >> 24),
                                    uint8_t(type),
                                    0,
                                    0,
                                    0};
    };
    // Appends payload without touching the length field, so the caller counts it in: header(12, 1)
    // goes with four bytes.
    auto with = [](std::vector<uint8_t> bytes, std::initializer_list<uint8_t> more) {
        bytes.insert(bytes.end(), more);
        return bytes;
    };
    // `afterHandshake` chooses where the bytes go: to a bare connection as its first packet, or to
    // the command connection of a ready client.
    struct Case {
        const char* what;
        bool afterHandshake;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"length below the header", false, header(4, 1)},
        {"length over the cap", false, header(0x7FFFFFFF, 1)},
        {"unknown type", false, header(8, 0x77)},
        {"init request without its name", false, with(header(12, 1), {1, 2, 3, 4})},
        {"event request for no session", false, with(header(12, 3), {7, 0, 0, 0})},
        {"operation request too short", true, with(header(10, 6), {1, 0})},
        {"data packet over the incoming cap", true, header(0x00200000, 10)},
        {"data out without its data phase", true,
         with(header(8 + 10, 6), {2, 0, 0, 0, 0x01, 0x10, 1, 0, 0, 0})},
    };
    SimProcess sim({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are made anew for each case and closed at its end. `target` points into one of them
        // and must not outlive the round.
        std::optional<PtpipTestClient> session;
        std::optional<RawConnection> raw;
        RawConnection* target;
        if (c.afterHandshake) {
            // Polled, because the session of the case before may not be gone yet.
            ASSERT_TRUE(waitFor([&] { return session.emplace(sim.port()).ready; }));
            target = &session->command;
        } else {
            target = &raw.emplace(sim.port());
        }
        ASSERT_TRUE(target->send(c.bytes));
        // The case is recognised by the start of its text, so rewording that text would silently
        // drop the second packet. The request alone is valid, it announces a data phase, and the
        // camera would go on waiting for it.
        if (std::string(c.what).starts_with("data out")) {
            target->send(header(8, 11));  // a Cancel where Start Data belongs
        }
        // Whatever the camera says first (Init Fail at most), it then closes.
        EXPECT_TRUE(target->drain());
    }
    std::optional<PtpipTestClient> good;
    ASSERT_TRUE(waitFor([&] { return good.emplace(sim.port()).ready; }));
    // Operation 0x1001, device information, is answered without an open session, so the handshake
    // is all it needs.
    EXPECT_EQ(good->transact(0x1001)->response, 0x2001);
}

TEST_F(SimWire, ListensOnAHostNameAndRefusesOneNobodyKnows) {
    // Port 0 leaves the choice to the system; port() then gives the number actually bound.
    SimProcess named({"--listen", "localhost:0"});
    EXPECT_NE(named.port(), 0);  // printed once it listens

    // The top-level domain .invalid is reserved and does not resolve, so the lookup fails on any
    // network. A port of 0 means that the simulator never reported one.
    SimProcess unknown({"--listen", "no-such-host.invalid:0"});
    EXPECT_EQ(unknown.port(), 0);
    int status = 0;
    ASSERT_TRUE(unknown.exitedWith(status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(SimWire, EventsFollowACaptureAChangedFolderAndASetProperty) {
    patternFile(pictures, "A.JPG", 100);
    // The sample lies in `work`, so the camera does not list it as an object before the capture.
    const auto sample = patternFile(work, "sample.jpg", 300);
    SimProcess sim({"--objects", pictures.path().string(), "--capture-sample", sample.string(), "--property",
                    "0x5011=20140302T090507"});
    ASSERT_NE(sim.port(), 0);
    PtpipTestClient client(sim.port());
    ASSERT_TRUE(client.ready);
    ASSERT_EQ(client.transact(0x1002, {1})->response, 0x2001);
    ASSERT_EQ(client.transact(0x1007, {0xFFFFFFFF, 0, 0})->response, 0x2001);

    const auto capture = client.transact(0x100E, {0, 0});
    ASSERT_EQ(capture->response, 0x2001);
    // The order matters: the new object is announced (0x4002) before the capture is reported
    // complete (0x400D), and it can be queried in between.
    const auto added = client.nextEvent();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->code, 0x4002);
    ASSERT_EQ(added->params.size(), 1u);
    const auto info = client.transact(0x1008, {added->params[0]});
    EXPECT_EQ(info->response, 0x2001) << "the announced object is there";
    const auto complete = client.nextEvent();
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->code, 0x400D);

    // A file dropped into the folder is announced without anyone listing; one removed too.
    patternFile(work, "B.JPG", 50);
    // The file is written elsewhere and then moved in, so the camera meets it complete with its 50
    // bytes. Created in place, it could be noticed half-written.
    std::filesystem::rename(work.path() / "B.JPG", pictures.path() / "B.JPG");
    const auto dropped = client.nextEvent();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->code, 0x4002);
    std::filesystem::remove(pictures.path() / "A.JPG");
    const auto removed = client.nextEvent();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->code, 0x4003);
    EXPECT_EQ(removed->params, std::vector<uint32_t>{3}) << "A.JPG, after /DCIM and its folder";

    // A PTP string: a count of UTF-16 units including the terminator, then the units, low byte
    // first. Fifteen characters and the terminator make 16, and the whole value 1 + 30 + 2 = 33
    // bytes.
    std::vector<uint8_t> clock = {16};
    for (char c : std::string("20261217T101500")) clock.insert(clock.end(), {uint8_t(c), 0});
    clock.insert(clock.end(), {0, 0});
    EXPECT_EQ(client.transactOut(0x1016, {0x5011}, clock)->response, 0x2001);
    const auto changed = client.nextEvent();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->code, 0x4006);
    EXPECT_EQ(changed->params, std::vector<uint32_t>{0x5011});
    EXPECT_EQ(client.transact(0x1015, {0x5011})->data, clock);
    // These three bytes parse as a string of one unit, which is no date and time. The value is
    // refused with 0x201B and the connection stays usable.
    EXPECT_EQ(client.transactOut(0x1016, {0x5011}, {1, 2, 3})->response, 0x201B) << "the session goes on";
    // Handle 3 was removed above, yet the answer is 0x2005, operation not supported, and not a
    // complaint about the handle: the unexpected data phase decides.
    EXPECT_EQ(client.transactOut(0x1009, {3}, {1})->response, 0x2005) << "no other operation takes data";
}

TEST_F(SimWire, AnEventWithFiveParametersGoesOutAsTheFaultSays) {
    const auto sample = patternFile(work, "sample.jpg", 300);
    SimProcess sim({"--objects", pictures.path().string(), "--capture-sample", sample.string(), "--fault",
                    "event-many-params"});
    ASSERT_NE(sim.port(), 0);
    PtpipTestClient client(sim.port());
    ASSERT_TRUE(client.ready);
    ASSERT_EQ(client.transact(0x1002, {1})->response, 0x2001);
    ASSERT_EQ(client.transact(0x100E, {0, 0})->response, 0x2001);
    // Takes the packet undecoded, since a PTP event has at most three parameters and this one
    // carries five.
    const auto packet = client.nextEventPacket();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->type, ptpip::PacketType::Event);
    // Code, transaction ID and five parameters: 2 + 4 + 20 = 26 bytes. The packet header is not
    // part of the payload.
    EXPECT_EQ(packet->payload.size(), 2u + 4u + 5u * 4u);
}
