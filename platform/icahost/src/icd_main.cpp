// The module loop: the daemon's local messages, the browser socket, SIGTERM, and the calls the
// module makes back into the host.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "ICAHost/ICADeviceModule.h"
#include "ICAHost/browser_protocol.h"
#include "ICAHost/event_subscribers.h"
#include "icahost_state.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/signal_watch.h"

// The module's entry points; DeviceHost tests each one for null before calling it.
ICDCallbackFunctions gICDCallbackFunctions;

namespace orvel::icahost {
namespace {

// Defined after the callback table and therefore destroyed before it, which matters because the
// destructor still calls through the table.
DeviceHost g_host;
RunLoop* g_loop = nullptr;  // set while ICD_main runs
std::atomic<std::thread::id> g_loopThread;
std::atomic<ICDDropDeviceHandler> g_dropHandler{nullptr};

}  // namespace

std::filesystem::path moduleBundle() { return ownExecutable().parent_path().parent_path().parent_path(); }

void onHostLoop(const std::function<void(DeviceHost&)>& action, bool wait) {
  // Without a loop the action runs directly. On the loop's own thread it must too, since waiting
  // there for queued work would never end.
  if (!g_loop || std::this_thread::get_id() == g_loopThread.load()) {
    action(g_host);
  } else if (wait) {
    g_loop->performAndWait([action] { action(g_host); });
  } else {
    // The lambda copies `action`, because the caller's object may be gone by the time the loop
    // gets to it.
    g_loop->perform([action] { action(g_host); });
  }
}

ICAError dropDevice(const std::string& devicePath) {
  ICDDropDeviceHandler handler = g_dropHandler.load();
  // Reports kICAParamError when no handler is installed.
  return handler ? handler(devicePath.data(), devicePath.size()) : kICAParamError;
}

DeviceHost& moduleHost() { return g_host; }

void requestQuit() {
  onHostLoop([](DeviceHost& host) {
    host.markQuitRequested();
    host.closeAll();
    if (g_loop) g_loop->stop();
  });
}

}  // namespace orvel::icahost

using orvel::icahost::DeviceHost;
using orvel::icahost::onHostLoop;

void ICDInstallDropDeviceHandler(ICDDropDeviceHandler handler) noexcept {
  orvel::icahost::g_dropHandler = handler;
}

int ICD_main(int, char**) noexcept {
  using namespace orvel;
  try {
    icahost::keepReadBuffersResident();
    // Declared before everything that refers to it, so it is destroyed after the servers and the
    // subscribers.
    RunLoop loop;
    // Before the servers and the module start threads, which inherit the mask.
    SignalWatch signals(loop, {SIGTERM}, [&loop](int) {
      icahost::g_host.closeAll();
      loop.stop();
    });
    const uid_t uid = ::getuid();
    LocalMessageServer::Handlers daemonHandlers;
    daemonHandlers.notification = [](const LocalMessage& message, const PeerCredentials&) {
      if (message.name == "laun") {
        icahost::g_host.launch();
      } else if (message.name == "UNPL") {
        // The path is what the message carries, however long; the module checks it.
        icahost::dropDevice(message.body);
      }
    };
    // The daemon runs as root: its messages are taken from root and the module's own user.
    LocalMessageServer daemonServer(
        loop, localMessageAddress(ownExecutable().filename().string(), uid, ::getpid()), daemonHandlers);
    LocalMessageServer::Handlers browserHandlers;
    browserHandlers.request = [](const LocalMessage& request, const PeerCredentials&) {
      return icahost::answerBrowserRequest(icahost::g_host, request);
    };
    LocalMessageServer browserServer(loop, paths::messageSocketFolder(uid) / icahost::browserSocketName,
                                     browserHandlers);
    icahost::EventSubscribers subscribers(
        loop, paths::messageSocketFolder(uid) / icahost::eventSocketName,
        [] { return "subscribed " + std::to_string(icahost::g_host.lastNotification()); });
    icahost::g_host.setNotificationListener([&subscribers](const icahost::HostNotification& notification) {
      subscribers.publish(icahost::encodeNotificationLine(notification));
    });
    // Declared after `subscribers` and so destroyed first: the listener holds a reference to it
    // and must be gone before it is, on an exception as well.
    struct ListenerReset {
      ~ListenerReset() { icahost::g_host.setNotificationListener(nullptr); }
    } listenerReset;
    icahost::g_host.clearQuitRequest();
    icahost::g_loopThread = std::this_thread::get_id();
    // From here on, calls from other threads are queued to the loop instead of running directly.
    icahost::g_loop = &loop;
    loop.run();
    // After SIGTERM or a quit request the devices are already closed, and this only catches one
    // opened since.
    icahost::g_host.closeAll();
    icahost::g_loop = nullptr;
    icahost::g_loopThread = std::thread::id();
    return 0;
  } catch (...) {
    icahost::g_host.closeAll();
    icahost::g_loop = nullptr;
    return 1;
  }
}

// Registers the location and waits for that, so ICDLocationInUse can see it on return. Opening is
// only queued: its result does not reach the caller, and kICANoError does not mean the device
// opened. Without a running loop, the location is registered and not opened.
ICAError ICDConnectUSBDevice(uint32_t locationID) noexcept {
  try {
    onHostLoop([locationID](DeviceHost& host) { host.registerLocation(locationID); }, true);
    if (orvel::icahost::g_loop) {
      orvel::icahost::g_loop->perform([locationID] { orvel::icahost::g_host.openLocation(locationID); });
    }
    return kICANoError;
  } catch (...) {
    return kICAMemoryFull;
  }
}

// With a loop running the close is queued, so the device may still be open when this returns.
ICAError ICDDisconnectUSBDevice(uint32_t locationID) noexcept {
  try {
    if (orvel::icahost::g_loop) {
      orvel::icahost::g_loop->perform([locationID] { orvel::icahost::g_host.closeLocation(locationID); });
    } else {
      orvel::icahost::g_host.closeLocation(locationID);
    }
    return kICANoError;
  } catch (...) {
    return kICAMemoryFull;
  }
}

void ICDRequestQuit() noexcept {
  try {
    if (orvel::icahost::g_loop) {
      // Queued even on the loop's own thread, where requestQuit alone would act at once and close
      // the devices underneath a module callback still in progress. Without a loop only the mark
      // is set.
      orvel::icahost::g_loop->perform([] { orvel::icahost::requestQuit(); });
    } else {
      orvel::icahost::g_host.markQuitRequested();
    }
  } catch (...) {
  }
}

bool ICDLocationInUse(uint32_t locationID) noexcept {
  bool used = false;
  try {
    onHostLoop([&](DeviceHost& host) { used = host.locationRegistered(locationID); }, true);
  } catch (...) {
    // If the question cannot be answered, the location counts as in use.
    return true;
  }
  return used;
}

ICAError ICDNewObjectInfoCreated(const ICAObjectInfo* parent, uint32_t index, ICAObject* newObject) noexcept {
  if (!parent || !newObject) return kICAParamError;
  ICAError result = kICAParamError;
  const ICAObject parentNumber = parent->icaObject;
  try {
    // Has to wait: the lambda writes to `result` and `newObject` by reference. The parent's number
    // was copied beforehand, so its record is not read on the loop.
    onHostLoop([&](DeviceHost& host) { result = host.objectAdded(parentNumber, index, newObject); }, true);
  } catch (...) {
    return kICAMemoryFull;
  }
  return result;
}

ICAError ICDCreateEventDataCookie(ICAObject object, uint32_t* cookie) noexcept {
  if (!cookie) return kICAParamError;
  try {
    // Waits because the cookie is written through the caller's pointer. The next notification for
    // this object carries it.
    onHostLoop([object, cookie](DeviceHost& host) { *cookie = host.newCookie(object); }, true);
  } catch (...) {
    return kICAMemoryFull;
  }
  return kICANoError;
}

ICAError ICDSendNotification(ICAObject object, uint32_t notificationType) noexcept {
  try {
    // Does not wait. On the loop's thread it runs at once, so after a
    // kICANotificationTypeObjectRemoved the record of a non-device object is already cleaned up on
    // return and must not be used.
    onHostLoop([object, notificationType](DeviceHost& host) { host.notify(object, notificationType); });
  } catch (...) {
    return kICAMemoryFull;
  }
  return kICANoError;
}

void ICDPerformOnLoop(std::function<void()> action) noexcept {
  try {
    // Runs at once when called on the loop's thread, so the action must not count on the caller
    // having finished.
    onHostLoop([action = std::move(action)](DeviceHost&) { action(); });
  } catch (...) {
  }
}

const ICAObjectInfo* ICDFindObjectInfo(ICAObject object) noexcept {
  // The pointer leads into the host's own node and goes stale when the object is removed or its
  // device closes; keep the number instead and look it up again.
  return orvel::icahost::moduleHost().object(object);
}

ICAError ICDGetStandardPropertyData(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept {
  if (!object || !request) return kICAParamError;
  try {
    return orvel::icahost::standardPropertyData(*object, *request);
  } catch (...) {
    return kICAMemoryFull;
  }
}
