#include "QNFeedItems.h"
#include "QNLibraryExtend.h"
#include "QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

// Declared ahead because Item calls it before its definition.
void SetComments(Q7R3RSSLib::Item& item, const std::vector<std::string>& comments);

// Both version rules get the same text, so such an item involves no change of major version. The
// caller's own rules come before these two.
Q7R3RSSLib::Item Item(std::string title, std::string version, std::string date = "2013-05-01T10:20:30+09:00",
                      std::vector<std::string> comments = {}) {
    Q7R3RSSLib::Item item;
    Q7R3RSSLib::Q7R3String text = Q7R3StringOf(title);
    item.SetTitle(text);
    text = Q7R3StringOf(date);
    item.SetDate(text);
    text = "http://portal/notice";
    item.SetLink(text);
    comments.push_back("product-version = " + version);
    comments.push_back("target-product-version = " + version);
    SetComments(item, comments);
    return item;
}

void SetComments(Q7R3RSSLib::Item& item, const std::vector<std::string>& comments) {
    Q7R3RSSLib::Q7R3StringVector lines;
    for (const auto& comment : comments) lines.push_back(Q7R3StringOf(comment));
    item.SetComments(lines);
}

// Every item fits unless its os rule says "other"; product group "Grouped" is a target group.
class Engine : public Q7R3RuleLibrary::Q7R3RuleEngineInterface {
public:
    bool IsTargetProductGroup(std::string& group) override { return group == "Grouped"; }
    bool IsTargetProductName(std::string&, std::string&) override { return true; }
    bool IsTargetProductRegionLanguage(std::string&, std::string&, std::string&, std::string&, std::string*,
                                       std::string*) override {
        return true;
    }
    bool IsTargetProductVersion(std::string&, std::string&, std::string& version, std::string&) override {
        version = "rewritten";  // as the real engine does; the record keeps the rule's text
        return true;
    }
    bool IsTargetProductOS(std::string& os, std::string&, std::string&) override { return os != "other"; }
};

// Keeps the order of the records, so the tests check order as well as content. Each record must
// have a text under "Title".
std::vector<std::string> Titles(const QNFeedItems& items) {
    std::vector<std::string> titles;
    for (const auto& record : items.parsedFeeds()) titles.push_back(*record.at("Title").asString());
    return titles;
}

class QNFeedItemsTest : public QuillonFixture {
protected:
    Engine engine_;
};

// Versions compare part by part as numbers: 1.10 beats 1.9, although it sorts lower as text. The
// first two cases swap the order of arrival to show that a newer item replaces an older one and an
// older one is not added. Of two equal versions one remains.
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
        QNFeedItems items({"Software", "Orvel Quillon 2", "EU", "EN"}, engine_, nullptr, false);
        for (const auto& version : c.versions) {
            auto item = Item("v" + version, version);
            items.checkItem(item);
        }
        EXPECT_EQ(Titles(items), c.kept) << c.versions.front();
    }
}

// grouped and loose carry the same versions, 2.0 for a target of 1.5, and differ in their product
// name. The step from major version 1 to 2 rules out the one in a target group and leaves the
// other.
TEST_F(QNFeedItemsTest, MajorVersionRuleAndOperatingSystem) {
    QNFeedItems items({"Software", "Other", "", ""}, engine_, nullptr, false);
    auto grouped = Item("grouped", "2.0");
    SetComments(grouped, {"product-name = Grouped", "product-version = 2.0", "target-product-version = 1.5"});
    auto loose = Item("loose", "2.0");
    SetComments(loose, {"product-name = Loose", "product-version = 2.0", "target-product-version = 1.5"});
    // Has the highest version, so if the system rule were applied too late it could push out
    // loose.
    auto foreign = Item("foreign", "3.0", "2013-01-01", {"os = other"});
    items.checkItem(grouped);
    items.checkItem(loose);
    items.checkItem(foreign);
    EXPECT_EQ(Titles(items), std::vector<std::string>{"loose"});
    const Value::Dictionary& record = items.parsedFeeds().front();
    // The name comes from the feed's description, not from the item's "product-name = Loose".
    EXPECT_EQ(record.at("Product Name"), Value("Other"));
    EXPECT_EQ(record.at("product-version"), Value("2.0"));
    // 10:20:30 at nine hours ahead of UTC is 01:20:30 UTC on the same day.
    EXPECT_EQ(record.at("LocalDate"), Value(orvel::Date::fromUnix(1367371230.0)));
}

// All five versions from 1.0 to 1.4 stay, since firmware is not reduced to the newest. The records
// are stored under the product name and kept out of parsedFeeds.
TEST_F(QNFeedItemsTest, FirmwareCountsOnlyTheOperatingSystem) {
    QNFeedItems items({"firmware", "Camera", "", ""}, engine_, nullptr, false);
    ASSERT_TRUE(items.isFirmwareFeed());
    for (int i = 0; i < 5; ++i) {
        auto item = Item("fw" + std::to_string(i), "1." + std::to_string(i));
        items.checkItem(item);
    }
    auto other = Item("fw-other", "9.0", "2013", {"os = other"});
    items.checkItem(other);
    EXPECT_EQ(items.parsedFirmwareFeeds().at("Camera").size(), 5u);
    EXPECT_TRUE(items.parsedFeeds().empty());
}

TEST_F(QNFeedItemsTest, ChangedDateMarksAnOpenedItemUnread) {
    MakeApplication();
    QNRSSCache cache(*resources_, *defaults_, folder_.path() / "cache", folder_.path() / "run");
    // Passing true creates the missing entry; with false the call only looks it up and gives
    // nullptr if there is none.
    cache.itemInfoForTitle("same", true)->insert_or_assign("Clicked", Value(true));
    cache.itemInfoForTitle("same", false)->insert_or_assign("Item Date", Value("2013-05-01T10:20:30+09:00"));
    cache.itemInfoForTitle("changed", true)->insert_or_assign("Clicked", Value(true));
    // This date differs from the item's 2013-05-01, which is what must turn Clicked back to false.
    // The entry for "same" holds the item's exact date text and stays opened.
    cache.itemInfoForTitle("changed", false)->insert_or_assign("Item Date", Value("2013-04-01"));
    QNFeedItems first({"Software", "A", "", ""}, engine_, &cache, false);
    auto same = Item("same", "1.0"), changed = Item("changed", "1.0"), never = Item("never", "0.9");
    first.checkItem(same);
    // A second feed keeps "same" and "changed" from competing as versions of one product.
    QNFeedItems second({"Software", "B", "", ""}, engine_, &cache, false);
    second.checkItem(changed);
    second.checkItem(never);
    EXPECT_EQ(cache.itemInfoForTitle("same", false)->at("Clicked"), Value(true));
    EXPECT_EQ(cache.itemInfoForTitle("changed", false)->at("Clicked"), Value(false));
    // "never" was not put into the cache beforehand, and checking the item must not add it.
    EXPECT_EQ(cache.itemInfoForTitle("never", false), nullptr);
}

}  // namespace
}  // namespace qn::test
