// The feed window's list: display items, order, selection by titles, links and load reports.
#include "QNFeedList.h"

#include <algorithm>

#include "QNFeedItems.h"
#include "QNLoadItems.h"
#include "QNPreferenceKeys.h"
#include "ValueFields.h"
#include "orvel/log.h"

namespace qn {
namespace {

using orvel::Value;

// A setting's value unless it is missing or a boolean (which toInt64 and toDouble would take as 0 or 1).
const Value* FeedNumber(const Value::Dictionary& feed, std::string_view key) {
    // The pointer leads into the caller's dictionary and is good only while that entry stays in
    // place.
    const auto found = feed.find(key);
    return found == feed.end() || found->second.asBool() != nullptr ? nullptr : &found->second;
}

}  // namespace

// A value that is missing, boolean or not convertible leaves the target untouched, so the caller's
// default survives. The other readers below keep the same rule.
void QNReadFeedNumber(const Value::Dictionary& feed, std::string_view key, double& into) {
    if (const Value* number = FeedNumber(feed, key))
        if (const auto value = number->toDouble()) into = *value;
}
// Negative numbers are refused before the cast, which would otherwise turn -1 into
// 18446744073709551615.
void QNReadFeedNumber(const Value::Dictionary& feed, std::string_view key, std::uint64_t& into) {
    if (const Value* number = FeedNumber(feed, key))
        if (const auto value = number->toInt64(); value && *value >= 0)
            into = static_cast<std::uint64_t>(*value);
}
void QNReadFeedStyle(const Value::Dictionary& feed, std::string_view key, DateStyle& into) {
    const auto found = feed.find(key);
    if (found == feed.end() || found->second.asInteger() == nullptr) return;
    // Only the numbers 0 to 4 name a style. A 5, or the -1 used when there is no integer to read,
    // gives nothing, and the present style stays.
    if (const auto style = QNDateStyleFromNumber(found->second.toInt64().value_or(-1))) into = *style;
}

// Each number is mapped by hand instead of being cast, so a number outside 0 to 4 can never become
// an invalid DateStyle.
std::optional<DateStyle> QNDateStyleFromNumber(std::int64_t number) {
    switch (number) {
        case 0:
            return DateStyle::None;
        case 1:
            return DateStyle::Short;
        case 2:
            return DateStyle::Medium;
        case 3:
            return DateStyle::Long;
        case 4:
            return DateStyle::Full;
        default:
            return std::nullopt;
    }
}

// Starts from the struct's own defaults and overwrites just those fields for which the dictionary
// holds a usable value. A null dictionary gives the plain defaults.
QNFeedListSettings QNFeedListSettings::fromConstants(const Value::Dictionary* feed) {
    QNFeedListSettings settings;
    if (feed == nullptr) return settings;
    QNReadFeedNumber(*feed, "ListMinimumHeight", settings.listMinimumHeight);
    QNReadFeedNumber(*feed, "ListOpenLinkAlertMinimum", settings.openLinkAlertMinimum);
    QNReadFeedNumber(*feed, "ListOpenLinkFirstInterval", settings.openLinkFirstInterval);
    QNReadFeedNumber(*feed, "ListOpenLinkDefaultInterval", settings.openLinkDefaultInterval);
    QNReadFeedStyle(*feed, "FeedListDateFormat", settings.dateStyle);
    QNReadFeedStyle(*feed, "FeedListTimeFormat", settings.timeStyle);
    return settings;
}

// The application, cache and source are kept as references and must outlive the list. The settings
// are read here from the constants resource; the items are not loaded until they are first asked
// for.
QNFeedList::QNFeedList(QNApplication& application, QNRSSCache& cache, QNFeedLoadSource& source)
    : application_(application),
      cache_(cache),
      source_(source),
      settings_(QNFeedListSettings::fromConstants(
          application.resources().dictionaryForConstantResource(QNResource_Feed))) {}

// Both callbacks capture this list, so the context must not outlive it. The product name is
// fetched once and captured by value, which spares a lookup for each item compared.
QNFeedCompareContext QNFeedList::compareContext() {
    const std::string ownProduct = application_.recLibName();
    return {descriptors_,
            [this, ownProduct](const Value::Dictionary& item) {
                return static_cast<int>(QNFeedViewController_iconType(item, cache_, ownProduct));
            },
            [this](const Value::Dictionary& item) {
                return QNRSSProcessController_categoryCompareValue(item, application_.resources());
            }};
}

// Loads and sorts when no list is held, otherwise returns the one at hand. The items must be
// assigned before the sort, which does nothing without a list. Callers get a reference to the
// member, so a later sort changes what they see.
const std::vector<Value::Dictionary>& QNFeedList::displayItems() {
    if (!displayItems_) {
        displayItems_ = source_.loadedItems();
        sortDisplayItems();
    }
    return *displayItems_;
}

void QNFeedList::sortDisplayItems() {
    if (!displayItems_) return;
    auto& items = *displayItems_;
    // The remaining-firmware row is taken out before sorting and put back at the end, so it stays
    // last whatever the sort order is. Left in, it would be sorted among the feed items, and a
    // second copy would be appended.
    const std::size_t remain = indexOfRemainFirmwareItem();
    if (remain != QNNotFound) items.erase(items.begin() + static_cast<std::ptrdiff_t>(remain));
    const QNFeedCompareContext context = compareContext();
    // Items that compare as equal keep the order they had, which a plain sort would not promise.
    std::stable_sort(items.begin(), items.end(), [&context](const auto& a, const auto& b) {
        return QNFeedViewController_compareFeedItem(a, b, context) < 0;
    });
    // The need for the row is judged afresh at each sort, so it can appear or vanish between two
    // of them.
    if (needsDisplayRemainFirmwareItem()) items.push_back(remainFirmwareItem());
}

// Only the descriptors change here. A list already on display keeps its order until
// sortDisplayItems runs.
void QNFeedList::loadSortDescriptors() {
    const auto& preferences = application_.preferences();
    const auto found = preferences.find(QNPref_FeedSortMarks);
    descriptors_ = QNSortDescriptorsFromMarks(found == preferences.end() ? nullptr : &found->second);
}

void QNFeedList::saveSortDescriptors() {
    application_.preferences().insert_or_assign(std::string(QNPref_FeedSortMarks),
                                                QNSortMarksFromDescriptors(descriptors_));
}

// The match is exact, case included, and the first row wins when titles repeat. A null title is
// not found.
std::size_t QNFeedList::itemIndexOfTitle(const std::string* title) {
    if (title == nullptr) return QNNotFound;
    const auto& items = displayItems();
    for (std::size_t row = 0; row < items.size(); ++row) {
        const std::string* text = Text(items[row], QNFeed_Title);
        if (text != nullptr && *text == *title) return row;
    }
    return QNNotFound;
}

std::size_t QNFeedList::countDisplayItems(const std::string* key, const std::string* value) {
    if (key == nullptr || value == nullptr) return 0;
    return static_cast<std::size_t>(
        std::count_if(displayItems().begin(), displayItems().end(), [key](const auto& item) {
            const std::string* text = Text(item, *key);
            return text != nullptr && *text == "Firmware";
        }));
}

// Gives direct access to an array in the preferences: writing through the reference changes the
// setting. A missing entry, or one of another type, is first replaced by an empty array, so even a
// reader creates the key, and the dereference at the end never meets a null pointer.
Value::Array& QNFeedList::storedArray(std::string_view key) {
    Value::Dictionary& preferences = application_.preferences();
    auto found = preferences.find(key);
    if (found == preferences.end() || found->second.asArray() == nullptr)
        found = preferences.insert_or_assign(std::string(key), Value(Value::Array{})).first;
    return *found->second.asArray();
}

void QNFeedList::updateSelectedTitles(const std::vector<std::size_t>& selectedRows) {
    const auto& items = displayItems();
    // An empty list returns before the stored titles are cleared, so the remembered selection
    // survives while there is nothing to select.
    if (items.empty()) return;
    Value::Array& titles = storedArray(QNPref_FeedLastSelected);
    titles.clear();
    for (const std::size_t row : selectedRows) {
        // Rows beyond the end are skipped, as are rows without a title, which could not be found
        // again later.
        if (row >= items.size()) continue;
        if (const std::string* title = Text(items[row], QNFeed_Title)) titles.emplace_back(*title);
    }
}

// Rows are matched by title, so a selection survives sorting and reloading. Repeated titles are
// all selected: with B stored and the rows A, B, C, B, the result is 1 and 3. The rows come out in
// ascending order.
std::vector<std::size_t> QNFeedList::rowsOfSelectedTitles() {
    const Value::Array& titles = storedArray(QNPref_FeedLastSelected);
    const auto& items = displayItems();
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < items.size(); ++row) {
        const std::string* title = Text(items[row], QNFeed_Title);
        if (title != nullptr && std::find(titles.begin(), titles.end(), Value(*title)) != titles.end())
            rows.push_back(row);
    }
    return rows;
}

// Tells whether the list holds a title that the last call did not see, and remembers the present
// titles for the next call. With A and B remembered and B and C shown, C makes it true; an
// immediate second call returns false, so ask once per load.
bool QNFeedList::updateLastTitles() {
    Value::Array collected;
    for (const auto& item : displayItems()) {
        if (const std::string* title = Text(item, QNFeed_Title)) collected.emplace_back(*title);
    }
    Value::Array& last = storedArray(QNPref_FeedLastItems);
    const bool anyNew = std::any_of(collected.begin(), collected.end(), [&last](const Value& title) {
        return std::find(last.begin(), last.end(), title) == last.end();
    });
    // Must follow the search above, which still needs the old titles.
    last = std::move(collected);
    return anyNew;
}

// The result holds pointers into the preferences and the source, so use it at once and do not
// store it. A missing category list is passed as null.
QNRemainFirmwareInputs QNFeedList::remainInputs() {
    const auto& preferences = application_.preferences();
    const auto list = preferences.find(QNPref_FirmwareCategoryList);
    return {list == preferences.end() ? nullptr : &list->second, &source_.loadedFirmwareItems(),
            source_.firmwareCategoryCount(), source_.isFirmwareEnabled(), source_.hasSelfFeed()};
}

std::string QNFeedList::remainFirmwareString() {
    return QNRemainFirmwareString(remainInputs(), [this](const std::string& name) {
        return application_.localizeFirmwareCategoryName(&name);
    });
}

bool QNFeedList::needsDisplayRemainFirmwareItem() {
    return QNNeedsDisplayRemainFirmwareItem(remainInputs(), remainFirmwareString());
}

// Built on first use with the title in the language of that moment, then kept. The stored record
// also serves to recognise the row in the list, by comparing whole records.
const Value::Dictionary& QNFeedList::remainFirmwareItem() {
    if (!remainFirmwareItem_) {
        const std::string key = "IDS_Mess_ListBottom_RemainFirmware";
        remainFirmwareItem_ = QNMakeRemainFirmwareItem(application_.localizedStringForKey(&key));
    }
    return *remainFirmwareItem_;
}

void QNFeedList::relocalizeRemainFirmwareItem() {
    const std::string key = "IDS_Mess_ListBottom_RemainFirmware";
    if (!remainFirmwareItem_) return;
    // The row in the list is a copy: it takes the new title too.
    const std::size_t row = indexOfRemainFirmwareItem();
    // The row has to be looked up before this change. The search compares whole records, so once
    // the title here differs, the old copy in the list would no longer match.
    remainFirmwareItem_->insert_or_assign(std::string(QNFeed_Title),
                                          Value(application_.localizedStringForKey(&key)));
    if (row != QNNotFound) (*displayItems_)[row] = *remainFirmwareItem_;
}

// Looks at displayItems_ directly, so asking for the index never triggers a load. Without a list,
// or before the row was first made, the answer is QNNotFound.
std::size_t QNFeedList::indexOfRemainFirmwareItem() {
    if (!displayItems_ || !remainFirmwareItem_) return QNNotFound;
    for (std::size_t row = 0; row < displayItems_->size(); ++row) {
        if ((*displayItems_)[row] == *remainFirmwareItem_) return row;
    }
    return QNNotFound;
}

std::optional<QNFeedIconType> QNFeedList::iconTypeAt(std::size_t row) {
    // The order of the two tests matters: displayItems() may load the list and append the bottom
    // row, and only then can its index be found.
    if (row >= displayItems().size() || row == indexOfRemainFirmwareItem()) return std::nullopt;
    return QNFeedViewController_iconType(displayItems()[row], cache_, application_.recLibName());
}

std::optional<std::string> QNFeedList::textAt(std::string_view column, std::size_t row) {
    if (row >= displayItems().size()) return std::nullopt;
    const Value::Dictionary& item = displayItems()[row];
    if (IsEqualToStringCaseInsensitive(column, QNFeedColumn_Title)) {
        const std::string* title = Text(item, QNFeed_Title);
        return title ? std::optional<std::string>(*title) : std::nullopt;
    }
    if (IsEqualToStringCaseInsensitive(column, QNFeedColumn_Date)) {
        const auto date = item.find(QNFeed_LocalDate);
        // Records whose date text could not be read carry no local date, so their date cell has no
        // text.
        if (date == item.end() || date->second.asDate() == nullptr) return std::nullopt;
        return FormattedDateString(
            date->second.asDate()->toUnix(), settings_.dateStyle, settings_.timeStyle,
            application_.lprojOfLanguage(application_.preferenceLanguage()).value_or(""));
    }
    // Software rows share one localized label, while other rows show their localized product name
    // in place of the category.
    if (IsEqualToStringCaseInsensitive(column, QNFeedColumn_Category)) {
        const std::string* category = Text(item, QNFeed_Category);
        if (category != nullptr && *category == "Software") {
            const std::string key = "IDS_Mess_ListCategory_Software";
            return application_.localizedStringForKey(&key);
        }
        return application_.localizeFirmwareCategoryName(Text(item, QNFeed_ProductName));
    }
    return std::nullopt;
}

bool QNFeedList::openLinkAtIndex(std::size_t row, const QNURLOpener& opener) {
    if (row >= displayItems().size()) return false;
    // This is a copy on purpose of lifetime: the item stays valid for marking even if the list is
    // sorted or reloaded while the opener runs.
    const Value::Dictionary item = displayItems()[row];
    // An item whose link did not open is not marked as read.
    if (!QNOpenItemLink(item, opener)) return false;
    QNMarkItemRead(item, cache_);
    return true;
}

// Counts the given rows without the bottom firmware row: three rows that include it give 2. The
// rows are expected to be distinct, since at most one is subtracted, and they are not checked
// against the list's length.
std::size_t QNFeedList::linkCountOfRows(const std::vector<std::size_t>& rows) {
    const std::size_t remain = indexOfRemainFirmwareItem();
    const bool holdsRemain =
        remain != QNNotFound && std::find(rows.begin(), rows.end(), remain) != rows.end();
    return rows.size() - (holdsRemain ? 1 : 0);
}

QNLoadReport QNFeedList::reportOfLoad() {
    // Runs whatever the load's outcome, so the remembered titles are replaced after a failed load
    // too. It also loads the list if none is held yet.
    const bool anyNew = updateLastTitles();
    QNLoadReport report;
    report.type = source_.errorMessage();
    // Having nothing new to show only replaces the no-error state; a real error from the source is
    // reported as it is.
    if (report.type == QNErrorMessage_None && (displayItems().empty() || !anyNew))
        report.type = QNErrorMessage_NoMessages;
    // A load without news still counts as a successful connection and resets the date. With any
    // other error the date stays as it was.
    if (report.type == QNErrorMessage_None || report.type == QNErrorMessage_NoMessages) {
        application_.setLastConnectDate();
        orvel::logLine(orvel::LogLevel::Info, "[i] reset last connect date");
        report.resetLastConnectDate = true;
    }
    report.messageKey = std::string(QNErrorMessageTextKey(report.type));
    return report;
}

}  // namespace qn
