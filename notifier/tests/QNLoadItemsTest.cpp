/*
 * Checks which items of a load are shown and in what order. A software item for the program itself
 * is shown alone; otherwise the software items come first, then the firmware of each category,
 * newest first and cut to a count. A last test covers the numbers that categories sort by and the
 * texts for the kinds of load.
 */
#include "QNFeedItems.h"
#include "QNLoadItems.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

// A date of 0 leaves "LocalDate" out altogether, which is how a test gets an undated record.
Value::Dictionary Record(const char* title, const char* category, const char* product, double date = 0) {
    Value::Dictionary record{
        {"Title", Value(title)}, {"Category", Value(category)}, {"Product Name", Value(product)}};
    if (date != 0) record.insert_or_assign("LocalDate", Value(orvel::Date::fromUnix(date)));
    return record;
}

std::vector<std::string> Titles(const QNItemsToShow& shown) {
    std::vector<std::string> titles;
    // at() throws for an item without a "Title" and the text is dereferenced unchecked, so the
    // records need a title that is a string.
    for (const auto& item : shown.items) titles.push_back(*item.at("Title").asString());
    return titles;
}

TEST(QNLoadItems, OwnProductItemsAlone) {
    const std::vector<Value::Dictionary> software{Record("other", "Software", "Kavrel"),
                                                  Record("own", "Software", "orvel quillon 2")};
    const std::map<std::string, std::vector<Value::Dictionary>> firmware{
        {"Camera", {Record("fw", "Firmware", "Camera", 100)}}};
    // The product name matches although the record has it in lower case. That one match drops both
    // the other software item and the firmware.
    const QNItemsToShow shown = QNItemsToShowOfLoad(software, firmware, "Orvel Quillon 2", 5);
    EXPECT_EQ(Titles(shown), std::vector<std::string>{"own"});
    EXPECT_TRUE(shown.hasSelfFeed);
}

TEST(QNLoadItems, FirmwareNewestFirstAndCut) {
    const std::vector<Value::Dictionary> software{Record("other", "Software", "Kavrel")};
    const std::map<std::string, std::vector<Value::Dictionary>> firmware{
        {"Camera",
         {Record("c1", "Firmware", "Camera", 100), Record("c5", "Firmware", "Camera", 500),
          Record("c3", "Firmware", "Camera", 300), Record("none", "Firmware", "Camera"),
          Record("c4", "Firmware", "Camera", 400)}},
        {"Lens", {Record("l1", "Firmware", "Lens", 100)}}};
    // The count holds for each category by itself: with 3, Camera keeps 500, 400 and 300 of its
    // five records and Lens keeps its only one. Uncut, the undated record comes after the oldest
    // dated one, 100. Software items are not counted.
    const std::pair<std::uint64_t, std::vector<std::string>> cases[] = {
        {3, {"other", "c5", "c4", "c3", "l1"}},
        {QNFirmwareCategoryCountAll, {"other", "c5", "c4", "c3", "c1", "none", "l1"}},
    };
    for (const auto& [count, expected] : cases) {
        const QNItemsToShow shown = QNItemsToShowOfLoad(software, firmware, "Orvel Quillon 2", count);
        EXPECT_EQ(Titles(shown), expected) << count;
        EXPECT_FALSE(shown.hasSelfFeed);
    }
}

class QNLoadItemsOrder : public QuillonFixture {};

TEST_F(QNLoadItemsOrder, CategorySortValues) {
    // The category is compared without regard to case, and firmware is ranked further by its
    // product. An unknown category gets the largest value there is, which puts it last in
    // ascending order.
    EXPECT_EQ(QNRSSProcessController_categoryCompareValue(Record("s", "Software", "X"), *resources_), 0u);
    EXPECT_EQ(QNRSSProcessController_categoryCompareValue(Record("f", "FIRMWARE", "Lens"), *resources_), 2u);
    EXPECT_EQ(QNRSSProcessController_categoryCompareValue(Record("f", "Firmware", ""), *resources_), 5u);
    EXPECT_EQ(QNRSSProcessController_categoryCompareValue(Record("n", "News", "X"), *resources_), UINT32_MAX);
    EXPECT_EQ(QNLoadTypeText(1), "periodical connect");
    EXPECT_EQ(QNLoadTypeText(2), "full connect");
    EXPECT_EQ(QNLoadTypeText(0), "(unknown)");
}

}  // namespace
}  // namespace qn::test
