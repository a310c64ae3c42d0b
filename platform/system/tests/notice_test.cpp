/*
 * Checks typed notices laid over a NotificationCenter, partly while compiling and partly at run
 * time. The concepts ask whether a post or observe call would compile, and the static_asserts pin
 * which payload and handler types are accepted. The tests then register handlers that append to
 * one vector, post, and compare the whole vector, so the order and number of calls count as well
 * as their content.
 */
#include "orvel/notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel {
namespace {

struct Clicked {
  std::string title;
};
struct Resized {
  int width = 0;
};

constexpr Notice<Clicked> kClicked{"Clicked"};
constexpr Notice<> kOpened{"Opened"};

// The payload is a parameter of the requires expression, so a type that does not fit makes the
// concept false instead of stopping the build.
template <typename N, typename P>
concept Postable = requires(const N& notice, NotificationCenter& center, P payload) {
  notice.post(center, nullptr, payload);
};
template <typename N, typename H>
concept Observable = requires(const N& notice, NotificationCenter& center, H handler) {
  notice.observe(center, nullptr, handler);
};

// The point of a notice: a payload or a handler of another type is refused when compiling.
static_assert(Postable<Notice<Clicked>, Clicked>);
static_assert(!Postable<Notice<Clicked>, Resized>);
static_assert(!Postable<Notice<>, Clicked>);
static_assert(Observable<Notice<Clicked>, void (*)(const Clicked&)>);
static_assert(Observable<Notice<Clicked>, void (*)(const Clicked&, const void*)>);
static_assert(Observable<Notice<Clicked>, void (*)()>);
static_assert(!Observable<Notice<Clicked>, void (*)(const Resized&)>);
static_assert(!Observable<Notice<>, void (*)(const Clicked&)>);

TEST(Notice, DeliversItsPayloadToTheObserversOfItsSender) {
  NotificationCenter center;
  // Only the addresses matter: both hold 0, so senders compared by value would be confused.
  const int ticker = 0, other = 0;
  std::vector<std::string> calls;
  kClicked.observe(center, nullptr, [&](const Clicked& c) { calls.push_back("any:" + c.title); });
  kClicked.observe(center, &ticker, [&](const Clicked& c, const void* sender) {
    calls.push_back("ticker:" + c.title + (sender == &ticker ? "/sender" : "/?"));
  });
  kOpened.observe(center, nullptr, [&] { calls.push_back("opened"); });
  kClicked.post(center, &ticker, Clicked{"News"});
  kClicked.post(center, &other, Clicked{"Other"});
  kOpened.post(center, &other);
  // "News" comes from &ticker and reaches both Clicked observers in the order they registered;
  // "Other" comes from &other and reaches only the one without a sender.
  EXPECT_EQ(calls, (std::vector<std::string>{"any:News", "ticker:News/sender", "any:Other", "opened"}));
}

TEST(Notice, APostByNameWithoutItsPayloadReachesOnlyHandlersThatTakeNone) {
  // Posts made on the centre by name, as older callers and other processes' relays do.
  NotificationCenter center;
  std::vector<std::string> calls;
  const NotificationCenter::ObserverId id =
      kClicked.observe(center, nullptr, [&](const Clicked& c) { calls.push_back("payload:" + c.title); });
  kClicked.observe(center, nullptr, [&] { calls.push_back("bare"); });
  kOpened.observe(center, nullptr, [&](const NoPayload&, const void*) { calls.push_back("opened"); });
  center.post("Clicked");
  // An int is not a Clicked, so the payload handler is passed over as it is with no payload, while
  // the bare handler runs both times.
  center.post("Clicked", nullptr, 7);
  center.post("Opened", nullptr, std::string("ignored"));
  EXPECT_EQ(calls, (std::vector<std::string>{"bare", "bare", "opened"}));
  // The centre's own removal still ends a notice's observer.
  center.removeObserver(id);
  calls.clear();
  kClicked.post(center, nullptr, Clicked{"Late"});
  EXPECT_EQ(calls, (std::vector<std::string>{"bare"}));
}

}  // namespace
}  // namespace orvel
