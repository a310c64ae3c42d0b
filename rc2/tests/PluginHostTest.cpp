// Dispatch through hosts and the class registry: order, duplicates, unknown names, reloads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Rc2/OvPluginHost.h"
#include "Rc2/Rc2PluginClasses.h"
#include "orvel/ui/view.h"

namespace {

// Scripts one Probe: the type it claims, whether it accepts an object, and the code it hands back.
// With the defaults, a probe accepts and answers 0.
struct Behaviour {
    std::string type;
    bool accepts = true;
    std::int32_t result = 0;
};

// Keyed by the Id of the Probe. The probes read it with operator[], so asking about an Id without
// a script inserts a default entry instead of failing.
std::map<int, Behaviour> g_behaviour;
// Counts constructor runs by Id. The tests compare the whole map, so a class that was not
// instantiated has to be absent; an entry of 0 would make the comparison fail.
std::map<int, int> g_made;
std::vector<std::string> g_journal;

// The Id makes each probe a distinct C++ class, which the registry can hold apart. Instances keep
// no state: they look up g_behaviour on every call, so a script set after construction still takes
// effect.
template <int Id>
class Probe : public OvPluginClient {
public:
    // Runs for DerivedProbe too and counts it under 1. That is why the subclass case expects two
    // constructions and two "isTarget 1" entries.
    Probe() { ++g_made[Id]; }
    std::string pluginType() const override { return g_behaviour[Id].type; }
    bool isTarget(orvel::ui::Object&) override {
        g_journal.push_back("isTarget " + std::to_string(Id));
        return g_behaviour[Id].accepts;
    }
    std::int32_t executeWithObject(orvel::ui::Object&, OvPluginHost&, OvContextInfo*) override {
        g_journal.push_back("execute " + std::to_string(Id));
        return g_behaviour[Id].result;
    }
};

// A subclass is a class of its own: an instance of it does not stand for its base.
class DerivedProbe : public Probe<1> {};

// Each N yields its own type string and its own static counter. Registrations last as long as the
// process, so every test here that uses a TestHost takes a number of its own.
template <int N>
class TestHost : public OvTypedPluginHost<TestHost<N>> {
public:
    static inline const std::string kPluginType = "test host " + std::to_string(N);
    // SetUp does not reset this counter, so a test that expects an exact value needs an N no other
    // test touches.
    static inline int defaultsRun = 0;
    static void defaultPlugins() { ++defaultsRun; }
};

class PluginHostTest : public testing::Test {
protected:
    // Runs before each test. The three globals are emptied so that journal and counts start fresh;
    // the class definitions are simply repeated under the same names.
    void SetUp() override {
        g_behaviour.clear();
        g_made.clear();
        g_journal.clear();
        Rc2DefinePluginClass<Probe<1>>("Probe1");
        Rc2DefinePluginClass<Probe<2>>("Probe2");
        Rc2DefinePluginClass<Probe<3>>("Probe3");
        Rc2DefinePluginClass<DerivedProbe>("DerivedProbe");
        // A second name for a class already listed under another name.
        Rc2DefinePluginClass<Probe<2>>("Probe2Alias");
    }
    orvel::ui::View view;
};

// One row of the dispatch table: what is registered and scripted, then the expected result, calls
// and constructions. `made` may list probes missing from `journal`, since being instantiated and
// being asked are separate things.
struct DispatchCase {
    const char* name;
    std::vector<std::optional<std::string>> registered;  // in order
    std::map<int, Behaviour> behaviour;
    std::int32_t result;
    std::vector<std::string> journal;
    std::map<int, int> made;
};

}  // namespace

TEST_F(PluginHostTest, DispatchesToTheFirstRegisteredPluginThatAccepts) {
    using H = TestHost<1>;
    // Stands in the rows for "the type of the host under test". The loop swaps it for a type
    // unique to the row; a different text such as "other" is left alone and so keeps not matching.
    const std::string type = H::kPluginType;
    const std::vector<DispatchCase> cases = {
        {"first registered wins over a later one that also accepts",
         {"Probe1", "Probe2"},
         {{1, {type, true, 11}}, {2, {type, true, 22}}},
         11,
         {"isTarget 1", "execute 1"},
         {{1, 1}, {2, 1}}},
        {"a plug-in that refuses is passed over",
         {"Probe1", "Probe2"},
         {{1, {type, false, 11}}, {2, {type, true, 22}}},
         22,
         {"isTarget 1", "isTarget 2", "execute 2"},
         {{1, 1}, {2, 1}}},
        {"a plug-in of another type is never asked",
         {"Probe1", "Probe2"},
         {{1, {"other", true, 11}}, {2, {type, true, 22}}},
         22,
         {"isTarget 2", "execute 2"},
         {{1, 1}, {2, 1}}},
        {"none accepts: 0", {"Probe1"}, {{1, {type, false, 11}}}, 0, {"isTarget 1"}, {{1, 1}}},
        {"a name twice, \"\" and none change nothing",
         {"Probe1", "", std::nullopt, "Probe1"},
         {{1, {type, true, 11}}},
         11,
         {"isTarget 1", "execute 1"},
         {{1, 1}}},
        {"an unknown name is skipped",
         {"NoSuchPlugin", "Probe2"},
         {{2, {type, true, 22}}},
         22,
         {"isTarget 2", "execute 2"},
         {{2, 1}}},
        {"two names of one class give one instance",
         {"Probe2", "Probe2Alias"},
         {{2, {type, true, 22}}},
         22,
         {"isTarget 2", "execute 2"},
         {{2, 1}}},
        {"a subclass's instance does not stand for its base",
         {"DerivedProbe", "Probe1"},
         {{1, {type, false, 11}}},
         0,
         {"isTarget 1", "isTarget 1"},
         {{1, 2}}},
        {"failure codes are handed up unchanged",
         {"Probe3"},
         {{3, {type, true, kRc2NoTitleAccessors}}},
         kRc2NoTitleAccessors,
         {"isTarget 3", "execute 3"},
         {{3, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A type of its own per case: the registry lives as long as the process.
        const std::string caseType = type + " " + c.name;
        // Copied, so that the renaming below leaves the table itself unchanged.
        g_behaviour = c.behaviour;
        for (auto& [id, behaviour] : g_behaviour) {
            if (behaviour.type == type) behaviour.type = caseType;
        }
        g_made.clear();
        g_journal.clear();
        // Registers in row order, empty optionals and repeated names included, because skipping
        // those is part of what the rows check.
        for (const auto& name : c.registered) Rc2RegisterPluginClass(caseType, name);
        // TestHost fixes its type at compile time; this local host takes it from a member, so each
        // row can have another one.
        struct CaseHost : OvPluginHost {
            std::string type;
            std::optional<std::string> hostPluginType() const override { return type; }
        } host;
        host.type = caseType;
        EXPECT_EQ(host.handleWithObject(view, nullptr), c.result);
        EXPECT_EQ(g_journal, c.journal);
        // Shows that every known class in the list is instantiated before the search: in the first
        // row Probe2 is made once although Probe1 already accepts and Probe2 is not asked.
        EXPECT_EQ(g_made, c.made);
    }
}

TEST_F(PluginHostTest, PriorityDoesNotChangeTheOrder) {
    using H = TestHost<2>;
    g_behaviour = {{1, {H::kPluginType, true, 1}}, {2, {H::kPluginType, true, 2}}};
    // The later name gets the higher number, 100 against 0. An order by priority would answer 2;
    // the expected 1 shows that the order of registration decides.
    H::registerPluginByName("Probe1", 0);
    H::registerPluginByName("Probe2", 100);
    EXPECT_EQ(H::sharedHost()->handleWithObject(view, nullptr), 1);
}

TEST_F(PluginHostTest, UnloadMakesFreshInstancesAndLaterNamesAreAppended) {
    using H = TestHost<3>;
    // Probe1 refuses, so with Probe1 alone the host answers 0, and once Probe2 is there the
    // dispatch has to get past Probe1 to reach 2.
    g_behaviour = {{1, {H::kPluginType, false, 1}}, {2, {H::kPluginType, true, 2}}};
    H::registerPluginByName("Probe1");
    H host;
    EXPECT_EQ(host.handleWithObject(view, nullptr), 0);
    // The second dispatch reuses the instance of the first, so the count for Probe1 stays at 1.
    EXPECT_EQ(host.handleWithObject(view, nullptr), 0);
    EXPECT_EQ(g_made, (std::map<int, int>{{1, 1}}));

    // Registered after the host has already loaded. The next dispatch picks the new name up behind
    // Probe1 and makes only Probe2, leaving the existing Probe1 instance in use.
    H::registerPluginByName("Probe2");
    g_journal.clear();
    EXPECT_EQ(host.handleWithObject(view, nullptr), 2);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"isTarget 1", "isTarget 2", "execute 2"}));
    EXPECT_EQ(g_made, (std::map<int, int>{{1, 1}, {2, 1}}));

    // Drops the instances but keeps the names. The next dispatch makes both probes again, and
    // since g_made was not cleared in between, each count goes from 1 to 2.
    host.unloadPlugins();
    EXPECT_EQ(host.handleWithObject(view, nullptr), 2);
    EXPECT_EQ(g_made, (std::map<int, int>{{1, 2}, {2, 2}}));
}

TEST_F(PluginHostTest, SharedHostRunsItsDefaultsOnceAndIsOneObject) {
    using H = TestHost<4>;
    // Read before the first sharedHost() call: the defaults are run by that call, not at program
    // start.
    EXPECT_EQ(H::defaultsRun, 0);
    H* first = H::sharedHost();
    H* second = H::sharedHost();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(H::defaultsRun, 1);
}

TEST_F(PluginHostTest, AHostWithoutRegisteredClassesAnswersZero) {
    using H = TestHost<5>;
    EXPECT_EQ(H::sharedHost()->handleWithObject(view, nullptr), 0);
    // No list at all is reported as an empty optional, which differs from a loaded but empty list.
    EXPECT_FALSE(H::sharedHost()->loadPlugins().has_value());
}

TEST_F(PluginHostTest, TheBaseHostHasNoTypeNoSharedHostAndRegistersNothing) {
    EXPECT_EQ(OvPluginHost::pluginType(), std::nullopt);
    EXPECT_EQ(OvPluginHost::sharedHost(), nullptr);
    OvPluginHost::registerPluginByName("Probe1");
    OvPluginHost base;
    g_behaviour = {{1, {"", true, 1}}};
    EXPECT_EQ(base.handleWithObject(view, nullptr), 0);
    EXPECT_FALSE(base.loadPlugins().has_value());
    // Nothing was constructed, so the registration made through the base class did not lead to an
    // instance of Probe1.
    EXPECT_TRUE(g_made.empty());
}

// Works on a factory of its own without the fixture, so no host and no process-wide registration
// is involved.
TEST(OvClassFactory, ListsNamesOnceAndLoadsOnlyWhenNeeded) {
    OvClassFactory factory;
    EXPECT_TRUE(factory.needsLoad());
    EXPECT_FALSE(factory.classObjects().has_value());
    factory.registerClassWithName("NoSuchPlugin");
    factory.registerClassWithName("NoSuchPlugin");
    factory.registerClassWithName("");
    EXPECT_EQ(factory.classNames(), (std::vector<std::string>{"NoSuchPlugin"}));
    factory.load();
    EXPECT_FALSE(factory.needsLoad());
    // The only name is unknown, yet loading counts as done: the list now exists and is empty,
    // where before load() there was none. Callers must tell these two states apart.
    ASSERT_TRUE(factory.classObjects().has_value());
    EXPECT_TRUE(factory.classObjects()->empty());
    factory.unload();
    EXPECT_TRUE(factory.needsLoad());
    EXPECT_FALSE(factory.classObjects().has_value());
    // unload() forgets the class objects but not the names, so a later load() can start from the
    // same list.
    EXPECT_EQ(factory.classNames().size(), 1u);
}
