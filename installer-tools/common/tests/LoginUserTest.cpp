/*
 * Checks that an audit login uid is read from decimal text, with or without a final newline, and
 * that unusable text gives nothing.
 */
#include "InstallerTools/LoginUser.h"

#include <gtest/gtest.h>

namespace {

TEST(LoginUser, ReadsTheAuditLoginUid) {
    // 4294967295 is how Linux reports an unset login uid, hence no value.
    const struct {
        const char* text;
        std::optional<uid_t> uid;
    } cases[] = {
        {"1000", 1000u}, {"1000\n", 1000u}, {"0", 0u},          {"4294967295", std::nullopt},
        {"", std::nullopt}, {"-1", std::nullopt}, {"12x", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(insttools::parseLoginUid(c.text), c.uid) << c.text;
}

}  // namespace
