/*
 * Drives the feed window's controller through its real views, with a fake load source behind it
 * and recorders in place of the browser, the pauses and the preferences panel. Start builds the
 * cache and controller; a test fills load_, opens the window and then acts on it through a Driver.
 * Calling load_.Begin and load_.End plays a load from start to finish, and settle lets its
 * consequences happen. Sort marks go into the saved preferences before another Start, as if left
 * by an earlier run. Alerts and sheets are answered by a WhenShown set up before the action that
 * brings them up.
 */
#include <cmath>
#include <fstream>

#include "../src/ui/QNFeedViewController.h"
#include "../src/ui/QNFrameView.h"
#include "../src/ui/QNTableView.h"
#include "FakeLoadSource.h"
#include "FileText.h"
#include "QNPreferenceRules.h"
#include "QuillonFixture.h"
#include "WaitFor.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

using orvel::Value;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

// View tags by which the tests find controls in the window. The last two belong to the
// remaining-firmware sheet, not to the feed window itself.
enum : int {
    kLastConnect = 20,
    kPreferences = 31,
    kReload = 32,
    kHelp = 34,
    kTable = 40,
    kProgress = 50,
    kCancelLoad = 51,
    kOpenLink = 52,
    kRemainClose = 63,
    kRemainConfigure = 64
};

Value::Dictionary Item(const std::string& title, const char* category, const char* product, double date,
                       const std::string& link = "") {
    return {{"Title", Value(title)},
            {"Category", Value(category)},
            {"Product Name", Value(product)},
            {"Priority", Value("0")},
            {"Link", Value(link.empty() ? "https://example.com/" + title : link)},
            {"Date", Value(orvel::Date::fromUnix(date))},
            {"LocalDate", Value(orvel::Date::fromUnix(date))}};
}

class QNFeedViewControllerTest : public QuillonFixture {
protected:
    QNFeedViewControllerTest() {
        // A fixed screen whose visible part is 20 lower than the whole, so centring and staying on
        // screen can be checked with known numbers.
        app_.setScreens({{{0, 0, 1600, 1000}, {0, 0, 1600, 980}}});
        Start();
    }

    // A new controller over fresh settings objects, as a new run of the notifier makes it.
    void Start(bool desktopOpener = false, const std::filesystem::path& opener = {}) {
        // The controller was built on *cache_, and the cache on *resources_ and *defaults_, so
        // each is destroyed before the things it was given are replaced.
        controller_.reset();
        cache_.reset();
        MakeApplication();
        cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache",
                                              folder_.path() / "run");
        QNFeedViewServices services;
        // With desktopOpener set, openURL stays empty and links go to a real opener process: the
        // one at the given path, or the desktop's own when the path is empty. Otherwise the
        // addresses are only recorded, and each counts as opened.
        if (!desktopOpener) {
            services.openURL = [this](const std::string& url) {
                opened_.push_back(url);
                return true;
            };
        }
        services.desktopOpener = opener;
        // Pauses are noted instead of waited for, so tests with several links stay fast and can
        // check the lengths.
        services.sleep = [this](double seconds) { pauses_.push_back(seconds); };
        services.showPreferences = [this](std::string_view tab) { preferencesShown_.emplace_back(tab); };
        controller_ = std::make_unique<QNFeedViewController>(*application_, *cache_, load_, services);
        ASSERT_TRUE(controller_->loadFeedWindow());
    }

    // Asks the current controller each time, because Start replaces it. For the same reason a
    // Driver is made after the last Start.
    orvel::ui::Window& Window() { return *controller_->feedWindow(); }
    orvel::ui::TableView& Table() {
        // A view of another class under this tag makes the cast throw, so the test fails there
        // instead of using a wrong object.
        return dynamic_cast<orvel::ui::TableView&>(*Window().contentView()->viewWithTag(kTable));
    }
    // Reads the titles back out of the table row by row, so it shows the sorted order on display
    // and not the order of load_.items.
    std::vector<std::string> Titles() {
        std::vector<std::string> titles;
        const auto& column = *Table().tableColumnWithIdentifier("title");
        for (std::size_t row = 0; row < Table().numberOfRows(); ++row)
            titles.push_back(Table().valueAt(column, row).toString());
        return titles;
    }
    // Tells the selection by title, because the row numbers of the same items change with each new
    // sort order.
    std::vector<std::string> SelectedTitles() {
        std::vector<std::string> titles;
        const auto& column = *Table().tableColumnWithIdentifier("title");
        for (const std::size_t row : Table().selectedRowIndexes())
            titles.push_back(Table().valueAt(column, row).toString());
        return titles;
    }
    void Items(std::size_t count) {
        load_.items.clear();
        // Dates rise by one second from 1000, so ascending date gives notice 0, notice 1 and so
        // on. This changes only the load source; tests call it before opening the window or before
        // a load ends.
        for (std::size_t i = 0; i < count; ++i)
            load_.items.push_back(
                Item("notice " + std::to_string(i), "Software", "Kavrel", 1000.0 + double(i)));
    }

    // Members are destroyed from last to first, so the controller goes before the cache and load
    // source it was given, and app_ before the loop it was built on.
    orvel::RunLoop loop_;
    orvel::ui::Application app_{loop_};
    FakeLoadSource load_;
    std::unique_ptr<QNRSSCache> cache_;
    std::unique_ptr<QNFeedViewController> controller_;
    std::vector<std::string> opened_, preferencesShown_;
    std::vector<double> pauses_;
};

// The first opening centres the window; a later run opens it where the user left it, not at the
// interface file's origin.
TEST_F(QNFeedViewControllerTest, TheWindowOpensCentredThenWhereTheUserLeftItAndStoredMarksSortIt) {
    load_.items = {Item("b", "Firmware", "Lens", 1), Item("a", "Software", "Kavrel", 2),
                   Item("c", "Firmware", "", 3)};
    // The mark has to be saved before Start, which makes new settings objects and would not see an
    // unsaved change.
    application_->preferences().insert_or_assign(
        "Feed Sort Marks", Value(Value::Array{Value(
                               Value::Dictionary{{"Key", Value("category")}, {"Ascending", Value(true)}})}));
    application_->savePreferences();
    Start();
    Window().setFrameOrigin({0, 0});  // where the interface file puts it
    controller_->openFeedWindow();
    EXPECT_TRUE(controller_->isFeedWindowOpen());
    const orvel::ui::Rect screen = app_.mainScreen().visibleFrame;
    EXPECT_NEAR(Window().frame().midX(), screen.midX(), 1) << "centred";
    EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "b", "a"}))
        << "category ascending: the larger sort value first";
    Window().setFrameOrigin({40, 60});  // the user moves it
    controller_->closeFeedWindow();
    application_->savePreferences();

    // The second run shows that opening and closing at the stored place stores the same place
    // again, without drifting.
    for (int run = 0; run < 2; ++run) {
        Restart();
        Start();
        // Moves the window away from the stored place first, so that only openFeedWindow can have
        // brought it back to 40, 60.
        Window().setFrameOrigin({0, 0});
        controller_->openFeedWindow();
        EXPECT_EQ(Window().frame().origin, (orvel::ui::Point{40, 60})) << "run " << run;
        EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "b", "a"}));
        controller_->closeFeedWindow();
        application_->savePreferences();
    }
}

// The table answers the row under a point of the window or an event there, and the selected
// variants only for a selected row.
TEST_F(QNFeedViewControllerTest, TheTableFindsTheRowAtTheCursor) {
    Items(3);
    controller_->openFeedWindow();
    auto& table = dynamic_cast<QNTableView&>(Table());
    ASSERT_EQ(table.numberOfRows(), 3u);
    table.selectRowIndexes({1}, false);
    for (const std::size_t row : {0u, 1u, 2u}) {
        const orvel::ui::Rect rect = table.rectOfRow(row);
        // An event carries its location in window coordinates, so the middle of the row is
        // converted from the table to the window; nullptr stands for the window.
        const orvel::ui::MouseEvent event{table.convertPointToView({rect.midX(), rect.midY()}, nullptr)};
        EXPECT_EQ(table.rowAtCursorLocation(event.locationInWindow), static_cast<int>(row));
        EXPECT_EQ(table.rowAtCursorOfEvent(event), static_cast<int>(row));
        // Only row 1 is selected, so the same lookup gives 1 there and -1 over rows 0 and 2,
        // although the plain lookup finds those rows.
        EXPECT_EQ(table.selectedRowAtCursorOfEvent(event), row == 1 ? 1 : -1);
    }
    // A point outside the table belongs to no row and gives -1, not the nearest row.
    EXPECT_EQ(table.rowAtCursorOfEvent(orvel::ui::MouseEvent{{-50, -50}}), -1);
}

// The interface file makes the feed window of the notifier's own class: it holds its pictures,
// table and resize box, lays them out once from "Feed.plist", and counts as open from the moment it
// is shown until it is hidden or closed.
TEST_F(QNFeedViewControllerTest, TheFeedWindowIsItsOwnClassAndKnowsWhetherItIsOpen) {
    QNFeedWindow& window = *controller_->feedWindow();
    EXPECT_EQ(window.className(), "QNFeedWindow");
    ASSERT_NE(window.logoImageView(), nullptr);
    ASSERT_NE(window.titleImageView(), nullptr);
    EXPECT_EQ(window.feedTableView(), &Table());
    EXPECT_EQ(window.resizeView(), controller_->resizeView());
    const orvel::ui::Rect header = window.logoImageView()->superview()->bounds();
    const struct {
        QNImageView* view;
        orvel::ui::Point topLeft;  // "LogoTopLeft", "TitleTopLeft"
        const char* picture;
    } pictures[] = {{window.logoImageView(), {20, 14}, "logo.png"},
                    {window.titleImageView(), {70, 28}, "title.png"}};
    for (const auto& p : pictures) {
        ASSERT_NE(p.view->image(), nullptr) << p.picture;
        EXPECT_EQ(p.view->frame().size, p.view->image()->size()) << p.picture;
        EXPECT_EQ(p.view->frame().x(), p.topLeft.x) << p.picture;
        // Frames count upwards from the bottom, but the layout's points count down from the top.
        // The gap above the picture is therefore the header's height less the picture's upper
        // edge: 14 for the logo, 28 for the title.
        EXPECT_EQ(header.height() - p.view->frame().maxY(), p.topLeft.y) << p.picture;
    }
    window.awakeFromNib();  // once only: a second call moves nothing back
    EXPECT_EQ(window.logoImageView()->frame().x(), 20);

    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(controller_->isFeedWindowOpen());
    window.orderFrontRegardless();
    EXPECT_TRUE(window.isOpen());
    window.orderOut();
    EXPECT_FALSE(window.isOpen());
    controller_->openFeedWindow();
    EXPECT_TRUE(controller_->isFeedWindowOpen());
    controller_->closeFeedWindow();
    EXPECT_FALSE(window.isOpen());
    EXPECT_FALSE(app_.isTerminated()) << "closed by its controller, not by the person";
}

// A click on the ticker opens the window on the clicked item; the window announces its opening
// only when it was not open yet.
TEST_F(QNFeedViewControllerTest, ATickerClickOpensTheWindowOnTheClickedItem) {
    load_.items = {Item("a", "Software", "Kavrel", 3), Item("b", "Software", "Kavrel", 2)};
    int openings = 0;
    const orvel::Connection opening = controller_->willOpenWindow().connect([&] { ++openings; });
    // The ticker hands over a list of items, here just the second one loaded. The window is still
    // closed, so this click both opens it and selects "b".
    controller_->tickerViewDidClicked({load_.items[1]});
    EXPECT_TRUE(controller_->isFeedWindowOpen());
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"b"}));
    // An item that is no longer in the list leaves nothing selected, rather than keeping "b". The
    // window is already open, so the count of openings stays at 1.
    controller_->tickerViewDidClicked({Item("gone", "Software", "Kavrel", 1)});
    EXPECT_TRUE(SelectedTitles().empty());
    EXPECT_EQ(openings, 1);
}

// The relative luminance of the mean colour of a picture's pixels that show (alpha over half).
double MeanLuminance(const orvel::ui::Image& picture) {
    // One sum each for red, green and blue. The colours are averaged as stored and only the
    // averages are made linear, so this is the luminance of the mean colour, not the mean of the
    // luminances.
    double sum[3] = {0, 0, 0};
    long count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t argb = picture.pixel(x, y);
            // The top byte of a pixel is its alpha. Pixels under 0x80 are left out, so the clear
            // surroundings of the lettering do not change its colour.
            if ((argb >> 24) < 0x80) continue;
            // The shift is 16, 8 and 0 for k = 0, 1 and 2, which picks red, green and blue in the
            // order of the weights below.
            for (int k = 0; k < 3; ++k) sum[k] += (argb >> (16 - 8 * k)) & 0xff;
            ++count;
        }
    }
    // A picture without a showing pixel has no mean colour. The result -1 lies outside the range 0
    // to 1 of real luminances and avoids a division by zero.
    if (count == 0) return -1;
    // Undoes the sRGB curve for one channel: 0 stays 0 and 255 becomes 1, with a straight line for
    // the darkest values and a power curve above them.
    const auto linear = [](double c) {
        c /= 255;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(sum[0] / count) + 0.7152 * linear(sum[1] / count) +
           0.0722 * linear(sum[2] / count);
}

// The product name in the feed window's header reads against the header's pale skin (a contrast
// of at least 4.5 to 1, as for text).
TEST_F(QNFeedViewControllerTest, TheProductNameReadsAgainstTheHeader) {
    controller_->openFeedWindow();
    const auto& title = controller_->feedWindow()->titleImageView()->image();
    ASSERT_NE(title, nullptr);
    // The skin is drawn by the view that holds the title picture, so the background to compare
    // with comes from the title's superview.
    auto* header = dynamic_cast<QNFeedHeaderView*>(controller_->feedWindow()->titleImageView()->superview());
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->frameImageDraw(), nullptr);
    const orvel::ui::Image* skin = header->frameImageDraw()->defaultImage();
    ASSERT_NE(skin, nullptr);
    const double a = MeanLuminance(*title), b = MeanLuminance(*skin);
    ASSERT_GE(a, 0);
    // Taking the larger value as the numerator makes the ratio the same whether the lettering is
    // darker or lighter than the skin. White on black would give 1.05 / 0.05 = 21, and equal
    // luminances give 1.
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5);
}

// The resize box takes the size of its skin's picture.
TEST_F(QNFeedViewControllerTest, TheResizeBoxIsAsLargeAsItsSkin) {
    auto* resize = dynamic_cast<QNResizeView*>(controller_->resizeView());
    ASSERT_NE(resize, nullptr);
    ASSERT_NE(resize->frameImageDraw(), nullptr);
    const orvel::ui::Image* skin = resize->frameImageDraw()->defaultImage();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(resize->frame().size, skin->size());
}

// Widened for German titles at the screen's left edge, the window stays on the visible screen.
TEST_F(QNFeedViewControllerTest, TheWidenedWindowStaysOnTheScreen) {
    Items(1);
    controller_->openFeedWindow();
    const orvel::ui::Rect screen = app_.mainScreen().visibleFrame;
    // The window grows on both sides of its middle, so from the left edge of the screen the growth
    // alone would push it off; it has to be moved back.
    Window().setFrameOrigin({screen.x(), screen.y()});
    const std::string german = "DE";
    application_->setPreferenceLanguage(&german);
    EXPECT_GT(Window().frame().width(), 650);
    EXPECT_GE(Window().frame().x(), screen.x());
    EXPECT_LE(Window().frame().maxX(), screen.maxX());
}

TEST_F(QNFeedViewControllerTest, AHeaderClickResortsAndKeepsTheSelectionAcrossReloadsAndRuns) {
    // The dates 1, 3 and 2 belong to b, a and c, so sorting by date gives an order that differs
    // from both title orders.
    load_.items = {Item("b", "Firmware", "Lens", 1), Item("a", "Software", "Kavrel", 3),
                   Item("c", "Firmware", "", 2)};
    controller_->openFeedWindow();
    Driver d(Window());
    // The first click on a column sorts it ascending and the second turns it round. Going on to
    // "date" below starts ascending again.
    d.clickColumnHeader(kTable, "title");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a", "b", "c"}));
    // Rows 0 and 2 are "a" and "c" at this point. From here on the selection has to follow these
    // two items, not the row numbers.
    d.selectRows(kTable, {0, 2});
    d.clickColumnHeader(kTable, "title");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"c", "a"}));
    d.clickColumnHeader(kTable, "date");
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"c", "a"}));

    // The new item arrives between Begin and End, as in a real load. Its date of 0 is the
    // earliest, so it goes in at the top and shifts each selected item down by one row.
    load_.Begin();
    load_.items.push_back(Item("d", "Software", "Kavrel", 0));
    load_.End();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"c", "a"}));

    controller_->closeFeedWindow();  // as the quitting notifier does
    application_->savePreferences();
    Restart();
    Start();
    controller_->openFeedWindow();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"d", "b", "c", "a"}));
    EXPECT_EQ(SelectedTitles(), (std::vector<std::string>{"c", "a"}));
}

TEST_F(QNFeedViewControllerTest, DoubleClickAndReturnOpenLinksAndTheRowsShowRead) {
    // Row 0 and row 1 keep their web links; rows 2 and 3 get links that must not be opened. Their
    // dates still follow the index, so with the ascending date sort below row and index agree.
    Items(4);
    load_.items[2] = Item("local", "Software", "Kavrel", 1002, "file:///etc/passwd");
    load_.items[3] = Item("script", "Software", "Kavrel", 1003, "javascript:alert(1)");
    application_->preferences().insert_or_assign(
        "Feed Sort Marks",
        Value(Value::Array{Value(Value::Dictionary{{"Key", Value("date")}, {"Ascending", Value(true)}})}));
    application_->savePreferences();
    Start();
    controller_->openFeedWindow();
    Driver d(Window());
    // Opening the link also marks the item as read, which the icon column shows at once through
    // the name of its picture.
    d.doubleClickRow(kTable, 0);
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/notice%200"});
    EXPECT_TRUE(pauses_.empty()) << "one link: no pause";
    const auto& icon = *Table().tableColumnWithIdentifier("icon");
    EXPECT_EQ(Table().valueAt(icon, 0).toString(), "ListIconRead.png");
    EXPECT_EQ(Table().valueAt(icon, 1).toString(), "ListIconUnread.png");

    opened_.clear();
    d.selectRows(kTable, {1, 2, 3});
    d.pressKey(orvel::ui::kKeyCodeReturn, "\r");
    EXPECT_EQ(opened_, std::vector<std::string>{"https://example.com/notice%201"});
    // Three selected rows ask for three pauses. Only the first, for the row whose link was opened,
    // has a length; the two refused links cost no waiting.
    EXPECT_EQ(pauses_, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(Table().valueAt(icon, 1).toString(), "ListIconRead.png");
    EXPECT_EQ(Table().valueAt(icon, 2).toString(), "ListIconUnread.png") << "a file: link is not opened";
    EXPECT_EQ(Table().valueAt(icon, 3).toString(), "ListIconUnread.png") << "nor a javascript: one";
    // Opening links reloads the icons but leaves all three rows selected.
    EXPECT_EQ(SelectedTitles().size(), 3u);
}

TEST_F(QNFeedViewControllerTest, EightLinksAskFirstUnlessOneIsTheRemainingFirmwareRow) {
    Items(8);
    controller_->openFeedWindow();
    Driver d(Window());
    // Seven links are the most that open without a question; the eighth brings the alert.
    d.selectRows(kTable, {0, 1, 2, 3, 4, 5, 6});
    d.click(kOpenLink);
    EXPECT_EQ(opened_.size(), 7u) << "seven open at once";

    opened_.clear();
    d.selectRows(kTable, {0, 1, 2, 3, 4, 5, 6, 7});
    // Cancel comes first and must open nothing, so the count after OK starts from zero and is
    // exactly 8. The selection stays the same for both answers.
    for (const char* answer : {"Cancel", "OK"}) {
        // Set up before the click, because the alert comes up as a result of it and needs someone
        // to answer it.
        WhenShown ask(
            [answer](Driver& a) {
                a.find("Open 8 pages in your browser?");
                a.click(answer);
            },
            app_);
        d.click(kOpenLink);
        d.settle();
        EXPECT_TRUE(ask.ran());
        EXPECT_EQ(ask.failure(), "");
        EXPECT_EQ(opened_.size(), std::string(answer) == "OK" ? 8u : 0u) << answer;
    }

    opened_.clear();
    load_.items.pop_back();  // seven notices and the remaining-firmware row
    // Five camera updates with a limit of 3 leave two over, and that adds the remaining-firmware
    // row to the seven notices: 7 + 1 = 8 rows.
    load_.firmware = {{"Camera", std::vector<Value::Dictionary>(5)}};
    load_.limit = 3;
    load_.Begin();
    load_.End();
    d.settle();
    ASSERT_EQ(Table().numberOfRows(), 8u);
    // Again eight rows are selected, but one of them has a sheet instead of a link. That leaves
    // seven links, so no question is asked.
    d.selectRows(kTable, {0, 1, 2, 3, 4, 5, 6, 7});
    WhenShown sheet([](Driver& s) { s.click(kRemainClose); }, app_);
    d.click(kOpenLink);
    d.settle();
    EXPECT_EQ(opened_.size(), 7u);
    EXPECT_TRUE(sheet.ran()) << "the remaining-firmware row shows its sheet in its place";
    EXPECT_TRUE(preferencesShown_.empty());
}

TEST_F(QNFeedViewControllerTest, TheRemainingFirmwareSheetLeadsToTheFirmwarePreferences) {
    Items(2);
    // Only the camera goes over the limit of 3: 5 - 3 = 2 updates are left over. The two lens
    // updates fit, so their remainder is 0 and not a negative number.
    load_.firmware = {{"Camera", std::vector<Value::Dictionary>(5)},
                      {"Lens", std::vector<Value::Dictionary>(2)}};
    load_.limit = 3;
    application_->preferences().insert_or_assign(
        "Feed Sort Marks",
        Value(Value::Array{Value(Value::Dictionary{{"Key", Value("title")}, {"Ascending", Value(false)}})}));
    application_->savePreferences();
    Start();
    controller_->openFeedWindow();
    EXPECT_EQ(Titles().back(), "Further firmware updates") << "last whatever the sort";
    EXPECT_EQ(Table().valueAt(*Table().tableColumnWithIdentifier("icon"), 2).toString(), "") << "no icon";
    Driver d(Window());
    std::string description, windowTitle;
    WhenShown sheet(
        [&](Driver& s) {
            // The text and the title are read while the sheet is up, before the click on its
            // button closes it.
            description = dynamic_cast<orvel::ui::TextField&>(s.find(62)).stringValue();
            windowTitle = s.window().title();
            s.click(kRemainConfigure);
        },
        app_);
    // The two notices take rows 0 and 1, so row 2 is the remaining-firmware row. A double click
    // there shows the sheet instead of opening a link.
    d.doubleClickRow(kTable, 2);
    d.settle();
    EXPECT_TRUE(sheet.ran());
    // Both products are listed, even the one with nothing left over, each with its plural name and
    // on a line of its own.
    EXPECT_NE(description.find("Cameras : 2\nLenses : 0\n"), std::string::npos) << description;
    EXPECT_EQ(windowTitle, "More firmware updates") << "the localised caption, not its key";
    EXPECT_EQ(preferencesShown_, std::vector<std::string>{"firmware"});
    EXPECT_TRUE(opened_.empty());
}

// Only the sheet's second button leads to the preferences: Escape, Return and Close only close it.
TEST_F(QNFeedViewControllerTest, OnlyTheSheetsSecondButtonOpensThePreferences) {
    // One notice in row 0 puts the remaining-firmware row in row 1, the row double-clicked in each
    // case below.
    Items(1);
    load_.firmware = {{"Camera", std::vector<Value::Dictionary>(5)}};
    load_.limit = 3;
    const struct {
        const char* answer;
        std::vector<std::string> preferences;
    } cases[] = {{"Escape", {}}, {"Return", {}}, {"Close", {}}, {"Configure", {"firmware"}}};
    for (const auto& c : cases) {
        // Each answer gets a new controller and window, so nothing from the sheet of the case
        // before can carry over.
        Start();
        controller_->openFeedWindow();
        preferencesShown_.clear();
        Driver d(Window());
        WhenShown sheet(
            [&](Driver& s) {
                if (std::string_view(c.answer) == "Escape")
                    s.pressEscape();
                else if (std::string_view(c.answer) == "Return")
                    s.pressReturn();
                else
                    s.click(std::string_view(c.answer) == "Close" ? kRemainClose : kRemainConfigure);
            },
            app_);
        d.doubleClickRow(kTable, 1);
        d.settle();
        EXPECT_TRUE(sheet.ran()) << c.answer;
        EXPECT_EQ(sheet.failure(), "") << c.answer;
        // However it was answered, the sheet has to be gone from the window, or it would still
        // block the feed behind it.
        EXPECT_EQ(Window().attachedSheet(), nullptr) << c.answer;
        EXPECT_EQ(preferencesShown_, c.preferences) << c.answer;
        controller_->closeFeedWindow();
    }
}

TEST_F(QNFeedViewControllerTest, EachLoadOutcomeHasItsMessage) {
    struct Case {
        std::size_t items;
        QNErrorMessageType error;
        const char* message;  // null: no sheet
        bool resetsDate;
    };
    // The order of the cases matters, because the controller compares each load with the titles it
    // already knows. Two new titles need no message, the same two again do, and a third title is
    // news once more. The failed loads name their cause, except a cancelled one, which the person
    // asked for.
    const Case cases[] = {
        {2, QNErrorMessage_None, nullptr, true},                         // two new titles
        {2, QNErrorMessage_None, "There is no new information.", true},  // the same titles again
        {3, QNErrorMessage_None, nullptr, true},                         // one new title
        {3, QNErrorMessage_NotFoundUpdate, "The update information was not found on the server.", false},
        {3, QNErrorMessage_ErrorFormat, "The server sent information in an unknown format.", false},
        {3, QNErrorMessage_CannotUseNetwork,
         "The network cannot be used. Check the computer's network connection.", false},
        {3, QNErrorMessage_Cancelled, nullptr, false},
    };
    // Opened while the load source is still empty, so both titles of the first case count as new.
    controller_->openFeedWindow();
    Driver d(Window());
    for (const Case& c : cases) {
        Items(c.items);
        load_.error = c.error;
        // Removed before each load, so that finding the date afterwards can only mean that this
        // very load stored it.
        application_->preferences().erase("Last Connect Date");
        load_.Begin();
        EXPECT_FALSE(Window().contentView()->viewWithTag(kProgress)->isHidden());
        EXPECT_FALSE(
            dynamic_cast<orvel::ui::Button&>(*Window().contentView()->viewWithTag(kReload)).isEnabled());
        std::string shown;
        // Ready before End, which brings up the message. In a case without a message the block
        // must not run at all; if a sheet did appear, ran would be true and the check below would
        // fail.
        WhenShown sheet(
            [&shown, &c](Driver& a) {
                if (c.message) a.find(c.message);
                shown = "shown";
                a.click("OK");
            },
            app_);
        load_.End();
        d.settle();
        EXPECT_EQ(sheet.ran(), c.message != nullptr) << c.items << " " << c.error;
        EXPECT_EQ(sheet.failure(), "");
        // A load without an error stores the date even if it brought nothing new. A failed or
        // cancelled load leaves it out.
        EXPECT_EQ(application_->preferences().count("Last Connect Date"), c.resetsDate ? 1u : 0u) << c.error;
        EXPECT_TRUE(Window().contentView()->viewWithTag(kProgress)->isHidden());
    }
}

TEST_F(QNFeedViewControllerTest, TheProgressBarFollowsTheLoadAndClosingDuringItBeeps) {
    Items(1);
    controller_->openFeedWindow();
    Driver d(Window());
    load_.Begin();
    auto& progress =
        dynamic_cast<orvel::ui::ProgressIndicator&>(*Window().contentView()->viewWithTag(kProgress));
    // Until the source tells how much there is to load, the bar can only show that something is
    // going on.
    EXPECT_TRUE(progress.isIndeterminate());
    load_.maxValue = 4;
    // The fake source sends nothing by itself: the test sets the value first and then emits the
    // notice, upon which the controller reads it. Once the maximum is known the bar stands at 1 of
    // 4.
    load_.loadNotices.progressMaxValueDidSet.emit();
    EXPECT_FALSE(progress.isIndeterminate());
    EXPECT_EQ(progress.doubleValue(), 1);
    load_.currentValue = 3;
    load_.loadNotices.progressCurrentValueDidChange.emit();
    EXPECT_EQ(progress.doubleValue(), 3);

    // A close during a load is refused with a single beep, and the window stays. The count is
    // taken first, so earlier beeps do not matter.
    const auto beeps = app_.beepCount();
    Window().performClose();
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(app_.beepCount(), beeps + 1);
    // Cancelling only asks the source to stop, once. The load is over when the source reports its
    // end, and only then can the window be closed.
    d.click(kCancelLoad);
    EXPECT_EQ(load_.cancelled, 1);
    load_.End();
    d.settle();

    Window().performClose();  // closing the window ends the notifier
    d.settle();
    EXPECT_FALSE(controller_->isFeedWindowOpen());
    EXPECT_TRUE(app_.isTerminated());
}

TEST_F(QNFeedViewControllerTest, GermanTitlesWidenTheWindowOnceTheButtonsPassTheirLeftLimit) {
    Items(1);
    // This moment is 15 January 2027 at 08:00 UTC. The local day is still the 15th anywhere from
    // UTC-8 to UTC+15, so the text expected below does not depend on most time zones.
    application_->preferences().insert_or_assign("Last Connect Date",
                                                 Value(orvel::Date::fromUnix(1'800'000'000)));
    controller_->openFeedWindow();
    const double englishWidth = Window().frame().width();
    const double englishMiddle = Window().frame().midX();
    EXPECT_EQ(englishWidth, 650);
    auto* preferences = Window().contentView()->viewWithTag(kPreferences);
    // The preferences button may not go further left than 146. The English titles fit within that
    // at the window's width of 650.
    EXPECT_GE(preferences->frame().x(), 146);

    const std::string german = "DE";
    application_->setPreferenceLanguage(&german);  // as the preferences panel's OK does
    EXPECT_EQ(dynamic_cast<orvel::ui::Button&>(*preferences).title(), "Einstellungen");
    EXPECT_GT(Window().frame().width(), englishWidth);
    EXPECT_NEAR(Window().frame().midX(), englishMiddle, 0.5) << "grown on both sides";
    // The longer German titles push the button to the left until it reaches 146; from there on the
    // window grows instead, so the button ends exactly on its limit.
    EXPECT_NEAR(preferences->frame().x(), 146, 0.5);
    // A narrower window would push the buttons past their limit again, so the new width also
    // becomes the smallest one allowed.
    EXPECT_EQ(Window().minSize().width, Window().frame().width()) << "cannot be made narrower";
    auto& lastConnect =
        dynamic_cast<orvel::ui::TextField&>(*Window().contentView()->viewWithTag(kLastConnect));
    EXPECT_NE(lastConnect.stringValue().find("Zuletzt gesucht"), std::string::npos);
    // The date follows the notifier's language, not the process's locale.
    EXPECT_NE(lastConnect.stringValue().find("15. Januar 2027"), std::string::npos)
        << lastConnect.stringValue();
}

// The column headers reach the list's right edge in either language and after the person widens
// the window: the last column takes the width the others leave.
TEST_F(QNFeedViewControllerTest, TheColumnsFillTheListWhateverItsWidth) {
    Items(1);
    const auto columnsEnd = [this] {
        // The spacing counts once for each column, the last included, so the sum is where the
        // headers end and can be compared with the table's width.
        double end = 0;
        for (const auto& column : Table().tableColumns())
            end += column->width() + Table().intercellSpacing().width;
        return end;
    };
    const auto listWidth = [this] { return Table().frame().width(); };
    controller_->openFeedWindow();
    EXPECT_NEAR(columnsEnd(), listWidth(), 1) << "English";
    const std::string german = "DE";
    application_->setPreferenceLanguage(&german);
    EXPECT_GT(Window().frame().width(), 650);
    EXPECT_NEAR(columnsEnd(), listWidth(), 1) << "German, the window widened";
    orvel::ui::Rect frame = Window().frame();
    // Changes the width only, as dragging the window's edge would. The columns have to follow this
    // without a change of language.
    frame.size.width += 120;
    Window().setFrame(frame);
    EXPECT_NEAR(columnsEnd(), listWidth(), 1) << "widened by the person";
}

// The desktop's opener as it stands: xdg-open (no desktop session) hands web links to $BROWSER, here
// a script that records its argument.
// This process's children named `name`, running or ended and not yet reaped. By name: a sanitizer
// build keeps a symbolizer of its own among them.
std::vector<pid_t> Children(const std::string& name) {
    std::vector<pid_t> children;
    std::error_code error;
    // If /proc cannot be opened, the error variant gives an empty range and the result is an empty
    // list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string text = orvel::test::fileText(entry.path() / "stat");
        const auto nameStart = text.find('(');
        // A process name may itself contain a bracket or a space, so its end is the last closing
        // bracket in the text, not the first.
        const auto nameEnd = text.rfind(')');
        // In "42 (xdg-open) Z 17" the parent's pid starts four characters after the closing
        // bracket: a space, the state and another space come before it. A text without brackets,
        // or one that ends too early, is passed over.
        if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd + 4 >= text.size() ||
            text.compare(nameStart + 1, nameEnd - nameStart - 1, name) != 0)
            continue;
        // After the name: the state, then the parent's pid.
        if (std::atol(text.c_str() + nameEnd + 4) == static_cast<long>(getpid()))
            children.push_back(std::atoi(entry.path().filename().c_str()));
    }
    return children;
}

// "Open Details" with no browser to take the page: the person is told, with the address, and no
// opener is left behind unreaped, whether it failed or not.
TEST_F(QNFeedViewControllerTest, APageNoBrowserOpenedIsNamedInAnAlertAndNoOpenerIsLeftBehind) {
    // The opener's exit status decides: 0 means that the page was taken, and either of the other
    // two has to bring the alert.
    const struct {
        const char* exit;
        bool told;
    } cases[] = {{"exit 0", false}, {"exit 3", true}, {"exit 4", true}};
    Items(1);
    for (const auto& c : cases) {
        const auto opener = folder_.path() / "xdg-open";
        std::filesystem::remove(opener);
        // The stream is a temporary and closes at the end of the statement, so the script is
        // complete and no longer open for writing by the time it is run.
        std::ofstream(opener) << "#!/bin/sh\n" << c.exit << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        Start(true, opener);
        controller_->openFeedWindow();
        Driver d(Window());
        std::string addresses;
        WhenShown alert(
            [&](Driver& a) {
                a.find("No web browser opened the page.");
                // Gathers the title and all text fields directly in the alert, so the test does
                // not depend on which of them holds the address. This has to come before OK closes
                // the alert.
                addresses = a.window().title();
                for (const auto& view : a.window().contentView()->subviews()) {
                    if (const auto* field = dynamic_cast<const orvel::ui::TextField*>(view.get()))
                        addresses += "|" + field->stringValue();
                }
                a.click("OK");
            },
            app_);
        d.selectRows(kTable, {0});
        d.click(kOpenLink);
        // Runs the loop until no opener is left and the alert has or has not come, as the case
        // expects. The limit of 20 seconds is for a slow machine; normally this ends much sooner.
        EXPECT_TRUE(loop_.runUntil([&] { return Children("xdg-open").empty() && alert.ran() == c.told; },
                                   std::chrono::seconds(20)))
            << c.exit << ": openers left " << Children("xdg-open").size();
        d.settle();
        // Checked again after settling, because in the successful case an alert that came late
        // would not have been noticed by the wait above.
        EXPECT_EQ(alert.ran(), c.told) << c.exit;
        EXPECT_EQ(alert.failure(), "");
        if (c.told) {
            // The alert shows the address in the form handed to the opener, with %20 for the
            // space, so it can be copied into a browser as it stands.
            EXPECT_NE(
                addresses.find("Open its address in a web browser yourself:\nhttps://example.com/notice%200"),
                std::string::npos)
                << addresses;
        }
        controller_->closeFeedWindow();
    }
}

// Help with no browser to take its page: the same alert names the page, so the person can open it
// by hand; with a browser nothing is said.
TEST_F(QNFeedViewControllerTest, AHelpPageNoBrowserOpenedIsNamedInAnAlert) {
    const struct {
        const char* exit;
        bool told;
    } cases[] = {{"exit 0", false}, {"exit 3", true}};
    for (const auto& c : cases) {
        const auto opener = folder_.path() / "xdg-open";
        const auto record = folder_.path() / "help-opened";
        std::filesystem::remove(opener);
        std::filesystem::remove(record);
        // The script notes its argument before it exits with the status of the case. The record
        // therefore shows which page was handed over even when the opener then reports a failure.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << record.string() << "'\n"
                              << c.exit << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        Start(true, opener);
        controller_->openFeedWindow();
        const auto page = application_->pathForSharedSupport("Help.html");
        // Without the help page in the shared support folder the rest would prove nothing, so the
        // test stops here.
        ASSERT_TRUE(page && std::filesystem::is_regular_file(*page));
        Driver d(Window());
        std::string texts;
        WhenShown alert(
            [&](Driver& a) {
                a.find("No web browser opened the page.");
                for (const auto& view : a.window().contentView()->subviews()) {
                    if (const auto* field = dynamic_cast<const orvel::ui::TextField*>(view.get()))
                        texts += "|" + field->stringValue();
                }
                a.click("OK");
            },
            app_);
        d.click(kHelp);
        EXPECT_TRUE(loop_.runUntil([&] { return Children("xdg-open").empty() && alert.ran() == c.told; },
                                   std::chrono::seconds(20)))
            << c.exit << ": children " << Children("xdg-open").size();
        d.settle();
        // The opener gets the page as a plain path, not as a file: address, and the alert names it
        // in the same form.
        EXPECT_EQ(orvel::test::fileText(record), page->string() + "\n") << c.exit;
        EXPECT_EQ(alert.ran(), c.told) << c.exit;
        EXPECT_EQ(alert.failure(), "");
        if (c.told) {
            EXPECT_NE(texts.find("Open its address in a web browser yourself:\n" + page->string()),
                      std::string::npos)
                << texts;
        }
        controller_->closeFeedWindow();
    }
}

TEST_F(QNFeedViewControllerTest, TheDesktopsOpenerHandsWebLinksToTheBrowser) {
    const auto browser = folder_.path() / "browser.sh";
    const auto record = folder_.path() / "opened";
    // Appends rather than overwrites, so a second link handed to the browser would show up as a
    // second line and fail the exact comparison at the end.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    ::setenv("BROWSER", browser.c_str(), 1);
    // With these gone xdg-open finds no desktop to hand the link to and falls back on $BROWSER.
    // The opener inherits this process's environment, so the change has to come before the click.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
        ::unsetenv(name);
    load_.items = {Item("web notice", "Software", "Kavrel", 1),
                   Item("local", "Software", "Kavrel", 2, "file:///etc/passwd")};
    // No path is given, so the desktop's own opener is used and not a script in its place.
    Start(true);
    controller_->openFeedWindow();
    Driver d(Window());
    d.selectRows(kTable, {0, 1});
    d.click(kOpenLink);
    const auto recorded = [&record] { return orvel::test::fileText(record); };
    // The opener and the browser script run as processes of their own, so the record appears some
    // time after the click.
    EXPECT_TRUE(waitFor([&] { return !recorded().empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(recorded(), "https://example.com/web%20notice\n") << "the file: link never reaches the opener";
    ::unsetenv("BROWSER");
}

}  // namespace
}  // namespace qn::test
