/*
 * Checks the list shown to the user: its order, texts, icons, selection, link opening and the
 * report after a load. The tests fill a fake load source with items, firmware groups, a limit and
 * an error, and QNFeedList turns these into rows, with a real cache and application behind it.
 * Rows are kept once built, so a test that changes the source or the order calls
 * discardDisplayItems before reading again. The fake source outlives a simulated restart, while
 * the list and cache are rebuilt.
 */
#include "FakeLoadSource.h"
#include "QNFeedList.h"
#include "QNLoadItems.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

using FakeLoad = FakeLoadSource;

// The link ends in the title, so an opened address tells which item it came from. The date is in
// Unix seconds and fills both date fields.
Value::Dictionary Item(const std::string& title, const char* category, const char* product, double date,
                       const char* link = "https://example.com/") {
    return {{"Title", Value(title)},
            {"Category", Value(category)},
            {"Product Name", Value(product)},
            {"Priority", Value("0")},
            {"Link", Value(std::string(link) + title)},
            {"Date", Value(orvel::Date::fromUnix(date))},
            {"LocalDate", Value(orvel::Date::fromUnix(date))}};
}

class QNFeedListTest : public QuillonFixture {
protected:
    QNFeedListTest() { Start(); }
    // The list goes first because it was built on the cache and the application, and both are
    // replaced here. load_ is left alone, so its items and limit carry over.
    void Start() {
        list_.reset();
        cache_.reset();
        MakeApplication();
        cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache",
                                              folder_.path() / "run");
        list_ = std::make_unique<QNFeedList>(*application_, *cache_, load_);
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        for (const auto& item : list_->displayItems()) titles.push_back(*item.at("Title").asString());
        return titles;
    }
    // Limit 3 with five camera and two lens notices: the limit hid two camera notices.
    void LoadWithHiddenFirmware() {
        load_.items = {Item("soft", "Software", "Kavrel", 300), Item("cam", "Firmware", "Camera", 100),
                       Item("lens", "Firmware", "Lens", 200)};
        // The dictionaries are empty because only their number matters: five cameras exceed the
        // limit of 3 by two, while two lenses stay below it.
        load_.firmware = {{"Camera", std::vector<Value::Dictionary>(5)},
                          {"Lens", std::vector<Value::Dictionary>(2)}};
        load_.limit = 3;
    }

    FakeLoad load_;
    std::unique_ptr<QNRSSCache> cache_;
    // Declared last and so destroyed first, before the cache and the load source it was built on.
    std::unique_ptr<QNFeedList> list_;
};

// Sorted by title, the extra row would stand between "cam" and "lens" in either direction, so its
// last place cannot come from the sorting.
TEST_F(QNFeedListTest, TheRemainingFirmwareRowIsLastWhateverTheOrder) {
    LoadWithHiddenFirmware();
    for (const bool ascending : {true, false}) {
        list_->setSortDescriptors({{"title", ascending}});
        list_->discardDisplayItems();
        const auto titles = Titles();
        ASSERT_EQ(titles.size(), 4u);
        EXPECT_EQ(titles.back(), "Further firmware updates");
        EXPECT_EQ(titles.front(), ascending ? "cam" : "soft");
        EXPECT_EQ(list_->indexOfRemainFirmwareItem(), 3u);
        EXPECT_FALSE(list_->iconTypeAt(3).has_value());
        EXPECT_EQ(list_->iconTypeAt(0), QNFeedIcon_Unread);
    }
    // Each line gives the count above the limit: 5 - 3 = 2 for cameras, and 0 rather than -1 for
    // two lenses. A category absent from the load still gets its line.
    EXPECT_EQ(list_->remainFirmwareString(), "Cameras : 2\nLenses : 0\nNetwork adapters : 0\n");
    // Four rows but three links, because the extra row has none to open.
    EXPECT_EQ(list_->linkCountOfRows({0, 1, 2, 3}), 3u);
    // Column names match in any case. Row 2 is "cam" in this order, and a firmware item shows its
    // product's plural name as the category.
    EXPECT_EQ(list_->textAt("CATEGORY", 2), "Cameras");  // the last order: titles descending
    EXPECT_EQ(list_->textAt("category", 0), "Software");
    // Row 4 is one past the end; like an unknown column, it gives no text instead of failing.
    EXPECT_FALSE(list_->textAt("title", 4).has_value());
    EXPECT_FALSE(list_->textAt("unknown", 0).has_value());

    load_.limit = QNFirmwareCategoryCountAll;  // no limit: no row
    list_->discardDisplayItems();
    EXPECT_EQ(Titles().size(), 3u);
    EXPECT_EQ(list_->indexOfRemainFirmwareItem(), QNNotFound);
}

TEST_F(QNFeedListTest, SelectionAndSortMarksSurviveAReloadAndARestart) {
    LoadWithHiddenFirmware();
    list_->setSortDescriptors({{"date", false}});
    EXPECT_EQ(Titles(), (std::vector<std::string>{"soft", "lens", "cam", "Further firmware updates"}));
    // Rows 1 and 3 are "lens" and the extra row. Row 9 does not exist and is ignored.
    list_->updateSelectedTitles({1, 3, 9});
    list_->saveSortDescriptors();
    // The sort order must be stored before Restart, or the new list would have nothing to load.
    application_->savePreferences();

    Restart();
    Start();
    list_->loadSortDescriptors();
    EXPECT_EQ(list_->sortDescriptors(), (std::vector<QNFeedSortDescriptor>{{"date", false}}));
    load_.items.push_back(Item("newest", "Software", "Kavrel", 400));
    // The selection is kept by title, not by row: "newest" now leads, which moves "lens" from 1 to
    // 2 and the extra row from 3 to 4.
    EXPECT_EQ(list_->rowsOfSelectedTitles(), (std::vector<std::size_t>{2, 4}));

    // An empty list keeps the titles, so that the selection comes back with the items.
    load_.items.clear();
    // The firmware groups are still set, so a limit of 3 would leave the extra row and the list
    // would not be empty.
    load_.limit = QNFirmwareCategoryCountAll;
    list_->discardDisplayItems();
    list_->updateSelectedTitles({});
    load_.items = {Item("lens", "Firmware", "Lens", 200)};
    list_->discardDisplayItems();
    EXPECT_EQ(list_->rowsOfSelectedTitles(), std::vector<std::size_t>{0});
}

TEST_F(QNFeedListTest, OpeningALinkMarksTheRowReadUnlessItFails) {
    load_.items = {Item("web", "Software", "Kavrel", 100),
                   Item("local", "Software", "Kavrel", 200, "file:///tmp/")};
    // Oldest first puts "web" at row 0 and "local" at row 1; there is no row 2.
    list_->setSortDescriptors({{"date", true}});
    std::vector<std::string> opened;
    const QNURLOpener opener = [&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    EXPECT_TRUE(list_->openLinkAtIndex(0, opener));
    EXPECT_FALSE(list_->openLinkAtIndex(1, opener));
    EXPECT_FALSE(list_->openLinkAtIndex(2, opener));
    // The file link and the missing row were turned down before the opener was called, since it
    // would have recorded them and returned true.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/web"});
    EXPECT_EQ(list_->iconTypeAt(0), QNFeedIcon_Read);
    EXPECT_EQ(list_->iconTypeAt(1), QNFeedIcon_Unread);
    // A changed date in the feed makes the item unread again (the cache's rule): the stored date is the
    // item's.
    EXPECT_EQ(cache_->itemInfoForTitle("web", false)->at("Item Date"), load_.items[0].at("Date"));
}

// The cases share one cache and depend on their order: "a" and "b" are new in the first and known
// in the second, and "c" alone makes the third a success. An error is reported as it is, whatever
// the titles, and leaves the connect date unset.
TEST_F(QNFeedListTest, ALoadReportsByItsErrorAndWhetherATitleWasNew) {
    struct Case {
        std::vector<std::string> titles;
        QNErrorMessageType error;
        QNErrorMessageType reported;
        bool reset;
        const char* key;
    };
    const Case cases[] = {
        {{"a", "b"}, QNErrorMessage_None, QNErrorMessage_None, true, ""},  // both new
        {{"a", "b"}, QNErrorMessage_None, QNErrorMessage_NoMessages, true, "IDS_Err_NoMessages"},
        {{"a", "b", "c"}, QNErrorMessage_None, QNErrorMessage_None, true, ""},  // one new title
        {{}, QNErrorMessage_None, QNErrorMessage_NoMessages, true, "IDS_Err_NoMessages"},
        {{"a"}, QNErrorMessage_ErrorFormat, QNErrorMessage_ErrorFormat, false, "IDS_Err_ErrorFormat"},
        {{"a"}, QNErrorMessage_Cancelled, QNErrorMessage_Cancelled, false, ""},
    };
    for (const Case& c : cases) {
        load_.items.clear();
        for (const auto& title : c.titles) load_.items.push_back(Item(title, "Software", "Kavrel", 1));
        load_.error = c.error;
        // Removed before each case, so that finding the key afterwards means this report wrote it.
        application_->preferences().erase("Last Connect Date");
        list_->discardDisplayItems();
        const QNLoadReport report = list_->reportOfLoad();
        EXPECT_EQ(report.type, c.reported) << c.titles.size() << " " << c.error;
        EXPECT_EQ(report.resetLastConnectDate, c.reset);
        EXPECT_EQ(application_->preferences().count("Last Connect Date"), c.reset ? 1u : 0u);
        EXPECT_EQ(report.messageKey, c.key);
    }
}

TEST_F(QNFeedListTest, LookUpsOfNothingFindNothing) {
    load_.items = {Item("a", "Firmware", "Camera", 1), Item("b", "Software", "Kavrel", 2)};
    const std::string title = "b", key = "Category", any = "x";
    EXPECT_EQ(list_->itemIndexOfTitle(nullptr), QNNotFound);
    EXPECT_EQ(list_->itemIndexOfTitle(&any), QNNotFound);
    EXPECT_EQ(list_->itemIndexOfTitle(&title), 1u);
    // A missing value matches nothing, even though the key itself exists in the items.
    EXPECT_EQ(list_->countDisplayItems(&key, nullptr), 0u);
    EXPECT_EQ(list_->countDisplayItems(&key, &any), 1u);  // counts firmware items whatever the value
}

// "soon" is no number, 9 is no known style and true does not pass for a height, so these three
// settings keep 1.0, Short and 0. The valid values beside them are still taken: one bad entry does
// not discard the rest.
TEST(QNFeedListSettings, ValuesOfTheWrongKindKeepTheDefaults) {
    const Value::Dictionary feed{{"ListOpenLinkAlertMinimum", Value(3)},
                                 {"ListOpenLinkFirstInterval", Value("soon")},
                                 {"ListOpenLinkDefaultInterval", Value(0.25)},
                                 {"FeedListDateFormat", Value(9)},
                                 {"FeedListTimeFormat", Value(2)},
                                 {"ListMinimumHeight", Value(true)}};
    const QNFeedListSettings settings = QNFeedListSettings::fromConstants(&feed);
    EXPECT_EQ(settings.openLinkAlertMinimum, 3u);
    EXPECT_EQ(settings.openLinkFirstInterval, 1.0);
    EXPECT_EQ(settings.openLinkDefaultInterval, 0.25);
    EXPECT_EQ(settings.dateStyle, DateStyle::Short);
    EXPECT_EQ(settings.timeStyle, DateStyle::Medium);
    EXPECT_EQ(settings.listMinimumHeight, 0);
}

}  // namespace
}  // namespace qn::test
