/*
 * Keeps a set of device properties as encoded PTP bytes and answers reads, descriptions, writes
 * and resets from them. A command-line text goes through add(), which looks the code up in a fixed
 * table, encodes the value by the type found there and stores it twice, as initial and as current.
 * From then on set() and reset() change the current bytes alone, while describe() sends both.
 * Since stored values are already encoded, the answers copy bytes and never convert.
 */
#include "DeviceProperties.h"

#include <Ptpsock/PtpipPacket.h>

#include <algorithm>
#include <charconv>

#include "Ptpsock/PtpWire.h"

namespace camsim {

namespace {

struct Known {
    uint16_t code;
    uint16_t type;
    bool settable;
};

// The type decides how add() parses the value and what length set() accepts; the last member
// decides whether set() and reset() are allowed. A code missing here cannot be listed at all.
constexpr Known kKnown[] = {
    {0x5001, kTypeUint8, false},  {0x5003, kTypeString, false}, {0x5005, kTypeUint16, true},
    {0x5006, kTypeString, false}, {0x500A, kTypeUint16, false}, {0x500B, kTypeUint16, false},
    {0x500C, kTypeUint16, false}, {0x500E, kTypeUint16, false}, {0x5011, kTypeString, true},
    {0x5013, kTypeUint16, false}, {0x5017, kTypeUint16, false}, {0x501C, kTypeUint16, false},
};

// The whole text must be a number: trailing characters, a minus sign, an overflow or a bare "0x"
// give nothing. from_chars does not take a 0x prefix itself, so it is cut off here and forces base
// 16 whatever the caller passed.
std::optional<uint64_t> number(std::string_view text, uint64_t max, int base = 10) {
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

}  // namespace

bool wholeValue(uint16_t type, std::span<const uint8_t> bytes) {
    switch (type) {
        case kTypeUint8:
            return bytes.size() == 1;
        case kTypeUint16:
            return bytes.size() == 2;
        case kTypeString:
            if (bytes.empty()) return false;
            if (bytes[0] == 0) return bytes.size() == 1;
            // The count includes the closing zero unit, so "AB" has count 3 and takes 1 + 2 * 3 =
            // 7 bytes. The size is compared first, which guarantees at least three bytes before
            // the last two are read.
            return bytes.size() == 1 + 2 * size_t(bytes[0]) && bytes[bytes.size() - 1] == 0 &&
                   bytes[bytes.size() - 2] == 0;
        default:
            return false;
    }
}

bool DeviceProperties::add(std::string_view spec, std::string& error) {
    const size_t eq = spec.find('=');
    // Base 16 makes "5005" and "0x5005" the same code. Without a '=' the whole spec is parsed
    // here, and the check below then refuses it.
    const auto code = number(spec.substr(0, eq), UINT16_MAX, 16);
    const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                    [&](const Known& k) { return code && k.code == *code; });
    if (eq == std::string_view::npos || known == std::end(kKnown)) {
        error =
            "--property takes CODE=VALUE with CODE one of 0x5001, 0x5003, 0x5005, 0x5006, 0x500A, 0x500B, "
            "0x500C, 0x500E, 0x5011, 0x5013, 0x5017, 0x501C, not '" +
            std::string(spec) + "'";
        return false;
    }
    const std::string_view text = spec.substr(eq + 1);
    ptpwire::Writer w;
    if (known->type == kTypeString) {
        const std::u16string units = ptpip::utf16FromUtf8(text);
        // The limit counts UTF-16 units, so a character outside the basic plane uses two. With the
        // zero unit, 254 becomes 255, the most a one-byte count can hold.
        if (units.size() > ptpwire::kMaxStringCharacters) {
            error = "--property " + std::string(spec.substr(0, eq)) + ": a text of at most 254 characters";
            return false;
        }
        w.string(units);
    } else {
        // The limit follows the type, so the narrowing casts below lose nothing: 256 is refused
        // for a one-byte property and accepted for a two-byte one.
        const auto value = number(text, known->type == kTypeUint8 ? UINT8_MAX : UINT16_MAX);
        if (!value) {
            error = "--property " + std::string(spec.substr(0, eq)) + ": a number from 0 to " +
                    std::to_string(known->type == kTypeUint8 ? UINT8_MAX : UINT16_MAX) + ", not '" +
                    std::string(text) + "'";
            return false;
        }
        if (known->type == kTypeUint8)
            w.u8(uint8_t(*value));
        else
            w.u16(uint16_t(*value));
    }
    Entry entry{known->type, known->settable, w.bytes(), w.bytes()};
    // Giving the same code again replaces the earlier entry, its initial value included.
    values_[known->code] = std::move(entry);
    return true;
}

std::vector<uint16_t> DeviceProperties::codes() const {
    std::vector<uint16_t> out;
    for (const auto& [code, entry] : values_) out.push_back(code);
    return out;
}

std::optional<std::vector<uint8_t>> DeviceProperties::value(uint16_t code) const {
    const auto it = values_.find(code);
    if (it == values_.end()) return std::nullopt;
    return it->second.current;
}

std::optional<std::vector<uint8_t>> DeviceProperties::describe(uint16_t code) const {
    const auto it = values_.find(code);
    if (it == values_.end()) return std::nullopt;
    const Entry& e = it->second;
    std::vector<uint8_t> out;
    ptpwire::Writer w;
    w.u16(code);
    w.u16(e.type);
    w.u8(e.settable ? 1 : 0);
    // The two values are appended raw because they are already encoded. A one-byte property gives
    // 2 + 2 + 1 + 1 + 1 + 1 = 8 bytes in all.
    out = w.take();
    out.insert(out.end(), e.initial.begin(), e.initial.end());
    out.insert(out.end(), e.current.begin(), e.current.end());
    out.push_back(0);  // form flag: none
    return out;
}

// The order of the checks picks the response: an unlisted code first, then a read-only one, then
// bytes of the wrong shape. On any of these the current value stays as it was.
uint16_t DeviceProperties::set(uint16_t code, std::span<const uint8_t> bytes) {
    const auto it = values_.find(code);
    if (it == values_.end()) return kRspDevicePropNotSupported;
    if (!it->second.settable) return kRspAccessDenied;
    if (!wholeValue(it->second.type, bytes)) return kRspInvalidDevicePropFormat;
    it->second.current.assign(bytes.begin(), bytes.end());
    return kRspOk;
}

uint16_t DeviceProperties::reset(uint16_t code) {
    const auto it = values_.find(code);
    if (it == values_.end()) return kRspDevicePropNotSupported;
    if (!it->second.settable) return kRspAccessDenied;
    it->second.current = it->second.initial;
    return kRspOk;
}

}  // namespace camsim
