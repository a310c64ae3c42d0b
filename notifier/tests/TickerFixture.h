// The ticker over a copy of the staged notifier bundle, on a test clock: the engine's items go in,
// the titles the ticker asks for, its window's closes and the posted clicks come out.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "QNApplication.h"
#include "QNRSSCache.h"
#include "TempFolder.h"
#include "orvel/clock.h"
#include "orvel/log.h"
#include "orvel/run_loop.h"
#include "orvel/ui/application.h"
#include "orvel/user_defaults.h"
#include "ui/QNTickerViewController.h"

namespace qn::test {

// Records what the ticker asks and does.
class RecordingTicker : public QNTickerViewController {
public:
    using QNTickerViewController::QNTickerViewController;
    std::string tickerViewWillStartSlideStringWithColor(QNTickerView& view,
                                                        std::optional<orvel::ui::Color>& color) override;
    void tickerViewDidEndSlideString(QNTickerView& view, const std::string& title) override;
    void windowWillClose(orvel::ui::Window& window) override;

    std::vector<std::string> titles;  // non-empty titles, in the order they started
    std::vector<std::string> ended;   // titles that slid out of the strip
    int closes = 0;
};

class TickerFixture : public ::testing::Test {
protected:
    TickerFixture();
    ~TickerFixture() override;

    // Keys of "Ticker.plist" replaced before the ticker starts.
    void SetTickerConstants(const orvel::Value::Dictionary& overrides);
    // Marks an item read in the cache, as a click in the feed window does.
    void MarkRead(const std::string& title);
    // Makes the application, cache and ticker (its window loaded from the interface file) for the
    // items of a load.
    void Start(std::vector<orvel::Value::Dictionary> items);
    // Runs the loop on the test clock until the condition holds (false when `limit` passed first).
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 300);
    double Now() const;

    static orvel::Value::Dictionary Item(const std::string& title, const std::string& priority = "",
                                         const std::string& category = "Software",
                                         double unixDate = 1'700'000'000, const std::string& product = "");

    orvel::test::TempFolder folder_{"quillon-ticker"};
    orvel::TestClock clock_;
    orvel::RunLoop loop_{clock_};
    orvel::ui::Application app_{loop_};
    std::unique_ptr<orvel::UserDefaults> defaults_;
    std::unique_ptr<QNBundleResources> resources_;
    std::unique_ptr<QNApplication> application_;
    std::unique_ptr<QNRSSCache> cache_;
    std::unique_ptr<RecordingTicker> ticker_;
    std::vector<orvel::Value::Dictionary> loaded_;
    bool feedWindowOpen_ = false;
    orvel::Signal<> feedWindowWillOpen_;  // stands for the feed view controller's
    std::vector<orvel::Value::Dictionary> clicked_;
    std::vector<std::string> log_;

private:
    std::filesystem::path BundlePath() const { return folder_.path() / "Orvel Quillon 2.app"; }
    orvel::LogSink previousSink_;
    orvel::Connection clickConnection_;
};

}  // namespace qn::test
