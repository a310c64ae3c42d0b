/*
 * Connects the camera, device and browser interfaces to SimulatedAdapter. A camera copies a
 * command into a Transaction, has the adapter handle it on the calling thread and copies the
 * answer back. Devices and the browser change their own state directly but report to their
 * delegates through tasks on the run loop, so nothing is reported until that loop turns.
 * SimulatedDesk attaches a set of devices to one browser in a chosen order.
 */
#include "SimulatedAdapter/SimulatedDevices.h"

namespace lumetra::sim {

void SimulatedCamera::run(DeviceCommand& command, bool sendsData, bool receivesData) {
    Transaction transaction;
    transaction.opCode = command.opCode();
    transaction.params.assign(command.params().begin(), command.params().begin() + command.paramCount());
    if (sendsData && command.data() != nullptr)
        transaction.dataOut.assign(command.data(), command.data() + command.dataSize());
    // Blocks here while the adapter holds a latched transaction; until it returns, no result field
    // of the command has been written.
    const Answer answer = adapter_->handle(transaction);
    command.setTransportError(answer.transportError);
    // Without a response there is no code to store, so the command keeps the response code it had.
    if (answer.transportError != 0) return;
    command.setResponseCode(answer.responseCode);
    // A PTP response carries at most five parameters.
    for (size_t i = 0; i < answer.responseParams.size() && i < 5; ++i)
        command.setResponseParam(static_cast<unsigned>(i), answer.responseParams[i]);
    if (receivesData) {
        std::vector<uint8_t> bytes = answer.dataIn;
        command.setData(static_cast<uint32_t>(bytes.size()), bytes.data(), true);
    }
}

void SimulatedCamera::executeCommand(ExecuteCommand& command) { run(command, false, false); }
void SimulatedCamera::executeWriteCommand(DataWriteCommand& command) { run(command, true, false); }
void SimulatedCamera::executeReadCommand(DataReadCommand& command) { run(command, false, true); }

SimulatedDevice::SimulatedDevice(std::shared_ptr<SimulatedAdapter> adapter, orvel::RunLoop& mainLoop,
                                 unsigned type)
    : adapter_(std::move(adapter)), mainLoop_(mainLoop), type_(type) {}

void SimulatedDevice::requestOpenSession() {
    ++openRequests_;
    // The task shares ownership, so the device outlives it. shared_from_this() requires a device
    // owned by a shared_ptr, as attach() creates it.
    auto self = shared_from_this();
    mainLoop_.perform([self] {
        // Read when the task runs, so a failOpening() made after the request but before the loop
        // turns still counts.
        const int error = self->openError_;
        if (error == 0) self->sessionOpen_ = true;
        if (CameraBrowserDelegate* delegate = self->delegate_) delegate->didOpenSession(*self, error);
    });
}

void SimulatedDevice::requestCloseSession() {
    ++closeRequests_;
    sessionOpen_ = false;
}

std::unique_ptr<ICamera> SimulatedDevice::makeCamera() { return std::make_unique<SimulatedCamera>(adapter_); }

std::shared_ptr<SimulatedDevice> SimulatedBrowser::attach(std::shared_ptr<SimulatedAdapter> adapter,
                                                          unsigned type) {
    auto device = std::make_shared<SimulatedDevice>(std::move(adapter), mainLoop_, type);
    // Only adds to the list: a device attached after start() appears in devices() but is not in
    // the report already queued.
    orvel::MutexLock lock(mutex_);
    devices_.push_back(device);
    return device;
}

void SimulatedBrowser::setDelegate(CameraBrowserDelegate* delegate) { delegate_ = delegate; }

void SimulatedBrowser::start() {
    started_ = true;
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    {
        // The task works on this copy, so no lock is held during the delegate calls and the
        // delegate may call devices().
        orvel::MutexLock lock(mutex_);
        devices = devices_;
    }
    // The report may come after the browser went (a test that never turned the loop).
    mainLoop_.perform(liveness_, [this, devices] {
        // The second argument tells whether more devices follow: true, true, false for three. The
        // delegate is loaded again for each device, so one cleared midway gets no further calls.
        for (size_t i = 0; i < devices.size(); ++i)
            if (CameraBrowserDelegate* delegate = delegate_)
                delegate->didAddDevice(*devices[i], i + 1 < devices.size());
        if (CameraBrowserDelegate* delegate = delegate_) delegate->didEnumerateLocalDevices();
    });
}

// Hides the list from devices() but keeps it, so a later start() reports the same devices again.
void SimulatedBrowser::stop() { started_ = false; }

std::vector<std::shared_ptr<CameraDevice>> SimulatedBrowser::devices() const {
    orvel::MutexLock lock(mutex_);
    if (!started_) return {};
    return {devices_.begin(), devices_.end()};
}

SimulatedDesk::SimulatedDesk(int extrasBefore, int extrasAfter, orvel::RunLoop& mainLoop)
    : browser(std::make_shared<SimulatedBrowser>(mainLoop)), adapter(std::make_shared<SimulatedAdapter>()) {
    auto attachExtras = [&](int kinds) {
        if (kinds & NonCamera) extras.push_back(browser->attach(std::make_shared<SimulatedAdapter>(), 0x2));
        if (kinds & ForeignCamera) {
            auto foreign = std::make_shared<SimulatedAdapter>();
            foreign->vendorId = 0x1234;
            extras.push_back(browser->attach(foreign));
        }
        if (kinds & SecondCamera) extras.push_back(browser->attach(std::make_shared<SimulatedAdapter>()));
        if (kinds & OpenSessionCamera) {
            extras.push_back(browser->attach(std::make_shared<SimulatedAdapter>()));
            // Set directly rather than requested, so openRequests() stays 0.
            extras.back()->setSessionOpen(true);
        }
    };
    attachExtras(extrasBefore);
    // Attaching the main camera between the two groups is what fixes its place in the browser's
    // order.
    device = browser->attach(adapter);
    attachExtras(extrasAfter);
}

}  // namespace lumetra::sim
