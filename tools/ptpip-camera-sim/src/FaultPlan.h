// Faults the simulator injects for tests. Each fault fires once, at its
// first chance in the simulator's lifetime, so a later session runs clean.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/mutex.h"

namespace camsim {

enum class FaultKind {
    CutAfter,                // close both connections after object byte N has been sent
    StallAfter,              // go silent after object byte N has been sent
    StallOn,                 // go silent on receiving operation `op`
    HangAfter,               // as StallAfter, but go on answering probes
    HangOn,                  // as StallOn, but go on answering probes
    Busy,                    // answer an Init Command Request with Init Fail (busy)
    Respond,                 // answer the `nth` request of `op` with `code` and no data
    JobUndefinedKind,        // offer a job of kind 0x03 before the first object
    JobEndFirst,             // answer the first transfer-job request with the end of the session
    JobShort,                // an object job cut inside its path
    JobUnterminated,         // an object job whose path lacks its zero unit
    JobHugeCount,            // an object job whose path count runs past the data
    JobTwin,                 // an object job under the path of the one before it (a second card's copy)
    DeviceInfoShort,         // DeviceInfo cut after its operations
    DeviceInfoUnterminated,  // DeviceInfo whose manufacturer lacks its zero unit
    DeviceInfoHugeCount,     // DeviceInfo whose operation count is 0xFFFFFFFF
    ChunkEmpty,              // a partial read answered 0x2001 with no data
    ChunkLong,               // a partial read answered with one byte too many
    EventManyParams,         // the next event carries five parameters
    EventUnknownCode,        // an event of a code no standard names goes before the next event
    EventUnannounced,        // the next change of the objects folder is not announced
    PropertyShort,           // the next value of property `op` is one byte short of its type
    Drip,                    // the next object data goes out `bytes` at a time, `pauseMs` apart
    InitFail,                // answer the `nth` Init Command Request with Init Fail (unspecified)
    InitClose,               // close the connection of the `nth` Init Command Request unanswered
};

struct Fault {
    FaultKind kind{};
    uint64_t bytes = 0;    // CutAfter, StallAfter, HangAfter; Drip: the piece
    uint16_t op = 0;       // StallOn, HangOn, Respond
    uint16_t code = 0;     // Respond
    uint32_t nth = 1;      // Respond, InitFail, InitClose
    uint32_t pauseMs = 0;  // Drip
};

// "cut-after=N", "stall-after=N", "stall-on=OP", "hang-after=N", "hang-on=OP", "busy",
// "respond=OP:CODE[:NTH]", "job-undefined-kind", "job-end-first", "job-short", "job-unterminated",
// "job-huge-count", "job-twin", "drip=PIECE:MS", "deviceinfo-short", "deviceinfo-unterminated",
// "deviceinfo-huge-count", "chunk-empty", "chunk-long", "event-many-params", "event-unknown-code",
// "event-unannounced", "property-short=CODE", "init-fail[=NTH]", "init-close[=NTH]". Numbers in decimal or
// 0x-hexadecimal.
std::optional<Fault> parseFault(std::string_view spec, std::string& error);

struct DataFault {
    FaultKind kind{};        // CutAfter, StallAfter or HangAfter
    uint32_t sendFirst = 0;  // bytes of the range to send before the fault strikes
};

class FaultPlan {
public:
    void add(const Fault& fault);
    // One-shot faults without arguments (Busy, Job*, DeviceInfo*, Chunk*, Event*).
    bool take(FaultKind kind);
    bool takeStallOn(uint16_t op) { return takeFor(FaultKind::StallOn, op); }
    // One-shot faults bound to an operation or property code (StallOn, HangOn, PropertyShort).
    bool takeFor(FaultKind kind, uint16_t op);
    // Counts one request of `op`; the response code to give instead, if any.
    std::optional<uint16_t> takeResponse(uint16_t op);
    // Counts one Init Command Request; InitFail or InitClose when one strikes it.
    std::optional<FaultKind> takeInitFault();
    // The next Drip fault, if any: its piece in bytes and the pause in milliseconds.
    std::optional<std::pair<uint32_t, uint32_t>> takeDrip();
    // Whether sending object bytes [offset, offset + length) reaches byte N of
    // a cut, stall or hang fault.
    std::optional<DataFault> takeDataFault(uint64_t offset, uint64_t length);

private:
    struct Entry {
        Fault fault;
        bool spent = false;
        uint32_t seen = 0;
    };
    orvel::Mutex mutex_;
    std::vector<Entry> entries_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace camsim
