/*
 * Checks how comment texts of the form "key = value" become pairs, how a list of them fills
 * FeedItemRules, and when two versions count as differing in their major number.
 */
#include <gtest/gtest.h>

#include "FeedItemRules.h"

namespace qn {
namespace {

TEST(FeedItemRules, CommentsAsKeyAndValue) {
    struct Case {
        const char* comment;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    // Only the first equals sign splits, so "a = b = c" keeps "b = c" as its value. "priority ="
    // is a rule with an empty value, not a missing one.
    const Case cases[] = {
        {"  product-version = '2.1.0'  ", std::make_pair("product-version", "2.1.0")},
        {"a = b = c", std::make_pair("a", "b = c")},
        {"\n\tos=\"mac\"\n", std::make_pair("os", "mac")},
        {"priority =", std::make_pair("priority", "")},
        {"no rule here", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QNParseXMLComment(c.comment), c.expected) << c.comment;
}

TEST(FeedItemRules, LaterCommentsWinAndUnknownKeysAreIgnored) {
    const FeedItemRules rules = QNParseXMLComments(
        {"os = x", "OS = y", "colour = red", "no equals sign", "Product-Name = Orvel Quillon 2",
         "target-product-version=1.0", "product-version = 2.0", "priority = 1", "mac-cpu = intel",
         "mac-os-version = 10.6", "target-product-name = Other"});
    // Keys match in any case: "OS = y" replaces the x that "os = x" had set.
    EXPECT_EQ(rules.os, "y");
    EXPECT_EQ(rules.productName, "Orvel Quillon 2");
    EXPECT_EQ(rules.productVersion, "2.0");
    EXPECT_EQ(rules.targetProductVersion, "1.0");
    EXPECT_EQ(rules.targetProductName, "Other");
    EXPECT_EQ(rules.priority, "1");
    EXPECT_EQ(rules.macCPU, "intel");
    EXPECT_EQ(rules.macOSVersion, "10.6");
    EXPECT_TRUE(QNMajorVersionsDiffer(rules));
    EXPECT_FALSE(
        QNMajorVersionsDiffer(QNParseXMLComments({"product-version = 1.2", "target-product-version = 1.0"})));
    // Version 1.2 differs from a missing target, but two missing versions do not differ.
    EXPECT_TRUE(QNMajorVersionsDiffer(QNParseXMLComments({"product-version = 1.2"})));
    EXPECT_FALSE(QNMajorVersionsDiffer(FeedItemRules{}));
}

}  // namespace
}  // namespace qn
