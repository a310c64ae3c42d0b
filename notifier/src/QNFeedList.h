// The feed window's list without the window: the items of the last load in the user's order with
// the remaining-firmware row last, read states, the selection and sort kept by titles across
// reloads and runs, opening links, and the message a finished load reports.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QNApplication.h"
#include "QNFeedOrder.h"
#include "QNLinkOpening.h"
#include "QNLoadNotices.h"
#include "QNRSSCache.h"
#include "QNRSSProcessResult.h"
#include "QNRemainFirmware.h"
#include "Quillon/QNFoundationExtend.h"

namespace qn {

// What the list needs of the load controller.
class QNFeedLoadSource {
public:
    virtual ~QNFeedLoadSource() = default;
    virtual const std::vector<orvel::Value::Dictionary>& loadedItems() const = 0;
    virtual const std::map<std::string, std::vector<orvel::Value::Dictionary>>& loadedFirmwareItems()
        const = 0;
    virtual std::uint64_t firmwareCategoryCount() const = 0;
    virtual bool isFirmwareEnabled() const = 0;
    virtual bool hasSelfFeed() const = 0;
    virtual QNErrorMessageType errorMessage() const = 0;
    virtual bool nowLoading() const = 0;
    virtual void startLoadItems(std::int32_t loadType) = 0;
    virtual void cancelLoadItems() = 0;
    virtual double progressMaxValue() const = 0;
    virtual double progressCurrentValue() const = 0;
    virtual QNLoadNotices& notices() = 0;
};

// The list's settings of "Feed.plist".
struct QNFeedListSettings {
    double listMinimumHeight = 0;
    std::uint64_t openLinkAlertMinimum = 8;
    double openLinkFirstInterval = 1.0;
    double openLinkDefaultInterval = 0;
    DateStyle dateStyle = DateStyle::Short;
    DateStyle timeStyle = DateStyle::None;
    // Values of the wrong kind are left at their defaults.
    static QNFeedListSettings fromConstants(const orvel::Value::Dictionary* feed);
};

// Feed.plist's date and time style numbers (0 none, 1 short .. 4 full); nothing for another value.
std::optional<DateStyle> QNDateStyleFromNumber(std::int64_t number);
// Feed.plist settings: a number (not a boolean) or a style number; any other value keeps `into`.
void QNReadFeedNumber(const orvel::Value::Dictionary& feed, std::string_view key, double& into);
void QNReadFeedNumber(const orvel::Value::Dictionary& feed, std::string_view key, std::uint64_t& into);
void QNReadFeedStyle(const orvel::Value::Dictionary& feed, std::string_view key, DateStyle& into);

inline constexpr std::size_t QNNotFound = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());

// What the end of a load reports.
struct QNLoadReport {
    QNErrorMessageType type = QNErrorMessage_None;
    bool resetLastConnectDate = false;
    std::string messageKey;  // empty: no message
};

class QNFeedList {
public:
    QNFeedList(QNApplication& application, QNRSSCache& cache, QNFeedLoadSource& source);

    // The items in the current order, made on first use after a discard.
    const std::vector<orvel::Value::Dictionary>& displayItems();
    void discardDisplayItems() { displayItems_.reset(); }
    void sortDisplayItems();

    const std::vector<QNFeedSortDescriptor>& sortDescriptors() const { return descriptors_; }
    void setSortDescriptors(std::vector<QNFeedSortDescriptor> descriptors) {
        descriptors_ = std::move(descriptors);
    }
    void loadSortDescriptors();
    void saveSortDescriptors();

    // The first row of that title; QNNotFound for none.
    std::size_t itemIndexOfTitle(const std::string* title);
    // Rows whose value under the key equals the firmware category value "Firmware".
    std::size_t countDisplayItems(const std::string* key, const std::string* value);

    // The selection kept as titles in the settings ("Feed Last Selected Items").
    void updateSelectedTitles(const std::vector<std::size_t>& selectedRows);
    std::vector<std::size_t> rowsOfSelectedTitles();
    // Replaces the titles of the last load ("Feed Last Items"); true when one is new.
    bool updateLastTitles();

    // Remaining firmware.
    std::string remainFirmwareString();
    bool needsDisplayRemainFirmwareItem();
    const orvel::Value::Dictionary& remainFirmwareItem();
    std::size_t indexOfRemainFirmwareItem();
    void relocalizeRemainFirmwareItem();

    // A cell: "icon" gives the icon type (none for the remaining-firmware row), the others text.
    std::optional<QNFeedIconType> iconTypeAt(std::size_t row);
    std::optional<std::string> textAt(std::string_view columnIdentifier, std::size_t row);

    // Opens the row's link and marks it read; false when it has none or it did not open.
    bool openLinkAtIndex(std::size_t row, const QNURLOpener& opener);
    // How many links a set of rows opens (the remaining-firmware row is none).
    std::size_t linkCountOfRows(const std::vector<std::size_t>& rows);

    // The outcome of the load that just ended (the last titles are updated).
    QNLoadReport reportOfLoad();

    const QNFeedListSettings& settings() const { return settings_; }

private:
    orvel::Value::Array& storedArray(std::string_view key);
    QNRemainFirmwareInputs remainInputs();
    QNFeedCompareContext compareContext();

    QNApplication& application_;
    QNRSSCache& cache_;
    QNFeedLoadSource& source_;
    QNFeedListSettings settings_;
    std::vector<QNFeedSortDescriptor> descriptors_;
    std::optional<std::vector<orvel::Value::Dictionary>> displayItems_;
    std::optional<orvel::Value::Dictionary> remainFirmwareItem_;
};

}  // namespace qn
