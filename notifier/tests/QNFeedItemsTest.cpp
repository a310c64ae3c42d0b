#include "Quillon/QNFeedItems.h"
#include "Quillon/QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

QNFeedItemSource Item(std::string title, std::string version, std::string date = "2013-05-01T10:20:30+09:00",
                      std::vector<std::string> more = {}) {
    QNFeedItemSource item{std::move(title), std::move(date), "http://portal/notice", "text", std::move(more)};
    item.comments.push_back("product-version = " + version);
    item.comments.push_back("target-product-version = " + version);
    return item;
}

// Every item fits unless its os rule says "other"; product group "Grouped" is a target group.
QNItemRuleChecks Checks() {
    return {
        [](const std::string& name) { return name == "Grouped"; },
        [](const std::string&, const std::string&, const std::string&, const std::string&) { return true; },
        [](const std::string& os, const std::string&, const std::string&) { return os != "other"; }};
}

std::vector<std::string> Titles(const QNFeedItems& items) {
    std::vector<std::string> titles;
    for (const auto& record : items.parsedFeeds()) titles.push_back(*record.at("Title").asString());
    return titles;
}

class QNFeedItemsTest : public QuillonFixture {};

TEST_F(QNFeedItemsTest, NewestSoftwareVersionPerFeed) {
    struct Case {
        std::vector<std::string> versions;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"1.10", "1.9"}, {"v1.10"}},
        {{"1.9", "1.10"}, {"v1.10"}},
        {{"1.9", "", "1.10"}, {"v", "v1.10"}},  // an item without a version is kept beside the newest
        {{"2.0", "2.0"}, {"v2.0"}},
    };
    for (const auto& c : cases) {
        QNFeedItems items({"Software", "Orvel Quillon 2", "EU", "EN"}, Checks(), nullptr, false);
        for (const auto& version : c.versions) items.checkItem(Item("v" + version, version));
        EXPECT_EQ(Titles(items), c.kept) << c.versions.front();
    }
}

TEST_F(QNFeedItemsTest, MajorVersionRuleAndOperatingSystem) {
    QNFeedItems items({"Software", "Other", "", ""}, Checks(), nullptr, false);
    auto grouped = Item("grouped", "2.0");
    grouped.comments = {"product-name = Grouped", "product-version = 2.0", "target-product-version = 1.5"};
    auto loose = Item("loose", "2.0");
    loose.comments = {"product-name = Loose", "product-version = 2.0", "target-product-version = 1.5"};
    items.checkItem(grouped);
    items.checkItem(loose);
    items.checkItem(Item("foreign", "3.0", "2013-01-01", {"os = other"}));
    EXPECT_EQ(Titles(items), std::vector<std::string>{"loose"});
    const Value::Dictionary& record = items.parsedFeeds().front();
    EXPECT_EQ(record.at("Product Name"), Value("Other"));
    EXPECT_EQ(record.at("product-version"), Value("2.0"));
    EXPECT_EQ(record.at("LocalDate"), Value(orvel::Date::fromUnix(1367371230.0)));
}

TEST_F(QNFeedItemsTest, FirmwareCountsOnlyTheOperatingSystem) {
    QNFeedItems items({"firmware", "Camera", "", ""}, Checks(), nullptr, false);
    ASSERT_TRUE(items.isFirmwareFeed());
    for (int i = 0; i < 5; ++i) items.checkItem(Item("fw" + std::to_string(i), "1." + std::to_string(i)));
    items.checkItem(Item("fw-other", "9.0", "2013", {"os = other"}));
    EXPECT_EQ(items.parsedFirmwareFeeds().at("Camera").size(), 5u);
    EXPECT_TRUE(items.parsedFeeds().empty());
}

TEST_F(QNFeedItemsTest, ChangedDateMarksAnOpenedItemUnread) {
    MakeApplication();
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
    cache.itemInfoForTitle("same", true)->insert_or_assign("Clicked", Value(true));
    cache.itemInfoForTitle("same", false)->insert_or_assign("Item Date", Value("2013-05-01T10:20:30+09:00"));
    cache.itemInfoForTitle("changed", true)->insert_or_assign("Clicked", Value(true));
    cache.itemInfoForTitle("changed", false)->insert_or_assign("Item Date", Value("2013-04-01"));
    QNFeedItems first({"Software", "A", "", ""}, Checks(), &cache, false);
    first.checkItem(Item("same", "1.0"));
    QNFeedItems second({"Software", "B", "", ""}, Checks(), &cache, false);
    second.checkItem(Item("changed", "1.0"));
    second.checkItem(Item("never", "0.9"));
    EXPECT_EQ(cache.itemInfoForTitle("same", false)->at("Clicked"), Value(true));
    EXPECT_EQ(cache.itemInfoForTitle("changed", false)->at("Clicked"), Value(false));
    EXPECT_EQ(cache.itemInfoForTitle("never", false), nullptr);
}

}  // namespace
}  // namespace qn::test
