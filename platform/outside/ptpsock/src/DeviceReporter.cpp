/*
 * Carries camera arrivals and departures from the discovery threads to one callback on the
 * reporter's own thread. came() and went() count reports per path and queue only the first arrival
 * and the last departure; run() takes queued reports one by one and delivers them with the mutex
 * released. The one condition variable serves both directions: it wakes the thread for work and
 * wakes setCallback() when a call has ended.
 */
#include "DeviceReporter.h"

#include "WideText.h"

namespace ptpsock {

// thread_ is declared last, so the mutex, queue and flags that run() uses exist before the thread
// starts.
DeviceReporter::DeviceReporter() : thread_([this] { run(); }) {}

DeviceReporter::~DeviceReporter() {
    {
        orvel::MutexLock lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void DeviceReporter::setCallback(PtpiDeviceCallback callback, void* context) {
    orvel::MutexLock lock(mutex_);
    callback_ = callback;
    context_ = context;
    // Reports queued for the former callback are dropped; the new one starts from present_
    // instead, so it hears of no camera twice.
    queue_.clear();
    if (callback)
        for (const auto& [path, present] : present_) queue_.push_back({true, path, present.info});
    changed_.notify_all();
    // Within the callback calling_ stays true until it returns, so waiting on this thread would
    // never end.
    if (std::this_thread::get_id() != thread_.get_id())
        changed_.wait(lock.native(), [this]() ORVEL_REQUIRES(mutex_) { return !calling_; });
}

void DeviceReporter::came(const std::string& path, const CameraInfo& info) {
    orvel::MutexLock lock(mutex_);
    auto& present = present_[path];
    present.info = info;
    // A camera seen on two networks counts 1, then 2; the second report refreshes the info but
    // queues nothing.
    if (++present.reports > 1) return;
    if (callback_) queue_.push_back({true, path, info});
    changed_.notify_all();
}

void DeviceReporter::went(const std::string& path) {
    orvel::MutexLock lock(mutex_);
    auto it = present_.find(path);
    // With two reports the first went() leaves 1 and stays silent, the second reaches 0. An
    // unknown path is ignored.
    if (it == present_.end() || --it->second.reports > 0) return;
    if (callback_) queue_.push_back({false, path, it->second.info});
    present_.erase(it);
    changed_.notify_all();
}

void DeviceReporter::run() {
    while (std::optional<Delivery> next = takeNext()) deliver(next->callback, next->context, next->report);
}

std::optional<DeviceReporter::Delivery> DeviceReporter::takeNext() {
    orvel::MutexLock lock(mutex_);
    calling_ = false;
    changed_.notify_all();
    changed_.wait(lock.native(),
                  [this]() ORVEL_REQUIRES(mutex_) { return stopping_ || (!queue_.empty() && callback_); });
    if (stopping_) return std::nullopt;
    // The callback and context are copied under the lock, together with the report, because
    // deliver() runs without it.
    Delivery next{std::move(queue_.front()), callback_, context_};
    queue_.pop_front();
    calling_ = true;
    return next;
}

void DeviceReporter::deliver(PtpiDeviceCallback callback, void* context, const Report& report) {
    const CameraInfo& info = report.info;
    // These strings own the text that desc points to, so the callback's pointers hold only until
    // it returns.
    std::wstring path = wideFromUtf8(report.path), name = wideFromUtf8(info.name),
                 id = wideFromUtf8(info.deviceId), vendor = wideFromUtf8(info.vendorId),
                 product = wideFromUtf8(info.productId);
    std::vector<std::wstring> protocols;
    for (const auto& p : info.protocols) protocols.push_back(wideFromUtf8(p));
    std::vector<const wchar_t*> protocolList;
    // Pointers are taken only once protocols is complete, as its growth could move the strings.
    for (const auto& p : protocols) protocolList.push_back(p.c_str());
    protocolList.push_back(nullptr);

    PtpiDeviceDesc desc{};
    desc.size = sizeof desc;
    desc.flags = report.came ? uint64_t(PTPI_DEVICE_CAME) : 0;
    desc.friendlyName = name.c_str();
    desc.deviceId = id.c_str();
    desc.vendorId = vendor.c_str();
    desc.productId = product.c_str();
    desc.protocolVersion = info.protocolVersion;
    desc.appProtocols = protocolList.data();
    callback(context, path.c_str(), &desc);
}

}  // namespace ptpsock
