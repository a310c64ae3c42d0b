/*
 * Pins the arithmetic of EstimateTransfer, which turns the bytes so far, an optional total and the
 * elapsed seconds into a rate and two times, and the default used by IdleTimeoutSeconds.
 */
#include <gtest/gtest.h>

#include "Kondra.h"

namespace kondra {
namespace {

TEST(TransferEstimates, UnknowableValuesAreZero) {
    const std::uint64_t big = 6ull << 30;  // past 32 bits
    // The expected values are time, remaining, rate. 1000 bytes in 2 s give a rate of 500, so 5000
    // bytes take 10 s, of which 8 are left. Fractions are dropped: 5000 / 3000 gives 1.
    struct Case {
        std::uint64_t bytes;
        std::optional<std::uint64_t> total;
        double elapsed;
        TransferEstimates expected;
    } const cases[] = {
        {1000, 5000, 2.0, {10, 8, 500}},
        {1000, 5000, 0.0, {0, 0, 0}},            // no time yet
        {1, 5000, 2.0, {0, 0, 0}},               // rate truncates to 0
        {1000, std::nullopt, 2.0, {0, 0, 500}},  // length unknown
        {5000, 5000, 20.0, {20, 0, 250}},        // exactly on time
        {6000, 5000, 2.0, {1, 0, 3000}},         // overdue: no negative remaining time
        {big, big * 2, 1.0, {2, 1, big}},
    };
    for (const auto& c : cases) {
        const auto e = EstimateTransfer(c.bytes, c.total, c.elapsed);
        EXPECT_EQ(e.rate, c.expected.rate) << c.bytes << " in " << c.elapsed;
        EXPECT_EQ(e.time, c.expected.time) << c.bytes << " in " << c.elapsed;
        EXPECT_EQ(e.remaining, c.expected.remaining) << c.bytes << " in " << c.elapsed;
    }
}

TEST(TransferEstimates, IdleTimeoutDefaultsToAMinute) {
    // Zero and negative numbers both select the default of 60.
    EXPECT_EQ(IdleTimeoutSeconds(-1), 60);
    EXPECT_EQ(IdleTimeoutSeconds(0), 60);
    EXPECT_EQ(IdleTimeoutSeconds(-7), 60);
    EXPECT_EQ(IdleTimeoutSeconds(15), 15);
}

}  // namespace
}  // namespace kondra
