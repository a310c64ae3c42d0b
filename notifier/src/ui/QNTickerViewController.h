// The ticker's controller: which unread titles the ticker shows and in what order, the passes
// through them, and the ticker window's opening and closing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "QNApplication.h"
#include "QNPreferenceKeys.h"
#include "QNRSSCache.h"
#include "orvel/signal.h"
#include "orvel/ui/interface_file.h"
#include "orvel/value.h"
#include "ui/QNTickerView.h"
#include "ui/QNTickerWindow.h"

namespace qn {

// What the ticker asks of the rest of the notifier.
struct QNTickerSources {
    // The items of the last load (the load controller's).
    std::function<std::vector<orvel::Value::Dictionary>()> loadedItems;
    // Whether the feed window is open (the feed view controller's).
    std::function<bool()> isFeedWindowOpen;
    // The feed view controller's opening, heard from awakening on (null: none).
    orvel::Signal<>* feedWindowWillOpen = nullptr;
};

// Priority as text compared numerically (none or empty counts as "9"), then newer first, then the
// category's sort value, then the title in the Finder's order. Returns -1, 0 or 1.
int QNTickerViewController_compareFeedItem(const orvel::Value::Dictionary& a,
                                           const orvel::Value::Dictionary& b, QNBundleResources& resources);

class QNTickerViewController : public QNTickerViewDelegate,
                               public orvel::ui::WindowDelegate,
                               public orvel::ui::InterfaceOwner {
public:
    QNTickerViewController(QNApplication& application, QNRSSCache& cache, QNTickerSources sources);
    ~QNTickerViewController() override;

    // Loads "Ticker.interface" of the bundle (its classes registered first), lays the window out
    // and wakes the controller; false with the reason when the file cannot be loaded.
    bool loadTickerWindow(const orvel::Bundle& bundle, std::string* error = nullptr);
    std::map<std::string, Outlet> outlets() override;

    // Outlets.
    void setTickerWindow(std::shared_ptr<QNTickerWindow> window);
    QNTickerWindow* tickerWindow() const { return window_.get(); }
    QNTickerView* tickerView() const { return window_ ? window_->tickerView() : nullptr; }

    // Once: the priority colour, and the feed window's opening heard.
    void awakeFromNib();

    // Built once per process from the last load.
    std::vector<orvel::Value::Dictionary>& displayItems();
    void displayItems_filterDisplayItems(std::vector<orvel::Value::Dictionary>& items);
    void displayItems_sortDisplayItems(std::vector<orvel::Value::Dictionary>& items);
    void displayItems_addPrePostItems(std::vector<orvel::Value::Dictionary>& items);

    bool isTickerWindowOpen() const { return window_ && window_->isOpen(); }
    void openTickerWindow();
    void closeTickerWindow();
    void feedViewControllerWillOpenWindow();
    // Emitted when the user clicks the ticker.
    orvel::Signal<QNTickerClick>& didClick() { return didClick_; }

    std::uint64_t displayIndex() const { return displayIndex_; }
    std::uint64_t loopIndex() const { return loopIndex_; }
    std::uint64_t loopCount() const { return loopCount_; }
    orvel::ui::Color priority1Color() const { return priority1Color_; }
    bool isPriorityItem(const orvel::Value::Dictionary& item);

    std::string tickerViewWillStartSlideStringWithColor(QNTickerView& view,
                                                        std::optional<orvel::ui::Color>& color) override;
    void tickerViewDidEndSlideString(QNTickerView& view, const std::string& title) override;
    void tickerViewClicked(QNTickerView& view) override;
    void windowWillClose(orvel::ui::Window& window) override;

private:
    QNApplication& application_;
    QNRSSCache& cache_;
    QNTickerSources sources_;
    std::shared_ptr<QNTickerWindow> window_;
    // The parts as the interface file hands them over.
    std::shared_ptr<QNImageView> logo_, title_;
    std::shared_ptr<QNCloseButton> closeButton_;
    std::shared_ptr<QNTickerView> tickerView_;
    std::optional<std::vector<orvel::Value::Dictionary>> displayItems_;
    std::uint64_t displayIndex_ = 0;
    orvel::ui::Color priority1Color_{1, 0, 0, 1};
    std::uint64_t loopIndex_ = 0;
    std::uint64_t loopCount_;
    orvel::Connection feedWindowOpening_;
    orvel::Signal<QNTickerClick> didClick_;
    bool awakened_ = false;
};

}  // namespace qn
