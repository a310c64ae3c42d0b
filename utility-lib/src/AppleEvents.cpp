/*
 * Builds Apple events, sends them to a process or an application, and reads and makes the
 * descriptors they carry. Sends that name a target process all run through
 * AppleEventSendDataArray, which finds the pid, fills the event from parameter records and takes
 * hold of the process before sending. Opening a document goes by application instead. The
 * remaining functions work on descriptors alone, copying bytes in and out and walking nested
 * lists.
 */
#include "Borrin/AppleEvents.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <orvel/file_items.h>

#include "Borrin/XStringPath.h"
#include "EventSending.h"
#include "TextEncodings.h"

namespace borrin {

namespace {

// The pid a target names; nothing (and the reason in *error) otherwise.
std::optional<pid_t> TargetProcess(DescType type, const void* bytes, std::int64_t size, OSErr* error) {
    // Sixty-four bits hold any unsigned low half of a process serial number, so values above
    // INT_MAX can be refused below instead of wrapping to a negative pid.
    std::int64_t pid = 0;
    if (type == typeProcessSerialNumber && size == sizeof(ProcessSerialNumber)) {
        ProcessSerialNumber process;
        // The bytes are copied into a local because the caller's pointer need not be aligned for
        // the struct.
        std::memcpy(&process, bytes, sizeof process);
        const bool system = process.highLongOfPSN == kSystemProcess.highLongOfPSN &&
                            process.lowLongOfPSN == kSystemProcess.lowLongOfPSN;
        // A serial number stands for a pid only when its high half is 0: {0, 4321} gives 4321,
        // while {1, 4321} and the system process give 0 and so procNotFound.
        pid = process.highLongOfPSN == 0 && !system ? process.lowLongOfPSN : 0;
    } else if (type == typeKernelProcessID && size == sizeof(std::int32_t)) {
        std::int32_t number;
        std::memcpy(&number, bytes, sizeof number);
        pid = number > 1 ? number : 0;  // pid 1 is the system process here
    } else {
        *error = errAEUnknownAddressType;
        return std::nullopt;
    }
    if (pid <= 0 || pid > INT_MAX) {
        *error = procNotFound;
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// The pointer leads into the event, so it is good only until the event's parameters change.
const AEDesc* ParameterOf(const AppleEvent& event, AEKeyword keyword) {
    const auto found = std::find_if(event.parameters.begin(), event.parameters.end(),
                                    [&](const auto& parameter) { return parameter.first == keyword; });
    return found == event.parameters.end() ? nullptr : &found->second;
}

}  // namespace

bool AppleEventSendDataArray(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                             AEEventClass eventClass, AEEventID eventID, AppleEvent* reply,
                             const AppleEventParamRecord* records, std::int64_t count) {
    // The reply is emptied before any check, so a failed send never leaves an old answer in it.
    if (reply) *reply = AppleEvent{};
    if (!targetBytes || targetSize <= 0) return false;
    // Null records mean an event without parameters, whatever count says; a negative count is an
    // error only when records are given.
    if (records && count < 0) return ReportSend(paramErr);
    OSErr error = noErr;
    const auto pid = TargetProcess(targetType, targetBytes, targetSize, &error);
    if (!pid) return ReportSend(error);
    AppleEvent event{eventClass, eventID, {}};
    // A record with null data or a size below 1 is left out and the event is still sent. Of two
    // records with the same keyword the later one wins.
    for (std::int64_t i = 0; records && i < count; ++i) AppleEventPutAppleEventParam(&event, &records[i]);
    const auto held = HoldProcess(*pid);
    return ReportSend(held ? SendToHeldProcess(*held, event, reply) : UnheldTargetResult(*pid));
}

bool AppleEventSend(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                    AEEventClass eventClass, AEEventID eventID, AppleEvent* reply) {
    // Its null data makes AppleEventPutAppleEventParam turn this record down, so the event goes
    // out with no parameters.
    const AppleEventParamRecord none{keyDirectObject, typeNull, nullptr, 0};
    return AppleEventSendDataArray(targetType, targetBytes, targetSize, eventClass, eventID, reply, &none, 1);
}

bool AppleEventSendData(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                        AEEventClass eventClass, AEEventID eventID, AppleEvent* reply, DescType dataType,
                        const void* data, std::int64_t size) {
    const AppleEventParamRecord direct{keyDirectObject, dataType, data, size};
    return AppleEventSendDataArray(targetType, targetBytes, targetSize, eventClass, eventID, reply, &direct,
                                   1);
}

bool AppleEventSendToSystemProcess(AEEventID eventID) {
    return AppleEventSend(typeProcessSerialNumber, &kSystemProcess, sizeof kSystemProcess, kCoreEventClass,
                          eventID, nullptr);
}

bool AppleEventPutAppleEventParam(AppleEvent* event, const AppleEventParamRecord* record) {
    if (!event || !record || !record->data || record->size < 1) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(record->data);
    // The bytes are copied before the old parameter is erased, so record->data may point into the
    // very parameter being replaced. Erasing first also keeps each keyword put this way single.
    AEDesc desc{record->type, std::vector<std::uint8_t>(bytes, bytes + record->size), {}};
    std::erase_if(event->parameters,
                  [&](const auto& parameter) { return parameter.first == record->keyword; });
    event->parameters.emplace_back(record->keyword, std::move(desc));
    return true;
}

bool AppleEventGetParamDescData(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                                void* buffer, std::int64_t size) {
    const AEDesc* desc = event && buffer ? ParameterOf(*event, keyword) : nullptr;
    // The type must match exactly or be typeWildCard; nothing is converted. A negative size is
    // refused before the cast, which would turn it into a huge limit. Data larger than the buffer
    // fails whole, with no partial copy.
    if (!desc || (desiredType != typeWildCard && desiredType != desc->descriptorType) || size < 0 ||
        desc->data.size() > static_cast<std::uint64_t>(size)) {
        return false;
    }
    std::copy(desc->data.begin(), desc->data.end(), static_cast<std::uint8_t*>(buffer));
    return true;
}

std::optional<orvel::Data> AppleEventCopyData(const AEDesc* list, DescType type) {
    orvel::Data data;
    // Finding no item of the type and finding only empty ones both count as nothing.
    if (AppleEventCopyDataCore(list, type, &data) == 0) return std::nullopt;
    return data;
}

std::int64_t AppleEventCopyDataCore(const AEDesc* list, DescType type, orvel::Data* data) {
    if (!list || !data) return 0;
    for (const AEDesc& item : list->items) {
        if (item.descriptorType == type) {
            data->insert(data->end(), item.data.begin(), item.data.end());
        } else {
            // Items of another type are searched in turn, depth first. For a list holding "ab" and
            // an inner list holding "cd", both of the wanted type, data becomes "abcd" and the
            // result is 4. The inner result can be dropped because data itself gathers the bytes.
            AppleEventCopyDataCore(&item, type, data);
        }
    }
    // This is the whole size of data, including anything the caller had in it before.
    return static_cast<std::int64_t>(data->size());
}

bool AECreateAliasDescWithFSRef(AEDesc* desc, const FSRef* /*base*/, const FSRef* target) {
    if (!desc || !target) return false;
    *desc = AEDesc{};
    const auto alias = orvel::aliasRecordOf(target->path);
    // The alias is made from the path, which may by now lead to another file, so device and inode
    // must still be the target's. On a mismatch desc stays empty.
    if (!alias || alias->device != target->device || alias->inode != target->inode) return false;
    *desc = AEDesc{typeAlias, orvel::aliasRecordBytes(*alias), {}};
    return true;
}

bool AECreateDescListWithFunction(AEDesc* list, AEDescListItemFunction function, std::int64_t count,
                                  void* userData) {
    if (!list || !function) return false;
    *list = AEDesc{typeAEList, {}, {}};
    for (std::int64_t index = 0; index < count; ++index) {
        AEDesc item;
        // The function ends the list early by returning false; that item is dropped, the earlier
        // ones stay and the result is still true. A count of 0 or less gives an empty list.
        if (!function(&item, index, userData)) break;
        list->items.push_back(std::move(item));
    }
    return true;
}

std::optional<std::string> CFStringCreateWithAEDesc(const AEDesc* desc, CFStringEncoding encoding) {
    if (!desc || desc->descriptorType != typeChar) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(desc->data.data()), desc->data.size());
    // Text ends at the first NUL, so "ab\0c" decodes as "ab"; without one, find gives npos and
    // substr keeps everything.
    return DecodeText(bytes.substr(0, bytes.find('\0')), encoding);
}

namespace XStringAppleEvent {

std::optional<std::string> stringWithAEDesc(const AEDesc* desc) {
    return CFStringCreateWithAEDesc(desc, kCFStringEncodingUTF8);
}

bool sendOpenFile(const std::string& application, const std::string& document) {
    const auto alias = orvel::aliasRecordOf(XStringPath::expandingTilde(document));
    // Without an alias for the document nothing is sent to the application.
    if (!alias) return false;
    AppleEvent event{kCoreEventClass, kAEOpenDocuments, {}};
    event.parameters.emplace_back(keyDirectObject, AEDesc{typeAlias, orvel::aliasRecordBytes(*alias), {}});
    return SendToApplication(application, event);
}

}  // namespace XStringAppleEvent

}  // namespace borrin
