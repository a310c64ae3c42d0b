/*
 * Compares the record offsets computed by a C translation unit with a fixed list and with this
 * compiler's own view, so the two languages cannot drift apart on the layout.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "Kondra/Kondra.h"

extern "C" std::size_t KondraTestRecordOffsets(std::size_t* offsets);
extern "C" std::size_t KondraTestRecordSize();

namespace {

TEST(KondraHeader, RecordLayoutIsTheSameInCAndCpp) {
    const std::vector<std::size_t> fixed = {0,  8,  16, 24, 32, 40,  44,  48, 56,
                                            64, 72, 80, 88, 96, 100, 104, 112};
    // The vector needs its room before the C side writes 17 offsets through the raw pointer;
    // resizing to the returned count then drops the unused tail.
    std::vector<std::size_t> fromC(32);
    fromC.resize(KondraTestRecordOffsets(fromC.data()));
    EXPECT_EQ(fromC, fixed);
    EXPECT_EQ(KondraTestRecordSize(), 120u);
    static_assert(sizeof(_KDR_ConnectInfoStruct) == 120);
    static_assert(offsetof(_KDR_ConnectInfoStruct, httpStatus) == 104);
}

}  // namespace
