/*
 * Sorts small hand-made feed items with the notifier's own comparison and checks the resulting
 * order of titles. The fixture gives the comparison two callbacks, one for the icon type and one
 * for the category value, so a sort also exercises the cache's read marks and the resources. The
 * read mark has to be set in the cache before sorting, because the icon callback looks it up by
 * title. The last test needs no fixture: it turns stored sort marks into descriptors and back.
 */
#include <algorithm>

#include "QNFeedOrder.h"
#include "QNLoadItems.h"
#include "QNRSSCache.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

Value::Dictionary Item(const char* title, const char* category, const char* product, double date,
                       const char* priority = "0") {
    Value::Dictionary item{{"Title", Value(title)},
                           {"Category", Value(category)},
                           {"Product Name", Value(product)},
                           {"Priority", Value(priority)}};
    // A date of 0 means undated: the item then has no "LocalDate" key at all, rather than one
    // holding 1970.
    if (date != 0) item.insert_or_assign("LocalDate", Value(orvel::Date::fromUnix(date)));
    return item;
}

class QNFeedOrderTest : public QuillonFixture {
protected:
    QNFeedOrderTest()
        : cache_((MakeApplication(), *resources_), *defaults_, folder_.path() / "cache",
                 folder_.path() / "run") {}

    std::vector<std::string> Sorted(std::vector<Value::Dictionary> items,
                                    std::vector<QNFeedSortDescriptor> descriptors) {
        // Both lists come in by value, so the descriptors can be moved away here and the caller's
        // items keep their order for the next case.
        QNFeedCompareContext context{
            std::move(descriptors),
            [this](const Value::Dictionary& item) {
                return QNFeedViewController_iconType(item, cache_, "Orvel Quillon 2");
            },
            [this](const Value::Dictionary& item) {
                return QNRSSProcessController_categoryCompareValue(item, *resources_);
            }};
        // A negative result puts a first. The sort is stable, so items that compare equal stay in
        // input order, which the "unknown" key case relies on.
        std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
            return QNFeedViewController_compareFeedItem(a, b, context) < 0;
        });
        std::vector<std::string> titles;
        for (const auto& item : items) titles.push_back(*item.at("Title").asString());
        return titles;
    }

    QNRSSCache cache_;
};

TEST_F(QNFeedOrderTest, IconTypeReadBeatsPriorityAndOwnSoftwareIsPriority) {
    cache_.itemInfoForTitle("opened", true)->insert_or_assign("Clicked", Value(true));
    // The first item is urgent and already opened, and still shows as read. "SOFTWARE" and "orvel
    // quillon 2" match in spite of their case, while firmware for the same product stays unread.
    const std::pair<Value::Dictionary, QNFeedIconType> cases[] = {
        {Item("opened", "Software", "Orvel Quillon 2", 1, "1"), QNFeedIcon_Read},
        {Item("urgent", "Firmware", "Camera", 1, "1"), QNFeedIcon_Priority},
        {Item("own", "SOFTWARE", "orvel quillon 2", 1), QNFeedIcon_Priority},
        {Item("other", "Software", "Kavrel", 1), QNFeedIcon_Unread},
        {Item("own firmware", "Firmware", "Orvel Quillon 2", 1), QNFeedIcon_Unread},
    };
    for (const auto& [item, type] : cases) {
        EXPECT_EQ(QNFeedViewController_iconType(item, cache_, "Orvel Quillon 2"), type)
            << item.at("Title").description();
    }
    // Looking an item up never makes cache information for it.
    EXPECT_EQ(cache_.itemInfoForTitle("other", false), nullptr);
}

TEST_F(QNFeedOrderTest, DescriptorsDecideInTurnAndCategoryAscendingPutsTheLargerValueFirst) {
    cache_.itemInfoForTitle("b read", true)->insert_or_assign("Clicked", Value(true));
    const std::vector<Value::Dictionary> items{
        Item("item 10", "Firmware", "", 300),       // OTHER: 5
        Item("item 9", "Firmware", "Lens", 100),    // 2
        Item("b read", "Software", "Kavrel", 200),  // 0
        Item("a urgent", "Firmware", "Lens", 200, "1"), Item("undated", "Software", "Kavrel", 0),
    };
    // With category ascending, value 5 comes first; the two Lens items tie at 2 and the two Kavrel
    // items at 0, so the title decides within each pair. By title, "item 9" precedes "item 10",
    // since the digits compare as numbers. The undated item comes last by descending date and
    // first among the unread ones by ascending date.
    const std::pair<std::vector<QNFeedSortDescriptor>, std::vector<std::string>> cases[] = {
        {{{"category", true}, {"title", true}}, {"item 10", "a urgent", "item 9", "b read", "undated"}},
        {{{"CATEGORY", false}, {"title", false}}, {"undated", "b read", "item 9", "a urgent", "item 10"}},
        {{{"title", true}}, {"a urgent", "b read", "item 9", "item 10", "undated"}},
        {{{"date", false}, {"title", true}}, {"item 10", "a urgent", "b read", "item 9", "undated"}},
        {{{"icon", false}, {"date", true}}, {"a urgent", "undated", "item 9", "item 10", "b read"}},
        {{{"unknown", true}}, {"item 10", "item 9", "b read", "a urgent", "undated"}},
    };
    for (const auto& [descriptors, expected] : cases) {
        EXPECT_EQ(Sorted(items, descriptors), expected) << descriptors.front().key;
    }
}

TEST(QNFeedSortMarks, StoredMarksOfTheWrongShapeAreLeftOut) {
    // Three of the five marks drop out: one has a number as key, one has no "Ascending" and one is
    // a bare string. The other two keep their order.
    const Value marks(Value::Array{
        Value(Value::Dictionary{{"Key", Value("date")}, {"Ascending", Value(false)}}),
        Value(Value::Dictionary{{"Key", Value(7)}, {"Ascending", Value(true)}}),
        Value(Value::Dictionary{{"Key", Value("title")}}),
        Value("category"),
        Value(Value::Dictionary{{"Key", Value("category")}, {"Ascending", Value(true)}}),
    });
    const std::vector<QNFeedSortDescriptor> expected{{"date", false}, {"category", true}};
    EXPECT_EQ(QNSortDescriptorsFromMarks(&marks), expected);
    EXPECT_EQ(QNSortDescriptorsFromMarks(nullptr), std::vector<QNFeedSortDescriptor>{});
    const Value notAnArray("date");
    EXPECT_EQ(QNSortDescriptorsFromMarks(&notAnArray), std::vector<QNFeedSortDescriptor>{});
    // Writing the descriptors out and reading them in again must give the same list.
    const Value stored = QNSortMarksFromDescriptors(expected);
    EXPECT_EQ(QNSortDescriptorsFromMarks(&stored), expected);
}

}  // namespace
}  // namespace qn::test
