#include <gtest/gtest.h>

#include "QNApplication.h"
#include "QNRSSCache.h"

namespace qn {
namespace {

// This test program lies in no bundle, so there are no resources to make the objects over.
TEST(SharedObjects, NoneForAProgramOutsideABundle) {
    EXPECT_EQ(QNBundleResources::mainBundleResources(), nullptr);
    EXPECT_EQ(QNBundleResources::mainConstantDictionary("Application.plist"), nullptr);
    EXPECT_EQ(QNBundleResources::mainImageForGraphicResource("ListIconRead.png"), nullptr);
    EXPECT_EQ(QNApplication::sharedApplication(), nullptr);
    EXPECT_EQ(QNRSSCache::sharedRSSCache(), nullptr);
    EXPECT_EQ(QNApplication::sharedApplication(), nullptr);  // tried again, still none
}

}  // namespace
}  // namespace qn
