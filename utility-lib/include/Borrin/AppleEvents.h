// Events between the suite's processes: build one for a target process, send it with its
// parameters, handle those sent to this process, and read and build descriptors.
//
// An event travels as a local message named "<class>/<id>" (such as "aevt/quit") to the socket of
// the target's own handler table; its parameters ride as a property list. Only a process of the
// sender's own user is addressed. A quit event to a process that takes no events, or has no quit
// handler, becomes SIGTERM through a pidfd held since the process was found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"
#include "Borrin/Descriptors.h"
#include "Borrin/Processes.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using AEEventClass = std::uint32_t;
using AEEventID = std::uint32_t;
using OSErr = std::int16_t;

inline constexpr AEEventClass kCoreEventClass = 0x61657674;  // 'aevt'
inline constexpr AEEventID kAEOpenApplication = 0x6f617070;  // 'oapp'
inline constexpr AEEventID kAEOpenDocuments = 0x6f646f63;    // 'odoc'
inline constexpr AEEventID kAEQuitApplication = 0x71756974;  // 'quit'
inline constexpr AEEventID kAEAnswer = 0x616e7372;           // 'ansr'

// Result codes of a send (noErr when it went), written in its diagnostic line.
inline constexpr OSErr paramErr = -50;                   // a class, id or parameter that cannot travel
inline constexpr OSErr procNotFound = -600;              // no such process (or it is the system process)
inline constexpr OSErr connectionInvalid = -609;         // nobody listens there
inline constexpr OSErr errAECorruptData = -1702;         // an event or answer that could not be read
inline constexpr OSErr errAEEventNotHandled = -1708;     // no handler of that event is installed there
inline constexpr OSErr errAETimeout = -1712;             // the exchange broke, or no answer came in time
inline constexpr OSErr errAEUnknownAddressType = -1716;  // a target of an unknown type or size
inline constexpr OSErr errAEEventFailed = -10000;        // a handler that threw
inline constexpr OSErr errAEPrivilegeError = -10004;     // another user's process, or one that refuses us

// Not addressable here: events to it answer false.
inline constexpr ProcessSerialNumber kSystemProcess{0, 1};

// The event, or a reply ('aevt'/'ansr'). A reply of a handler that failed carries its code under
// keyErrorNumber.
struct AppleEvent {
    AEEventClass eventClass = 0;
    AEEventID eventID = 0;
    std::vector<std::pair<AEKeyword, AEDesc>> parameters;  // one per keyword, in the order put
    bool operator==(const AppleEvent&) const = default;
};

// A parameter to put: no data, or a size below 1, puts none.
struct AppleEventParamRecord {
    AEKeyword keyword;
    DescType type;
    const void* data;
    std::int64_t size;
};

// Runs on the main thread's run loop, which the process must run to take events from others; an
// event a process sends itself runs at once, on the sending thread.
using AEEventHandler = OSErr (*)(const AppleEvent* event, AppleEvent* reply, std::intptr_t refcon);

// The target is 'psn ' (8 bytes, {0, pid}) or 'kpid' (4 bytes, a pid). With a reply asked for,
// the send waits for the handler's answer, at most about a minute; without, it returns once the
// target has taken the event. False, with the line "AESend error: <code>" on standard error, when
// the event was not taken; false without a line for missing target bytes. *reply is reset first.
bool AppleEventSendDataArray(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                             AEEventClass eventClass, AEEventID eventID, AppleEvent* reply,
                             const AppleEventParamRecord* records, std::int64_t count);
bool AppleEventSend(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                    AEEventClass eventClass, AEEventID eventID, AppleEvent* reply);
// With one direct-object parameter.
bool AppleEventSendData(DescType targetType, const void* targetBytes, std::int64_t targetSize,
                        AEEventClass eventClass, AEEventID eventID, AppleEvent* reply, DescType dataType,
                        const void* data, std::int64_t size);
// The system process is not addressable here: always false.
bool AppleEventSendToSystemProcess(AEEventID eventID);

// Replaces a parameter of the same keyword.
bool AppleEventPutAppleEventParam(AppleEvent* event, const AppleEventParamRecord* record);

// One handler per class and id (a second replaces the first). False for a missing handler, a
// class or id that is not four printable characters other than '/', or when this process's
// socket cannot be served.
bool AppleEventInstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler,
                              std::intptr_t refcon = 0);
// False unless that very handler is installed there.
bool AppleEventUninstallHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandler handler);

// The parameter's bytes, when its type is the desired one (or the desired type is typeWildCard)
// and they fit the buffer; nothing is copied otherwise. No coercion.
bool AppleEventGetParamDescData(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                                void* buffer, std::int64_t size);
// The bytes of every item of that type in the list and the lists within it, depth first; nothing
// when none was collected.
std::optional<orvel::Data> AppleEventCopyData(const AEDesc* list, DescType type);
// Appends them to *data; the data's size afterwards.
std::int64_t AppleEventCopyDataCore(const AEDesc* list, DescType type, orvel::Data* data);

// An 'alis' descriptor of the item, its bytes the platform's minimal alias record; false when the
// referenced item is no longer at its path. The base is not used: aliases here are absolute.
bool AECreateAliasDescWithFSRef(AEDesc* desc, const FSRef* base, const FSRef* target);

// Asked for each index in turn; false ends the list there (which is then complete).
using AEDescListItemFunction = bool (*)(AEDesc* item, std::int64_t index, void* userData);
bool AECreateDescListWithFunction(AEDesc* list, AEDescListItemFunction function, std::int64_t count,
                                  void* userData);

// A 'TEXT' descriptor's bytes up to the first zero, read in that encoding.
std::optional<std::string> CFStringCreateWithAEDesc(const AEDesc* desc, CFStringEncoding encoding);

namespace XStringAppleEvent {
// In the system encoding (UTF-8).
std::optional<std::string> stringWithAEDesc(const AEDesc* desc);
// The receiver is the path of a running application; the document (a leading '~' expanded) goes
// as an alias descriptor, the direct object of 'aevt'/'odoc', without a reply.
bool sendOpenFile(const std::string& application, const std::string& document);
}  // namespace XStringAppleEvent

}  // namespace borrin

#pragma GCC visibility pop
