/*
 * Plays the camera's side of the protocol: handle() takes one operation request and returns a
 * Reply that says what to send, while the record collects details for the log. Planned faults are
 * asked first, then come the checks of data phase, support and session, and only then the
 * operation itself. Object contents are not read here; a reply names the source, offset and
 * length. Changes to the card folder and the properties, and finished captures, queue in events_
 * until takeEvents() hands them over.
 */
#include "Camera.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <tuple>

namespace camsim {

namespace {

Reply code(uint16_t responseCode) {
    Reply r;
    r.code = responseCode;
    return r;
}

// The response code keeps Reply's default. Even an empty vector sets the dataset, which differs
// from a reply without one.
Reply withDataset(std::vector<uint8_t> bytes) {
    Reply r;
    r.dataset = std::move(bytes);
    return r;
}

// Marks events that no request caused; only the end of a capture carries a transaction of its own.
constexpr uint32_t kNoTransaction = 0xFFFFFFFF;
// A vendor event code that no standard names.
constexpr uint16_t kEventUnknown = 0xC0DE;

}  // namespace

// jobs_ gets the member tree_ because the parameter has been moved from by then. Members are
// initialised in their order of declaration, so tree_ must be declared before jobs_.
Camera::Camera(ObjectTree tree, DeviceIdentity identity, FaultPlan& faults, Card card,
               DeviceProperties properties)
    : tree_(std::move(tree)),
      identity_(std::move(identity)),
      faults_(faults),
      card_(std::move(card)),
      properties_(std::move(properties)),
      jobs_(tree_) {}

// Zero means that no session is open, so a new connection must open its own. Events still queued
// are kept.
void Camera::connectionOpened() { sessionId_ = 0; }

Reply Camera::handle(const ptpip::OperationRequest& request, OperationRecord& record,
                     std::span<const uint8_t> dataOut) {
    record.op = request.code;
    record.transaction = request.transaction;
    record.params = request.params;
    // A parameter the request leaves out reads as 0, so a handle listing with one parameter has
    // format 0 and parent 0.
    auto param = [&](size_t i) -> uint32_t { return i < request.params.size() ? request.params[i] : 0; };

    const bool stall = faults_.takeStallOn(request.code);
    // When a stall is taken, the hang fault is not asked and stays for a later request. Both stall
    // the reply; they differ in whether probes are still answered.
    if (stall || faults_.takeFor(FaultKind::HangOn, request.code)) {
        record.add("fault", stall ? "stall" : "hang");
        Reply r;
        r.stall = true;
        r.probesAnswered = !stall;
        return r;
    }
    if (const auto forced = faults_.takeResponse(request.code)) {
        record.add("fault", "respond");
        return code(*forced);
    }
    // Setting a property is the one operation that brings data. Its case below refuses the
    // opposite mismatch, a request without a data phase.
    if (request.dataPhase == ptpip::kDataPhaseOut && request.code != kOpSetDevicePropValue)
        return code(kRspOperationNotSupported);
    // These two come before the session check because a client needs them to get a session at all.
    if (request.code == kOpGetDeviceInfo) return deviceInfo();
    if (request.code == kOpOpenSession) return openSession(param(0));
    const std::vector<uint16_t> operations = supportedOperations(abilities());
    if (std::find(operations.begin(), operations.end(), request.code) == operations.end())
        return code(kRspOperationNotSupported);
    // Support is checked first, so an unknown operation is reported as unsupported even without a
    // session.
    if (sessionId_ == 0) return code(kRspSessionNotOpen);
    // A property code beyond 16 bits names no property.
    const uint16_t property = param(0) <= UINT16_MAX ? uint16_t(param(0)) : 0;

    switch (request.code) {
        case kOpCloseSession:
            sessionId_ = 0;
            return code(kRspOk);
        case kOpGetStorageIDs:
            return withDataset(storageIdsDataset());
        case kOpGetStorageInfo:
            return storageInfo(param(0));
        case kOpGetNumObjects:
            return objectCount(param(0), param(1), param(2));
        case kOpGetObjectHandles:
            return objectHandles(param(0), param(1), param(2));
        case kOpGetObjectInfo:
            return objectInfo(param(0));
        case kOpGetObject:
            // A whole read is a partial one from offset 0 with the largest length, but without the
            // chunk faults and the length parameter.
            return objectData(param(0), 0, UINT32_MAX, false, record);
        case kOpGetPartialObject:
            return objectData(param(0), param(1), param(2), true, record);
        case kOpGetThumb:
            return thumbnail(param(0));
        case kOpGetTransferJob:
            return transferJob(param(0), record);
        case kOpDeleteObject:
            return deleteObject(param(0), record);
        case kOpInitiateCapture:
            return capture(param(0), request.transaction, record);
        case kOpGetDevicePropDesc:
            if (const auto desc = properties_.describe(property)) return withDataset(*desc);
            return code(kRspDevicePropNotSupported);
        case kOpGetDevicePropValue:
            return propertyValue(property);
        case kOpSetDevicePropValue:
            if (request.dataPhase != ptpip::kDataPhaseOut) return code(kRspInvalidParameter);
            return setProperty(property, dataOut);
        case kOpResetDevicePropValue: {
            const uint16_t response = properties_.reset(property);
            if (response == kRspOk) events_.push_back({kEventDevicePropChanged, kNoTransaction, {property}});
            return code(response);
        }
        default:
            return code(kRspOperationNotSupported);
    }
}

Reply Camera::deviceInfo() {
    std::optional<FaultKind> fault;
    // At most one fault shapes a reply. The first one found ends the asking, so the others wait
    // for later requests.
    for (FaultKind kind :
         {FaultKind::DeviceInfoShort, FaultKind::DeviceInfoUnterminated, FaultKind::DeviceInfoHugeCount})
        if (!fault && faults_.take(kind)) fault = kind;
    return withDataset(deviceInfoDataset(identity_, tree_, fault, abilities()));
}

// Id 0 is refused because sessionId_ uses it for "none". A second open reports the id in use and
// leaves the session and its jobs untouched; jobs_ starts afresh only on success.
Reply Camera::openSession(uint32_t sessionId) {
    if (sessionId == 0) return code(kRspInvalidParameter);
    if (sessionId_ != 0) {
        Reply r = code(kRspSessionAlreadyOpen);
        r.params = {sessionId_};
        return r;
    }
    sessionId_ = sessionId;
    jobs_.beginSession();
    return code(kRspOk);
}

Reply Camera::storageInfo(uint32_t storageId) {
    if (storageId != kStorageId) return code(kRspInvalidStorageId);
    return withDataset(storageInfoDataset(tree_, card_.writable));
}

Reply Camera::objectHandles(uint32_t storageId, uint32_t format, uint32_t parent) {
    if (storageId != kStorageId && storageId != 0xFFFFFFFF) return code(kRspInvalidStorageId);
    // The folder is read again before the parent is looked up, so a folder added since the last
    // listing can be named at once.
    follow();
    if (parent != 0 && parent != 0xFFFFFFFF) {
        const CameraObject* folder = tree_.find(parent);
        if (!folder || !folder->folder) return code(kRspInvalidParentObject);
    }
    // The cast below would cut 0x13801 to 0x3801 and list files of a format nobody asked for.
    if (format > UINT16_MAX) return withDataset(objectHandlesDataset({}));
    return withDataset(objectHandlesDataset(tree_.handles(uint16_t(format), parent)));
}

// Counts by making the listing, so it gives the same errors and also queues the events of a
// changed folder. Three handles make 16 bytes: (16 - 4) / 4 = 3.
Reply Camera::objectCount(uint32_t storageId, uint32_t format, uint32_t parent) {
    Reply listed = objectHandles(storageId, format, parent);
    if (listed.code != kRspOk) return listed;
    Reply r;
    r.params = {uint32_t((listed.dataset->size() - 4) / 4)};  // the array's elements after its count
    return r;
}

Reply Camera::objectInfo(uint32_t handle) {
    const CameraObject* object = tree_.find(handle);
    if (!object) return code(kRspInvalidObjectHandle);
    return withDataset(objectInfoDataset(*object, card_.writable));
}

Reply Camera::thumbnail(uint32_t handle) {
    const CameraObject* object = tree_.find(handle);
    if (!object) return code(kRspInvalidObjectHandle);
    if (object->thumbnail.empty()) return code(kRspNoThumbnailPresent);
    return withDataset(object->thumbnail);
}

Reply Camera::objectData(uint32_t handle, uint64_t offset, uint64_t maxLength, bool partial,
                         OperationRecord& record) {
    record.addHex32("handle", handle);
    const CameraObject* object = tree_.find(handle);
    if (!object || object->folder) return code(kRspInvalidObjectHandle);
    // An offset equal to the size is allowed and gives a length of 0; the check also keeps the
    // subtraction below from wrapping.
    if (offset > object->size) return code(kRspInvalidParameter);
    // With a size of 5000, an offset of 4096 and 1024 bytes asked, the length is 904.
    const uint32_t length = uint32_t(std::min<uint64_t>(maxLength, object->size - offset));
    record.addNumber("offset", offset);
    record.addNumber("length", length);

    Reply r;
    if (partial && faults_.take(FaultKind::ChunkEmpty)) {
        record.add("fault", "chunk-empty");
        // An empty dataset is still a data phase, and the parameter agrees with it by reporting 0
        // bytes.
        r.dataset.emplace();
        r.params = {0};
        return r;
    }
    r.object = ObjectData{object->source, object->size, uint32_t(offset), length};
    if (partial && faults_.take(FaultKind::ChunkLong)) {
        // One byte more than asked while the object has it, else one past its end.
        record.add("fault", "chunk-long");
        // The extra byte past the end goes into padding, not length, so that offset + length never
        // leaves the object. At the end of a 5000-byte object the read stays inside and one
        // padding byte follows.
        if (offset + length < object->size)
            ++r.object->length;
        else
            r.object->padding = 1;
    }
    // Set after the chunk fault, so the reported count includes the extra byte.
    if (partial) r.params = {r.object->length + r.object->padding};
    if (const auto drip = faults_.takeDrip()) {
        record.add("fault", "drip");
        std::tie(r.object->dripPiece, r.object->dripPauseMs) = *drip;
    }
    // Gets the length computed from the request, without the extra byte of a long chunk.
    r.dataFault = faults_.takeDataFault(offset, length);
    return r;
}

Reply Camera::transferJob(uint32_t jobResult, OperationRecord& record) {
    JobResultTarget target;
    // The result the client sends belongs to an earlier job, which next() reports in target, while
    // the return value is the job to hand out now.
    const TransferJob job = jobs_.next(jobResult, faults_, target);
    record.addHex16("jobresult", jobResult);
    switch (target.kind) {
        case JobResultTarget::Nothing:
            record.add("for", "-");
            break;
        case JobResultTarget::Object:
            record.addHex32("for", target.handle);
            break;
        case JobResultTarget::UndefinedJob:
            record.add("for", "undefined");
            break;
    }
    record.addHex8("job", job.kind);
    if (job.object) {
        // Indexed by the value of job.shape, so the names must keep the order of that enum.
        static const char* const kShapes[] = {"whole", "short", "unterminated", "huge-count"};
        record.addHex32("handle", job.object->handle);
        record.addNumber("size", job.object->size);
        record.add("shape", kShapes[int(job.shape)]);
        if (job.shownPath) record.add("fault", "twin");
        record.add("path", ptpip::utf8FromUtf16(job.shownPath ? *job.shownPath : job.object->path));
    }
    return withDataset(transferJobDataset(job));
}

Reply Camera::propertyValue(uint16_t propertyCode) {
    auto value = properties_.value(propertyCode);
    if (!value) return code(kRspDevicePropNotSupported);
    // The value is looked up first, so an unknown property does not use up the fault. An empty
    // value does use it up but has no byte to lose.
    if (faults_.takeFor(FaultKind::PropertyShort, propertyCode) && !value->empty()) value->pop_back();
    return withDataset(std::move(*value));
}

Reply Camera::setProperty(uint16_t propertyCode, std::span<const uint8_t> dataOut) {
    const uint16_t response = properties_.set(propertyCode, dataOut);
    if (response == kRspOk) events_.push_back({kEventDevicePropChanged, kNoTransaction, {propertyCode}});
    return code(response);
}

// Brings the tree in line with the card folder and queues an event for each handle that went or
// came. It compares the handles before and after the refresh; without a card folder nothing can
// change.
void Camera::follow() {
    if (!card_.folder) return;
    std::vector<uint32_t> before;
    for (const CameraObject& o : tree_.objects())
        if (!o.removed) before.push_back(o.handle);
    std::string error;
    // The files read so far are listed; the rest waits for the folder to be mended.
    if (!tree_.refresh(*card_.folder, error)) std::cerr << "ptpip-camera-sim: " << error << "\n";

    std::vector<ptpip::Event> changes;
    for (uint32_t handle : before)
        if (!tree_.find(handle)) changes.push_back({kEventObjectRemoved, kNoTransaction, {handle}});
    // The binary search needs `before` in ascending order, so tree_.objects() must run in order of
    // handle.
    for (const CameraObject& o : tree_.objects())
        if (!o.removed && !std::binary_search(before.begin(), before.end(), o.handle))
            changes.push_back({kEventObjectAdded, kNoTransaction, {o.handle}});
    // The fault is taken only when there is something to hide. The tree is already refreshed, so
    // the next call does not find these changes again.
    if (!changes.empty() && faults_.take(FaultKind::EventUnannounced)) return;
    events_.insert(events_.end(), changes.begin(), changes.end());
}

std::vector<ptpip::Event> Camera::takeEvents() {
    std::vector<ptpip::Event> out = std::move(events_);
    events_.clear();
    // Without events no fault is taken, so both wait for a call that has something to spoil.
    if (out.empty()) return out;
    if (faults_.take(FaultKind::EventManyParams)) out.front().params.resize(5, 0);
    // Inserted after the padding above: with both faults the unknown event comes first and the
    // padded one second.
    if (faults_.take(FaultKind::EventUnknownCode))
        out.insert(out.begin(), ptpip::Event{kEventUnknown, kNoTransaction, {0}});
    return out;
}

Reply Camera::deleteObject(uint32_t handle, OperationRecord& record) {
    record.addHex32("handle", handle);
    const CameraObject* object = tree_.find(handle);
    if (!object || object->folder) return code(kRspInvalidObjectHandle);
    std::error_code ec;
    std::filesystem::remove(object->source, ec);  // a file already gone is deleted as well
    // The tree changes only after the file is gone, so a failed removal leaves the object listed
    // and its handle valid.
    if (ec) {
        record.add("error", "not-removed");
        return code(kRspGeneralError);
    }
    tree_.remove(handle);
    return code(kRspOk);
}

// Copies the sample picture into the card folder and lets follow() find it as any other new file.
// Both card_.folder and card_.captureSample must be set, as they are dereferenced here.
Reply Camera::capture(uint32_t storageId, uint32_t transaction, OperationRecord& record) {
    if (storageId != 0 && storageId != kStorageId) return code(kRspInvalidStorageId);
    follow();
    // A capacity of 0 means no limit. The call to follow() above makes the count include files put
    // there from outside.
    if (card_.capacity != 0 && tree_.files().size() >= card_.capacity) return code(kRspStoreFull);
    const std::string extension = card_.captureSample->extension().string();
    // The first free CAPTnnnn name; copy_file never overwrites, so a name taken meanwhile is skipped.
    for (int n = 1; n <= 9999; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "CAPT%04d", n);
        const std::filesystem::path target = *card_.folder / (name + extension);
        std::error_code ec;
        if (std::filesystem::exists(target, ec)) continue;
        if (!std::filesystem::copy_file(*card_.captureSample, target, ec)) {
            if (ec == std::errc::file_exists) continue;
            record.add("error", "not-copied");
            return code(kRspGeneralError);
        }
        // The new object is announced by follow() (ObjectAdded), then the capture's end.
        follow();
        // The handle is given during the refresh, so the new object is found again by its path.
        for (const CameraObject* file : tree_.files())
            if (file->source == target) record.addHex32("handle", file->handle);
        // Carries the transaction of the capture request, so the client can tell which capture has
        // ended.
        events_.push_back({kEventCaptureComplete, transaction, {}});
        return code(kRspOk);
    }
    return code(kRspStoreFull);
}

}  // namespace camsim
