// The event socket: subscribers get a greeting and every record in order; one that stops reading
// is dropped without holding up the loop or the others.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

#include "ICAHost/browser_client.h"
#include "ICAHost/event_subscribers.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace orvel::icahost {
namespace {

// The subscribers live on the loop's thread: they are made, used and destroyed there. The tests
// reach them only through performAndWait, which also makes it possible to capture local variables
// by reference.
class EventSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    loopThread = std::thread([this] {
      subscribers.emplace(loop, folder.path() / "events", [] { return std::string("subscribed 7"); });
      // Set only after the socket has been made, so a test that has seen it can connect.
      started = true;
      loop.run();
      subscribers.reset();
    });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
  }
  void TearDown() override {
    // The loop must end before the join, and the join must come before the members the thread uses
    // are destroyed.
    loop.stop();
    loopThread.join();
  }
  void publish(const std::string& record) {
    loop.performAndWait([&] { subscribers->publish(record); });
  }
  size_t count() {
    size_t n = 0;
    loop.performAndWait([&] { n = subscribers->count(); });
    return n;
  }

  orvel::test::TempFolder folder;
  RunLoop loop;
  std::optional<EventSubscribers> subscribers;
  std::atomic<bool> started = false;
  std::thread loopThread;
};

TEST_F(EventSocket, SubscribersGetEveryRecordInOrderFromTheirGreetingOn) {
  EventSubscription first(folder.path() / "events");
  EventSubscription second(folder.path() / "events");
  EXPECT_EQ(count(), 2u);
  publish("1 5 5 ccmp 0 -");
  publish("2 6 5 oadd 3 CAPT0001.jpg");
  for (EventSubscription* s : {&first, &second}) {
    std::optional<HostNotification> n = s->next(std::chrono::seconds(10));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->sequence, 1u);
    EXPECT_EQ(n->type, kICANotificationTypeCaptureComplete);
    n = s->next(std::chrono::seconds(10));
    ASSERT_TRUE(n);
    EXPECT_EQ(n->cookie, 3u);
    EXPECT_EQ(n->name, "CAPT0001.jpg");
    // With no time to wait and no record left, next() returns nothing instead of failing.
    EXPECT_FALSE(s->next(std::chrono::milliseconds(0)));
  }
  // A record that can't be decoded throws, unlike one that is merely late.
  publish("not a notification line");
  EXPECT_THROW(first.next(std::chrono::seconds(10)), std::runtime_error);
}

TEST_F(EventSocket, ASubscriberThatStopsReadingIsDroppedAndTheOthersGoOn) {
  // A bare socket is used because it must connect and then never read. The address starts zeroed,
  // so the copied path needs no terminator of its own.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder.path() / "events").string();
  std::memcpy(address.sun_path, path.c_str(), path.size());
  UniqueFd stalled(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::connect(stalled.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EventSubscription reading(folder.path() / "events");
  ASSERT_TRUE(waitFor([&] { return count() == 2; }));

  // 200 records of some 3000 bytes make about 600 kB, meant to be more than the unread connection
  // can take up.
  const std::string record = "1 5 5 ccmp 0 " + std::string(3000, 'x');
  size_t received = 0;
  for (int i = 0; i < 200; ++i) {
    publish(record);  // returns at once: the loop never waits for a subscriber
    ASSERT_TRUE(reading.next(std::chrono::seconds(10)));
    ++received;
  }
  EXPECT_EQ(received, 200u);
  EXPECT_EQ(count(), 1u) << "the subscriber that did not read is gone";
  char byte;
  EXPECT_TRUE(waitFor([&] {
    ssize_t got;
    // Bytes sent before the drop are still waiting and must be read first. Only then does recv
    // return 0 for the closed end; -1 means trying again.
    while ((got = ::recv(stalled.get(), &byte, 1, MSG_DONTWAIT)) > 0) {
    }
    return got == 0;  // its connection was closed
  }));
}

TEST(EventFraming, RecordsCarryTheirLengthFirst) {
  // The length 3 comes first as four bytes, lowest first. The literal is split because a, b and c
  // would otherwise be read as further hex digits, and the 7 is needed because of the zero bytes
  // inside.
  EXPECT_EQ(frameRecord("abc"), std::string("\x03\x00\x00\x00"
                                            "abc",
                                            7));
  EXPECT_EQ(frameRecord(""), std::string(4, '\0'));
}

}  // namespace
}  // namespace orvel::icahost
