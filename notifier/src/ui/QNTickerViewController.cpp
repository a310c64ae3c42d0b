// The ticker's titles and passes.
#include "ui/QNTickerViewController.h"

#include <algorithm>

#include "QNFeedItems.h"
#include "QNLoadItems.h"
#include "Quillon/QNFoundationExtend.h"
#include "ValueFields.h"
#include "orvel/ui/application.h"
#include "ui/QNConstants.h"
#include "ui/QNInterfaceClasses.h"

namespace qn {
namespace {

// A priority text sorts as this when an item has none.
constexpr std::string_view kNoPriority = "9";

// A missing priority and an empty one both sort as "9".
std::string_view Priority(const orvel::Value::Dictionary& item) {
    const std::string* priority = Text(item, QNFeed_Priority);
    return priority == nullptr || priority->empty() ? kNoPriority : std::string_view(*priority);
}

const orvel::Date* LocalDate(const orvel::Value::Dictionary& item) {
    const auto found = item.find(QNFeed_LocalDate);
    return found == item.end() ? nullptr : found->second.asDate();
}

}  // namespace

// Negative puts a first. Each key counts only when the ones before it tie, so an item with
// priority "1" goes ahead of one without a priority however old it is.
int QNTickerViewController_compareFeedItem(const orvel::Value::Dictionary& a,
                                           const orvel::Value::Dictionary& b, QNBundleResources& resources) {
    if (const int byPriority = CompareNumericCaseInsensitive(Priority(a), Priority(b))) return byPriority;
    const orvel::Date* first = LocalDate(a);
    const orvel::Date* second = LocalDate(b);
    // Newer first; an item without a date after those with one.
    if (first && second) {
        // Second minus first turns the order round: with a at 200 seconds and b at 100 the
        // difference is -100, so a, the newer, comes first. Equal dates fall through to the
        // category.
        if (const int byDate = Sign(second->seconds_since_2001 - first->seconds_since_2001)) return byDate;
    } else if (first != second) {
        // Both pointers set was handled above, so unequal pointers here mean that exactly one is
        // null. Two undated items have equal null pointers and go on to the category.
        return first ? -1 : 1;
    }
    const std::uint32_t categoryA = QNRSSProcessController_categoryCompareValue(a, resources);
    const std::uint32_t categoryB = QNRSSProcessController_categoryCompareValue(b, resources);
    // Compared, not subtracted: the values are unsigned, and 1 - 2 would wrap to 4294967295
    // instead of going negative.
    if (categoryA != categoryB) return categoryA < categoryB ? -1 : 1;
    const std::string* titleA = Text(a, QNFeed_Title);
    const std::string* titleB = Text(b, QNFeed_Title);
    // A missing title is compared as an empty one; a 0 from here leaves the two items in the order
    // the stable sort found them.
    return CompareLikeFinder(titleA ? *titleA : std::string(), titleB ? *titleB : std::string());
}

// The application and the cache are kept by reference and must outlive the controller. The loop
// count is read here once.
QNTickerViewController::QNTickerViewController(QNApplication& application, QNRSSCache& cache,
                                               QNTickerSources sources)
    : application_(application),
      cache_(cache),
      sources_(std::move(sources)),
      loopCount_(QNConstantUnsigned(&application.resources(), "Ticker.plist", "TickerSlideLoopCount", 2)) {}

// The view keeps a bare pointer to its delegate, and the window is shared and may outlive the
// controller, so both links are cut here to prevent calls into a destroyed object.
QNTickerViewController::~QNTickerViewController() {
    if (window_) {
        window_->setDelegate(nullptr);
        if (window_->tickerView()) window_->tickerView()->setDelegate(nullptr);
    }
}

std::map<std::string, orvel::ui::InterfaceOwner::Outlet> QNTickerViewController::outlets() {
    using orvel::ui::outletInto;
    return {{"tickerWindow", outletInto(window_)},
            {"logoImageView", outletInto(logo_)},
            {"titleImageView", outletInto(title_)},
            {"closeButton", outletInto(closeButton_)},
            {"tickerView", outletInto(tickerView_)}};
}

bool QNTickerViewController::loadTickerWindow(const orvel::Bundle& bundle, std::string* error) {
    QNRegisterInterfaceClasses(application_.resources());
    const orvel::ui::InterfaceLoadResult loaded = orvel::ui::loadInterfaceNamed(bundle, "Ticker", this);
    if (!loaded) {
        if (error) *error = loaded.error;
        return false;
    }
    // setParts has to come first: the window's awakeFromNib sizes and places the parts, and
    // setTickerWindow finds the ticker view through the window, which returns null until the parts
    // are set.
    window_->setParts(logo_, title_, closeButton_, tickerView_);
    window_->awakeFromNib();
    setTickerWindow(window_);
    awakeFromNib();
    return true;
}

void QNTickerViewController::setTickerWindow(std::shared_ptr<QNTickerWindow> window) {
    window_ = std::move(window);
    if (!window_) return;
    window_->setDelegate(this);
    if (window_->tickerView()) window_->tickerView()->setDelegate(this);
}

void QNTickerViewController::awakeFromNib() {
    if (awakened_) return;
    awakened_ = true;
    priority1Color_ = QNConstantColor(&application_.resources(), "Ticker.plist", "TickerStringColorPriority1",
                                      priority1Color_);
    if (sources_.feedWindowWillOpen)
        feedWindowOpening_ =
            sources_.feedWindowWillOpen->connect([this] { feedViewControllerWillOpenWindow(); });
}

std::vector<orvel::Value::Dictionary>& QNTickerViewController::displayItems() {
    // The optional tells "not built yet" from "built and empty", so an empty result is kept too
    // and loadedItems is not asked again.
    if (!displayItems_) {
        std::vector<orvel::Value::Dictionary> items;
        if (sources_.loadedItems) items = sources_.loadedItems();
        displayItems_filterDisplayItems(items);
        displayItems_sortDisplayItems(items);
        // Added after the sort, which could otherwise move these entries: they have neither a
        // priority nor a date.
        displayItems_addPrePostItems(items);
        displayItems_ = std::move(items);
    }
    return *displayItems_;
}

void QNTickerViewController::displayItems_filterDisplayItems(std::vector<orvel::Value::Dictionary>& items) {
    std::erase_if(items, [this](const orvel::Value::Dictionary& item) {
        const std::string* title = Text(item, QNFeed_Title);
        if (title != nullptr)
            if (const orvel::Value::Dictionary* info = cache_.itemInfoForTitle(*title, false)) {
                const auto clicked = info->find("Clicked");
                if (clicked != info->end() && clicked->second.asBool() && *clicked->second.asBool())
                    return true;
            }
        return TextIs(item, QNFeed_Category, "Firmware") && !TextIs(item, QNFeed_Priority, QNFeed_Priority1);
    });
}

void QNTickerViewController::displayItems_sortDisplayItems(std::vector<orvel::Value::Dictionary>& items) {
    QNBundleResources& resources = application_.resources();
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return QNTickerViewController_compareFeedItem(a, b, resources) < 0;
    });
}

void QNTickerViewController::displayItems_addPrePostItems(std::vector<orvel::Value::Dictionary>& items) {
    // An empty list stays empty, because openTickerWindow takes that as nothing to show and ends
    // the application.
    if (items.empty()) return;
    // Each entry is optional: no constant, or an empty localized text, leaves it out. With both
    // present, three sorted items become five, and indices 0 and 4 hold the entries.
    const auto entry = [this](std::string_view key) -> std::optional<orvel::Value::Dictionary> {
        const std::string* name = QNConstantString(&application_.resources(), "Ticker.plist", key);
        if (name == nullptr) return std::nullopt;
        const std::string text = application_.localizedStringForKey(name);
        if (text.empty()) return std::nullopt;
        return orvel::Value::Dictionary{{std::string(QNFeed_Title), orvel::Value(text)}};
    };
    if (auto lead = entry("TickerPreStringTitle")) items.insert(items.begin(), std::move(*lead));
    if (auto closing = entry("TickerPostStringTitle")) items.push_back(std::move(*closing));
}

void QNTickerViewController::openTickerWindow() {
    if (sources_.isFeedWindowOpen && sources_.isFeedWindowOpen()) return;
    if (displayItems().empty()) {
        orvel::ui::Application::shared().terminate();
        return;
    }
    if (!window_) return;
    if (!window_->isOpen()) {
        const orvel::ui::Rect visible = orvel::ui::Application::shared().mainScreen().visibleFrame;
        const orvel::ui::Size size = window_->frame().size;
        // Puts the window in the upper right corner of the visible area: with maxX 1440 and a
        // width of 320 the origin's x is 1120.
        window_->setFrameOrigin({visible.maxX() - size.width, visible.maxY() - size.height});
        displayIndex_ = 0;
        loopIndex_ = 0;
    }
    window_->makeKeyAndOrderFront();
    if (QNTickerView* view = tickerView()) view->startSliding();
}

// The window's own close stops a running fade first, so closing the ticker this way does not lead
// to the terminate at a fade's end.
void QNTickerViewController::closeTickerWindow() {
    if (window_) window_->close();
}

void QNTickerViewController::feedViewControllerWillOpenWindow() { closeTickerWindow(); }

bool QNTickerViewController::isPriorityItem(const orvel::Value::Dictionary& item) {
    if (TextIs(item, QNFeed_Priority, QNFeed_Priority1)) return true;
    return TextIs(item, QNFeed_Category, "Software") &&
           TextIs(item, QNFeed_ProductName, application_.recLibName());
}

std::string QNTickerViewController::tickerViewWillStartSlideStringWithColor(
    QNTickerView&, std::optional<orvel::ui::Color>& color) {
    const std::vector<orvel::Value::Dictionary>& items = displayItems();
    if (displayIndex_ >= items.size()) return {};
    const orvel::Value::Dictionary& item = items[displayIndex_];
    if (isPriorityItem(item)) color = priority1Color_;
    const std::string* title = Text(item, QNFeed_Title);
    return title ? *title : std::string();
}

void QNTickerViewController::tickerViewDidEndSlideString(QNTickerView& view, const std::string&) {
    // The index moves on when a title ends, not when it starts, so during the slide it still names
    // the title on show, which tickerViewClicked relies on. With 3 entries and a loop count of 2,
    // the sixth end brings loopIndex_ to 2 and starts the fade.
    ++displayIndex_;
    if (displayIndex_ < displayItems().size()) return;
    displayIndex_ = 0;
    ++loopIndex_;
    // A loop count of 0 ends after one pass, as 1 does.
    if (loopIndex_ < loopCount_) return;
    loopIndex_ = 0;
    view.stopSliding();
    if (window_) window_->fadeoutAndTerminate();
}

void QNTickerViewController::tickerViewClicked(QNTickerView&) {
    const std::vector<orvel::Value::Dictionary>& items = displayItems();
    QNTickerClick click;
    if (displayIndex_ < items.size()) click.item = items[displayIndex_];
    didClick_.emit(click);
}

void QNTickerViewController::windowWillClose(orvel::ui::Window&) {
    // Stops the slide along with the window, so that titles and passes do not go on being counted
    // while it is closed.
    if (QNTickerView* view = tickerView()) view->stopSliding();
}

}  // namespace qn
