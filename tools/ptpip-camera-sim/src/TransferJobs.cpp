/*
 * Picks the next job by scanning the files in order against two lists of flags, and settles the
 * job before it by the result that comes with each request. The delivered flags last as long as
 * the object; beginSession clears the rest, so it must run at the start of each session.
 */
#include "TransferJobs.h"

#include "Ptpsock/PtpCodes.h"

namespace camsim {

TransferJobs::TransferJobs(const ObjectTree& tree)
    : files_(tree.files()), delivered_(files_.size()), offered_(files_.size()) {}

void TransferJobs::beginSession() {
    offered_.assign(files_.size(), false);
    pending_.reset();
    lastOfferedPath_.reset();
    pendingUndefined_ = false;
    firstRequest_ = true;
}

TransferJob TransferJobs::next(uint32_t jobResult, FaultPlan& faults, JobResultTarget& resultFor) {
    resultFor = {};
    if (pending_) {
        resultFor = {JobResultTarget::Object, files_[*pending_]->handle};
        // With another result the file stays undelivered but counts as offered, so it returns only
        // after beginSession.
        if (jobResult == ptpwire::kRspOk) delivered_[*pending_] = true;
    } else if (pendingUndefined_) {
        resultFor.kind = JobResultTarget::UndefinedJob;
    }
    pending_.reset();
    pendingUndefined_ = false;

    const bool first = firstRequest_;
    firstRequest_ = false;
    if (first && faults.take(FaultKind::JobEndFirst)) return {};
    if (faults.take(FaultKind::JobUndefinedKind)) {
        // No file is marked, so the next request goes on where this one would have.
        pendingUndefined_ = true;
        return {kJobUndefined};
    }

    for (size_t i = 0; i < files_.size(); ++i) {
        if (delivered_[i] || offered_[i] || files_[i]->removed) continue;
        offered_[i] = true;
        pending_ = i;
        TransferJob job{kJobTransferObject, files_[i]};
        // The same picture from a second card: same path, size and date, a handle of its own.
        if (lastOfferedPath_ && faults.take(FaultKind::JobTwin)) job.shownPath = lastOfferedPath_;
        // Keeps the path as shown, so a twin of a twin repeats it too.
        lastOfferedPath_ = job.shownPath ? *job.shownPath : files_[i]->path;
        if (faults.take(FaultKind::JobShort))
            job.shape = JobShape::Short;
        else if (faults.take(FaultKind::JobUnterminated))
            job.shape = JobShape::Unterminated;
        else if (faults.take(FaultKind::JobHugeCount))
            job.shape = JobShape::HugeCount;
        return job;
    }
    return {};
}

bool TransferJobs::delivered(uint32_t handle) const {
    for (size_t i = 0; i < files_.size(); ++i)
        if (files_[i]->handle == handle) return delivered_[i];
    return false;
}

}  // namespace camsim
