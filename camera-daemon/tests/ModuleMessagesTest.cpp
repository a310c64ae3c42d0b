/*
 * Sends messages to a module that is really this test process: the process information carries the
 * test's own ID with a module's name, and a server on a second thread listens at the address made
 * from that name, user and process. The first send is made before the server exists and must fail;
 * later ones must arrive in order with their names and bodies.
 */
#include "HandlerFiles.h"
#include "ModuleMessages.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"

#include <gtest/gtest.h>

#include <thread>

namespace nimbrel {

TEST(ModuleMessages, ReachTheFoundProcessUnderItsOwnName) {
    HandlerFolder folder("nimbrel-messages");
    orvel::paths::setRoot(folder.path);
    orvel::ProcessInfo module{getpid(), getuid(), "/somewhere/Kavrel.app/Contents/MacOS/Kavrel", "Kavrel"};
    EXPECT_NE(SendModuleMessage(module, ModuleMessage::DropDevice, "ptpip://x"), 0);  // nobody listens

    std::vector<orvel::LocalMessage> received;
    orvel::RunLoop loop;
    std::unique_ptr<orvel::LocalMessageServer> server;
    std::thread serving([&] {
        server = std::make_unique<orvel::LocalMessageServer>(
            loop, orvel::localMessageAddress("Kavrel", getuid(), getpid()),
            orvel::LocalMessageServer::Handlers{
                {},
                [&](const orvel::LocalMessage& m, const orvel::PeerCredentials&) { received.push_back(m); }});
        // Ends once both messages are in, or after 20 seconds so that a lost one cannot hang the
        // test.
        loop.runUntil([&] { return received.size() == 2; }, std::chrono::seconds(20));
        server.reset();
    });
    bool sent = false;
    // The server thread may not listen yet, so the send is retried for about 2 seconds, 400 times
    // 5 ms. The loop stops at the first success, leaving one message for the launch below.
    for (int i = 0; i < 400 && !sent; ++i) {
        sent = SendModuleMessage(module, ModuleMessage::DropDevice, "ptpip://x") == 0;
        if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(SendModuleMessage(module, ModuleMessage::Launch, {}), 0);
    // received is filled on the serving thread without a lock, so it may be read only after the
    // join.
    serving.join();
    orvel::paths::setRoot({});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].name, "UNPL");
    EXPECT_EQ(received[0].body, "ptpip://x");
    EXPECT_EQ(received[1].name, "laun");
}

}  // namespace nimbrel
