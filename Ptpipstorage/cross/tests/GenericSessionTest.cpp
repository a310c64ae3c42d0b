// The initiator's generic session and its event listener, against a scripted camera transport
// loaded as a bundle: the camera's events logged until the session is stopped or the event wait
// fails, the session closed and the device released in every case.
#include "FNLogger.h"
#include "FNPTPEventListener.h"
#include "PTPInitiator.h"

#include "Ptpsock/TransportLoader.h"

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace storage {

using orvel::test::fileText;

namespace {

constexpr int32_t kFail = int32_t(0x80004005);

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// The process's log, written into a file of its own for the whole run; each case reads what
// was written after it began.
class SessionLog {
public:
    SessionLog() {
        static orvel::test::TempFolder folder("session-log");
        static const std::filesystem::path path = folder.file("server.log");
        static const bool ready = FNLogger::Instance().Setup(FNLogger::Info, path.c_str(), -1);
        EXPECT_TRUE(ready);
        m_path = path;
        m_start = fileText(path).size();
    }
    std::string Since() const { return fileText(m_path).substr(m_start); }

private:
    std::filesystem::path m_path;
    size_t m_start = 0;
};

class GenericSession : public ::testing::Test {
protected:
    // An initiator on the scripted camera; `script` without the ops file.
    void Prepare(const std::string& script) {
        initiator.SetTransportDll(FNWideString(SESSION_CAMERA_BUNDLE));
        const std::string path = "ops=" + ops.string() + (script.empty() ? "" : ";" + script);
        initiator.SetDeviceName(FNWideString(path.c_str()));
    }
    std::vector<std::string> Operations() const { return Lines(fileText(ops)); }

    orvel::test::TempFolder folder{"generic-session"};
    std::filesystem::path ops = folder / "ops";
    SessionLog log;
    FNPTPInitiator initiator;
};

TEST_F(GenericSession, LogsTheCamerasEventsUntilStoppedThenClosesTheSession) {
    Prepare("events=3");
    initiator.Start();
    ASSERT_TRUE(waitFor([&] { return Count(log.Since(), "Event : ") == 3; }, std::chrono::seconds(20)));
    initiator.Stop();

    EXPECT_EQ(initiator.GetStatus(), 0);
    const std::string written = log.Since();
    EXPECT_NE(written.find("InitializeDevice returned"), std::string::npos);
    EXPECT_NE(written.find("Model = Sim"), std::string::npos) << "the DeviceInfo is dumped";
    EXPECT_NE(written.find("Event : evObjectAdded (0x00004002) (TransID=0x00000000, ParamCnt=1)"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("        Params 0x00000003 0x00000000 0x00000000"), std::string::npos);
    const std::vector<std::string> expected = {"cmd 0x1001", "cmd 0x1002", "cancel", "cmd 0x1003", "release"};
    EXPECT_EQ(Operations(), expected);
}

TEST_F(GenericSession, EndsByItselfWhenTheEventWaitFails) {
    Prepare("events=1;then=fail");
    initiator.Start();
    ASSERT_TRUE(initiator.WaitForEnd(20000));
    EXPECT_EQ(initiator.GetStatus(), 0);
    const std::vector<std::string> expected = {"cmd 0x1001", "cmd 0x1002", "cmd 0x1003", "release"};
    EXPECT_EQ(Operations(), expected);
}

TEST_F(GenericSession, ASessionTheCameraDidNotOpenEndsAtOnceWithoutClosing) {
    Prepare("open=0x201E");  // already open: not a session of ours
    initiator.Start();
    ASSERT_TRUE(initiator.WaitForEnd(20000));
    EXPECT_EQ(initiator.GetStatus(), kFail);
    const std::vector<std::string> expected = {"cmd 0x1001", "cmd 0x1002", "release"};
    EXPECT_EQ(Operations(), expected);
}

TEST_F(GenericSession, AMissingTransportEndsWithTheLoadersStatus) {
    initiator.SetTransportDll(FNWideString((folder / "Missing.framework").c_str()));
    initiator.Start();
    ASSERT_TRUE(initiator.WaitForEnd(20000));
    EXPECT_NE(initiator.GetStatus(), 0);
    EXPECT_NE(log.Since().find("Device not found or failed to establish PTP connection."), std::string::npos);
}

// The listener on its own: events in the order they came, nothing popped from an empty queue,
// and a listener destroyed while its wait is pending ends that wait.
TEST(EventListener, QueuesEventsInOrderAndEndsAPendingWaitWhenDestroyed) {
    orvel::test::TempFolder folder("event-listener");
    PtpiTransport* transport = nullptr;
    ASSERT_EQ(0u, loadTransportFramework(SESSION_CAMERA_BUNDLE, &transport));
    PtpiDev* device = nullptr;
    const std::wstring script = L"ops=" + (folder / "ops").wstring() + L";events=2";
    ASSERT_EQ(0u, transport->vtbl->CreateDev(transport, script.c_str(), 0, &device));
    {
        FNPTPEventListener listener(device);
        PtpiEvent event{};
        event.eventCode = 0x1234;
        EXPECT_TRUE(listener.IsEmpty());
        EXPECT_FALSE(listener.PopEvent(event));
        EXPECT_EQ(event.eventCode, 0x1234);
        listener.Start();
        std::vector<uint32_t> order;
        ASSERT_TRUE(waitFor([&] {
            if (listener.PopEvent(event)) order.push_back(event.params[0]);
            return order.size() == 2;
        }));
        EXPECT_EQ(order, (std::vector<uint32_t>{1, 2}));
        EXPECT_TRUE(listener.IsEmpty());
    }  // the third wait, pending or about to begin, is aborted and the thread joined
    device->vtbl->Release(device);
    transport->vtbl->Release(transport);
}

}  // namespace

}  // namespace storage
