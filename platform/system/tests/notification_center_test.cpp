/*
 * Exercises the untyped NotificationCenter: which observers a post reaches, what happens when
 * observers change the list while a post runs, removal by owner, and the delivering thread.
 * Handlers record their calls in locals captured by reference, which the tests compare after post
 * returns, relying on delivery being synchronous.
 */
#include "orvel/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace orvel {
namespace {

TEST(NotificationCenterTest, ObserversMatchByNameAndSender) {
  NotificationCenter center;
  const int senderA = 0, senderB = 0;
  std::vector<std::string> calls;
  center.addObserver("Done", nullptr, [&](const Notification&) { calls.push_back("Done/any"); });
  center.addObserver("", &senderA, [&](const Notification&) { calls.push_back("any/A"); });
  center.addObserver("Done", &senderB, [&](const Notification&) { calls.push_back("Done/B"); });
  center.addObserver("Other", nullptr, [&](const Notification&) { calls.push_back("Other/any"); });
  center.post("Done", &senderA, 7);
  // "Done/B" stays out because it asks for senderB, though the name fits.
  EXPECT_EQ(calls, (std::vector<std::string>{"Done/any", "any/A"}));
  calls.clear();
  // Without a sender, the post reaches no observer that asked for a particular one.
  center.post("Done");
  EXPECT_EQ(calls, (std::vector<std::string>{"Done/any"}));
}

TEST(NotificationCenterTest, ObserversAddRemoveAndPostDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Declared before the handler that captures them by reference: both ids are assigned only after
  // their addObserver returns, but before the first post reads them.
  NotificationCenter::ObserverId second = 0, self = 0;
  self = center.addObserver("Load", nullptr, [&](const Notification& n) {
    calls.push_back("first:" + std::any_cast<std::string>(n.userInfo));
    // Removal counts at once, even within the running post: "second" matched "Load" too, yet is
    // not called.
    center.removeObserver(second);
    center.removeObserver(self);
    // An observer added during a post waits for the next one, so "added" appears only after the
    // second "Load".
    center.addObserver("Load", nullptr, [&](const Notification&) { calls.push_back("added"); });
    center.post("Nested");
  });
  second = center.addObserver("Load", nullptr, [&](const Notification&) { calls.push_back("second"); });
  center.addObserver("Nested", nullptr, [&](const Notification&) { calls.push_back("nested"); });
  center.post("Load", nullptr, std::string("1"));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:1", "nested"}));
  calls.clear();
  center.post("Load", nullptr, std::string("2"));
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(NotificationCenterTest, RemovingEveryRegistrationOfAnOwner) {
  NotificationCenter center;
  const int owner = 0;
  int calls = 0;
  // The last argument is the owner, used for removal and not for matching. An owned observer left
  // behind would add 1 to the expected 10.
  center.addObserver(
      "A", nullptr, [&](const Notification&) { ++calls; }, &owner);
  center.addObserver(
      "B", nullptr, [&](const Notification&) { ++calls; }, &owner);
  center.addObserver("B", nullptr, [&](const Notification&) { calls += 10; });
  center.removeObserversOf(&owner);
  center.post("A");
  center.post("B");
  EXPECT_EQ(calls, 10);
}

TEST(NotificationCenterTest, PostsFromAnotherThreadAreDeliveredOnThatThread) {
  NotificationCenter center;
  // Written on the poster's thread and read after join, so it needs no lock.
  std::thread::id deliveredOn;
  center.addObserver("Worker", nullptr,
                     [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
  std::thread::id posterId;
  std::thread poster([&] {
    posterId = std::this_thread::get_id();
    center.post("Worker");
  });
  poster.join();
  EXPECT_EQ(deliveredOn, posterId);
}

}  // namespace
}  // namespace orvel
