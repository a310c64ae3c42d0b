// The host's side of a camera module: the objects it has described, their children, the open
// locations, and what the browser asks of them. Used only on the thread that runs the module loop.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ICAHost/ICADeviceModule.h"

namespace orvel::icahost {

// One notification the module sent, as subscribers get it.
struct HostNotification {
  uint64_t sequence = 0;  // counts from 1
  ICAObject object = 0;
  ICAObject device = 0;  // the device the object belongs to (0 when it is unknown)
  uint32_t type = 0;
  uint32_t cookie = 0;  // the event data's cookie, 0 when none was made for it
  std::string name;     // the object's name when it was notified (empty when the host did not know it)
};

class DeviceHost {
 public:
  // The notifications kept for subscribers; older ones are dropped.
  static constexpr size_t maxNotifications = 256;

  DeviceHost() = default;
  DeviceHost(const DeviceHost&) = delete;
  DeviceHost& operator=(const DeviceHost&) = delete;
  ~DeviceHost();

  // The daemon's launch event: asks the module for a new location (open of location 0).
  ICAError launch();
  // Registers a location (ICDConnectUSBDevice) and opens it; the result of the module's open.
  void registerLocation(uint32_t locationID) { registered_.insert(locationID); }
  bool locationRegistered(uint32_t locationID) const { return registered_.count(locationID) != 0; }
  ICAError openLocation(uint32_t locationID);
  // Cleans up every object below the device, then closes it (ICDDisconnectUSBDevice).
  void closeLocation(uint32_t locationID);
  void closeAll();
  bool empty() const { return devices_.empty(); }
  std::vector<uint32_t> openLocations() const;

  // The child at `index` of `parent` (0: the host itself, whose children are the devices), described
  // by the module on first use. Nothing with the module's error in *error.
  const ICAObjectInfo* child(ICAObject parent, uint32_t index, ICAError* error);
  const ICAObjectInfo* object(ICAObject object) const;
  // Reads up to `*length` bytes into `buffer`, left as they were past what came; `*length` becomes
  // the count read (0 on an error). The module's error.
  ICAError read(ICAObject object, uint32_t dataType, uint32_t offset, uint8_t* buffer, uint32_t* length);
  // The same into `out`, which holds the bytes read (none on an error).
  ICAError read(ICAObject object, uint32_t dataType, uint32_t offset, uint32_t length,
                std::vector<uint8_t>& out);

  // The module says a child came at `index` of `parent`: describe it and give its number.
  ICAError objectAdded(ICAObject parent, uint32_t index, ICAObject* added);
  // The module says an object went: it and everything below it are cleaned up.
  void objectRemoved(ICAObject object);
  // A cookie for the event data of the next notification about `object`.
  uint32_t newCookie(ICAObject object);
  // Records a notification (with the cookie made for its object, if any); an ObjectRemoved also
  // cleans the object up.
  void notify(ICAObject object, uint32_t type);
  // Called with every notification as it is recorded (the event subscribers).
  void setNotificationListener(std::function<void(const HostNotification&)> listener) {
    listener_ = std::move(listener);
  }
  // The notifications after `sequence` still kept, oldest first; and the last sequence given.
  std::vector<HostNotification> notificationsAfter(uint64_t sequence) const;
  uint64_t lastNotification() const { return lastNotification_; }

  // The module's message for `object`; the module's result (kICAParamError for an unknown object).
  ICAError sendMessage(ICAObject object, ICAObjectSendMessagePB& message);
  // What the module adds to a dictionary for `object`, or for its device-list entry when `listEntry`.
  ICAError properties(ICAObject object, bool listEntry, orvel::Value::Dictionary& dictionary);
  // A standard property of `object`, through the module.
  ICAError propertyData(ICAObject object, ICAGetPropertyDataPB& request);
  // The module asked to quit (the loop then ends once the devices are closed).
  void markQuitRequested() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void clearQuitRequest() { quitRequested_ = false; }

 private:
  struct Node {
    ICAObjectInfo info;
    ICAObject parent = 0;
    uint32_t location = 0;
    std::vector<ICAObject> children;  // by index: the first ones the module has, all described
  };
  Node* find(ICAObject object);
  ICAObject describe(Node& parent, uint32_t index, ICAError* error);
  // Describes the children of `node` up to `count`; false with the module's error.
  bool describeUpTo(Node& node, size_t count, ICAError* error);
  void cleanupBelow(Node& node);
  void forget(ICAObject object);

  std::map<ICAObject, std::unique_ptr<Node>> nodes_;
  ICAObject deviceOf(ICAObject object);

  std::map<uint32_t, ICAObject> devices_;  // location -> device object
  std::map<ICAObject, uint32_t> pendingCookies_;
  std::deque<HostNotification> notifications_;
  uint64_t lastNotification_ = 0;
  std::function<void(const HostNotification&)> listener_;
  std::set<uint32_t> registered_;
  ICAObject lastObject_ = 0;
  uint32_t lastCookie_ = 0;
  bool quitRequested_ = false;
};

// The host that ICD_main serves; without a running loop the module's calls act on it at once.
DeviceHost& moduleHost();

}  // namespace orvel::icahost
