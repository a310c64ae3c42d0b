/*
 * Tests a typed signal whose connect() returns a Connection that keeps the slot attached, and
 * whose emit() calls the slots one after another before it returns. A slot ends when its
 * Connection is disconnected, destroyed or assigned over. Several tests change the signal from
 * inside a running slot, by ending or adding connections, emitting again or destroying the signal.
 * Calls are logged in order, so a single comparison shows both a wrong order and a missing or
 * extra call.
 */
#include "orvel/signal.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvel {
namespace {

struct Clicked {
  std::string title;
};

// Turns "does this connect compile" into a value, so that the assertions below can also demand
// that it does not.
template <typename S, typename F>
concept Connectable = requires(S& signal, F slot) {
  signal.connect(slot);
};

// The payload's type is fixed by the signal: a slot for another does not compile.
static_assert(Connectable<Signal<Clicked>, void (*)(const Clicked&)>);
static_assert(!Connectable<Signal<Clicked>, void (*)(const std::string&)>);
static_assert(!Connectable<Signal<>, void (*)(const Clicked&)>);

TEST(Signal, CallsItsSlotsInTheOrderConnectedWithThePayload) {
  Signal<Clicked> clicked;
  std::vector<std::string> calls;
  const Connection first = clicked.connect([&](const Clicked& c) { calls.push_back("first:" + c.title); });
  const Connection second = clicked.connect([&](const Clicked& c) { calls.push_back("second:" + c.title); });
  clicked.emit(Clicked{"News"});
  clicked.emit(Clicked{"More"});
  EXPECT_EQ(calls, (std::vector<std::string>{"first:News", "second:News", "first:More", "second:More"}));
}

// Three slots a, b, c; while a chosen one runs the first time, it ends a chosen connection.
struct DisconnectDuringEmit {
  const char* name;
  int running;         // the slot that ends a connection
  int ended;           // the connection it ends
  const char* first;   // the calls of the emit under way
  const char* second;  // the calls of the next emit
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// raw bytes.
void PrintTo(const DisconnectDuringEmit& c, std::ostream* out) { *out << c.name; }

class SignalDisconnectDuringEmit : public testing::TestWithParam<DisconnectDuringEmit> {};

TEST_P(SignalDisconnectDuringEmit, CallsNoEndedSlotAndEveryOther) {
  const DisconnectDuringEmit& c = GetParam();
  Signal<> signal;
  std::array<Connection, 3> connections;
  std::string calls;
  bool done = false;
  for (int k = 0; k < 3; ++k) {
    // The index is captured by value because the loop changes it and it is gone by the time of the
    // emits; the other variables outlive the slots' last call.
    connections[k] = signal.connect([&, k] {
      calls += static_cast<char>('a' + k);
      // The flag limits this to the first emit, so the second one only shows which slots are left.
      if (k == c.running && !done) {
        done = true;
        connections[c.ended].disconnect();
      }
    });
  }
  signal.emit();
  EXPECT_EQ(calls, c.first);
  EXPECT_FALSE(connections[c.ended].connected());
  calls.clear();
  signal.emit();
  EXPECT_EQ(calls, c.second);
}

// In ALaterOne slot a ends c before its turn, so even the emit under way logs just "ab". In
// AnEarlierOne slot c ends a, which has already run: that emit logs "abc" and the next "bc".
INSTANTIATE_TEST_SUITE_P(Cases, SignalDisconnectDuringEmit,
                         testing::Values(DisconnectDuringEmit{"Itself", 1, 1, "abc", "ac"},
                                         DisconnectDuringEmit{"ALaterOne", 0, 2, "ab", "ab"},
                                         DisconnectDuringEmit{"AnEarlierOne", 2, 0, "abc", "bc"},
                                         DisconnectDuringEmit{"TheFirstItself", 0, 0, "abc", "bc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Signal, ASlotConnectedDuringAnEmitHearsFromTheNextOn) {
  Signal<> signal;
  std::string calls;
  // Kept outside the slot, since a Connection local to it would end the new slot on return.
  std::optional<Connection> late;
  const Connection first = signal.connect([&] {
    calls += 'a';
    if (!late) late = signal.connect([&] { calls += 'b'; });
  });
  signal.emit();
  EXPECT_EQ(calls, "a");
  signal.emit();
  EXPECT_EQ(calls, "aab");
}

TEST(Signal, ASlotMayEmitAgain) {
  Signal<int> signal;
  std::vector<int> calls;
  // The nested emits run to their end before the outer one goes on: the first slot logs 0, 1 and
  // 2, then the second logs 12, 11 and 10 as the calls unwind.
  const Connection first = signal.connect([&](int depth) {
    calls.push_back(depth);
    if (depth < 2) signal.emit(depth + 1);
  });
  const Connection second = signal.connect([&](int depth) { calls.push_back(10 + depth); });
  signal.emit(0);
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 12, 11, 10}));
}

TEST(Signal, AConnectionThatGoesHearsNothingMore) {
  Signal<> signal;
  int calls = 0;
  {
    const Connection connection = signal.connect([&] { ++calls; });
    signal.emit();
  }
  signal.emit();
  EXPECT_EQ(calls, 1);
}

TEST(Signal, AConnectionMayOutliveItsSignal) {
  auto signal = std::make_unique<Signal<>>();
  int calls = 0;
  Connection connection = signal->connect([&] { ++calls; });
  signal->emit();
  signal.reset();
  EXPECT_FALSE(connection.connected());
  connection.disconnect();  // nothing left to end; must not touch the signal
  EXPECT_EQ(calls, 1);
}

TEST(Signal, TheOwnerGoingDuringAnEmitCallsNoFurtherSlot) {
  auto signal = std::make_unique<Signal<>>();
  std::string calls;
  const Connection first = signal->connect([&] {
    calls += 'a';
    // Destroys the signal while its own emit is still on the stack. The slot touches nothing
    // captured after this point.
    signal.reset();
  });
  const Connection second = signal->connect([&] { calls += 'b'; });
  signal->emit();
  EXPECT_EQ(calls, "a");
  EXPECT_FALSE(second.connected());
}

TEST(Signal, AMovedConnectionKeepsTheSlotAndAReplacedOneEndsItsOwn) {
  Signal<> signal;
  std::string calls;
  Connection a = signal.connect([&] { calls += 'a'; });
  Connection moved = std::move(a);
  EXPECT_FALSE(a.connected());  // NOLINT: a moved-from connection is empty by contract
  EXPECT_TRUE(moved.connected());
  // Assigning over a live connection ends the slot it held, so "a" is gone before the emit.
  moved = signal.connect([&] { calls += 'b'; });
  signal.emit();
  EXPECT_EQ(calls, "b");
}

}  // namespace
}  // namespace orvel
