// The connection registry: negotiation, request counts, removal, notifications, replacement.
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataDestination.h>
#include <Pelta/IPeltaDataSource.h>

#include <functional>
#include <string>

namespace {

using namespace pelta_test;

// Every hook call of every end, in order: "<end> <hook>".
std::vector<std::string> g_log;

// Starts a chain of its own holding code 4242, which the tests look for to tell a hook's refusal
// from the registry's own errors.
IPeltaError* Refusal() {
    IPeltaError* chain = nullptr;
    return IPeltaError::AppendErrorCode(&chain, 99u, 1, IPeltaError::kKindLibrary, 4242);
}

// A source that logs each hook call and can be told to refuse or to offer another source in its
// place. Logging comes before the refusal, so a refused call still shows in g_log.
class Source : public IPeltaDataSource {
public:
    explicit Source(std::string name) : m_name(std::move(name)) {}

    IPeltaError* PeltaAddDataDestinationCheck(IPeltaDataSource** source,
                                              IPeltaDataDestination*) const override {
        g_log.push_back(m_name + " add check");
        // The registry passes the end in by pointer; leaving *source alone keeps this source as
        // the end.
        if (substitute) *source = substitute;
        return refuseAdd ? Refusal() : nullptr;
    }
    IPeltaError* PeltaRemoveDataDestinationCheck(IPeltaDataDestination*) const override {
        g_log.push_back(m_name + " remove check");
        return refuseRemove ? Refusal() : nullptr;
    }
    IPeltaError* PeltaAddedDataDestination(IPeltaDataDestination*) override {
        g_log.push_back(m_name + " added");
        return nullptr;
    }
    IPeltaError* PeltaRemovedDataDestination(IPeltaDataDestination*) override {
        g_log.push_back(m_name + " removed");
        return nullptr;
    }
    // The data calls from here on report success without writing their outputs, because the
    // registry tests need only the hooks above.
    IPeltaError* GetWidth(int*) const override { return nullptr; }
    IPeltaError* GetHeight(int*) const override { return nullptr; }
    IPeltaError* GetFormat(int*) const override { return nullptr; }
    IPeltaError* GetResolution(double*) const override { return nullptr; }
    IPeltaError* GetTransformFlag(bool*) const override { return nullptr; }
    IPeltaError* GetTransformValue(double*) const override { return nullptr; }
    IPeltaError* GetTileSize(int*) const override { return nullptr; }
    IPeltaError* GetPalette(PeltaPalette*) const override { return nullptr; }
    IPeltaError* FindTile(IPeltaTile**, int, int) const override { return nullptr; }
    IPeltaError* FindTileByKey(IPeltaTile**, const PeltaTileKey&) const override { return nullptr; }
    IPeltaError* GetTile(IPeltaTile**, int, int) const override { return nullptr; }
    IPeltaError* GetTileByKey(IPeltaTile**, const PeltaTileKey&) const override { return nullptr; }
    IPeltaError* LockTileData(void**, int, int, void**) const override { return nullptr; }
    IPeltaError* LockTileDataByKey(void**, const PeltaTileKey&, void**) const override { return nullptr; }
    IPeltaError* UnlockTileData(int, int) const override { return nullptr; }
    IPeltaError* UnlockTileDataByKey(const PeltaTileKey&) const override { return nullptr; }
    IPeltaError* BeginRead(PeltaReadIterator*, const PeltaRect&) const override { return nullptr; }
    IPeltaError* ReadTile(void**, PeltaRect*, PeltaRect*, int*, const PeltaReadIterator&, int, int,
                          void**) const override {
        return nullptr;
    }
    IPeltaError* EndReadTile(const PeltaReadIterator&, int, int) const override { return nullptr; }

    // Borrowed, not owned: the source named here must live for as long as the registry may still
    // ask this one.
    IPeltaDataSource* substitute = nullptr;
    bool refuseAdd = false;
    bool refuseRemove = false;

private:
    std::string m_name;
};

// The counterpart of Source for the receiving end, which can also fail after the fact, in the
// added hook, and run a callback while it is being notified.
class Destination : public IPeltaDataDestination {
public:
    explicit Destination(std::string name) : m_name(std::move(name)) {}

    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void*) override {
        g_log.push_back(m_name + " told " + std::to_string(message));
        // Runs before the result is chosen and before the registry goes on, so a test can change
        // connections in the middle of a delivery.
        if (onNotification) onNotification();
        return failNotification ? Refusal() : nullptr;
    }
    IPeltaError* PeltaAddDataSourceCheck(IPeltaDataSource*,
                                         IPeltaDataDestination** destination) const override {
        g_log.push_back(m_name + " add check");
        // Stands in for an end that passes the connection on to another object, as a chain does
        // with its terminus.
        if (substitute) *destination = substitute;
        return nullptr;
    }
    IPeltaError* PeltaRemoveDataSourceCheck(IPeltaDataSource*) const override {
        g_log.push_back(m_name + " remove check");
        return nullptr;
    }
    IPeltaError* PeltaAddedDataSource(IPeltaDataSource*) override {
        g_log.push_back(m_name + " added");
        return failAdded ? Refusal() : nullptr;
    }
    IPeltaError* PeltaRemovedDataSource(IPeltaDataSource*) override {
        g_log.push_back(m_name + " removed");
        return nullptr;
    }

    IPeltaDataDestination* substitute = nullptr;
    // Unlike a refusing check, this failure comes from the added hook, when the connection has
    // already been recorded.
    bool failAdded = false;
    bool failNotification = false;
    std::function<void()> onNotification;

private:
    std::string m_name;
};

// Compares whole lines, so "d added" does not count "d1 added" or "d add check".
int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Each test works on a registry of its own, made process-wide for its time.
class PeltaRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // An assertion, so that a registry that could not be made is not installed in the next
        // step.
        ASSERT_TRUE(Entries(IPeltaConnections::CreateConnections(&registry)).empty());
        // The former registry is kept because TearDown has to put it back for the tests that
        // follow.
        previous = PeltaSetConnectionObject(registry);
        g_log.clear();
    }
    void TearDown() override {
        // Put back first, so that the test's registry is no longer the current one when it is
        // released. The sources and destinations are locals of the test body and are gone by now,
        // so their destructors ran while this registry was still in place.
        PeltaSetConnectionObject(previous);
        registry->Release();
    }

    IPeltaConnections* registry = nullptr;
    IPeltaConnections* previous = nullptr;
};

// Two connects give one record with two requests: the destination count reads 1, stays 1 after the
// first disconnect and reaches 0 only after the second.
TEST_F(PeltaRegistry, ConnectingTwiceMakesOneRecordOfTwoRequests) {
    Source s("s");
    Destination d("d");
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d)).empty());
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 1);
    // The hooks run once for each request, not once for each record, so both ends have been told
    // twice although the count is 1.
    EXPECT_EQ(Count(g_log, "d added"), 2);
    EXPECT_EQ(Count(g_log, "s added"), 2);
    ASSERT_TRUE(Entries(PeltaDataDisconnect(&s, &d)).empty());
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 1);
    EXPECT_EQ(Count(g_log, "d removed"), 1);
    ASSERT_TRUE(Entries(PeltaDataDisconnect(&s, &d)).empty());
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 0);
    EXPECT_EQ(Count(g_log, "s removed"), 2);
    EXPECT_TRUE(Entries(PeltaDataDisconnect(&s, &d)).empty());  // not connected: nothing changes
}

// The chain hands the connection to its terminus, so the record names the terminus. Counting and
// disconnecting through the chain must still arrive at that record.
TEST_F(PeltaRegistry, ASubstitutedEndStillFindsItsConnection) {
    Source s("s");
    Destination chain("chain");
    Destination terminus("terminus");
    chain.substitute = &terminus;
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &chain)).empty());
    EXPECT_EQ(registry->GetDataSource(&terminus), &s);
    int count = 0;
    // Asked about the chain, not the terminus: the registry has to follow the substitution here as
    // well to answer 1.
    ASSERT_TRUE(Entries(PeltaGetDataSourceCount(&chain, &count)).empty());
    EXPECT_EQ(count, 1);
    IPeltaDataDestination* found = nullptr;
    ASSERT_TRUE(Entries(PeltaGetDataDestinations(&s, &found, 1)).empty());
    EXPECT_EQ(found, &terminus);
    ASSERT_TRUE(Entries(PeltaDataDisconnect(&s, &chain)).empty());
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 0);
}

// With two destinations and room for one, the call reports a bad argument but still fills what
// fits, beginning with the first connected.
TEST_F(PeltaRegistry, ATooSmallArrayIsFilledAndReported) {
    Source s("s");
    Destination d1("d1");
    Destination d2("d2");
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d1)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d2)).empty());
    IPeltaDataDestination* found[1] = {};
    EXPECT_EQ(Entries(PeltaGetDataDestinations(&s, found, 1)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(found[0], &d1);
}

// Delivery runs from the last connected to the first, so connecting d1, d2, d3 gives d3, d2, d1.
TEST_F(PeltaRegistry, NotificationsReachDestinationsInReverseOrder) {
    Source s("s");
    Destination d1("d1");
    Destination d2("d2");
    Destination d3("d3");
    for (Destination* d : {&d1, &d2, &d3}) ASSERT_TRUE(Entries(PeltaDataConnect(&s, d)).empty());
    // Drops the lines logged while connecting, so that the whole log can be compared below.
    g_log.clear();
    ASSERT_TRUE(Entries(PeltaSendDataNotification(&s, 5, nullptr)).empty());
    EXPECT_EQ(g_log, (std::vector<std::string>{"d3 told 5", "d2 told 5", "d1 told 5"}));
}

// d3 is told first and disconnects d2 while the delivery is under way. d2 must then be passed
// over, and d1 must still be told exactly once.
TEST_F(PeltaRegistry, ADestinationDisconnectedDuringANotificationIsNotTold) {
    Source s("s");
    Destination d1("d1");
    Destination d2("d2");
    Destination d3("d3");
    for (Destination* d : {&d1, &d2, &d3}) ASSERT_TRUE(Entries(PeltaDataConnect(&s, d)).empty());
    d3.onNotification = [&] { Entries(PeltaDataDisconnect(&s, &d2)); };
    g_log.clear();
    ASSERT_TRUE(Entries(PeltaSendDataNotification(&s, 0, nullptr)).empty());
    EXPECT_EQ(Count(g_log, "d2 told 0"), 0);
    EXPECT_EQ(Count(g_log, "d1 told 0"), 1);
}

// d2 was connected last and is told first; its failure comes back to the sender, and d1 is never
// reached.
TEST_F(PeltaRegistry, AFailingDestinationEndsTheDelivery) {
    Source s("s");
    Destination d1("d1");
    Destination d2("d2");
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d1)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d2)).empty());
    d2.failNotification = true;
    g_log.clear();
    EXPECT_EQ(Entries(PeltaSendDataNotification(&s, 3, nullptr)), LibraryCode(4242));
    // Comparing the whole log, not just counting d2's line, is what shows that d1 was not told.
    EXPECT_EQ(g_log, (std::vector<std::string>{"d2 told 3"}));
}

// Forgetting works request by request: a pair connected three times goes through both checks and
// both removed hooks three times.
TEST_F(PeltaRegistry, ForgettingASourceRemovesEveryRequest) {
    Source s("s");
    Destination d("d");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d)).empty());
    // Cleared after connecting, so that the counts below cover the forgetting alone.
    g_log.clear();
    ASSERT_TRUE(Entries(PeltaForgetDataSource(&s)).empty());
    for (const char* hook : {"d remove check", "s remove check", "d removed", "s removed"}) {
        EXPECT_EQ(Count(g_log, hook), 3) << hook;
    }
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 0);
}

// Replacing a source moves its destinations over in their order. Replacing d1 by d2 then meets an
// existing connection of d2 to the same source, and the two are merged.
TEST_F(PeltaRegistry, ReplacingASourceCarriesItsConnectionsOver) {
    Source old("old");
    Source fresh("fresh");
    Destination d1("d1");
    Destination d2("d2");
    ASSERT_TRUE(Entries(PeltaDataConnect(&old, &d1)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(&old, &d2)).empty());
    ASSERT_TRUE(Entries(PeltaReplaceDataSource(&old, &fresh)).empty());
    // The replaced source must be left with no connections, or its destinations would be linked to
    // both.
    EXPECT_EQ(registry->GetDataDestinationCount(&old), 0);
    IPeltaDataDestination* found[2] = {};
    ASSERT_TRUE(Entries(PeltaGetDataDestinations(&fresh, found, 2)).empty());
    EXPECT_EQ(found[0], &d1);
    EXPECT_EQ(found[1], &d2);
    ASSERT_TRUE(Entries(PeltaReplaceDataDestination(&d1, &d2)).empty());
    EXPECT_EQ(registry->GetDataSourceCount(&d1), 0);
    EXPECT_EQ(registry->GetDataSourceCount(&d2), 1);  // one record of two requests
}

// A refusal in a check leaves the registry as it was, for connecting (the count stays 0) and for
// disconnecting (it stays 1). A failure in the added hook is reported too, but comes too late to
// prevent the record.
TEST_F(PeltaRegistry, RefusalsChangeNothing) {
    Source s("s");
    Destination d("d");
    s.refuseAdd = true;
    EXPECT_EQ(Entries(PeltaDataConnect(&s, &d)), LibraryCode(4242));
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 0);
    s.refuseAdd = false;
    // This connect succeeds and logs the only "s added" line that the last check of the test
    // expects.
    ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d)).empty());
    s.refuseRemove = true;
    EXPECT_EQ(Entries(PeltaDataDisconnect(&s, &d)), LibraryCode(4242));
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 1);
    s.refuseRemove = false;
    ASSERT_TRUE(Entries(PeltaDataDisconnect(&s, &d)).empty());
    // The destination is told before the source, so its failure here keeps the source's added hook
    // from running.
    d.failAdded = true;
    EXPECT_EQ(Entries(PeltaDataConnect(&s, &d)), LibraryCode(4242));
    EXPECT_EQ(registry->GetDataDestinationCount(&s), 1);  // recorded all the same
    EXPECT_EQ(Count(g_log, "s added"), 1);                // the source is not told of it
    d.failAdded = false;
}

// a offers b and b offers a, so following the substitutions would never settle. The registry has
// to give up with a bad argument and record nothing.
TEST_F(PeltaRegistry, EndsThatKeepSubstitutingEachOtherAreRefused) {
    Source a("a");
    Source b("b");
    Destination d("d");
    a.substitute = &b;
    b.substitute = &a;
    EXPECT_EQ(Entries(PeltaDataConnect(&a, &d)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(registry->GetDataDestinationCount(&a), 0);
    // b is destroyed before a, so the links are cut while both still exist and a is not left
    // pointing at a dead object.
    a.substitute = b.substitute = nullptr;
}

// Calls that act on connections refuse a null end with a bad argument, whereas asking for the
// count of a null end succeeds and gives 0.
TEST_F(PeltaRegistry, NullEndsAreRefused) {
    Source s("s");
    Destination d("d");
    // All seven calls are made while the list is built, before the first result is checked, so
    // none depends on the outcome of an earlier check.
    for (IPeltaError* failure :
         {PeltaDataConnect(nullptr, &d), PeltaDataConnect(&s, nullptr), PeltaDataDisconnect(nullptr, &d),
          PeltaForgetDataSource(nullptr), PeltaForgetDataDestination(nullptr),
          PeltaReplaceDataSource(&s, nullptr), PeltaSendDataNotification(nullptr, 0, nullptr)}) {
        EXPECT_EQ(Entries(failure), LibraryCode(kPeltaCodeBadArgument));
    }
    // Starts at -1 so that the 0 below can only have been written by the call.
    int count = -1;
    ASSERT_TRUE(Entries(PeltaGetDataSourceCount(nullptr, &count)).empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PeltaSetConnectionObject(nullptr), registry);  // refused: the current one stays
    EXPECT_EQ(PeltaGetConnectionObject(), registry);
}

// The source's life ends with the inner block, and that alone must remove it from both
// destinations, without any disconnect.
TEST_F(PeltaRegistry, ADestroyedSourceLeavesEveryConnection) {
    Destination d1("d1");
    Destination d2("d2");
    {
        Source s("s");
        ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d1)).empty());
        ASSERT_TRUE(Entries(PeltaDataConnect(&s, &d2)).empty());
    }
    EXPECT_EQ(registry->GetDataSourceCount(&d1), 0);
    EXPECT_EQ(registry->GetDataSourceCount(&d2), 0);
}

// Uses no fixture because it exercises the switch of the process-wide registry itself. Releasing
// `made` while it is current must bring the former registry back, and `made` may not be used
// afterwards.
TEST(PeltaRegistries, ReleasingTheProcessWideRegistryBringsTheStaticOneBack) {
    IPeltaConnections* original = PeltaGetConnectionObject();
    IPeltaConnections* made = nullptr;
    ASSERT_TRUE(Entries(IPeltaConnections::CreateConnections(&made)).empty());
    // The call returns the registry that was in place before, which is what lets a caller restore
    // it.
    EXPECT_EQ(PeltaSetConnectionObject(made), original);
    EXPECT_EQ(PeltaGetConnectionObject(), made);
    made->Release();
    EXPECT_EQ(PeltaGetConnectionObject(), original);
    original->Release();  // the static registry stays
    EXPECT_EQ(PeltaGetConnectionObject(), original);
}

}  // namespace
