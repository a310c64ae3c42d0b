// The feed window's controller: shows the last load's items in the user's order with their read
// state, opens their links, keeps selection and sort across runs, lays the window out for the
// language and reports each load's outcome.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QNFeedList.h"
#include "QNFeedWindow.h"
#include "QNPreferenceKeys.h"
#include "QNTableView.h"
#include "orvel/notice.h"
#include "orvel/notification_center.h"
#include "orvel/signal.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/button.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace qn {

// What the controller asks of the rest of the notifier.
struct QNFeedViewServices {
    // Empty: the desktop's opener (`desktopOpener`, xdg-open when empty), each heard to its end and
    // an alert when no browser took the page.
    QNURLOpener openURL;
    std::filesystem::path desktopOpener;
    // Pauses the main thread between links (seconds).
    std::function<void(double)> sleep;
    // The preferences panel on a tab ("firmware"), or on the tab used last (empty).
    std::function<void(std::string_view)> showPreferences;
    std::function<void()> showVersion;
};

// The feed window's layout settings of "Feed.plist"; values of the wrong kind keep the defaults.
struct QNFeedLayout {
    double headerButtonMinimumWidth = 118, headerButtonTop = 67, headerButtonRight = 30,
           headerButtonLeft = 146;
    double lastConnectMaximumWidth = 300;
    DateStyle lastConnectDateStyle = DateStyle::Long, lastConnectTimeStyle = DateStyle::Short;
    double progressIndicatorLeft = 31, progressIndicatorRight = 18;
    double cancelLoadButtonMinimumWidth = 80, openLinkButtonMinimumWidth = 132;
    double remainSheetButtonMinimumWidth = 100;
    bool remainFirmwareSheetIsActivate = false;
    static QNFeedLayout fromConstants(const orvel::Value::Dictionary* feed);
};

class QNFeedViewController : public orvel::ui::InterfaceOwner,
                             public orvel::ui::TableDataSource,
                             public orvel::ui::TableDelegate,
                             public orvel::ui::WindowDelegate,
                             public QNTableViewOpener {
public:
    QNFeedViewController(QNApplication& application, QNRSSCache& cache, QNFeedLoadSource& load,
                         QNFeedViewServices services);
    ~QNFeedViewController() override;
    QNFeedViewController(const QNFeedViewController&) = delete;
    QNFeedViewController& operator=(const QNFeedViewController&) = delete;

    // Loads the window from "Feed.interface"; false (logged) when it cannot be loaded.
    bool loadFeedWindow();
    QNFeedWindow* feedWindow() const { return feedWindow_.get(); }
    orvel::ui::View* resizeView() const { return resizeView_.get(); }
    orvel::ui::Window* remainFirmwareSheet() const { return remainFirmwareSheet_.get(); }
    QNFeedList& list() { return list_; }

    bool isFeedWindowOpen() const { return feedWindow_ && feedWindow_->isOpen(); }
    void openFeedWindow();
    void closeFeedWindow();
    // Emitted before the window opens (the ticker closes, the information timer stops).
    orvel::Signal<>& willOpenWindow() { return willOpenWindow_; }
    // The ticker's click: the window opens on the clicked item.
    void tickerViewDidClicked(const QNTickerClick& click);
    void openSelectedLink();
    // The help page of the notifier's language, through the same opener as the links: a page no
    // browser showed is named in the same alert.
    void showHelp();
    void cancelLoading();
    void reloadFeed();
    void openRowIndexes(const std::set<std::size_t>& rows);
    void setupFeedWindow();
    void updateLastConnectDate();
    std::string localizedLastConnectDate(bool twoLines);

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;
    std::size_t numberOfRows(const orvel::ui::TableView&) const override;
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn& column,
                                         std::size_t row) const override;
    void sortDescriptorsDidChange(orvel::ui::TableView&,
                                  const std::vector<orvel::ui::SortDescriptor>&) override;
    void didClickTableColumn(orvel::ui::TableView&, orvel::ui::TableColumn&) override;
    void selectionDidChange(orvel::ui::TableView&) override;
    bool windowShouldClose(orvel::ui::Window&) override;
    void windowWillClose(orvel::ui::Window&) override;
    void windowDidResize(orvel::ui::Window&) override;
    void openRowIndexes(QNTableView&, const std::set<std::size_t>& rows) override { openRowIndexes(rows); }

private:
    void placeFeedWindow();
    void keepOnScreen();
    void awakeFromNib();
    // Observes `notice` of any sender on the default centre until this controller goes.
    template <typename Payload, typename Handler>
    void observe(const orvel::Notice<Payload>& notice, Handler handler);
    void willStartLoadItems();
    void progressMaxValueDidSet();
    void progressCurrentValueDidChange();
    void didEndLoadItems();
    void preferenceLanguageDidChange();
    void runResultMessage();
    void showAlert(const std::shared_ptr<orvel::ui::Alert>& alert, std::function<void(int)> done);
    void openRowIndexesCore(const std::set<std::size_t>& rows);
    void updateSelectedTitles();
    void setSelectionWithSelectedTitles();
    void updateOpenLinkButton();
    void setupTableColumn(std::string_view identifier, std::string_view titleKey);
    void layOutHeaderButtons();
    void layOutBottomBar();
    void runRemainFirmwareSheet();
    void setupRemainFirmwareSheet();
    void endRemainFirmwareSheet(int response);
    void linkDidNotOpen(const std::string& url);
    void showUnopenedLinks();
    std::string text(std::string_view key);
    const std::string* feedString(std::string_view key);

    QNApplication& application_;
    QNFeedLoadSource& load_;
    QNFeedViewServices services_;
    QNFeedList list_;
    QNFeedLayout layout_;
    std::vector<orvel::NotificationCenter::ObserverId> observers_;
    std::vector<orvel::Connection> loadConnections_;
    orvel::Signal<> willOpenWindow_;
    double minimumWindowWidth_ = 650;
    bool closing_ = false;  // closeFeedWindow is closing it: not the person's close box
    bool placed_ = false;   // put where the user left it (or centred) at its first opening
    std::unique_ptr<QNDesktopLinkOpener> desktopOpener_;
    std::vector<std::string> unopenedLinks_;  // waiting for the alert that names them

    std::shared_ptr<QNFeedWindow> feedWindow_;
    std::shared_ptr<orvel::ui::TextField> lastConnectDateTextField_;
    std::shared_ptr<orvel::ui::Button> preferencesButton_, reloadButton_, versionButton_, helpButton_;
    std::shared_ptr<QNTableView> feedTableView_;
    std::shared_ptr<orvel::ui::ProgressIndicator> progressIndicator_;
    std::shared_ptr<orvel::ui::Button> openLinkButton_, cancelLoadButton_;
    std::shared_ptr<QNImageView> logoImageView_, titleImageView_;
    std::shared_ptr<orvel::ui::View> resizeView_;
    std::shared_ptr<orvel::ui::Window> remainFirmwareSheet_;
    std::shared_ptr<orvel::ui::TextField> remainFirmwareTitleTextField_, remainFirmwareDescriptionTextField_;
    std::shared_ptr<orvel::ui::Button> remainFirmwareOKButton_, remainFirmwareCancelButton_;
};

}  // namespace qn
