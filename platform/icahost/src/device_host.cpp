/*
 * Keeps the tree of objects the device module describes and passes requests for them to the
 * module's callbacks. nodes_ owns the nodes by object number, devices_ maps a location to its
 * device's number, and child lists hold numbers only, so a removed object is found missing rather
 * than left as a stale pointer. Children are described when first asked for, and their records are
 * cleaned up before their parent's. Notifications are numbered, kept in a bounded queue and handed
 * to a listener. Nothing here takes a lock, so callers must not enter from two threads at once.
 */
#include "ICAHost/device_host.h"

#include <algorithm>

namespace orvel::icahost {

// Closing here gives the module its cleanup and closeDevice calls for devices still open.
DeviceHost::~DeviceHost() { closeAll(); }

// Calls the module's openDevice with location 0 and a throwaway record; nothing is entered in the
// tree.
ICAError DeviceHost::launch() {
  if (!gICDCallbackFunctions.openDevice) return kICAParamError;
  ICAObjectInfo scratch;
  return gICDCallbackFunctions.openDevice(0, &scratch);
}

ICAError DeviceHost::openLocation(uint32_t locationID) {
  if (!gICDCallbackFunctions.openDevice || devices_.count(locationID)) return kICAParamError;
  auto node = std::make_unique<Node>();
  node->info.icaObject = ++lastObject_;
  node->location = locationID;
  // The node joins the maps only after success, so a failed open leaves nothing behind but a
  // used-up object number.
  ICAError result = gICDCallbackFunctions.openDevice(locationID, &node->info);
  if (result != kICANoError) {
    // Without this, a device that failed to open would leave its location registered.
    registered_.erase(locationID);
    return result;
  }
  devices_[locationID] = node->info.icaObject;
  // std::move is only a cast; the node is emptied by the assignment itself, after its number has
  // been read as the key.
  nodes_[node->info.icaObject] = std::move(node);
  return kICANoError;
}

// Works depth first, so the module frees a grandchild's record before the child's. `below` dangles
// once its node is erased, hence the erase comes last. The node passed in stays, with an empty
// child list.
void DeviceHost::cleanupBelow(Node& node) {
  for (ICAObject child : node.children) {
    if (Node* below = find(child)) {
      cleanupBelow(*below);
      if (gICDCallbackFunctions.cleanup) gICDCallbackFunctions.cleanup(&below->info);
      nodes_.erase(child);
    }
  }
  node.children.clear();
}

void DeviceHost::closeLocation(uint32_t locationID) {
  // Done before the lookup, so a location that was registered but never opened is released too.
  registered_.erase(locationID);
  auto device = devices_.find(locationID);
  if (device == devices_.end()) return;
  if (Node* node = find(device->second)) {
    cleanupBelow(*node);
    if (gICDCallbackFunctions.closeDevice) gICDCallbackFunctions.closeDevice(&node->info);
    nodes_.erase(device->second);
  }
  // Goes last because device->second is still needed to erase the node.
  devices_.erase(device);
}

// Starts again from the first entry each round because closeLocation erases it, which would
// invalidate an iterator held here. The final clear takes locations that were registered without a
// device open.
void DeviceHost::closeAll() {
  while (!devices_.empty()) closeLocation(devices_.begin()->first);
  registered_.clear();
}

std::vector<uint32_t> DeviceHost::openLocations() const {
  std::vector<uint32_t> locations;
  for (const auto& [location, object] : devices_) locations.push_back(location);
  return locations;
}

// Nodes are held by pointer, so the result stays valid while others are added, until this object
// itself is erased.
DeviceHost::Node* DeviceHost::find(ICAObject object) {
  auto it = nodes_.find(object);
  return it == nodes_.end() ? nullptr : it->second.get();
}

const ICAObjectInfo* DeviceHost::object(ICAObject object) const {
  auto it = nodes_.find(object);
  return it == nodes_.end() ? nullptr : &it->second->info;
}

// Asks the module for the child at `index` and stores it, returning its number or 0 on failure. It
// does not touch the parent's child list: describeUpTo appends the number, objectAdded inserts it.
ICAObject DeviceHost::describe(Node& parent, uint32_t index, ICAError* error) {
  auto node = std::make_unique<Node>();
  // Only a preview of the next number; the counter moves after the module succeeds, so a failed
  // description uses none up.
  node->info.icaObject = lastObject_ + 1;
  node->parent = parent.info.icaObject;
  node->location = parent.location;
  ICAError result = gICDCallbackFunctions.getObjectInfo
                        ? gICDCallbackFunctions.getObjectInfo(&parent.info, index, &node->info)
                        : kICAParamError;
  if (result != kICANoError) {
    // A record the module attached despite the failure is still its to free.
    if (node->info.privateData && gICDCallbackFunctions.cleanup) gICDCallbackFunctions.cleanup(&node->info);
    *error = result;
    return 0;
  }
  ICAObject number = ++lastObject_;
  nodes_[number] = std::move(node);
  return number;
}

const ICAObjectInfo* DeviceHost::child(ICAObject parent, uint32_t index, ICAError* error) {
  ICAError ignored = kICANoError;
  if (!error) error = &ignored;
  *error = kICANoError;
  // Devices have no parent node, so their index counts through devices_ and can change as
  // locations open and close.
  if (parent == 0) {
    if (index >= devices_.size()) {
      *error = kICAIndexOutOfRange;
      return nullptr;
    }
    return object(std::next(devices_.begin(), index)->second);
  }
  Node* node = find(parent);
  if (!node) {
    *error = kICAParamError;
    return nullptr;
  }
  if (!describeUpTo(*node, index + 1, error)) return nullptr;
  return object(node->children[index]);
}

// Fills the child list up to `count`. With one child known and count 3, the module is asked for
// indexes 1 and 2. After a failure the children already described stay, and a later call resumes
// behind them.
bool DeviceHost::describeUpTo(Node& node, size_t count, ICAError* error) {
  // Children are described in order, so the module's removal or addition of one the host has not
  // described never shifts the ones it has.
  while (node.children.size() < count) {
    ICAObject made = describe(node, uint32_t(node.children.size()), error);
    if (!made) return false;
    node.children.push_back(made);
  }
  return true;
}

ICAError DeviceHost::read(ICAObject object, uint32_t dataType, uint32_t offset, uint8_t* buffer,
                          uint32_t* length) {
  // `length` carries the room in and the count out. It is zeroed before the first check, so a
  // failed read reports no bytes.
  const uint32_t room = *length;
  *length = 0;
  Node* node = find(object);
  if (!node || !gICDCallbackFunctions.readFileData) return kICAParamError;
  uint32_t got = room;
  ICAError result = gICDCallbackFunctions.readFileData(&node->info, dataType, buffer, offset, &got);
  if (result == kICANoError) *length = std::min(got, room);
  return result;
}

ICAError DeviceHost::read(ICAObject object, uint32_t dataType, uint32_t offset, uint32_t length,
                          std::vector<uint8_t>& out) {
  out.assign(length, 0);
  // `length` is this method's own copy and now holds the count delivered, so the resize drops the
  // unused tail, or everything after a failure.
  ICAError result = read(object, dataType, offset, out.data(), &length);
  out.resize(length);
  return result;
}

ICAError DeviceHost::objectAdded(ICAObject parent, uint32_t index, ICAObject* added) {
  Node* node = find(parent);
  if (!node || !added) return kICAParamError;
  ICAError error = kICANoError;
  // The children before `index` must be known first, or the insert below would point past the end
  // of the list. If 0 to 4 are known and one arrives at 2, the old 2 becomes 3.
  if (!describeUpTo(*node, index, &error)) return error;
  ICAObject made = describe(*node, index, &error);
  if (!made) return error;
  // The module's numbering of the children shifted by one at `index`.
  node->children.insert(node->children.begin() + index, made);
  *added = made;
  return kICANoError;
}

// Takes the number out of the child lists before erasing the node, so later indexes match the
// module's again.
void DeviceHost::forget(ICAObject object) {
  for (auto& [number, node] : nodes_) {
    auto& children = node->children;
    children.erase(std::remove(children.begin(), children.end(), object), children.end());
  }
  nodes_.erase(object);
}

void DeviceHost::objectRemoved(ICAObject object) {
  Node* node = find(object);
  if (!node || node->parent == 0) return;  // devices go with their location
  cleanupBelow(*node);
  if (gICDCallbackFunctions.cleanup) gICDCallbackFunctions.cleanup(&node->info);
  forget(object);
}

uint32_t DeviceHost::newCookie(ICAObject object) {
  // One cookie waits per object: a second one made before the next notification replaces the
  // first.
  pendingCookies_[object] = ++lastCookie_;
  return lastCookie_;
}

ICAObject DeviceHost::deviceOf(ICAObject object) {
  Node* node = find(object);
  if (!node) return 0;
  // Children copy their parent's location when described, so the device is found without climbing
  // the tree.
  auto device = devices_.find(node->location);
  return device == devices_.end() ? 0 : device->second;
}

// Name and device are read while the node still exists. For a removal, the object is taken out of
// the tree only after the listener has been told.
void DeviceHost::notify(ICAObject object, uint32_t type) {
  HostNotification notification;
  notification.sequence = ++lastNotification_;
  notification.object = object;
  notification.device = deviceOf(object);
  notification.type = type;
  if (const ICAObjectInfo* info = this->object(object)) notification.name = info->name;
  if (auto cookie = pendingCookies_.find(object); cookie != pendingCookies_.end()) {
    notification.cookie = cookie->second;
    pendingCookies_.erase(cookie);
  }
  notifications_.push_back(notification);
  // Drops the oldest, so a client that asks too late can find a gap between its last sequence
  // number and the first one returned.
  if (notifications_.size() > maxNotifications) notifications_.pop_front();
  if (listener_) listener_(notification);
  if (type == kICANotificationTypeObjectRemoved) objectRemoved(object);
}

std::vector<HostNotification> DeviceHost::notificationsAfter(uint64_t sequence) const {
  std::vector<HostNotification> after;
  for (const HostNotification& n : notifications_)
    if (n.sequence > sequence) after.push_back(n);
  return after;
}

ICAError DeviceHost::sendMessage(ICAObject object, ICAObjectSendMessagePB& message) {
  Node* node = find(object);
  if (!node || !gICDCallbackFunctions.sendMessage) return kICAParamError;
  message.object = object;
  // The module may clean the object up (a deleted file): the node is not touched afterwards.
  return gICDCallbackFunctions.sendMessage(&node->info, &message, nullptr);
}

ICAError DeviceHost::properties(ICAObject object, bool listEntry, orvel::Value::Dictionary& dictionary) {
  Node* node = find(object);
  if (!node || !gICDCallbackFunctions.addPropertiesToDictionary) return kICAParamError;
  if (!listEntry) return gICDCallbackFunctions.addPropertiesToDictionary(&node->info, &dictionary);
  if (node->parent != 0) return kICAParamError;  // only devices are listed
  // Works on a copy because the type is swapped for this call only; the node must keep its real
  // one.
  ICAObjectInfo entry = node->info;
  entry.type = kICADeviceList;
  return gICDCallbackFunctions.addPropertiesToDictionary(&entry, &dictionary);
}

ICAError DeviceHost::propertyData(ICAObject object, ICAGetPropertyDataPB& request) {
  Node* node = find(object);
  if (!node || !gICDCallbackFunctions.getPropertyData) return kICAParamError;
  return gICDCallbackFunctions.getPropertyData(&node->info, &request);
}

}  // namespace orvel::icahost
