// The feed window's controller.
#include "QNFeedViewController.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "QNAppKitExtend.h"
#include "QNConstants.h"
#include "QNFeedItems.h"
#include "QNFrameView.h"
#include "QNInterfaceClasses.h"
#include "QNLoadItems.h"
#include "QNPreferenceKeys.h"
#include "QNPreferenceRules.h"
#include "QNRSSProcessController.h"
#include "orvel/desktop_opener.h"
#include "orvel/log.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"

namespace qn {
namespace {

// How the remaining-firmware sheet ends when its second button asks for the preferences.
constexpr int kRemainFirmwarePreferencesResponse = -1;

// Where the user left the feed window: x, y, width and height.
constexpr std::string_view kFeedWindowFrameKey = "Messenger Window Frame";

using orvel::Value;
using orvel::ui::Application;
using orvel::ui::Rect;

// The first "%lu" of a text replaced by the number; the text comes from the strings files and is
// never used as a format.
std::string WithCount(std::string text, std::size_t count) {
    // At most one placeholder is replaced, and a text without "%lu" comes back unchanged. With the
    // count 12, "Open %lu pages?" becomes "Open 12 pages?".
    if (const auto at = text.find("%lu"); at != std::string::npos) text.replace(at, 3, std::to_string(count));
    return text;
}

// The icon column's cell: the picture its value names, centred; nothing for no name.
class QNFeedIconCell : public orvel::ui::Cell {
public:
    // The resources are kept by reference, so they must outlive the cell.
    explicit QNFeedIconCell(QNBundleResources& resources) : resources_(resources) {
        setType(orvel::ui::CellType::Image);
    }
    // The table gives the cell a picture name from objectValue(), not a picture, and the name is
    // looked up again at each drawing. An empty name or one without a picture leaves the cell
    // blank.
    void draw(orvel::ui::Canvas& canvas, const Rect& frame) const override {
        const std::string name = objectValue().toString();
        const orvel::ui::Image* picture = name.empty() ? nullptr : resources_.imageForGraphicResource(name);
        if (picture == nullptr) return;
        const orvel::ui::Size size = picture->size();
        // The picture keeps its own size instead of being scaled to the cell. In a cell from x 0
        // to 20, a picture 12 wide starts at 10 - 6 = 4.
        canvas.drawImage(
            *picture, {{0, 0}, size},
            {frame.midX() - size.width / 2, frame.midY() - size.height / 2, size.width, size.height});
    }

private:
    QNBundleResources& resources_;
};

}  // namespace

// Starts from the struct's default values and hands the fields to the readers one key at a time.
// Without a dictionary the defaults stand as they are.
QNFeedLayout QNFeedLayout::fromConstants(const Value::Dictionary* feed) {
    QNFeedLayout layout;
    if (feed == nullptr) return layout;
    QNReadFeedNumber(*feed, "HeaderButtonMinimumWidth", layout.headerButtonMinimumWidth);
    QNReadFeedNumber(*feed, "HeaderButtonTop", layout.headerButtonTop);
    QNReadFeedNumber(*feed, "HeaderButtonRight", layout.headerButtonRight);
    QNReadFeedNumber(*feed, "HeaderButtonLeft", layout.headerButtonLeft);
    QNReadFeedNumber(*feed, "LastConnectMaximumWidth", layout.lastConnectMaximumWidth);
    QNReadFeedStyle(*feed, "LastConnectDateFormat", layout.lastConnectDateStyle);
    QNReadFeedStyle(*feed, "LastConnectTimeFormat", layout.lastConnectTimeStyle);
    QNReadFeedNumber(*feed, "ProgressIndicatorLeft", layout.progressIndicatorLeft);
    QNReadFeedNumber(*feed, "ProgressIndicatorRight", layout.progressIndicatorRight);
    QNReadFeedNumber(*feed, "CancelLoadButtonMinimumWidth", layout.cancelLoadButtonMinimumWidth);
    QNReadFeedNumber(*feed, "OpenLinkButtonMinimumWidth", layout.openLinkButtonMinimumWidth);
    QNReadFeedNumber(*feed, "ButtonMinimumWidth", layout.remainSheetButtonMinimumWidth);
    // The default is replaced only when the key is present and holds a boolean; a value of another
    // type is passed over.
    if (const auto found = feed->find("RemainFirmwareSheetIsActivate");
        found != feed->end() && found->second.asBool() != nullptr)
        layout.remainFirmwareSheetIsActivate = *found->second.asBool();
    return layout;
}

// Construction reads the layout constants but loads no window. The interface file waits for
// loadFeedWindow(), so the outlets are still empty after this and the load handlers test
// feedWindow_ first.
QNFeedViewController::QNFeedViewController(QNApplication& application, QNRSSCache& cache,
                                           QNFeedLoadSource& load, QNFeedViewServices services)
    : application_(application),
      load_(load),
      services_(std::move(services)),
      list_(application, cache, load),
      layout_(QNFeedLayout::fromConstants(
          application.resources().dictionaryForConstantResource(QNResource_Feed))) {
    QNTableView::registerInterfaceClass();
    // Links go to the user's browser through the desktop's opener unless the owner says otherwise.
    if (!services_.openURL) {
        // The opener reports a failed link through linkDidNotOpen(), which gathers the addresses
        // for one alert. The callback holds this controller, and an empty path in the services
        // selects the toolkit's default opener.
        desktopOpener_ = std::make_unique<QNDesktopLinkOpener>(
            Application::shared().runLoop(), [this](const std::string& url) { linkDidNotOpen(url); },
            services_.desktopOpener.empty() ? std::filesystem::path(orvel::kDesktopOpener)
                                            : services_.desktopOpener);
        // From here on openURL is set whether or not the owner supplied it, so showHelp() and
        // openRowIndexesCore() pass it on without a test. This version calls into desktopOpener_,
        // so copies of it must not be used after the controller is gone.
        services_.openURL = [this](const std::string& url) { return desktopOpener_->open(url); };
    }
}

// The registered handlers capture this controller, so they have to leave the notification centre
// before its members are destroyed.
QNFeedViewController::~QNFeedViewController() {
    for (const auto id : observers_) orvel::NotificationCenter::defaultCenter().removeObserver(id);
}

// Maps the names used by the interface file to the members they fill. A key must match the file's
// spelling exactly. feedWindow_ is filled this way too, and its being set is what the rest of the
// class takes as "the window is loaded".
std::map<std::string, QNFeedViewController::Outlet> QNFeedViewController::outlets() {
    using orvel::ui::outletInto;
    return {
        {"feedWindow", outletInto(feedWindow_)},
        {"lastConnectDateTextField", outletInto(lastConnectDateTextField_)},
        {"preferencesButton", outletInto(preferencesButton_)},
        {"reloadButton", outletInto(reloadButton_)},
        {"versionButton", outletInto(versionButton_)},
        {"helpButton", outletInto(helpButton_)},
        {"feedTableView", outletInto(feedTableView_)},
        {"progressIndicator", outletInto(progressIndicator_)},
        {"openLinkButton", outletInto(openLinkButton_)},
        {"cancelLoadButton", outletInto(cancelLoadButton_)},
        {"logoImageView", outletInto(logoImageView_)},
        {"titleImageView", outletInto(titleImageView_)},
        {"resizeView", outletInto(resizeView_)},
        {"remainFirmwareSheet", outletInto(remainFirmwareSheet_)},
        {"remainFirmwareTitleTextField", outletInto(remainFirmwareTitleTextField_)},
        {"remainFirmwareDescriptionTextField", outletInto(remainFirmwareDescriptionTextField_)},
        {"remainFirmwareOKButton", outletInto(remainFirmwareOKButton_)},
        {"remainFirmwareCancelButton", outletInto(remainFirmwareCancelButton_)},
    };
}

// Maps the interface file's action names, colon included, to methods. The senders are ignored,
// since the methods take what they need from the controller's own state.
std::map<std::string, orvel::ui::Action> QNFeedViewController::actions() {
    return {
        {"openSelectedLink:", [this](orvel::ui::Object&) { openSelectedLink(); }},
        {"cancelLoading:", [this](orvel::ui::Object&) { cancelLoading(); }},
        {"reloadFeed:", [this](orvel::ui::Object&) { reloadFeed(); }},
        {"showVersion:",
         [this](orvel::ui::Object&) {
             // The services are optional callbacks; without this one the button does nothing.
             if (services_.showVersion) services_.showVersion();
         }},
        {"showHelp:", [this](orvel::ui::Object&) { showHelp(); }},
        {"showPreferences:",
         [this](orvel::ui::Object&) {
             if (services_.showPreferences) services_.showPreferences("");
         }},
        {"remainFirmwareSheetOK:", [this](orvel::ui::Object&) { endRemainFirmwareSheet(1); }},
        {"remainFirmwareSheetPreferences:",
         [this](orvel::ui::Object&) { endRemainFirmwareSheet(kRemainFirmwarePreferencesResponse); }},
    };
}

// The lookup takes a pointer to a string, so the view is first copied into one that lives through
// the call.
std::string QNFeedViewController::text(std::string_view key) {
    const std::string name(key);
    return application_.localizedStringForKey(&name);
}

const std::string* QNFeedViewController::feedString(std::string_view key) {
    return QNConstantString(&application_.resources(), QNResource_Feed, key);
}

// Loads the window on first need and answers true at once afterwards. This keeps awakeFromNib() to
// a single run, as a second one would connect the load notices and observers twice and each
// handler would then act twice.
bool QNFeedViewController::loadFeedWindow() {
    if (feedWindow_) return true;
    QNRegisterInterfaceClasses(application_.resources());
    // The controller is passed as the file's owner, whose outlets() and actions() connect the
    // loaded views to it.
    const auto loaded = orvel::ui::loadInterfaceNamed(application_.resources().bundle(), "Feed", this);
    if (!loaded) {
        orvel::logLine(orvel::LogLevel::Error, "<!> failed to load nib: Feed");
        orvel::logLine(orvel::LogLevel::Debug, loaded.error);
        return false;
    }
    // Called here by hand once loading has succeeded, because it uses the outlets without testing
    // them.
    awakeFromNib();
    return true;
}

// Registers a handler and keeps its id, which the destructor needs to remove it again.
template <typename Payload, typename Handler>
void QNFeedViewController::observe(const orvel::Notice<Payload>& notice, Handler handler) {
    observers_.push_back(
        notice.observe(orvel::NotificationCenter::defaultCenter(), nullptr, std::move(handler), this));
}

// Prepares the freshly loaded views, then connects the load notices and observers last, so that no
// handler meets a half-prepared window. Since the connections are made here, the controller reacts
// to no load or preference change before the window has been loaded.
void QNFeedViewController::awakeFromNib() {
    // The designed minimum must be read before layOutHeaderButtons() changes it. That method
    // returns to this width when the buttons fit.
    minimumWindowWidth_ = feedWindow_->minSize().width;
    // The window lays out its own pictures and resize box.
    feedWindow_->setParts(logoImageView_, titleImageView_, feedTableView_, resizeView_);
    feedWindow_->awakeFromNib();
    lastConnectDateTextField_->setTextColor(QNConstantColor(
        &application_.resources(), QNResource_Feed, "LastConnectStringColor", orvel::ui::Color::black()));
    feedWindow_->setDelegate(this);
    feedTableView_->setOpener(this);
    feedTableView_->setAllowsMultipleSelection(true);
    // The sort key of a column is its identifier, ascending at first.
    for (const auto& column : feedTableView_->tableColumns())
        column->setSortDescriptorPrototype(orvel::ui::SortDescriptor{column->identifier(), true});
    if (auto* icon = feedTableView_->tableColumnWithIdentifier(QNFeedColumn_Icon))
        icon->setDataCell(std::make_shared<QNFeedIconCell>(application_.resources()));
    // The cancel button and the progress bar belong to a running load: willStartLoadItems() shows
    // them and didEndLoadItems() hides them again.
    cancelLoadButton_->setHidden(true);
    cancelLoadButton_->setEnabled(false);
    progressIndicator_->setHidden(true);
    // The saved order is loaded into the list and then copied to the table, so both begin with the
    // same sort keys and directions.
    list_.loadSortDescriptors();
    std::vector<orvel::ui::SortDescriptor> descriptors;
    for (const auto& d : list_.sortDescriptors()) descriptors.push_back({d.key, d.ascending});
    feedTableView_->setSortDescriptors(std::move(descriptors));
    list_.discardDisplayItems();  // any made while the file loaded are in no order yet
    // The configured height can only raise the row height; a smaller value leaves the one from the
    // interface file.
    if (list_.settings().listMinimumHeight > feedTableView_->rowHeight())
        feedTableView_->setRowHeight(list_.settings().listMinimumHeight);

    QNLoadNotices& notices = load_.notices();
    // These four follow the course of a load: start, known maximum, progress, end. The handlers
    // read the figures from load_ because the notices carry none.
    loadConnections_.push_back(notices.willStartLoadItems.connect([this] { willStartLoadItems(); }));
    loadConnections_.push_back(notices.progressMaxValueDidSet.connect([this] { progressMaxValueDidSet(); }));
    loadConnections_.push_back(
        notices.progressCurrentValueDidChange.connect([this] { progressCurrentValueDidChange(); }));
    loadConnections_.push_back(notices.didEndLoadItems.connect([this] { didEndLoadItems(); }));
    observe(QNAppLastConnectDateDidChangeNotification, [this] {
        if (feedWindow_) updateLastConnectDate();
    });
    observe(QNAppPreferenceLanguageDidChangeNotification, [this] { preferenceLanguageDidChange(); });
    // A changed firmware preference starts a full load, the same kind as the reload button does.
    observe(QNPreferenceFirmwareDidChangeNotification, [this] { load_.startLoadItems(QNLoadType_Full); });
}

// Brings the window up, loading it first if need be. Texts and layout are renewed on each call,
// even when the window is already open. If loading fails it returns without a word, so a caller
// that goes on to use the window must test feedWindow_, as tickerViewDidClicked() does.
void QNFeedViewController::openFeedWindow() {
    if (!loadFeedWindow()) return;
    // Goes before placing: the header buttons may raise the window's minimum width, and
    // placeFeedWindow() holds the kept size against that minimum.
    setupFeedWindow();
    if (!feedWindow_->isOpen()) {
        // Done once in a run. On later openings the window keeps the frame it already has.
        if (!placed_) placeFeedWindow();
        willOpenWindow_.emit();
    }
    // The keys go to the list first (the arrows, Return); Tab goes on to the buttons.
    if (feedWindow_->firstResponder() == nullptr) feedWindow_->makeFirstResponder(feedTableView_.get());
    Application::shared().activate();
    feedWindow_->makeKeyAndOrderFront();
}

// Where the user left the window in an earlier run; centred when no frame was kept (the first
// opening). The interface file's own origin is never used.
void QNFeedViewController::placeFeedWindow() {
    // Set before the outcome is known, since centring counts as placing too.
    placed_ = true;
    Value::Dictionary& preferences = application_.preferences();
    const auto kept = preferences.find(kFeedWindowFrameKey);
    const Value::Array* numbers = kept == preferences.end() ? nullptr : kept->second.asArray();
    // A part stays empty unless the preference is an array of exactly four entries and its own
    // entry converts to a number. One missing part is enough to centre the window instead.
    std::optional<double> parts[4];
    for (std::size_t k = 0; numbers != nullptr && numbers->size() == 4 && k < 4; ++k)
        parts[k] = (*numbers)[k].toDouble();
    if (parts[0] && parts[1] && parts[2] && parts[3]) {
        const orvel::ui::Size minimum = feedWindow_->minSize();
        // The position is taken as kept, but the size is raised to the minimum. A kept width of
        // 300 under a minimum of 400 gives 400.
        feedWindow_->setFrame(
            {*parts[0], *parts[1], std::max(*parts[2], minimum.width), std::max(*parts[3], minimum.height)});
    } else {
        feedWindow_->center();
    }
    preferences.insert_or_assign("Messenger Window Display", Value(true));
    // A kept frame may come from another screen arrangement, so it is checked against the present
    // one.
    keepOnScreen();
}

// The whole window stays on the visible part of the main screen (its left and top edges first
// when it is larger).
void QNFeedViewController::keepOnScreen() {
    const auto& screens = Application::shared().screens();
    // With no screen there is nothing to measure against, and the window stays where it is.
    if (screens.empty()) return;
    const Rect visible = screens.front().visibleFrame;
    // Moves a start position so that the length fits between low and high. Between 0 and 1000, a
    // length of 400 at 800 moves to 600, while a length of 1200 starts at 0. Testing the length
    // first also keeps the bounds given to std::clamp in order, which it requires.
    const auto within = [](double at, double length, double low, double high) {
        return length >= high - low ? low : std::clamp(at, low, high - length);
    };
    const Rect frame = feedWindow_->frame();
    const orvel::ui::Point origin{within(frame.x(), frame.width(), visible.x(), visible.maxX()),
                                  within(frame.y(), frame.height(), visible.y(), visible.maxY())};
    if (origin != frame.origin) feedWindow_->setFrameOrigin(origin);
}

// Stores what should outlast the window: the sort order, the selected titles and the frame. The
// first two are stored even when the window is loaded but not open; the frame is taken only from
// an open window.
void QNFeedViewController::closeFeedWindow() {
    if (!feedWindow_) return;
    list_.saveSortDescriptors();
    updateSelectedTitles();
    if (feedWindow_->isOpen()) {
        const Rect frame = feedWindow_->frame();
        // The order x, y, width, height is the one placeFeedWindow() reads back, so the two must
        // change together.
        application_.preferences().insert_or_assign(
            std::string(kFeedWindowFrameKey),
            Value(Value::Array{Value(frame.x()), Value(frame.y()), Value(frame.width()),
                               Value(frame.height())}));
        // Tells windowWillClose() that the program itself is closing the window. Without the flag
        // that handler would take it for the user's doing and end the notifier.
        closing_ = true;
        feedWindow_->close();
        closing_ = false;
    }
}

// While a load is running the request to close is refused with a beep.
bool QNFeedViewController::windowShouldClose(orvel::ui::Window&) {
    if (!load_.nowLoading()) return true;
    Application::shared().beep();
    return false;
}

void QNFeedViewController::windowDidResize(orvel::ui::Window&) {
    if (feedTableView_) feedTableView_->sizeLastColumnToFit();
}

void QNFeedViewController::windowWillClose(orvel::ui::Window&) {
    // Closing the feed window ends the notifier; the window no longer counts as open then.
    if (closing_ || !feedWindow_ || !feedWindow_->isOpen()) return;
    // Termination is queued rather than called directly, so the window can finish closing first.
    Application::shared().perform([] { Application::shared().terminate(); });
}

// Layout.

void QNFeedViewController::setupFeedWindow() {
    // The order of these steps matters. The header buttons may widen the window, so the columns
    // are fitted after them. The table is reloaded before its selection is restored, and the
    // bottom bar comes last because it enables the open button according to that selection.
    updateLastConnectDate();
    layOutHeaderButtons();
    setupTableColumn(QNFeedColumn_Icon, "IDS_Mess_ListHead_Unread");
    setupTableColumn(QNFeedColumn_Title, "IDS_Mess_ListHead_Title");
    setupTableColumn(QNFeedColumn_Date, "IDS_Mess_ListHead_Date");
    setupTableColumn(QNFeedColumn_Category, "IDS_Mess_ListHead_Category");
    // The window may have widened for the header buttons: the headers reach the list's edge.
    feedTableView_->sizeLastColumnToFit();
    feedTableView_->reloadData();
    setSelectionWithSelectedTitles();
    layOutBottomBar();
}

void QNFeedViewController::layOutHeaderButtons() {
    // Listed from right to left: the help button ends up rightmost and the preferences button
    // leftmost, which is why the latter decides below whether the window is wide enough.
    const std::pair<orvel::ui::Button*, std::string_view> buttons[] = {
        {helpButton_.get(), "IDS_Mess_Btn_Help"},
        {versionButton_.get(), "IDS_Mess_Btn_About"},
        {reloadButton_.get(), "IDS_Mess_Btn_Reload"},
        {preferencesButton_.get(), "IDS_Mess_Btn_Config"},
    };
    // The four buttons share one width, the largest of the configured minimum and their fitted
    // widths, so a long translation widens them all.
    double width = layout_.headerButtonMinimumWidth;
    for (const auto& [button, key] : buttons) {
        button->setTitle(text(key));
        sizeToFitForButton(*button);
        width = std::max(width, button->frame().width());
    }
    const orvel::ui::View* superview = helpButton_->superview();
    if (superview == nullptr) return;
    const orvel::ui::Size area = superview->frame().size;
    for (std::size_t k = 0; k < std::size(buttons); ++k) {
        orvel::ui::Button& button = *buttons[k].first;
        // In an area 600 wide with a right margin of 10 and buttons of 80, the x positions are
        // 510, 430, 350 and 270.
        const double x = area.width - (layout_.headerButtonRight + static_cast<double>(k) * width) - width;
        const double height = button.frame().height();
        // y counts upwards from the bottom of the superview, so the distance from the top and the
        // button's height are both subtracted.
        button.setFrame({x, area.height - layout_.headerButtonTop - height, width, height});
    }
    // The window widens around its middle until the leftmost button keeps its distance.
    const float grow =
        static_cast<float>(layout_.headerButtonLeft) - static_cast<float>(preferencesButton_->frame().x());
    const orvel::ui::Size minimum = feedWindow_->minSize();
    // With a wanted left distance of 290 and the leftmost button at 270, the window grows by 20
    // and its origin moves 10 to the left.
    if (grow > 0) {
        Rect frame = feedWindow_->frame();
        frame.origin.x -= grow / 2;
        frame.size.width += grow;
        // The buttons keep their distance from the right edge as the window grows.
        feedWindow_->setFrame(frame);
        // Growing to both sides can push an edge off the screen.
        keepOnScreen();
        // The widened content becomes the new minimum, so the user cannot narrow the window until
        // the buttons lose their distance again.
        feedWindow_->setMinSize({feedWindow_->contentRect().width(), minimum.height});
    } else {
        // The buttons fit, so the width limit from the interface file applies again, for instance
        // after a change to a language with shorter titles.
        feedWindow_->setMinSize({minimumWindowWidth_, minimum.height});
    }
}

void QNFeedViewController::setupTableColumn(std::string_view identifier, std::string_view titleKey) {
    orvel::ui::TableColumn* column = feedTableView_->tableColumnWithIdentifier(identifier);
    // A column that the interface file does not have is skipped.
    if (column == nullptr) return;
    column->headerCell()->setTitle(text(titleKey));
    // The title is set first, so the minimum is worked out on a column that already carries its
    // text in the current language.
    const double minimum = calcMinimumWidth(*column);
    column->setMinWidth(minimum);
    // The width is only ever raised here; a column the user made wider keeps its width.
    if (column->width() < minimum) column->setWidth(minimum);
}

void QNFeedViewController::layOutBottomBar() {
    cancelLoadButton_->setTitle(text("IDS_Mess_Btn_CancelDownload"));
    sizeToFitForButton(*cancelLoadButton_);
    setBottomLeftFromString(*cancelLoadButton_, feedString("CancelLoadButtonBottomLeft"));
    // Widening changes the size alone, so the button keeps its origin and grows to the right.
    if (cancelLoadButton_->frame().width() < layout_.cancelLoadButtonMinimumWidth) {
        cancelLoadButton_->setFrameSize(
            {layout_.cancelLoadButtonMinimumWidth, cancelLoadButton_->frame().height()});
    }
    openLinkButton_->setTitle(text("IDS_Mess_Btn_Detail"));
    sizeToFitForButton(*openLinkButton_);
    setBottomRightFromString(*openLinkButton_, feedString("OpenLinkButtonBottomRight"));
    // The open button is widened the other way, with its right edge fixed. With that edge at 580,
    // a fitted width of 60 and a minimum of 90, it starts at 490.
    const double openRight = openLinkButton_->frame().maxX();
    const double openWidth = std::max(openLinkButton_->frame().width(), layout_.openLinkButtonMinimumWidth);
    openLinkButton_->setFrame(
        {openRight - openWidth, openLinkButton_->frame().y(), openWidth, openLinkButton_->frame().height()});
    updateOpenLinkButton();
    // The progress bar is laid out against the cancel button and so needs that button's final
    // frame.
    const Rect cancel = cancelLoadButton_->frame();
    const double height = progressIndicator_->frame().height();
    // The bar fills the space up to the cancel button and is centred on its height. With the
    // button at x 400, a left distance of 20 and a right distance of 10, it is 370 wide. The lower
    // bound of 0 prevents a negative width when the space is too small.
    progressIndicator_->setFrame(
        {layout_.progressIndicatorLeft, cancel.y() + cancel.height() / 2 - height / 2,
         std::max(0.0, cancel.x() - layout_.progressIndicatorRight - layout_.progressIndicatorLeft), height});
}

std::string QNFeedViewController::localizedLastConnectDate(bool twoLines) {
    const auto& preferences = application_.preferences();
    const auto found = preferences.find(QNPref_LastConnectDate);
    // Without a stored date the whole text is empty, its label included.
    if (found == preferences.end() || found->second.asDate() == nullptr) return {};
    // In the notifier's language, as the window's texts are, not the process's locale.
    const std::string date = FormattedDateString(
        found->second.asDate()->toUnix(), layout_.lastConnectDateStyle, layout_.lastConnectTimeStyle,
        application_.lprojOfLanguage(application_.preferenceLanguage()).value_or(""));
    return text("IDS_Mess_LastConnectDate") + (twoLines ? "\n" : "") + date;
}

// Tries the text on one line, measures it, and breaks it before the date when it is too wide. A
// maximum width of 0 or less switches the break off.
void QNFeedViewController::updateLastConnectDate() {
    auto& field = *lastConnectDateTextField_;
    field.setStringValue(localizedLastConnectDate(false));
    field.sizeToFit();
    const bool twoLines =
        layout_.lastConnectMaximumWidth > 0 && field.frame().width() > layout_.lastConnectMaximumWidth;
    if (twoLines) {
        field.setStringValue(localizedLastConnectDate(true));
        field.sizeToFit();
    }
    setTopRightFromString(field, feedString("ConnectDateTopRight"));
    // Two lines centre in the band above the header buttons.
    if (twoLines && field.superview() != nullptr) {
        Rect frame = field.frame();
        // Replaces the height just set by the constant. In a superview 300 high with the buttons
        // 60 below the top, a field 30 high gets y = 300 - 15 - 30 = 255, which leaves 15 above
        // and 15 below it.
        frame.origin.y = field.superview()->frame().height() -
                         (layout_.headerButtonTop - frame.height()) / 2 - frame.height();
        field.setFrame(frame);
    }
    field.setNeedsDisplay();
}

void QNFeedViewController::updateOpenLinkButton() {
    openLinkButton_->setEnabled(feedTableView_->numberOfSelectedRows() > 0);
}

// The table.

std::size_t QNFeedViewController::numberOfRows(const orvel::ui::TableView&) const {
    // The table asks through a const method, while displayItems() needs a list that may change,
    // hence the cast.
    return const_cast<QNFeedList&>(list_).displayItems().size();
}

// Answers the table's question for one cell. The icon column gets the name of a picture for
// QNFeedIconCell to draw, the other columns get the list's text, and whatever has no value comes
// back empty.
orvel::ui::PropertyValue QNFeedViewController::objectValue(const orvel::ui::TableView&,
                                                           const orvel::ui::TableColumn& column,
                                                           std::size_t row) const {
    auto& list = const_cast<QNFeedList&>(list_);
    if (column.identifier().empty()) return {};
    if (IsEqualToStringCaseInsensitive(column.identifier(), QNFeedColumn_Icon)) {
        const auto type = list.iconTypeAt(row);
        if (!type) return {};
        const std::string key(QNFeedIconImageKey(*type));
        const std::string* name = application_.resources().constantString(QNResource_Feed, key);
        // When the constants name no picture for this type, the key itself serves as the picture's
        // name.
        return orvel::ui::PropertyValue(name != nullptr ? *name : key);
    }
    const auto text = list.textAt(column.identifier(), row);
    return text ? orvel::ui::PropertyValue(*text) : orvel::ui::PropertyValue();
}

void QNFeedViewController::sortDescriptorsDidChange(orvel::ui::TableView& table,
                                                    const std::vector<orvel::ui::SortDescriptor>&) {
    // Passes the table's new order on to the list. Sorting the rows and reloading the table is the
    // work of didClickTableColumn().
    std::vector<QNFeedSortDescriptor> descriptors;
    for (const auto& d : table.sortDescriptors()) descriptors.push_back({d.key, d.ascending});
    list_.setSortDescriptors(std::move(descriptors));
}

void QNFeedViewController::didClickTableColumn(orvel::ui::TableView&, orvel::ui::TableColumn&) {
    // Row numbers mean other items after sorting, so the selection is remembered by title before
    // it and looked up again after the reload.
    updateSelectedTitles();
    list_.sortDisplayItems();
    feedTableView_->reloadData();
    setSelectionWithSelectedTitles();
}

void QNFeedViewController::selectionDidChange(orvel::ui::TableView&) { updateOpenLinkButton(); }

void QNFeedViewController::updateSelectedTitles() {
    // An empty table has no selection to tell of, so the titles remembered earlier are kept
    // instead of being wiped.
    if (feedTableView_->numberOfRows() == 0) return;
    const auto& rows = feedTableView_->selectedRowIndexes();
    list_.updateSelectedTitles(std::vector<std::size_t>(rows.begin(), rows.end()));
}

void QNFeedViewController::setSelectionWithSelectedTitles() {
    const std::vector<std::size_t> rows = list_.rowsOfSelectedTitles();
    // None of the remembered titles is in the list now, so the selection is cleared rather than
    // left on rows that hold other items.
    if (rows.empty()) {
        feedTableView_->selectEmpty();
        return;
    }
    feedTableView_->selectRowIndexes(std::set<std::size_t>(rows.begin(), rows.end()), false);
    feedTableView_->scrollRowToVisible(rows.front());
}

// Opening rows.

void QNFeedViewController::showHelp() {
    application_.showHelp([] { Application::shared().showHelp(); }, services_.openURL);
}

void QNFeedViewController::openSelectedLink() { openRowIndexes(feedTableView_->selectedRowIndexes()); }

void QNFeedViewController::openRowIndexes(const std::set<std::size_t>& rows) {
    if (rows.empty()) return;
    // The question depends on the number of links, not of rows, and the same number is shown in
    // the alert.
    const std::size_t links = list_.linkCountOfRows(std::vector<std::size_t>(rows.begin(), rows.end()));
    if (!QNOpeningAsksFirst(links, list_.settings().openLinkAlertMinimum)) {
        openRowIndexesCore(rows);
        return;
    }
    auto alert = std::make_shared<orvel::ui::Alert>();
    alert->setMessageText(WithCount(text("IDS_Mess_Warn_ManyOpenURL"), links));
    alert->addButtonWithTitle(text("IDS_Common_Btn_OK"));
    alert->addButtonWithTitle(text("IDS_Common_Btn_Cancel"));
    // The rows are copied into the callback because the answer may come after this method has
    // returned. An answer other than the first button opens nothing.
    showAlert(alert, [this, rows](int response) {
        if (response == orvel::ui::AlertFirstButtonReturn) openRowIndexesCore(rows);
    });
}

// The callback may run before this method returns, when the alert runs on its own, or later, when
// it is a sheet. Callers must therefore put what depends on the answer into the callback.
void QNFeedViewController::showAlert(const std::shared_ptr<orvel::ui::Alert>& alert,
                                     std::function<void(int)> done) {
    // A second sheet cannot join the window's: the alert then stands on its own.
    if (feedWindow_->attachedSheet() != nullptr || !feedWindow_->isVisible()) {
        done(alert->runModal());
        return;
    }
    // The callback holds the alert too, which keeps it alive until the sheet is answered.
    alert->beginSheetModal(*feedWindow_, [alert, done = std::move(done)](int response) { done(response); });
}

void QNFeedViewController::openRowIndexesCore(const std::set<std::size_t>& rows) {
    // The titles are taken while the row numbers still match the table, for use after the sort
    // below.
    updateSelectedTitles();
    const std::size_t remain = list_.indexOfRemainFirmwareItem();
    std::size_t position = 0;
    for (const std::size_t row : rows) {
        // The remaining-firmware row opens its sheet here instead of a link.
        if (row == remain) {
            runRemainFirmwareSheet();
        } else {
            list_.openLinkAtIndex(row, services_.openURL);
        }
        // The position counts the rows handled so far, the firmware row included, and goes up by
        // one each time round.
        const double pause = QNPauseAfterLink(position++, rows.size(), list_.settings().openLinkFirstInterval,
                                              list_.settings().openLinkDefaultInterval);
        // A single row is opened without a pause, and without a sleep service the rows follow one
        // another directly.
        if (rows.size() >= 2 && services_.sleep) services_.sleep(pause);
    }
    // Sorting waits until the loop is done, as the numbers in rows hold only for the order they
    // were chosen in.
    list_.sortDisplayItems();
    feedTableView_->reloadData();
    setSelectionWithSelectedTitles();
}

// Loads.

void QNFeedViewController::reloadFeed() { load_.startLoadItems(QNLoadType_Full); }

void QNFeedViewController::cancelLoading() {
    // Disabled at once so that a second click cannot ask again. The button stays visible until
    // didEndLoadItems() hides it.
    cancelLoadButton_->setEnabled(false);
    load_.cancelLoadItems();
}

void QNFeedViewController::willStartLoadItems() {
    if (!feedWindow_) return;
    cancelLoadButton_->setEnabled(true);
    cancelLoadButton_->setHidden(false);
    // Preferences and reload stay disabled for the length of the load; didEndLoadItems() enables
    // them again.
    preferencesButton_->setEnabled(false);
    reloadButton_->setEnabled(false);
    // The amount of work is not known yet, so the bar runs without a value until
    // progressMaxValueDidSet().
    progressIndicator_->setIndeterminate(true);
    progressIndicator_->setHidden(false);
    progressIndicator_->startAnimation();
    progressIndicator_->setNeedsDisplay();
}

void QNFeedViewController::progressMaxValueDidSet() {
    if (!feedWindow_) return;
    // The maximum is set before the bar turns to showing a value, so it is not drawn against the
    // scale of an earlier load.
    progressIndicator_->setMaxValue(load_.progressMaxValue());
    progressIndicator_->setDoubleValue(1);
    progressIndicator_->setIndeterminate(false);
    progressIndicator_->setNeedsDisplay();
}

void QNFeedViewController::progressCurrentValueDidChange() {
    if (!feedWindow_) return;
    progressIndicator_->setDoubleValue(load_.progressCurrentValue());
    progressIndicator_->setNeedsDisplay();
}

void QNFeedViewController::didEndLoadItems() {
    if (!feedWindow_) return;
    // The Stop button leaves: the keys it had go back to the list.
    if (feedWindow_->firstResponder() == cancelLoadButton_.get())
        feedWindow_->makeFirstResponder(feedTableView_.get());
    cancelLoadButton_->setHidden(true);
    cancelLoadButton_->setEnabled(false);
    preferencesButton_->setEnabled(true);
    reloadButton_->setEnabled(true);
    progressIndicator_->stopAnimation();
    progressIndicator_->setHidden(true);
    progressIndicator_->setNeedsDisplay();
    // The selected titles must be read before the display items are discarded, because the
    // selected row numbers refer to the old items. The reload then brings in the new ones and the
    // selection is found again by title.
    updateSelectedTitles();
    list_.discardDisplayItems();
    feedTableView_->reloadData();
    setSelectionWithSelectedTitles();
    // Comes last, so the table already shows the new items when a message appears.
    runResultMessage();
}

void QNFeedViewController::runResultMessage() {
    const QNLoadReport report = list_.reportOfLoad();
    // An empty key means that the load has nothing to report.
    if (report.messageKey.empty()) return;
    const std::string message = text(report.messageKey);
    if (message.empty()) return;
    orvel::logFormatted(orvel::LogLevel::Info, "[i] error message[%s]", message.c_str());
    // The message is already in the log at this point; a closed window is not opened just to show
    // it.
    if (!isFeedWindowOpen()) return;
    Application::shared().activate();
    feedWindow_->makeKeyAndOrderFront();
    // After the current event has finished.
    Application::shared().perform([this, message] {
        // The call runs later than it was queued, so the window is tested again.
        if (!feedWindow_) return;
        auto alert = std::make_shared<orvel::ui::Alert>();
        alert->setMessageText(message);
        alert->addButtonWithTitle(text("IDS_Common_Btn_OK"));
        showAlert(alert, [](int) {});
    });
}

// A page no browser showed would otherwise leave the person with nothing at all: say so, with the
// addresses to open by hand. Failures heard close together share one alert.
void QNFeedViewController::linkDidNotOpen(const std::string& url) {
    unopenedLinks_.push_back(url);
    // The first address queues the alert and those that arrive before it runs just join the list.
    // Three failures in a row give one alert with three lines.
    if (unopenedLinks_.size() == 1) Application::shared().perform([this] { showUnopenedLinks(); });
}

void QNFeedViewController::showUnopenedLinks() {
    std::string addresses;
    for (const auto& url : unopenedLinks_) addresses += "\n" + url;
    // Emptied before the alert is shown, and also when there is no window to show it on. The next
    // failure then finds the list empty and queues a new alert, which linkDidNotOpen() does only
    // for the first entry.
    unopenedLinks_.clear();
    if (!feedWindow_ || addresses.empty()) return;
    auto alert = std::make_shared<orvel::ui::Alert>();
    alert->setMessageText(text("IDS_Err_CannotOpenLink"));
    alert->setInformativeText(text("IDS_Err_CannotOpenLink_Addresses") + addresses);
    alert->addButtonWithTitle(text("IDS_Common_Btn_OK"));
    showAlert(alert, [](int) {});
}

// The ticker's item is found in the list by its title, as the click carries the item and not a row
// of this table.
void QNFeedViewController::tickerViewDidClicked(const QNTickerClick& click) {
    openFeedWindow();
    if (!feedWindow_) return;
    const auto title = click.item.find(QNFeed_Title);
    // A missing title or one that is not a string gives a null pointer, which is passed on to the
    // lookup.
    const std::string* text = title != click.item.end() ? title->second.asString() : nullptr;
    const std::size_t row = list_.itemIndexOfTitle(text);
    // The item may have left the list since the ticker took it up; the window then opens with
    // nothing selected.
    if (row == QNNotFound) {
        feedTableView_->selectEmpty();
        return;
    }
    feedTableView_->selectRowIndexes({row}, false);
    feedTableView_->scrollRowToVisible(row);
}

void QNFeedViewController::preferenceLanguageDidChange() {
    // The list is updated even when no window is loaded. With a window, the selection is
    // remembered first because setupFeedWindow() reloads the table and restores the selection by
    // title.
    list_.relocalizeRemainFirmwareItem();
    if (!feedWindow_) return;
    updateSelectedTitles();
    setupFeedWindow();
    feedWindow_->contentView()->setNeedsDisplay();
}

// The remaining-firmware sheet.

void QNFeedViewController::setupRemainFirmwareSheet() {
    auto& description = *remainFirmwareDescriptionTextField_;
    // The description starts from the same height at each run, before the distances below are
    // measured.
    description.setFrameSize({description.frame().width(), 255});
    const double gap = description.frame().y() - remainFirmwareOKButton_->frame().maxY();
    const double okTop = remainFirmwareOKButton_->frame().maxY();
    const orvel::ui::View* bar = remainFirmwareOKButton_->superview();
    // Margin and spacing are measured before the buttons are resized. The layout below reproduces
    // both, so running it again for another language does not make the buttons drift.
    const double margin = bar->frame().width() - remainFirmwareOKButton_->frame().maxX();
    const double spacing = remainFirmwareOKButton_->frame().x() - remainFirmwareCancelButton_->frame().maxX();

    auto& title = *remainFirmwareTitleTextField_;
    const double titleTop = title.frame().maxY();
    remainFirmwareSheet_->setTitle(text("IDS_Remain_Firmware_Caption"));
    title.setStringValue(text("IDS_Remain_Firmware_Caption"));
    title.sizeToFit();
    // The title keeps its top edge, so a change of height moves its lower edge.
    title.setFrameOrigin({title.frame().x(), titleTop - title.frame().height()});
    description.setStringValue(text("IDS_Remain_Firmware_Header_Label") + "\n\n" +
                               list_.remainFirmwareString() + "\n" +
                               text("IDS_Remain_Firmware_Footer_Label"));

    remainFirmwareOKButton_->setTitle(text("IDS_Common_Btn_Close"));
    remainFirmwareCancelButton_->setTitle(text("IDS_Remain_Firmware_Btn_Config"));
    remainFirmwareOKButton_->sizeToFit();
    remainFirmwareCancelButton_->sizeToFit();
    // Both buttons get the width of the wider one, or the configured minimum if that is larger.
    const double width =
        std::max({layout_.remainSheetButtonMinimumWidth, remainFirmwareOKButton_->frame().width(),
                  remainFirmwareCancelButton_->frame().width()});
    // In a bar 500 wide with a margin of 20, a width of 100 and a spacing of 12, the close button
    // starts at 380 and the other at 268.
    const double okX = bar->frame().width() - margin - width;
    remainFirmwareOKButton_->setFrame(
        {okX, remainFirmwareOKButton_->frame().y(), width, remainFirmwareOKButton_->frame().height()});
    remainFirmwareCancelButton_->setFrame({okX - spacing - width, remainFirmwareCancelButton_->frame().y(),
                                           width, remainFirmwareCancelButton_->frame().height()});
    // The sheet's height keeps the designed gap between the description and the buttons.
    const double change = description.frame().y() - (okTop + gap);
    const Rect frame = remainFirmwareSheet_->frame();
    remainFirmwareSheet_->setFrame({frame.x(), frame.y(), frame.width(), frame.height() - change});
}

void QNFeedViewController::runRemainFirmwareSheet() {
    setupRemainFirmwareSheet();
    Application& app = Application::shared();
    // Only the second button leads on to the preferences: Escape (the toolkit's abort) closes the
    // sheet as Close does.
    const auto done = [this](int response) {
        if (response == kRemainFirmwarePreferencesResponse && services_.showPreferences)
            services_.showPreferences(QNPreferenceTab_Firmware);
    };
    // The window already carries a sheet, so this one runs as a modal window of its own.
    if (feedWindow_->attachedSheet() != nullptr) {
        // On its own Escape still closes it, as it closes the sheet.
        remainFirmwareSheet_->setClosesOnEscape(true);
        // The modal run lasts until endRemainFirmwareSheet() or Escape stops it, and its result
        // goes through the same handler as the sheet's.
        done(app.runModalForWindow(*remainFirmwareSheet_));
        remainFirmwareSheet_->orderOut();
    } else {
        app.beginSheet(remainFirmwareSheet_, *feedWindow_, done);
    }
    if (layout_.remainFirmwareSheetIsActivate) {
        app.activate();
        feedWindow_->makeKeyAndOrderFront();
        remainFirmwareSheet_->makeKeyAndOrderFront();
    }
}

void QNFeedViewController::endRemainFirmwareSheet(int response) {
    Application& app = Application::shared();
    // Mirrors the two ways runRemainFirmwareSheet() shows the sheet: attached to a window it is
    // ended as a sheet, otherwise the modal run is stopped. Either way the response reaches the
    // handler there, 1 for closing and -1 for the preferences.
    if (remainFirmwareSheet_->sheetParent() != nullptr) {
        app.endSheet(*remainFirmwareSheet_, response);
    } else {
        app.stopModal(response);
    }
}

}  // namespace qn
