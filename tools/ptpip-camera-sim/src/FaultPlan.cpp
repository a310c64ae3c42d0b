/*
 * Parses fault texts into Fault records and hands them out at the moments the simulator asks for
 * them. parseFault() checks a text completely before it returns a fault, and add() queues the
 * result. The take methods search the queue in the order of adding, mark the entry they return as
 * spent and skip it from then on. Faults with an nth also count the requests they have seen. One
 * mutex guards the queue, so finding and spending an entry is a single step even when several
 * threads ask.
 */
#include "FaultPlan.h"

#include <charconv>
#include <utility>

namespace camsim {

namespace {

// Names that stand alone; parseFault() refuses them when a '=' follows. Names that take an
// argument are matched in parseFault() itself.
const std::pair<std::string_view, FaultKind> kPlainFaults[] = {
    {"busy", FaultKind::Busy},
    {"job-undefined-kind", FaultKind::JobUndefinedKind},
    {"job-end-first", FaultKind::JobEndFirst},
    {"job-short", FaultKind::JobShort},
    {"job-unterminated", FaultKind::JobUnterminated},
    {"job-huge-count", FaultKind::JobHugeCount},
    {"job-twin", FaultKind::JobTwin},
    {"deviceinfo-short", FaultKind::DeviceInfoShort},
    {"deviceinfo-unterminated", FaultKind::DeviceInfoUnterminated},
    {"deviceinfo-huge-count", FaultKind::DeviceInfoHugeCount},
    {"chunk-empty", FaultKind::ChunkEmpty},
    {"chunk-long", FaultKind::ChunkLong},
    {"event-many-params", FaultKind::EventManyParams},
    {"event-unknown-code", FaultKind::EventUnknownCode},
    {"event-unannounced", FaultKind::EventUnannounced},
};

// Gives nothing unless the whole text is a number no greater than max, so an empty argument as in
// "cut-after=" is an error and not 0.
std::optional<uint64_t> number(std::string_view text, uint64_t max) {
    int base = 10;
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

// Splits "a:b:c" at its colons.
std::vector<std::string_view> fields(std::string_view text) {
    // There is always at least one field, and empty ones are kept: "5::7" gives "5", "" and "7",
    // and number() then refuses the middle one. In the last round substr() clamps the oversized
    // length to the rest of the text.
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        out.push_back(text.substr(start, colon - start));
        if (colon == std::string_view::npos) return out;
        start = colon + 1;
    }
}

}  // namespace

std::optional<Fault> parseFault(std::string_view spec, std::string& error) {
    const size_t eq = spec.find('=');
    const std::string_view name = spec.substr(0, eq);
    const std::string_view arg = eq == std::string_view::npos ? std::string_view() : spec.substr(eq + 1);
    const bool hasArg = eq != std::string_view::npos;
    Fault fault;

    for (const auto& [plainName, kind] : kPlainFaults) {
        if (name != plainName) continue;
        // "busy=1" leaves the loop here, matches none of the names below and ends in the common
        // error.
        if (hasArg) break;
        fault.kind = kind;
        return fault;
    }
    const std::pair<std::string_view, FaultKind> kByteFaults[] = {{"cut-after", FaultKind::CutAfter},
                                                                  {"stall-after", FaultKind::StallAfter},
                                                                  {"hang-after", FaultKind::HangAfter}};
    const std::pair<std::string_view, FaultKind> kCodeFaults[] = {
        {"stall-on", FaultKind::StallOn},
        {"hang-on", FaultKind::HangOn},
        {"property-short", FaultKind::PropertyShort}};
    for (const auto& [byteName, kind] : kByteFaults) {
        if (!hasArg || name != byteName) continue;
        // A bad number does not return here; it falls through to the one error message at the end.
        // The 32-bit limit lets takeDataFault() and takeDrip() narrow the value without loss.
        if (auto n = number(arg, UINT32_MAX)) {
            fault.kind = kind;
            fault.bytes = *n;
            return fault;
        }
    }
    for (const auto& [codeName, kind] : kCodeFaults) {
        if (!hasArg || name != codeName) continue;
        if (auto op = number(arg, UINT16_MAX)) {
            fault.kind = kind;
            fault.op = uint16_t(*op);
            return fault;
        }
    }
    if (name == "init-fail" || name == "init-close") {
        // "init-fail" alone means the first request, but "init-fail=" has an empty argument and is
        // refused. Requests are counted from 1, so 0 is refused too.
        const auto nth = hasArg ? number(arg, UINT32_MAX) : std::optional<uint64_t>(1);
        if (nth && *nth > 0) {
            fault.kind = name == "init-fail" ? FaultKind::InitFail : FaultKind::InitClose;
            fault.nth = uint32_t(*nth);
            return fault;
        }
    } else if (hasArg && name == "drip") {
        const auto parts = fields(arg);
        // Exactly two fields are needed. The pause may be 0 and at most 60000 ms; a piece of 0
        // bytes is refused because sending would never advance.
        const auto piece = parts.size() == 2 ? number(parts[0], UINT32_MAX) : std::nullopt;
        const auto pause = parts.size() == 2 ? number(parts[1], 60000) : std::nullopt;
        if (piece && pause && *piece > 0) {
            fault.kind = FaultKind::Drip;
            fault.bytes = *piece;
            fault.pauseMs = uint32_t(*pause);
            return fault;
        }
    } else if (hasArg && name == "respond") {
        const auto parts = fields(arg);
        const auto op = parts.size() >= 2 ? number(parts[0], UINT16_MAX) : std::nullopt;
        const auto code = parts.size() >= 2 ? number(parts[1], UINT16_MAX) : std::nullopt;
        // Two fields leave nth at 1. "respond=0x1007:0x2019:2" gives op 0x1007, code 0x2019 and
        // nth 2. Four or more fields also get the default here, so the size check below has to
        // turn them away.
        const auto nth = parts.size() == 3 ? number(parts[2], UINT32_MAX) : std::optional<uint64_t>(1);
        if (op && code && nth && *nth > 0 && parts.size() <= 3) {
            fault.kind = FaultKind::Respond;
            fault.op = uint16_t(*op);
            fault.code = uint16_t(*code);
            fault.nth = uint32_t(*nth);
            return fault;
        }
    }
    error = "bad fault '" + std::string(spec) + "'";
    return std::nullopt;
}

void FaultPlan::add(const Fault& fault) {
    orvel::MutexLock lock(mutex_);
    // Adding the same fault twice makes two entries, which strike one after the other.
    entries_.push_back({fault});
}

bool FaultPlan::take(FaultKind kind) {
    orvel::MutexLock lock(mutex_);
    for (Entry& e : entries_) {
        if (e.spent || e.fault.kind != kind) continue;
        e.spent = true;
        return true;
    }
    return false;
}

bool FaultPlan::takeFor(FaultKind kind, uint16_t op) {
    orvel::MutexLock lock(mutex_);
    for (Entry& e : entries_) {
        if (e.spent || e.fault.kind != kind || e.fault.op != op) continue;
        e.spent = true;
        return true;
    }
    return false;
}

std::optional<uint16_t> FaultPlan::takeResponse(uint16_t op) {
    orvel::MutexLock lock(mutex_);
    std::optional<uint16_t> code;
    for (Entry& e : entries_) {
        if (e.spent || e.fault.kind != FaultKind::Respond || e.fault.op != op) continue;
        // The count goes up before the test, so every unspent entry for this op sees the request
        // even when another has already struck. An entry that is due but comes second stays
        // unspent and strikes at the next request: two entries with nth 1 answer the first and the
        // second request.
        if (++e.seen < e.fault.nth || code) continue;
        e.spent = true;
        code = e.fault.code;
    }
    return code;
}

std::optional<FaultKind> FaultPlan::takeInitFault() {
    orvel::MutexLock lock(mutex_);
    std::optional<FaultKind> kind;
    for (Entry& e : entries_) {
        if (e.spent || (e.fault.kind != FaultKind::InitFail && e.fault.kind != FaultKind::InitClose))
            continue;
        // Both kinds count the same requests. With init-fail=1 and init-close=2, the first request
        // fails while the other entry counts 1, and the second request is closed.
        if (++e.seen < e.fault.nth || kind) continue;
        e.spent = true;
        kind = e.fault.kind;
    }
    return kind;
}

std::optional<std::pair<uint32_t, uint32_t>> FaultPlan::takeDrip() {
    orvel::MutexLock lock(mutex_);
    for (Entry& e : entries_) {
        if (e.spent || e.fault.kind != FaultKind::Drip) continue;
        e.spent = true;
        return std::pair{uint32_t(e.fault.bytes), e.fault.pauseMs};
    }
    return std::nullopt;
}

std::optional<DataFault> FaultPlan::takeDataFault(uint64_t offset, uint64_t length) {
    orvel::MutexLock lock(mutex_);
    for (Entry& e : entries_) {
        const bool dataFault = e.fault.kind == FaultKind::CutAfter || e.fault.kind == FaultKind::StallAfter ||
                               e.fault.kind == FaultKind::HangAfter;
        if (e.spent || !dataFault) continue;
        // Both ends count as reached. For offset 1000 and length 500, N = 1200 gives sendFirst
        // 200, N = 1000 gives 0, and N = 1500 strikes after the whole range. If several entries
        // fit, the one added first wins, not the one with the smallest N.
        if (e.fault.bytes < offset || e.fault.bytes > offset + length) continue;
        e.spent = true;
        return DataFault{e.fault.kind, uint32_t(e.fault.bytes - offset)};
    }
    return std::nullopt;
}

}  // namespace camsim
