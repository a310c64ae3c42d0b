// The older interface over the plug-in's core: its information record, and a session through
// its table (names and store mode, several objects queried at once, stores on the calling
// thread, the operation that does nothing, the end of the session).
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "FolderSyncWatch.h"
#include "LegacyInterface.h"
#include "PluginHost.h"

namespace ovt::test {
namespace {

TEST(LegacyInterface, FillsTheInformationRecordAndRefusesMissingPointers) {
    PluginHost host;
    COvtStoragePlugin core(host.environment);
    OvtLegacyPluginInfo info;
    // The record is filled with 0xAB first, so a zero in `reserved` or in the last description
    // character can only have been written by the call.
    std::memset(&info, 0xAB, sizeof info);
    OvtLegacyPlugin* plugin = nullptr;
    ASSERT_EQ(OvtGetLegacyInterface(core, &info, &plugin), 0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(info.size, 528u);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(info.version, 100);
    EXPECT_EQ(std::wstring(info.description), L"Orvel StorageServer Plugin");
    EXPECT_EQ(info.description[128], L'\0');
    EXPECT_EQ(plugin->vft->DoNothing(plugin), 0);
    plugin->vft->EndSession(plugin);

    // The pointer refusals come after the session has ended, so nothing here uses `plugin` again;
    // either missing pointer gives 2, not a crash.
    EXPECT_EQ(OvtGetLegacyInterface(core, nullptr, &plugin), 2);
    EXPECT_EQ(OvtGetLegacyInterface(core, &info, nullptr), 2);
}

TEST(LegacyInterface, ASessionThroughTheOlderTableStoresIntoTheNamedCamerasFolder) {
    PluginHost host;
    COvtStoragePlugin core(host.environment);
    OvtLegacyPluginInfo info;
    OvtLegacyPlugin* plugin = nullptr;
    ASSERT_EQ(OvtGetLegacyInterface(core, &info, &plugin), 0);
    const OvtLegacyPluginVft& table = *plugin->vft;

    // The store mode is probed just outside both ends, -1 and 3, before the accepted 2 sets up the
    // session that the rest of the test uses.
    EXPECT_EQ(table.SetSessionNames(plugin, u"Cam/7", -1), 2);
    EXPECT_EQ(table.SetSessionNames(plugin, u"Cam/7", 3), 2);
    ASSERT_EQ(table.SetSessionNames(plugin, u"Cam/7", 2), 0);

    const std::u16string jpeg = u"/DCIM/100ABCDE/DSC_0001.JPG", memo = u"/DCIM/100ABCDE/DSC_0001.WAV";
    // The records hold bare pointers into `jpeg` and `memo`, so both strings must outlive every
    // call that takes them. The memo has no capture time, which must not keep it from being
    // accepted.
    const STSVRPL_OBJINFO objects[] = {{jpeg.c_str(), u"20240102T030405", 100}, {memo.c_str(), nullptr, 10}};
    uint8_t accepted[2] = {};
    ASSERT_EQ(table.QueryObjects(plugin, objects, 2, accepted), 0);
    EXPECT_EQ(accepted[0], 1);
    EXPECT_EQ(accepted[1], 1);
    // A missing array is refused with 2 here, while StoreObject below answers 3 for a missing
    // object.
    EXPECT_EQ(table.QueryObjects(plugin, nullptr, 1, accepted), 2);
    EXPECT_EQ(table.QueryObjects(plugin, objects, 1, nullptr), 2);

    const fs::path received = host.Root() / "host";
    fs::copy_file(kSamples / "DSC_0001.JPG", received / "legacy-1");
    // A script's text stands in for the sound memo, so its bytes differ from the picture's and a
    // mix-up of the two stores would show.
    fs::copy_file(kSamples / "make-samples.sh", received / "legacy-2");
    // The slash in "Cam/7" must become "Cam_7"; kept as it is, it would split the camera's name
    // into two nested folders.
    const fs::path camera = host.Pictures() / "Lumetra" / "Cam_7" / "DCIM/100ABCDE";
    EXPECT_EQ(table.StoreObject(plugin, &objects[0], (received / "legacy-1").u16string().c_str()), 0u);
    // Nothing waits between the store and this check, because the older call has finished its work
    // when it returns.
    EXPECT_TRUE(NamesAtLastSyncOf(camera).contains("DSC_0001.JPG"))
        << "the caller may remove its file once told: the stored name is durable by then";
    EXPECT_EQ(table.StoreObject(plugin, &objects[1], (received / "legacy-2").u16string().c_str()), 0u);
    EXPECT_TRUE(NamesAtLastSyncOf(camera).contains("DSC_0001.WAV"));
    // This name was never passed to QueryObjects. The received file handed over with it still
    // exists, so the 3 is about the object and not about a missing file.
    const std::u16string never = u"/DCIM/100ABCDE/NEVER.JPG";
    const STSVRPL_OBJINFO unannounced{never.c_str(), nullptr, 1};
    EXPECT_EQ(table.StoreObject(plugin, &unannounced, (received / "legacy-1").u16string().c_str()), 3u);
    EXPECT_EQ(table.StoreObject(plugin, nullptr, (received / "legacy-1").u16string().c_str()), 3u);

    // The name is made safe as a creation record's device ID is: one folder, not two.
    EXPECT_TRUE(fs::is_regular_file(camera / "DSC_0001.JPG")) << camera;
    EXPECT_EQ(fileText(camera / "DSC_0001.WAV"), fileText(kSamples / "make-samples.sh"));
    EXPECT_TRUE(fs::exists(received / "legacy-1")) << "the received file stays the caller's";
    // The two refused stores came after the memo, and neither may have changed the last stored
    // file.
    EXPECT_EQ(core.LastStoredFile(), camera / "DSC_0001.WAV");
    table.EndSession(plugin);
}

}  // namespace
}  // namespace ovt::test
