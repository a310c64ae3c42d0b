/*
 * Tests local messages between processes over Unix sockets, from the public calls down to the
 * bytes. A server answers requests and takes notifications from within a run loop, so a client
 * that waits for it must run elsewhere: whileServing puts it on a second thread, and the test with
 * another user puts it in a child process. The remaining tests cover socket addresses, the check
 * of a peer's user, and messages that the reader must refuse.
 */
#include "orvel/local_messages.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <thread>

#include "../src/local_message_wire.h"
#include "TempFolder.h"
#include "orvel/paths.h"
#include "orvel/users.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = LocalMessageError::Kind;

// Runs `client` on another thread while the loop serves; returns what it returned.
template <typename Result>
Result whileServing(RunLoop& loop, std::function<Result()> client) {
  // The packaged task also catches what the client throws; result.get() throws it again on the
  // test's thread.
  std::packaged_task<Result()> task(std::move(client));
  auto result = task.get_future();
  std::atomic<bool> done = false;
  std::thread thread([&] {
    task();
    // The flag is set from within the loop, so the loop has something to run and then finds its
    // condition met.
    loop.perform([&] { done = true; });
  });
  EXPECT_TRUE(loop.runUntil([&] { return done.load(); }, 60s));  // a guard against hanging, not a timing
  // Joined even after a timeout: the thread refers to locals of this function, and destroying a
  // joinable thread ends the program.
  thread.join();
  return result.get();
}

// Other exception types pass through to the caller. The Broken at the end only completes the
// function after the failure has been recorded.
Kind failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const LocalMessageError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no error";
  return Kind::Broken;
}

class LocalMessagesTest : public ::testing::Test {
 protected:
  orvel::test::TempFolder folder_{"orvel-system"};
  // The "sockets" folder is not made here; starting a server creates it.
  fs::path address_ = folder_.path() / "sockets" / "OvPtpipStorage.sock";
  RunLoop loop_;
};

TEST_F(LocalMessagesTest, RequestIsAnsweredWithThePeersCredentials) {
  LocalMessageServer server(loop_, address_,
                            {[](const LocalMessage& m, const PeerCredentials& peer) {
                               return m.name + ":" + m.body + ":" + std::to_string(peer.pid);
                             },
                             {}});
  // The length is given because the body holds a NUL; without it the string would end after "CAM".
  // The client is a thread of this process, so the peer's pid is our own.
  const std::string quitBody("CAM\0-1", 6);
  const auto answer = whileServing<std::string>(loop_, [&] {
    return sendLocalRequest(address_, {"quit", quitBody});
  });
  EXPECT_EQ(answer, "quit:" + quitBody + ":" + std::to_string(getpid()));
  // A root server's folder can be entered by other users, whose processes may be allowed to ask;
  // any other user's folder is private.
  EXPECT_EQ(fs::status(address_.parent_path()).permissions() & fs::perms::all,
            geteuid() == 0 ? fs::perms(0755) : fs::perms(0700));
}

TEST_F(LocalMessagesTest, NotificationsAreAcknowledgedThenHandled) {
  // Needs no lock: the handler runs in the loop, on the thread that reads the list afterwards.
  std::vector<std::string> seen;
  LocalMessageServer server(
      loop_, address_, {{}, [&](const LocalMessage& m, const PeerCredentials&) { seen.push_back(m.name); }});
  whileServing<int>(loop_, [&] {
    postLocalNotification(address_, {"QNSetLaunchTypeNotification", "QNDistributedNotificationObject"});
    return 0;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"QNSetLaunchTypeNotification"});
  // This server has no request handler, so a request reaches it and fails as NotAnswered, unlike
  // the NotListening of an address without a server.
  EXPECT_EQ(
      whileServing<Kind>(loop_, [&] { return failureOf([&] {
                                        sendLocalRequest(address_, {"quit", ""});
                                      }); }),
      Kind::NotAnswered);
}

TEST_F(LocalMessagesTest, AddressesAndServerLifetime) {
  EXPECT_EQ(failureOf([&] { sendLocalRequest(address_, {"quit", ""}); }), Kind::NotListening);
  {
    LocalMessageServer server(loop_, address_, {});
    // A live server keeps its address: the second one must throw instead of taking the socket
    // over.
    EXPECT_THROW(LocalMessageServer(loop_, address_, {}), std::system_error);
  }
  EXPECT_FALSE(fs::exists(address_));
  // A socket file left by a server that died is taken over.
  {
    // Closing a bound socket does not remove its file, so this leaves what a server that never ran
    // its destructor would leave.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strcpy(where.sun_path, address_.c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    close(stale);
  }
  LocalMessageServer server(loop_, address_,
                            {[](const LocalMessage&, const PeerCredentials&) { return "1"; }, {}});
  EXPECT_EQ(whileServing<std::string>(loop_,
                                      [&] {
                                        return sendLocalRequest(address_, {"quit", ""}, 60s);
                                      }),
            "1");

  // A nonzero third argument is added to the name. User 0 gets the run folder, and another user
  // gets a socket folder of their own.
  EXPECT_EQ(localMessageAddress("OvPtpipStorage", 0, 42), paths::runFolder() / "OvPtpipStorage.42.sock");
  EXPECT_EQ(localMessageAddress("Orvel Quillon 2", 1000),
            paths::messageSocketFolder(1000) / "Orvel Quillon 2.sock");
  for (const char* bad : {"", ".", "..", "a/b"})
    EXPECT_THROW(localMessageAddress(bad, 0), std::invalid_argument) << bad;
  // The path has 121 bytes, more than the 108 of a Linux socket address. It is refused as a bad
  // argument, before any connection is tried.
  EXPECT_THROW(sendLocalRequest(fs::path("/") / std::string(120, 'x'), {"quit", ""}), std::invalid_argument);
  EXPECT_THROW(sendLocalRequest(address_, {"", ""}), std::invalid_argument);
  EXPECT_THROW(sendLocalRequest(address_, {std::string(256, 'n'), ""}), std::invalid_argument);
}

TEST(LocalMessagePeerTest, PeerCheck) {
  struct Case {
    uid_t peer;
    std::vector<uid_t> alsoAllowed;
    bool allowed;
  };
  // The server's user is 1000: that user and root pass without being listed, and 1001 passes only
  // when it is in the list.
  const Case cases[] = {
      {1000, {}, true}, {0, {}, true}, {1001, {}, false}, {1001, {7, 1001}, true}, {65534, {7}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(peerAllowed(PeerCredentials{1, c.peer, c.peer}, 1000, c.alsoAllowed), c.allowed) << c.peer;
  }
}

// A child process under the uid of nobody asks a root server; its exit status tells the outcome.
TEST(LocalMessagePeerTest, ServerRefusesAnotherUserUnlessAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root; the check itself is tested above";
  const auto nobody = userAccountByName("nobody");
  ASSERT_TRUE(nobody);
  struct Case {
    std::vector<uid_t> alsoAllowed;
    int expectedStatus;  // 0 answered, 1 refused
  };
  for (const Case& c : {Case{{}, 1}, Case{{nobody->uid}, 0}}) {
    orvel::test::TempFolder folder("orvel-system");
    // Nobody must be able to reach the socket; otherwise the child would fail on the path and the
    // check of its user would not be tested.
    chmod(folder.path().c_str(), 0755);
    const fs::path address = folder.path() / "root.sock";
    RunLoop loop;
    int requests = 0;
    LocalMessageServer server(loop, address,
                              {[&](const LocalMessage&, const PeerCredentials&) {
                                 ++requests;
                                 return "ok";
                               },
                               {}},
                              c.alsoAllowed);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child holds copies of the server and the loop and leaves by _exit on every path, so no
    // destructor runs in it. The server's would remove the socket file that the parent is still
    // using.
    if (child == 0) {
      // Statuses 2 to 5 keep other outcomes apart from the expected 0 and 1: a wrong answer, no
      // change of user, another message error, another exception.
      if (syscall(SYS_setresuid, nobody->uid, nobody->uid, nobody->uid) != 0) _exit(3);
      try {
        _exit(sendLocalRequest(address, {"quit", "CAM"}) == "ok" ? 0 : 2);
      } catch (const LocalMessageError& error) {
        _exit(error.kind() == Kind::Refused ? 1 : 4);
      } catch (...) {
        _exit(5);
      }
    }
    // A pidfd becomes readable when its process ends, so the loop can serve the child and notice
    // its exit on one thread. Calling waitpid first would block the server that the child is
    // waiting for.
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(exited, 0);
    bool gone = false;
    loop.addFdSource(exited, POLLIN, [&](short) { gone = true; });
    EXPECT_TRUE(loop.runUntil([&] { return gone; }, 60s));
    close(exited);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), c.expectedStatus);
    // A refused peer must not get as far as the handler.
    EXPECT_EQ(requests, c.expectedStatus == 0 ? 1 : 0);
  }
}

// What a server makes of malformed messages on the wire.
TEST(LocalMessageWireTest, MalformedMessagesAreRejected) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Four bytes, lowest first: 256 becomes 00 01 00 00.
  auto le = [](std::uint32_t n) {
    return std::string{char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24)};
  };
  // A message is "OM", a kind letter, the name's length, the name, the body's length and the body.
  // "cut body" announces 10 bytes and brings 3; the length cases carry no data to match, so the
  // reader has to judge the number itself.
  const Case cases[] = {
      {"empty", ""},
      {"bad magic",
       "XM"
       "R" +
           le(1) + "q" + le(0)},
      {"bad kind",
       "OM"
       "Z" +
           le(1) + "q" + le(0)},
      {"empty name",
       "OM"
       "R" +
           le(0) + le(0)},
      {"name too long",
       "OM"
       "R" +
           le(256) + std::string(256, 'n') + le(0)},
      {"body over limit",
       "OM"
       "R" +
           le(1) + "q" + le(maxLocalMessageBody + 1)},
      {"huge length",
       "OM"
       "R" +
           le(0xffffffff)},
      {"cut body",
       "OM"
       "R" +
           le(1) + "q" + le(10) + "abc"},
  };
  for (const auto& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Writer and reader share one thread, so the whole message must fit the socket's buffer; the
    // longest here has 3 + 4 + 256 + 4 = 267 bytes.
    ASSERT_EQ(write(pair[0], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // Ends the stream, so a message cut short meets the end of input instead of waiting for more.
    shutdown(pair[0], SHUT_WR);
    EXPECT_FALSE(wire::readMessage(pair[1])) << c.what;
    close(pair[0]);
    close(pair[1]);
  }
}

}  // namespace
}  // namespace orvel
