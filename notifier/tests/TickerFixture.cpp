/*
 * Runs the ticker over a private copy of the staged bundle and records what it does. The
 * constructor prepares the copy, the defaults and a screen; SetTickerConstants may then edit the
 * copy before Start builds the application, cache and ticker over it. RecordingTicker notes each
 * callback and still passes it to the real controller, so the behaviour under test stays
 * unchanged. Tests then drive the loop with RunUntil and look at the recorded lists.
 */
#include "TickerFixture.h"

#include <chrono>

#include "orvel/bundle.h"
#include "orvel/plist.h"

namespace qn::test {

std::string RecordingTicker::tickerViewWillStartSlideStringWithColor(QNTickerView& view,
                                                                     std::optional<orvel::ui::Color>& color) {
    std::string title = QNTickerViewController::tickerViewWillStartSlideStringWithColor(view, color);
    // An empty title is still returned to the view but is not recorded.
    if (!title.empty()) titles.push_back(title);
    return title;
}

void RecordingTicker::tickerViewDidEndSlideString(QNTickerView& view, const std::string& title) {
    // Recorded before the controller reacts, so the list is already up to date for whatever it
    // does next.
    ended.push_back(title);
    QNTickerViewController::tickerViewDidEndSlideString(view, title);
}

void RecordingTicker::windowWillClose(orvel::ui::Window& window) {
    ++closes;
    QNTickerViewController::windowWillClose(window);
}

TickerFixture::TickerFixture() {
    previousSink_ =
        orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { log_.emplace_back(text); });
    std::filesystem::copy(QUILLON_TEST_BUNDLE, BundlePath(), std::filesystem::copy_options::recursive);
    defaults_ = std::make_unique<orvel::UserDefaults>(folder_.path() / "defaults", "com.orvel.quillon2");
    // The visible area runs from y = 40 to 40 + 736 = 776 on a screen 800 high, which leaves 40
    // free at the bottom and 24 at the top.
    app_.setScreens({orvel::ui::Screen{{0, 0, 1280, 800}, {0, 40, 1280, 736}}});
}

TickerFixture::~TickerFixture() {
    // The ticker goes first because its sources point at members declared after it, which would
    // otherwise be destroyed before it. The sink is restored afterwards, so messages from this
    // step are still collected.
    ticker_.reset();
    orvel::setLogSink(previousSink_);
}

void TickerFixture::SetTickerConstants(const orvel::Value::Dictionary& overrides) {
    const std::filesystem::path path = BundlePath() / "Contents/Resources/Constants/Ticker.plist";
    // The whole list is read and written back, so keys without an override keep their staged
    // values.
    orvel::Value::Dictionary constants = *orvel::readPlistFile(path).value->asDictionary();
    for (const auto& [key, value] : overrides) constants.insert_or_assign(key, value);
    ASSERT_TRUE(orvel::writePlistFile(path, orvel::Value(constants)));
}

void TickerFixture::MarkRead(const std::string& title) {
    (*cache_->itemInfoForTitle(title, true)).insert_or_assign("Clicked", orvel::Value(true));
}

void TickerFixture::Start(std::vector<orvel::Value::Dictionary> items) {
    loaded_ = std::move(items);
    // A second Start replaces only the ticker. Resources, application and cache stay, so items
    // marked read in between are still read for the new ticker.
    if (!resources_) {
        resources_ = std::make_unique<QNBundleResources>(*orvel::Bundle::open(BundlePath()));
        QNSystemEnvironment environment;
        environment.localeIdentifier = "en_US";
        // The application's time stands still and does not follow the test clock. Item's default
        // date of 1,700,000,000 lies 100,000,000 seconds before it, about 1,157 days.
        environment.now = [] { return 1'800'000'000.0; };
        application_ = std::make_unique<QNApplication>(*resources_, *defaults_, std::move(environment));
        cache_ = std::make_unique<QNRSSCache>(*resources_, *defaults_, folder_.path() / "cache",
                                              folder_.path() / "run");
    }
    QNTickerSources sources;
    // The sources look at the fixture's members at each call, so a test can change the items or
    // the feed window's state while the ticker runs.
    sources.loadedItems = [this] { return loaded_; };
    sources.isFeedWindowOpen = [this] { return feedWindowOpen_; };
    sources.feedWindowWillOpen = &feedWindowWillOpen_;
    // The new ticker is built before the assignment destroys the old one, so on a second Start
    // both exist for a moment.
    ticker_ = std::make_unique<RecordingTicker>(*application_, *cache_, std::move(sources));
    clickConnection_ =
        ticker_->didClick().connect([this](const QNTickerClick& click) { clicked_.push_back(click.item); });
    std::string error;
    ASSERT_TRUE(ticker_->loadTickerWindow(resources_->bundle(), &error)) << error;
}

bool TickerFixture::RunUntil(const std::function<bool()>& done, double limitSeconds) {
    return app_.runUntil(
        done, std::chrono::duration_cast<orvel::Duration>(std::chrono::duration<double>(limitSeconds)));
}

double TickerFixture::Now() const {
    // Seconds on the test clock, meant for measuring spans between two calls; they are unrelated
    // to the fixed time given to the application.
    return std::chrono::duration<double>(clock_.now().time_since_epoch()).count();
}

orvel::Value::Dictionary TickerFixture::Item(const std::string& title, const std::string& priority,
                                             const std::string& category, double unixDate,
                                             const std::string& product) {
    orvel::Value::Dictionary item{{"Title", orvel::Value(title)},
                                  {"Category", orvel::Value(category)},
                                  {"LocalDate", orvel::Value(orvel::Date::fromUnix(unixDate))},
                                  {"Link", orvel::Value("https://example.invalid/" + title)}};
    // Priority and product name are left out when empty, so the default item lacks both keys.
    if (!priority.empty()) item.insert_or_assign("Priority", orvel::Value(priority));
    if (!product.empty()) item.insert_or_assign("Product Name", orvel::Value(product));
    return item;
}

}  // namespace qn::test
