// The host's object tree against a toy module: children described once, cleanup on close and removal.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ICAHost/device_host.h"

namespace orvel::icahost {
namespace {

// A module whose device has `g_children` files; it records what the host asks.
uint32_t g_children = 3;
// Counts calls by callback; a name not yet seen reads as 0.
std::map<std::string, int> g_calls;
// Goes up with each privateData allocated and down with each one freed. SetUp doesn't reset it, so
// a record leaked by one test also upsets the count in later ones of the same run.
int g_liveRecords = 0;

ICAError OpenDevice(uint32_t location, ICAObjectInfo* device) noexcept {
  ++g_calls["open"];
  if (location == 0) return kICAFileNotFound;
  if (location == 99) return kICAParamError;
  device->type = kICADevice;
  device->name = "cam" + std::to_string(location);
  // The module owns this memory. The host only carries the pointer and must hand it back once,
  // through CloseDevice for a device and through Cleanup for a file.
  device->privateData = new int(0);
  ++g_liveRecords;
  return kICANoError;
}
ICAError CloseDevice(ICAObjectInfo* device) noexcept {
  ++g_calls["close"];
  delete static_cast<int*>(device->privateData);
  --g_liveRecords;
  return kICANoError;
}
ICAError GetObjectInfo(const ICAObjectInfo* parent, uint32_t index, ICAObjectInfo* object) noexcept {
  ++g_calls["info"];
  // Only the device has children, and the index error is how the module tells the host that the
  // list has ended.
  if (parent->type != kICADevice || index >= g_children) return kICAIndexOutOfRange;
  object->type = kICAFile;
  object->name = "file" + std::to_string(index);
  object->privateData = new int(1);
  ++g_liveRecords;
  return kICANoError;
}
ICAError Cleanup(ICAObjectInfo* object) noexcept {
  ++g_calls["cleanup"];
  delete static_cast<int*>(object->privateData);
  object->privateData = nullptr;
  --g_liveRecords;
  return kICANoError;
}
// Fills all the bytes asked for but reports at most 5, so a host that trusted the requested length
// would pass on too much.
ICAError Read(const ICAObjectInfo*, uint32_t, uint8_t* buffer, uint32_t offset, uint32_t* length) noexcept {
  for (uint32_t i = 0; i < *length; ++i) buffer[i] = uint8_t(offset + i);
  *length = std::min<uint32_t>(*length, 5);
  return kICANoError;
}

class DeviceHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_children = 3;
    gICDCallbackFunctions = {};
    gICDCallbackFunctions.openDevice = OpenDevice;
    gICDCallbackFunctions.closeDevice = CloseDevice;
    gICDCallbackFunctions.getObjectInfo = GetObjectInfo;
    gICDCallbackFunctions.cleanup = Cleanup;
    gICDCallbackFunctions.readFileData = Read;
  }
  // Each test's host is a local variable, so it is destroyed before the callbacks are taken away
  // here.
  void TearDown() override { gICDCallbackFunctions = {}; }
};

TEST_F(DeviceHostTest, DescribesEachChildOnceAndCleansUpOnClose) {
  {
    DeviceHost host;
    host.registerLocation(7);
    ASSERT_EQ(host.openLocation(7), kICANoError);
    const ICAObjectInfo* device = host.child(0, 0, nullptr);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, "cam7");
    ICAError error = 0;
    // Child 1 is asked for first, so the host describes 0 and then 1, which makes two calls. The
    // repeat below is answered from the record.
    EXPECT_EQ(host.child(device->icaObject, 1, &error)->name, "file1");
    EXPECT_EQ(host.child(device->icaObject, 1, &error)->name, "file1");
    EXPECT_EQ(g_calls["info"], 2) << "in order, each once";
    // On the way to index 3 the host also describes file 2, and the module then refuses 3. That is
    // why three files are cleaned up at the end.
    EXPECT_FALSE(host.child(device->icaObject, 3, &error));
    EXPECT_EQ(error, kICAIndexOutOfRange);
    host.closeLocation(7);
    EXPECT_TRUE(host.empty());
    EXPECT_FALSE(host.locationRegistered(7));
  }
  // The three files go through cleanup and the device through close alone, so no record is freed
  // twice.
  EXPECT_EQ(g_calls["cleanup"], 3);
  EXPECT_EQ(g_calls["close"], 1);
  EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(DeviceHostTest, AFailedOpenLeavesNoDevice) {
  DeviceHost host;
  host.registerLocation(99);
  // The module's own error comes back, and the failed open also takes the location off the
  // register.
  EXPECT_EQ(host.openLocation(99), kICAParamError);
  EXPECT_TRUE(host.empty());
  EXPECT_FALSE(host.locationRegistered(99));
  EXPECT_EQ(host.launch(), kICAFileNotFound);
}

TEST_F(DeviceHostTest, ShiftsChildrenOnAdditionAndRemoval) {
  DeviceHost host;
  host.registerLocation(1);
  ASSERT_EQ(host.openLocation(1), kICANoError);
  const ICAObject device = host.child(0, 0, nullptr)->icaObject;
  const ICAObject first = host.child(device, 0, nullptr)->icaObject;
  ICAObject added = 0;
  // The new object takes index 0 and pushes the first file to 1; removing it moves that file back.
  // Ids stay with their objects, only the indexes shift.
  ASSERT_EQ(host.objectAdded(device, 0, &added), kICANoError);
  EXPECT_EQ(host.child(device, 0, nullptr)->icaObject, added);
  EXPECT_EQ(host.child(device, 1, nullptr)->icaObject, first);
  host.objectRemoved(added);
  EXPECT_FALSE(host.object(added));
  EXPECT_EQ(host.child(device, 0, nullptr)->icaObject, first);
  // The host is still alive at this point, so its records must be given back before they are
  // counted.
  host.closeAll();
  EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(DeviceHostTest, AnAdditionBeyondTheDescribedChildrenDescribesThoseBeforeIt) {
  DeviceHost host;
  host.registerLocation(1);
  ASSERT_EQ(host.openLocation(1), kICANoError);
  const ICAObject device = host.child(0, 0, nullptr)->icaObject;
  const ICAObject first = host.child(device, 0, nullptr)->icaObject;
  ICAObject added = 0;
  // Only child 0 is known when index 2 is announced. The host must describe 1 first, or the new
  // object would land in the wrong place. With 0, 1 and 2 that makes three calls.
  ASSERT_EQ(host.objectAdded(device, 2, &added), kICANoError);
  EXPECT_EQ(host.child(device, 0, nullptr)->icaObject, first);
  EXPECT_EQ(host.child(device, 1, nullptr)->name, "file1");
  EXPECT_EQ(host.child(device, 2, nullptr)->icaObject, added);
  EXPECT_EQ(g_calls["info"], 3) << "nothing described twice";
  host.closeAll();
  EXPECT_EQ(g_liveRecords, 0);
}

TEST_F(DeviceHostTest, ReadsNoMoreThanTheModuleDelivered) {
  DeviceHost host;
  host.registerLocation(1);
  ASSERT_EQ(host.openLocation(1), kICANoError);
  const ICAObject file = host.child(host.child(0, 0, nullptr)->icaObject, 0, nullptr)->icaObject;
  std::vector<uint8_t> out;
  ASSERT_EQ(host.read(file, kICAFile, 10, 100, out), kICANoError);
  // 100 bytes were asked for and 5 reported, so the vector holds exactly those, counted up from
  // offset 10.
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 11, 12, 13, 14}));
  EXPECT_EQ(host.read(12345, kICAFile, 0, 1, out), kICAParamError);
}

TEST_F(DeviceHostTest, NotificationsCarryTheirCookieOnceAndAreKeptBounded) {
  DeviceHost host;
  host.registerLocation(1);
  ASSERT_EQ(host.openLocation(1), kICANoError);
  const ICAObject device = host.child(0, 0, nullptr)->icaObject;
  const ICAObject file = host.child(device, 1, nullptr)->icaObject;
  // The cookie waits with the file until its next notification. The device's own notification in
  // between must not use it up.
  const uint32_t cookie = host.newCookie(file);
  host.notify(device, kICANotificationTypeCaptureComplete);
  host.notify(file, kICANotificationTypeObjectInfoChanged);
  // Removes the file from the tree as well, while its notification stays readable.
  host.notify(file, kICANotificationTypeObjectRemoved);
  std::vector<HostNotification> kept = host.notificationsAfter(0);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].cookie, 0u) << "no cookie was made for the device";
  EXPECT_EQ(kept[1].cookie, cookie);
  EXPECT_EQ(kept[1].device, device);
  EXPECT_EQ(kept[2].cookie, 0u) << "a cookie goes with one notification";
  EXPECT_FALSE(host.object(file)) << "a removal cleans the object up";
  // Sequence numbers start at 1 in a new host, so only the third comes after 2.
  EXPECT_EQ(host.notificationsAfter(2).size(), 1u);

  // With the three from above, 13 more than the limit are sent. The oldest fall out, and the
  // newest must still be the last one kept.
  for (size_t i = 0; i < DeviceHost::maxNotifications + 10; ++i)
    host.notify(device, kICANotificationTypeStoreFull);
  kept = host.notificationsAfter(0);
  EXPECT_EQ(kept.size(), DeviceHost::maxNotifications);
  EXPECT_EQ(kept.back().sequence, host.lastNotification());
  host.closeAll();
}

}  // namespace
}  // namespace orvel::icahost
