/*
 * Checks loadTransportFramework against real bundles on disk: the staged transport, small test
 * bundles and paths that hold none. The output pointer starts as a marker, so each test can tell
 * whether the loader wrote to it. A successful load must give a working object, a failed load must
 * leave null, and a null argument must be refused before anything is stored.
 */
#include "Ptpsock/TransportLoader.h"
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only compared, never dereferenced: any value that is neither null nor a real object would do.
PtpiTransport* const kGarbage = reinterpret_cast<PtpiTransport*>(0x1);

TEST(TransportLoader, LoadsTheTransportBundleAndItsObjectWorks) {
    PtpiTransport* transport = kGarbage;
    std::string bundle = orvel::test::stageFolder() + "/lib/orvel/Ptpsock.framework";
    ASSERT_EQ(loadTransportFramework(bundle.c_str(), &transport), 0u);
    ASSERT_NE(transport, nullptr);
    const wchar_t* guid = nullptr;
    EXPECT_EQ(transport->vtbl->GetGuid(transport, &guid), 0u);
    // 38 characters are a braced GUID: 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(std::wcslen(guid), 38u);
    transport->vtbl->Release(transport);
    // A trailing slash names the same folder.
    ASSERT_EQ(loadTransportFramework((bundle + "/").c_str(), &transport), 0u);
    transport->vtbl->Release(transport);
}

TEST(TransportLoader, FailuresLeaveNullBehind) {
    struct Case {
        const char* what;
        std::string path;
        uint32_t status;
    };
    const Case cases[] = {
        {"empty path", "", 0x80004005},
        {"no such folder", TEST_BUNDLES "/Missing.bundle", 0x80004005},
        {"a folder that is no bundle", TEST_BUNDLES, 0x80004005},
        {"a file, not a folder",
         orvel::test::stageFolder() + "/lib/orvel/Ptpsock.framework/Contents/MacOS/Ptpsock", 0x80004005},
        {"a bundle without the entry", TEST_BUNDLES "/NoEntry.bundle", 0x80004005},
        {"the entry's own failure", TEST_BUNDLES "/BusyEntry.bundle", 0x800700AA},
    };
    // The marker is set anew for each case. The busy entry stores nothing itself, so the null
    // found there was written by the loader before it called the entry.
    for (const auto& c : cases) {
        PtpiTransport* transport = kGarbage;
        EXPECT_EQ(loadTransportFramework(c.path.c_str(), &transport), c.status) << c.what;
        EXPECT_EQ(transport, nullptr) << c.what;
    }
}

TEST(TransportLoader, MissingArgumentsAreRefusedAtOnce) {
    PtpiTransport* transport = kGarbage;
    EXPECT_EQ(loadTransportFramework(nullptr, &transport), 0x80070057u);
    EXPECT_EQ(transport, kGarbage) << "nothing stored";
    EXPECT_EQ(loadTransportFramework("/", nullptr), 0x80070057u);
}

}  // namespace
