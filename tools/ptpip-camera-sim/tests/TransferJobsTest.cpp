/*
 * Drives TransferJobs directly, without a process or a socket, over a tree loaded from three small
 * files. Each call of next() hands in the result of the job before and gets the next job, so a
 * result takes effect one call later than the job it belongs to. The session() helper plays such
 * an exchange from beginSession() on and returns the handles offered; tests that need the credited
 * target or the job's shape call next() themselves. Calling session() again on the same
 * TransferJobs shows what carries over between sessions.
 */
#include "TransferJobs.h"

#include <gtest/gtest.h>

#include "PatternFile.h"

using namespace camsim;

namespace {

// PTP response codes used as job results: OK, general error and incomplete transfer.
constexpr uint32_t kOk = 0x2001, kFailed = 0x2002, kIncomplete = 0x2007;

// A camera holding three pictures, handles in offer order.
struct SimThreePictures : testing::Test {
    // The tree is loaded from this folder in SetUp, before a test body builds its TransferJobs on
    // it.
    orvel::test::TempFolder dir;
    ObjectTree tree;
    std::vector<uint32_t> handles;
    FaultPlan faults;

    void SetUp() override {
        patternFile(dir, "a.jpg", 1);
        patternFile(dir, "b.jpg", 2);
        patternFile(dir, "c.jpg", 3);
        std::string error;
        tree = *ObjectTree::load(dir.path(), error);
        for (const CameraObject* f : tree.files()) handles.push_back(f->handle);
    }

    // One session: the first request carries 0x2001, then each result in turn.
    // Returns the handles offered (0 for the end of the transfer session).
    std::vector<uint32_t> session(TransferJobs& jobs, std::vector<uint32_t> results) {
        jobs.beginSession();
        std::vector<uint32_t> offered;
        // The extra OK in front makes one request more than there are results: {kOk, kFailed}
        // gives three requests and three entries in the returned list.
        results.insert(results.begin(), kOk);
        for (uint32_t result : results) {
            JobResultTarget target;
            const TransferJob job = jobs.next(result, faults, target);
            offered.push_back(job.object ? job.object->handle : 0);
        }
        return offered;
    }
};

}  // namespace

TEST_F(SimThreePictures, OffersEachObjectOnceThenEndsTheTransferSession) {
    TransferJobs jobs(tree);
    // Five requests: three objects, then the end twice, since asking again after the end does not
    // start a new round.
    EXPECT_EQ(session(jobs, {kOk, kOk, kOk, kOk}),
              (std::vector<uint32_t>{handles[0], handles[1], handles[2], 0, 0}));
    // Everything was delivered: the next session ends at once.
    EXPECT_EQ(session(jobs, {}), std::vector<uint32_t>{0});
}

TEST_F(SimThreePictures, ObjectsNotDeliveredAreOfferedAgainInTheNextSessionOnly) {
    TransferJobs jobs(tree);
    // b fails, c is incomplete; the session does not offer them twice.
    EXPECT_EQ(session(jobs, {kOk, kFailed, kIncomplete, kOk}),
              (std::vector<uint32_t>{handles[0], handles[1], handles[2], 0, 0}));
    EXPECT_TRUE(jobs.delivered(handles[0]));
    EXPECT_FALSE(jobs.delivered(handles[1]));
    EXPECT_FALSE(jobs.delivered(handles[2]));
    // Only b and c come back. The OK that opens this session is not taken as a result for c, the
    // last object of the previous one.
    EXPECT_EQ(session(jobs, {kOk, kOk}), (std::vector<uint32_t>{handles[1], handles[2], 0}));
}

TEST_F(SimThreePictures, AnObjectWhoseResultNeverCameIsOfferedAgain) {
    TransferJobs jobs(tree);
    EXPECT_EQ(session(jobs, {kOk}), (std::vector<uint32_t>{handles[0], handles[1]}));  // link lost during b
    EXPECT_EQ(session(jobs, {kOk, kOk}), (std::vector<uint32_t>{handles[1], handles[2], 0}));
}

TEST_F(SimThreePictures, TheJobResultIsCreditedToThePreviousJob) {
    TransferJobs jobs(tree);
    jobs.beginSession();
    JobResultTarget target;
    jobs.next(kOk, faults, target);
    EXPECT_EQ(target.kind, JobResultTarget::Nothing);
    // This request offers the second object, but its failure counts against the first.
    jobs.next(kFailed, faults, target);
    EXPECT_EQ(target.kind, JobResultTarget::Object);
    EXPECT_EQ(target.handle, handles[0]);
    EXPECT_FALSE(jobs.delivered(handles[0]));
}

TEST_F(SimThreePictures, JobFaultsStrikeOnceAtTheirPlace) {
    TransferJobs jobs(tree);
    faults.add({FaultKind::JobEndFirst});
    EXPECT_EQ(session(jobs, {}), std::vector<uint32_t>{0});
    // The early end used up no object: all three are still offered, from the first on.
    EXPECT_EQ(session(jobs, {kOk, kOk, kOk}), (std::vector<uint32_t>{handles[0], handles[1], handles[2], 0}));

    // Built on the same tree after everything was delivered, yet it starts from the first object:
    // deliveries are remembered by TransferJobs, not by the tree.
    TransferJobs other(tree);
    faults.add({FaultKind::JobUndefinedKind});
    other.beginSession();
    JobResultTarget target;
    EXPECT_EQ(other.next(kOk, faults, target).kind, kJobUndefined);
    // The failure belongs to the undefined job, so it is credited to no object, and the first one
    // is still to come.
    const TransferJob first = other.next(kFailed, faults, target);
    EXPECT_EQ(target.kind, JobResultTarget::UndefinedJob);
    ASSERT_TRUE(first.object);
    EXPECT_EQ(first.object->handle, handles[0]);

    faults.add({FaultKind::JobShort});
    EXPECT_EQ(other.next(kOk, faults, target).shape, JobShape::Short);
    EXPECT_EQ(other.next(kOk, faults, target).shape, JobShape::Whole);
}

TEST_F(SimThreePictures, ATwinGoesUnderThePathOfTheJobBeforeItWithAHandleOfItsOwn) {
    TransferJobs jobs(tree);
    // Added before the first job, where it cannot strike, the fault waits for the second.
    faults.add({FaultKind::JobTwin});
    jobs.beginSession();
    JobResultTarget target;
    const TransferJob first = jobs.next(kOk, faults, target);
    EXPECT_FALSE(first.shownPath) << "the session's first job has nothing to be a twin of";
    const TransferJob twin = jobs.next(kOk, faults, target);
    ASSERT_TRUE(twin.object && twin.shownPath);
    EXPECT_EQ(twin.object->handle, handles[1]);
    EXPECT_EQ(*twin.shownPath, first.object->path);
    EXPECT_FALSE(jobs.next(kOk, faults, target).shownPath) << "once";
}
