// Filter chains: client filters run over a real picture, links between the termini and the
// filters, notifications along the chain, jobs that fail and start again, bad input.
#include "PeltaNetpbm.h"
#include "PeltaTestFilters.h"
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaFilterChain.h>

#include <memory>

namespace {

using namespace pelta_test;

// The complete entry lists a refusal must produce. Comparing against them checks the code as well
// as the fact that the call failed.
const std::vector<ChainEntry> kRefused = LibraryCode(kPeltaCodeBadArgument);
const std::vector<ChainEntry> kUnknownJob = LibraryCode(kPeltaCodeUnknownJob);

// The caller owns the chain and has to release it. EXPECT does not stop on failure, so a failed
// creation is reported here and whatever the call left in the pointer is returned.
IPeltaFilterChain* MakeChain(IPeltaManager* manager) {
    IPeltaFilterChain* chain = nullptr;
    EXPECT_TRUE(Entries(manager->CreateFilterChain(&chain)).empty());
    return chain;
}

// Hears notifications: who sent them and which.
class Listener : public IPeltaDataDestination {
public:
    // Equality compares the source by address, so a test can tell the output terminus from the
    // chain itself even when both send the same message.
    struct Heard {
        IPeltaDataSource* source;
        int message;
        bool operator==(const Heard&) const = default;
    };
    // Null means no error, so hearing a notification never makes the sender's call fail.
    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void*) override {
        heard.push_back({source, message});
        return nullptr;
    }
    std::vector<Heard> heard;
};

// The chain's ends as the registry sees them around one filter.
std::vector<IPeltaDataSource*> SourcesOf(IPeltaDataDestination* destination) {
    // The registry wants an array of the right size, so the count is asked first. With a count of
    // 0 the second call is skipped, since data() of an empty vector may be null.
    int count = 0;
    EXPECT_TRUE(Entries(PeltaGetDataSourceCount(destination, &count)).empty());
    std::vector<IPeltaDataSource*> sources(static_cast<std::size_t>(count));
    if (count) {
        EXPECT_TRUE(Entries(PeltaGetDataSources(destination, sources.data(), count)).empty());
    }
    return sources;
}

// The mirror of SourcesOf, looking downstream. The order is the registry's own.
std::vector<IPeltaDataDestination*> DestinationsOf(IPeltaDataSource* source) {
    int count = 0;
    EXPECT_TRUE(Entries(PeltaGetDataDestinationCount(source, &count)).empty());
    std::vector<IPeltaDataDestination*> destinations(static_cast<std::size_t>(count));
    if (count) {
        EXPECT_TRUE(Entries(PeltaGetDataDestinations(source, destinations.data(), count)).empty());
    }
    return destinations;
}

// "in" for the input terminus, "out" for the output terminus, else the filter's name.
std::string NameOf(const IPeltaFilterChain* chain, const void* end) {
    // A cast from void* adjusts no address, so `end` must have been an IPeltaFilter* when it was
    // passed. That is why Links uses dynamic_cast on sources and destinations first: they are
    // other base classes, possibly at other offsets. `end` must not be null either.
    const auto* filter = static_cast<const IPeltaFilter*>(end);
    // Both termini have the type "term". The input terminus shares its id with the chain, and that
    // alone tells the two apart.
    if (filter->GetType() == PeltaFourCC("term")) return filter->GetId() == chain->GetId() ? "in" : "out";
    return filter->GetName();
}

// Every link of the chain, read back from the registry: "in>a", "a>b", "b>out".
std::vector<std::string> Links(IPeltaFilterChain* chain) {
    // Stays empty for a chain without filters: the link between the two termini is not listed.
    std::vector<std::string> links;
    for (int index = 0; index < chain->GetFilterCount(); ++index) {
        IPeltaFilter* filter = chain->GetFilter(index);
        // Each filter reports only its incoming links, so a link between two filters is listed
        // once. For a, b this gives "in>a" and then "a>b".
        for (IPeltaDataSource* source : SourcesOf(filter))
            links.push_back(NameOf(chain, dynamic_cast<IPeltaFilter*>(source)) + ">" + filter->GetName());
        // Only the last filter also reports its outgoing links, which adds "b>out". A stray
        // outgoing link of an earlier filter does not show up here unless it leads to another
        // filter of the chain.
        if (index == chain->GetFilterCount() - 1)
            for (IPeltaDataDestination* next : DestinationsOf(filter))
                links.push_back(std::string(filter->GetName()) + ">" +
                                NameOf(chain, dynamic_cast<IPeltaFilter*>(next)));
    }
    return links;
}

// Members are destroyed in reverse order: the filters go before the chain, and the log they write
// to goes last. The filters here are not heap objects, so they are inserted without a deleter.
class PeltaChain : public ::testing::Test {
protected:
    CallLog log;
    TempFolder folder;
    Released<IPeltaManager> manager{MakeManager(folder, 16, 65536)};
    Released<IPeltaFilterChain> chain{MakeChain(manager.get())};
    ClientFilter a{"a", Invert, &log, 1};
    ClientFilter b{"b", Invert, &log, 2};
    ClientFilter c{"c", Invert, &log, 3};

    // The chain has to let go of a, b and c while they still exist, and they would be destroyed
    // before it. Setting the pointer to null keeps the holder from releasing the chain again. The
    // call does not check for null, so a test that releases the chain itself must put a new one in
    // its place.
    void TearDown() override { chain.object->Release(), chain.object = nullptr; }
};

TEST_F(PeltaChain, NamesItselfAfterItsInputTerminus) {
    EXPECT_STREQ(chain->GetName(), "Filter Chain");
    EXPECT_EQ(chain->GetType(), 0x6663686Eu);
    EXPECT_EQ(chain->GetManager(), manager.get());
    EXPECT_TRUE(chain->IsEnabled());
    EXPECT_EQ(chain->GetFilterCount(), 0);
}

TEST_F(PeltaChain, InsertsAtTheFrontTheEndAndBetween) {
    // -1 appends. In an empty chain the filter ends up between the two termini.
    ASSERT_TRUE(Entries(chain->InsertFilter(&b, -1)).empty());
    EXPECT_EQ(Links(chain.get()), (std::vector<std::string>{"in>b", "b>out"}));
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, 0)).empty());
    // The index is the position the new filter takes: with a, b in the chain, 1 puts c before b
    // and moves b to index 2.
    ASSERT_TRUE(Entries(chain->InsertFilter(&c, 1)).empty());
    EXPECT_EQ(Links(chain.get()), (std::vector<std::string>{"in>a", "a>c", "c>b", "b>out"}));
    EXPECT_EQ(chain->IndexOfFilter(&c), 1);
    EXPECT_EQ(chain->FindFilterByType(ClientFilter::kType, 2), 2);
    // b was made with the number 2 and now stands at index 2. No filter was made with 9, so that
    // search gives -1.
    EXPECT_EQ(chain->FindFilter(ClientFilter::kType, 2), 2);
    EXPECT_EQ(chain->FindFilter(ClientFilter::kType, 9), -1);
    EXPECT_EQ(chain->GetFilterSource(0), static_cast<IPeltaDataSource*>(&a));
    EXPECT_EQ(chain->GetFilterDestination(2), static_cast<IPeltaDataDestination*>(&b));

    IPeltaFilter* removed = nullptr;
    // Removal hands the filter back, closes the gap with a > b and leaves c without links on
    // either side, ready to be inserted again.
    ASSERT_TRUE(Entries(chain->RemoveFilter(1, &removed)).empty());
    EXPECT_EQ(removed, &c);
    EXPECT_EQ(Links(chain.get()), (std::vector<std::string>{"in>a", "a>b", "b>out"}));
    EXPECT_TRUE(SourcesOf(&c).empty());
    EXPECT_TRUE(DestinationsOf(&c).empty());
}

TEST_F(PeltaChain, IndicesOutsideTheChainAreRefused) {
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&b, -1)).empty());
    // With two filters the valid indices are 0 and 1. The values lie just outside and far outside
    // at both ends; -1 means "append" for insertion only.
    for (int index : {-5, -1, 2, 7}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(chain->GetFilter(index), nullptr);
        EXPECT_EQ(chain->GetFilterSource(index), nullptr);
        EXPECT_EQ(chain->GetFilterDestination(index), nullptr);
        // Starts as a real filter, so that null afterwards shows the refused call cleared it.
        IPeltaFilter* removed = &c;
        EXPECT_EQ(Entries(chain->RemoveFilter(index, &removed)), kRefused);
        EXPECT_EQ(removed, nullptr);
        EXPECT_EQ(Entries(chain->DeleteFilter(index)), kRefused);
        // The index is tried as the second end of a range here and as the first end in the next
        // call; either one outside the chain is enough for a refusal.
        EXPECT_EQ(Entries(chain->ApplyRange1(nullptr, nullptr, 0, index)), kRefused);
        EXPECT_EQ(Entries(chain->ApplyRange3(nullptr, index, 0)), kRefused);
        // Insertion also accepts the position just past the last filter, so the index is raised by
        // one: -5, 2 and 7 become -4, 3 and 8. -1 is skipped because it would become 0, a valid
        // position.
        if (index != -1) {
            EXPECT_EQ(Entries(chain->InsertFilter(&c, index + 1)), kRefused) << "past the end";
        }
    }
    // Null filters, a filter already in the chain and the chain itself.
    EXPECT_EQ(Entries(chain->InsertFilter(nullptr, 0)), kRefused);
    // Position 2 would be valid for another filter, so the refusal is due to a being in the chain
    // already.
    EXPECT_EQ(Entries(chain->InsertFilter(&a, 2)), kRefused);
    // The chain is itself a filter, so the types allow this call and only a check at run time can
    // refuse it.
    EXPECT_EQ(Entries(chain->InsertFilter(chain.get(), 0)), kRefused);
    EXPECT_EQ(chain->IndexOfFilter(&c), -1);
    EXPECT_EQ(chain->FindFilterByType(ClientFilter::kType, -3), -1);
    EXPECT_EQ(Links(chain.get()), (std::vector<std::string>{"in>a", "a>b", "b>out"}));
}

// A link the registry refuses leaves the links as they were.
TEST_F(PeltaChain, RefusedLinksLeaveTheChainAsItWas) {
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&b, -1)).empty());
    const auto before = Links(chain.get());
    // c refuses a: the link a > c cannot be made.
    c.refuses = [this](const IPeltaFilter* source) { return source == &a; };
    // Putting c at 1 replaces a > b by two links, a > c and c > b. Here the first of them is
    // refused.
    EXPECT_EQ(Entries(chain->InsertFilter(&c, 1)), LibraryCode(4711));
    EXPECT_EQ(Links(chain.get()), before);
    // Links does not read the destinations of a, so a leftover a > c would be seen only from the
    // side of c.
    EXPECT_TRUE(SourcesOf(&c).empty());
    // c accepts a, but b refuses c: the link c > b cannot be made.
    c.refuses = nullptr;
    // Now only the second link is refused. The accepted link a > c must not survive, and a > b
    // must be in place again.
    b.refuses = [this](const IPeltaFilter* source) { return source == &c; };
    EXPECT_EQ(Entries(chain->InsertFilter(&c, 1)), LibraryCode(4711));
    EXPECT_EQ(Links(chain.get()), before);
    EXPECT_TRUE(DestinationsOf(&c).empty());
    EXPECT_EQ(chain->GetFilterCount(), 2);
    // b refuses the input terminus: removing a cannot link in > b.
    b.refuses = [](const IPeltaFilter* source) { return source->GetType() == PeltaFourCC("term"); };
    IPeltaFilter* removed = nullptr;
    EXPECT_EQ(Entries(chain->RemoveFilter(0, &removed)), LibraryCode(4711));
    EXPECT_EQ(removed, nullptr);
    EXPECT_EQ(Links(chain.get()), before);
    EXPECT_EQ(chain->GetFilter(0), &a);
}

// The deleter receives nothing but the filter, so the list it fills has to be global. Tests clear
// it before they count on it; the pointers in it are for comparing only, as their filters are
// gone.
std::vector<IPeltaFilter*> g_deleted;
void DeleteFilterRecorded(IPeltaFilter* filter) {
    g_deleted.push_back(filter);
    delete filter;
}

TEST_F(PeltaChain, DeletesThroughTheDeleterAndOnlyWithOne) {
    g_deleted.clear();
    auto* owned = new ClientFilter("owned", Invert, &log);
    ASSERT_TRUE(Entries(chain->InsertFilterWithDeleter(owned, DeleteFilterRecorded, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, -1)).empty());
    // The filter without a deleter is taken out and unlinked just the same; only its destruction
    // is left to its owner.
    ASSERT_TRUE(Entries(chain->DeleteFilter(1)).empty());  // a has no deleter: it stays alive
    EXPECT_TRUE(g_deleted.empty());
    EXPECT_TRUE(SourcesOf(&a).empty());
    ASSERT_TRUE(Entries(chain->DeleteFilter(0)).empty());
    EXPECT_EQ(g_deleted, std::vector<IPeltaFilter*>{owned});  // the whole 64-bit pointer

    // A chain released with filters destroys those with a deleter, last first, and unlinks the rest.
    auto* first = new ClientFilter("first", Invert, &log);
    auto* last = new ClientFilter("last", Invert, &log);
    g_deleted.clear();
    ASSERT_TRUE(Entries(chain->InsertFilterWithDeleter(first, DeleteFilterRecorded, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilterWithDeleter(last, DeleteFilterRecorded, -1)).empty());
    // Released here and not in TearDown, so that the order of destruction can be checked inside
    // the test. TearDown then needs a chain to release, hence the new one.
    chain.object->Release();
    chain.object = MakeChain(manager.get());
    EXPECT_EQ(g_deleted, (std::vector<IPeltaFilter*>{last, first}));
    EXPECT_TRUE(SourcesOf(&a).empty());
    EXPECT_TRUE(DestinationsOf(&a).empty());
}

TEST_F(PeltaChain, ConnectingTheChainConnectsItsTermini) {
    Listener listener;
    ASSERT_TRUE(Entries(PeltaDataConnect(chain.get(), &listener)).empty());
    const auto sources = SourcesOf(&listener);
    ASSERT_EQ(sources.size(), 1u);
    // The connection was made with the chain, yet the listener's source is the output terminus:
    // the chain passes the connection on to its end.
    EXPECT_EQ(NameOf(chain.get(), dynamic_cast<IPeltaFilter*>(sources[0])), "out");
    EXPECT_EQ(DestinationsOf(chain.get()).size(), 1u) << "the chain still counts the connection";
    ASSERT_TRUE(Entries(PeltaDataDisconnect(chain.get(), &listener)).empty());
    EXPECT_TRUE(SourcesOf(&listener).empty());

    // An empty chain passes its input through.
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, 0x08060201, 640, 480));
    // Starts as a filter, so that null afterwards shows there was no input before.
    IPeltaDataSource* previous = &a;
    ASSERT_TRUE(Entries(chain->SetInput(image.get(), &previous)).empty());
    EXPECT_EQ(previous, nullptr);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Entries(chain->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    Released<IPeltaImage> other(MakeImage(manager.get(), 0, 0x08060201, 20, 10));
    // Replacing the input hands back the old one, and the size follows the new image at once, with
    // no job run.
    ASSERT_TRUE(Entries(chain->SetInput(other.get(), &previous)).empty());
    EXPECT_EQ(previous, image.get());
    ASSERT_TRUE(Entries(chain->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 20);
    EXPECT_EQ(Entries(chain->SetInput(nullptr, &previous)), kRefused);
    ASSERT_TRUE(Entries(chain->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 20) << "a refused input leaves the one it had";
    chain.object->Release();  // before the images it is connected to
    chain.object = MakeChain(manager.get());
}

// A source's change travels through the input terminus and the filters to the output
// terminus, which tells the chain's destinations, last connected first, as their source.
TEST_F(PeltaChain, NotificationsTravelAlongTheChain) {
    Released<IPeltaImage> image(MakeImage(manager.get(), 0, 0x08060201, 64, 64));
    ASSERT_TRUE(Entries(chain->InsertFilter(&a, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&b, -1)).empty());
    ASSERT_TRUE(Entries(chain->SetInput(image.get(), nullptr)).empty());
    Listener first;
    Listener second;
    ASSERT_TRUE(Entries(PeltaDataConnect(chain.get(), &first)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(chain.get(), &second)).empty());
    // The output terminus is found through the registry, as the source the listener was linked to.
    IPeltaDataSource* output = SourcesOf(&first)[0];
    // One change at the image is passed on by a, then by b, and reaches each listener once, with
    // the output terminus as its sender.
    ASSERT_TRUE(Entries(image->SetResolution(150.0)).empty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:notified", "b:notified"}));
    EXPECT_EQ(first.heard, (std::vector<Listener::Heard>{{output, kPeltaResolutionChanged}}));
    EXPECT_EQ(second.heard, first.heard);

    // A filter enabled or disabled with notify tells the chain's destinations too; so does the chain.
    first.heard.clear();
    ASSERT_TRUE(Entries(b.SetEnabled(false, true)).empty());
    EXPECT_EQ(first.heard, (std::vector<Listener::Heard>{{output, kPeltaFilterEnabledChanged}}));
    first.heard.clear();
    // Unlike a filter's change, this one arrives with the chain itself as the source, not the
    // output terminus.
    ASSERT_TRUE(Entries(chain->SetEnabled(false, true)).empty());
    EXPECT_FALSE(chain->IsEnabled());
    EXPECT_EQ(first.heard, (std::vector<Listener::Heard>{{chain.get(), kPeltaFilterEnabledChanged}}));
    // The image and both listeners are locals and would be gone before TearDown, so the chain that
    // is linked to them has to go first.
    chain.object->Release();
    chain.object = MakeChain(manager.get());
}

TEST_F(PeltaChain, PairsRunForwardAndBackwardOverTheFilters) {
    for (ClientFilter* filter : {&a, &b, &c}) ASSERT_TRUE(Entries(chain->InsertFilter(filter, -1)).empty());
    ASSERT_TRUE(Entries(chain->Forward1(nullptr, nullptr, nullptr, 0)).empty());
    ASSERT_TRUE(Entries(chain->Backward3(nullptr, nullptr, 0)).empty());
    // Both ends are included and their order gives the direction: 0 to 1 runs a, b with the
    // forward call, and 2 to 1 in the next line runs c, b with the backward call.
    ASSERT_TRUE(Entries(chain->ApplyRange2(nullptr, nullptr, 0, 1)).empty());
    ASSERT_TRUE(Entries(chain->ApplyRange4(nullptr, 2, 1)).empty());
    // Equal ends run no filter: the call succeeds and adds nothing to the log below.
    ASSERT_TRUE(Entries(chain->ApplyRange1(nullptr, nullptr, 1, 1)).empty());
    int third = 0;
    ASSERT_TRUE(Entries(chain->Forward2(nullptr, nullptr, &third, 0)).empty());  // not for the chain
    // A last argument other than 0 has the same effect as the non-null third argument above:
    // success, with no filter called. The log therefore ends with the ranges.
    ASSERT_TRUE(Entries(chain->Backward4(nullptr, nullptr, 1)).empty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:F1", "b:F1", "c:F1", "c:B3", "b:B3", "a:B3", "a:F2",
                                                   "b:F2", "c:B4", "b:B4"}));
    log.calls.clear();
    // The failure of b is returned as it is, c is not reached, and a is not called again to undo
    // its part.
    b.failPairs = true;
    EXPECT_EQ(Entries(chain->Forward1(nullptr, nullptr, nullptr, 0)), LibraryCode(4714));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:F1", "b:F1"}));
}

TEST_F(PeltaChain, JobHandlesItDoesNotHoldAreRefused) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, 0x08060201, 30, 30));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle ended = 0;
    ASSERT_TRUE(Entries(chain->BeginJob(&ended, sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(chain->EndJob(ended)).empty());
    // Three kinds of handle the chain does not hold: zero, one whose job has ended, and one far
    // beyond the last given out.
    for (PeltaJobHandle handle : {PeltaJobHandle{0}, ended, ended + 1000}) {
        int done = -1;
        EXPECT_EQ(Entries(chain->StepJob(handle, &done, nullptr)), kUnknownJob);
        // An unknown job leaves the caller's progress value untouched.
        EXPECT_EQ(done, -1);
        EXPECT_EQ(Entries(chain->QueryJob(handle, nullptr, nullptr, nullptr)), kUnknownJob);
        EXPECT_EQ(Entries(chain->EndJob(handle)), kUnknownJob);
    }
    // BeginJob differs from StepJob here: it sets the handle to 0 even when it refuses, so the 5
    // must not survive.
    PeltaJobHandle job = 5;
    IPeltaDataSource* none[] = {nullptr};
    EXPECT_EQ(Entries(chain->BeginJob(&job, nullptr, 1, destination.get())), kRefused);
    EXPECT_EQ(job, 0u);
    EXPECT_EQ(Entries(chain->BeginJob(&job, none, 1, destination.get())), kRefused);
    EXPECT_EQ(Entries(chain->BeginJob(&job, sources, 0, destination.get())), kRefused);
    EXPECT_EQ(Entries(chain->BeginJob(&job, sources, 1, nullptr)), kRefused);
    EXPECT_EQ(Entries(chain->BeginJob(nullptr, sources, 1, destination.get())), kRefused);
}

// A registry that refuses every connection and answers the rest from a registry of its own.
class RefusingConnections : public IPeltaConnections {
public:
    // The inner registry is made for this object and released in its destructor. Connect does not
    // pass anything on, so no link gets into it that way.
    RefusingConnections() { pelta::Drop(IPeltaConnections::CreateConnections(&m_inner)); }
    ~RefusingConnections() { m_inner->Release(); }
    // Does nothing, because the object lives on the test's stack and must not be destroyed by
    // whoever holds it as the registry.
    void Release() override {}
    IPeltaError* Connect(IPeltaDataSource*, IPeltaDataDestination*) override {
        // The code 4715 is used nowhere else in these tests, so finding it in the result shows
        // that the error came from this refusal.
        return pelta::Failure(0, 4715);
    }
    IPeltaError* Disconnect(IPeltaDataSource* s, IPeltaDataDestination* d) override {
        return m_inner->Disconnect(s, d);
    }
    IPeltaError* ForgetDataSource(IPeltaDataSource* s) override { return m_inner->ForgetDataSource(s); }
    IPeltaError* ForgetDataDestination(IPeltaDataDestination* d) override {
        return m_inner->ForgetDataDestination(d);
    }
    IPeltaError* ReplaceDataSource(IPeltaDataSource* o, IPeltaDataSource* n) override {
        return m_inner->ReplaceDataSource(o, n);
    }
    IPeltaError* ReplaceDataDestination(IPeltaDataDestination* o, IPeltaDataDestination* n) override {
        return m_inner->ReplaceDataDestination(o, n);
    }
    IPeltaError* SendDataNotification(IPeltaDataSource* s, int m, void* d) override {
        return m_inner->SendDataNotification(s, m, d);
    }
    int GetDataSourceCount(IPeltaDataDestination* d) override { return m_inner->GetDataSourceCount(d); }
    IPeltaError* GetDataSources(IPeltaDataDestination* d, IPeltaDataSource** s, int n) override {
        return m_inner->GetDataSources(d, s, n);
    }
    IPeltaDataSource* GetDataSource(IPeltaDataDestination* d) override { return m_inner->GetDataSource(d); }
    int GetDataDestinationCount(IPeltaDataSource* s) override { return m_inner->GetDataDestinationCount(s); }
    IPeltaError* GetDataDestinations(IPeltaDataSource* s, IPeltaDataDestination** d, int n) override {
        return m_inner->GetDataDestinations(s, d, n);
    }

private:
    IPeltaConnections* m_inner = nullptr;
};

TEST(PeltaChainMaking, AFailedLinkOfTheTerminiIsReported) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 4, 65536));
    RefusingConnections refusing;
    // Swapped in only after the manager exists, so that the refusal hits the making of the chain.
    // The call returns the registry it replaces.
    IPeltaConnections* previous = PeltaSetConnectionObject(&refusing);
    IPeltaFilterChain* chain = nullptr;
    const auto failure = Entries(manager->CreateFilterChain(&chain));
    // Put back before anything is checked, and before `refusing` goes out of scope, so that
    // neither the manager's release nor later tests use a destroyed registry.
    PeltaSetConnectionObject(previous);
    EXPECT_EQ(failure, LibraryCode(4715));
    // A chain whose termini could not be linked is not handed out, so there is nothing for the
    // caller to release.
    EXPECT_EQ(chain, nullptr);
    EXPECT_EQ(Entries(manager->CreateFilterChain(nullptr)), kRefused);
}

}  // namespace
