// The camera side of the vendor transfer-job exchange (operation 0x9010):
// each request carries the result of the previous job and gets the next job.
// A PTP session offers every object not yet delivered once, in tree order,
// then the end of the transfer session. An object counts as delivered when
// the request after its job reports 0x2001; the others are offered again in
// the next session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FaultPlan.h"
#include "ObjectTree.h"

namespace camsim {

constexpr uint16_t kOpGetTransferJob = 0x9010;
constexpr uint8_t kJobEndOfTransferSession = 0x01;
constexpr uint8_t kJobTransferObject = 0x02;
constexpr uint8_t kJobUndefined = 0x03;

enum class JobShape { Whole, Short, Unterminated, HugeCount };

struct TransferJob {
    uint8_t kind = kJobEndOfTransferSession;
    const CameraObject* object = nullptr;  // set for kJobTransferObject
    JobShape shape = JobShape::Whole;
    std::optional<std::u16string> shownPath =
        std::nullopt;  // offered under this path instead of the object's
};

// What the request's job result was about.
struct JobResultTarget {
    enum Kind { Nothing, Object, UndefinedJob } kind = Nothing;
    uint32_t handle = 0;
};

class TransferJobs {
public:
    explicit TransferJobs(const ObjectTree& tree);

    void beginSession();
    // Takes the job result of the previous job and returns the next job.
    TransferJob next(uint32_t jobResult, FaultPlan& faults, JobResultTarget& resultFor);
    bool delivered(uint32_t handle) const;

private:
    std::vector<const CameraObject*> files_;
    std::vector<bool> delivered_;  // over the simulator's lifetime
    std::vector<bool> offered_;    // in this session
    std::optional<size_t> pending_;
    std::optional<std::u16string> lastOfferedPath_;  // in this session
    bool pendingUndefined_ = false;
    bool firstRequest_ = true;
};

}  // namespace camsim
