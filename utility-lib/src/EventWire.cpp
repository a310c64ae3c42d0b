/*
 * Turns an event or its answer into a binary property list and back, while the event's class and
 * id travel outside the body as a name. Writing nests dictionaries through ParametersValue and
 * DescriptorValue and ends in Body; reading starts at Read and goes down through ParametersFrom
 * and DescriptorFrom. Reading is all or nothing: a missing key, a wrong type or a number out of
 * range refuses the whole message, while extra keys are ignored. Nothing is kept between calls.
 */
#include "EventWire.h"

#include <cstdint>
#include <limits>

#include <orvel/plist.h>

namespace borrin {

namespace {

using orvel::Value;
using Parameters = std::vector<std::pair<AEKeyword, AEDesc>>;

// Takes the highest byte first, so 0x61626364 gives "abcd". The slash is refused because EventName
// puts it between the two codes.
std::optional<std::string> CodeText(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(code >> shift & 0xFF);
        if (c < 0x20 || c > 0x7e || c == '/') return std::nullopt;
        text.push_back(c);
    }
    return text;
}

std::optional<std::uint32_t> CodeOf(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    std::uint32_t code = 0;
    // Without the unsigned cast, a byte above 0x7f could be sign-extended and overwrite the bits
    // gathered so far.
    for (const char c : text) code = code << 8 | static_cast<unsigned char>(c);
    // Running the code back through CodeText keeps both directions to the same set of characters.
    if (!CodeText(code)) return std::nullopt;
    return code;
}

// A descriptor without items still gets an empty "Items" list, since DescriptorFrom demands the
// key. Depth is not limited here, only on reading.
Value DescriptorValue(const AEDesc& desc) {
    Value::Array items;
    for (const AEDesc& item : desc.items) items.push_back(DescriptorValue(item));
    return Value::Dictionary{{"Type", Value(orvel::Integer(desc.descriptorType))},
                             {"Data", Value(desc.data)},
                             {"Items", Value(std::move(items))}};
}

// A list of pairs, not a dictionary by keyword, so the order and repeated keywords survive the
// trip.
Value ParametersValue(const Parameters& parameters) {
    Value::Array list;
    for (const auto& [keyword, desc] : parameters) {
        list.push_back(Value::Dictionary{{"Keyword", Value(orvel::Integer(keyword))},
                                         {"Descriptor", DescriptorValue(desc)}});
    }
    return list;
}

std::string Body(const Value& value) {
    const auto bytes = orvel::writeBinaryPlist(value);  // holds no strings, so it cannot fail
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Null both for a missing key and for a value that is no dictionary, so callers test once. The
// pointer leads into `dictionary` and lasts no longer than it.
const Value* Member(const Value& dictionary, const char* key) {
    const auto* entries = dictionary.asDictionary();
    if (!entries) return nullptr;
    const auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<std::int64_t> IntegerIn(const Value* value, std::int64_t low, std::int64_t high) {
    const auto number = value && value->asInteger() ? value->asInteger()->asSigned() : std::nullopt;
    if (!number || *number < low || *number > high) return std::nullopt;
    return number;
}

// The range check makes the cast lossless: 4294967295 passes, while 4294967296 and -1 are refused.
std::optional<std::uint32_t> Code(const Value* value) {
    const auto number = IntegerIn(value, 0, std::numeric_limits<std::uint32_t>::max());
    return number ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*number)) : std::nullopt;
}

// The depth test comes before the recursion. ParametersFrom starts at 1, so 32 nested levels are
// read and a 33rd refuses the message.
std::optional<AEDesc> DescriptorFrom(const Value& value, std::size_t depth) {
    const auto type = Code(Member(value, "Type"));
    const Value* data = Member(value, "Data");
    const Value* items = Member(value, "Items");
    if (depth > kMaxDescriptorDepth || !type || !data || !data->asData() || !items || !items->asArray()) {
        return std::nullopt;
    }
    AEDesc desc{*type, *data->asData(), {}};
    for (const Value& item : *items->asArray()) {
        auto decoded = DescriptorFrom(item, depth + 1);
        if (!decoded) return std::nullopt;
        desc.items.push_back(std::move(*decoded));
    }
    return desc;
}

std::optional<Parameters> ParametersFrom(const Value* value) {
    if (!value || !value->asArray()) return std::nullopt;
    Parameters parameters;
    for (const Value& entry : *value->asArray()) {
        const auto keyword = Code(Member(entry, "Keyword"));
        const Value* descriptor = Member(entry, "Descriptor");
        auto desc = descriptor ? DescriptorFrom(*descriptor, 1) : std::nullopt;
        if (!keyword || !desc) return std::nullopt;
        parameters.emplace_back(*keyword, std::move(*desc));
    }
    return parameters;
}

std::optional<Value> Read(std::string_view body) {
    auto result = orvel::readPlist(body);
    if (!result || !result.value->asDictionary()) return std::nullopt;
    return std::move(result.value);
}

}  // namespace

std::optional<std::string> EventName(AEEventClass eventClass, AEEventID eventID) {
    const auto classText = CodeText(eventClass), idText = CodeText(eventID);
    if (!classText || !idText) return std::nullopt;
    return *classText + "/" + *idText;
}

std::string EncodeEvent(const AppleEvent& event, bool wantsReply) {
    return Body(Value::Dictionary{{"Parameters", ParametersValue(event.parameters)},
                                  {"WantsReply", Value(wantsReply)}});
}

std::optional<IncomingEvent> DecodeEvent(std::string_view name, std::string_view body) {
    const auto eventClass = CodeOf(name.substr(0, 4));
    // The length is tested first because substr(5) throws on a name shorter than five characters.
    // "abcd/efgh" has the nine characters wanted.
    const auto eventID = name.size() == 9 && name[4] == '/' ? CodeOf(name.substr(5)) : std::nullopt;
    const auto value = Read(body);
    if (!eventClass || !eventID || !value) return std::nullopt;
    auto parameters = ParametersFrom(Member(*value, "Parameters"));
    const Value* wantsReply = Member(*value, "WantsReply");
    // "WantsReply" must be there as a boolean; its absence is not read as false.
    if (!parameters || !wantsReply || !wantsReply->asBool()) return std::nullopt;
    return IncomingEvent{{*eventClass, *eventID, std::move(*parameters)}, *wantsReply->asBool()};
}

std::string EncodeAnswer(const EventAnswer& answer) {
    return Body(Value::Dictionary{{"Result", Value(orvel::Integer(answer.result))},
                                  {"Parameters", ParametersValue(answer.parameters)}});
}

std::optional<EventAnswer> DecodeAnswer(std::string_view body) {
    const auto value = Read(body);
    if (!value) return std::nullopt;
    // Held to the range of OSErr, so the cast below cannot change the number.
    const auto result = IntegerIn(Member(*value, "Result"), std::numeric_limits<OSErr>::min(),
                                  std::numeric_limits<OSErr>::max());
    auto parameters = ParametersFrom(Member(*value, "Parameters"));
    if (!result || !parameters) return std::nullopt;
    return EventAnswer{static_cast<OSErr>(*result), std::move(*parameters)};
}

}  // namespace borrin
