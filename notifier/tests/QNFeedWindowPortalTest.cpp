// The feed window over the real load controller, loading a test portal from nginx on 127.0.0.1.
#include "../src/ui/QNFeedViewController.h"
#include "PortalFixture.h"
#include "QNLoadControllerSource.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"

namespace qn::test {
namespace {

using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;

// The first entry ends with two fields that the camera entry leaves out, so both forms of outline
// entry are loaded.
const std::string kPortal = PortalOutline({
    {"Software", "Kavrel", "kavrel.rdf", "eu", "en"},
    {"Firmware", "Camera", "camera.rdf"},
});

class QNFeedWindowPortalTest : public PortalFixture {
protected:
    QNFeedWindowPortalTest() {
        Serve("portal.opml", kPortal);
        Serve("kavrel.rdf", Rss10({{"Kavrel 1.10",
                                    "2013-05-01T10:20:30+09:00",
                                    {"product-version = 1.10", "target-product-version = '1.10'"}}}));
        // The five updates are served out of order (2, 5, 1, 4, 3), so a sorted table can't come
        // from the order in the feed.
        Serve("camera.rdf", Rss10({Firmware(2), Firmware(5), Firmware(1), Firmware(4), Firmware(3)}));
        SetPortal(Url("/portal.opml"));
        // With the limit at 3, the window shows Camera 5, 4 and 3, and one row titled "Further
        // firmware updates" stands for the rest.
        SetFirmware(true, 3);
        source_ = std::make_unique<QNLoadControllerSource>(*controller_);
        feed_ =
            std::make_unique<QNFeedViewController>(*application_, *cache_, *source_, QNFeedViewServices{});
    }
    ~QNFeedWindowPortalTest() override { feed_.reset(); }

    // Reads the titles in the order the table shows them, so the result depends on the sort
    // column. The cast is to a reference: a view of another type under tag 40 throws instead of
    // giving an empty list.
    std::vector<std::string> Rows() {
        auto& table =
            dynamic_cast<orvel::ui::TableView&>(*feed_->feedWindow()->contentView()->viewWithTag(40));
        std::vector<std::string> titles;
        for (std::size_t row = 0; row < table.numberOfRows(); ++row)
            titles.push_back(table.valueAt(*table.tableColumnWithIdentifier("title"), row).toString());
        return titles;
    }

    // Members end in reverse order, so the declaration order matters: feed_ holds on to the source
    // it was given and has to go before source_, and app_ goes last.
    orvel::ui::Application app_{orvel::RunLoop::main()};
    std::unique_ptr<QNLoadControllerSource> source_;
    std::unique_ptr<QNFeedViewController> feed_;
};

TEST_F(QNFeedWindowPortalTest, ALoadFillsTheWindowAndTheSameLoadAgainSaysNothingIsNew) {
    feed_->openFeedWindow();
    Driver d(*feed_->feedWindow());
    d.clickColumnHeader(40, "date");
    d.clickColumnHeader(40, "date");  // newest first
    Load();
    d.settle();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Camera 5", "Camera 4", "Camera 3", "Kavrel 1.10",
                                                "Further firmware updates"}));
    EXPECT_TRUE(application_->preferences().contains("Last Connect Date"));

    std::string message;
    // Set up before the reload is clicked, because the sheet comes up while the run loop turns
    // further down. The closure writes to message by reference, so message is declared first and
    // outlives it.
    WhenShown sheet(
        [&message](Driver& a) {
            a.find("There is no new information.");
            message = "no messages";
            a.click("OK");
        },
        app_);
    d.click(32);  // reload
    // Turns the main run loop until the controller is idle, for at most 60 seconds. A timeout ends
    // the test here, as the checks below mean nothing during a load.
    ASSERT_TRUE(orvel::RunLoop::main().runUntil([&] { return !controller_->nowLoading(); },
                                                std::chrono::seconds(60)));
    d.settle();
    EXPECT_TRUE(sheet.ran()) << sheet.failure();
    EXPECT_EQ(message, "no messages");
}

}  // namespace
}  // namespace qn::test
