// TDynamicLib: a bundle taken by its path, its function and data looked up, and what it answers
// without a bundle, for a missing one and after Unload.
#include <gtest/gtest.h>

#include "TDynamicLib.h"

namespace kavrel {
namespace {

constexpr const char* kProbe = KAVREL_PROBE_BUNDLE;

TEST(DynamicLib, FindsTheFunctionAndTheDataOfTheBundlesCode) {
    TDynamicLib library;
    ASSERT_TRUE(library.Load(kProbe));
    EXPECT_TRUE(library.IsLoaded());
    void* function = nullptr;
    ASSERT_TRUE(library.GetFunctionPointer("KavrelProbeAnswer", &function));
    EXPECT_EQ(reinterpret_cast<int (*)()>(function)(), 42);
    void* data = nullptr;
    ASSERT_TRUE(library.GetDataPointer("kavrelProbeValue", &data));
    EXPECT_EQ(*static_cast<int*>(data), 7);
}

TEST(DynamicLib, NamesItDoesNotHoldAnswerFalse) {
    TDynamicLib library;
    ASSERT_TRUE(library.Load(kProbe));
    const char* names[] = {"KavrelProbeMissing", "KavrelProbe\xC3\x84nswer", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        void* pointer = &library;
        EXPECT_FALSE(library.GetFunctionPointer(name, &pointer));
        EXPECT_FALSE(library.GetDataPointer(name, &pointer));
    }
    EXPECT_FALSE(library.GetFunctionPointer(nullptr, nullptr));
}

TEST(DynamicLib, WithoutABundleNothingIsFoundAndTheOutVariableStays) {
    const auto checkNothingHeld = [](TDynamicLib& library) {
        EXPECT_FALSE(library.IsLoaded());
        void* pointer = &library;
        EXPECT_FALSE(library.GetFunctionPointer("KavrelProbeAnswer", &pointer));
        EXPECT_FALSE(library.GetDataPointer("kavrelProbeValue", &pointer));
        EXPECT_EQ(pointer, &library);
    };
    TDynamicLib fresh;
    checkNothingHeld(fresh);

    TDynamicLib unloaded;
    ASSERT_TRUE(unloaded.Load(kProbe));
    EXPECT_TRUE(unloaded.Unload());
    checkNothingHeld(unloaded);

    // A failed load lets go of the bundle held before.
    TDynamicLib reloaded;
    ASSERT_TRUE(reloaded.Load(kProbe));
    EXPECT_FALSE(reloaded.Load((std::string(kProbe) + "-missing").c_str()));
    checkNothingHeld(reloaded);
    EXPECT_FALSE(reloaded.Load(nullptr));
}

}  // namespace
}  // namespace kavrel
