// How an event and its answer travel: the message name "<class>/<id>" and property-list bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Borrin/AppleEvents.h"

namespace borrin {

// Deeper lists are refused on reading.
inline constexpr std::size_t kMaxDescriptorDepth = 32;

// Nothing for a code that is not four printable characters other than '/'.
std::optional<std::string> EventName(AEEventClass eventClass, AEEventID eventID);

struct IncomingEvent {
    AppleEvent event;
    bool wantsReply = false;
};
std::string EncodeEvent(const AppleEvent& event, bool wantsReply);
std::optional<IncomingEvent> DecodeEvent(std::string_view name, std::string_view body);

struct EventAnswer {
    OSErr result = noErr;
    std::vector<std::pair<AEKeyword, AEDesc>> parameters;
};
std::string EncodeAnswer(const EventAnswer& answer);
std::optional<EventAnswer> DecodeAnswer(std::string_view body);

}  // namespace borrin
