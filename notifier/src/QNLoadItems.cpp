// The items a finished load shows, and their order.
#include "QNLoadItems.h"

#include <algorithm>

#include "QNFeedItems.h"
#include "Quillon/QNFoundationExtend.h"
#include "ValueFields.h"

namespace qn {

// The views point to string literals and stay valid for the whole run.
std::string_view QNLoadTypeText(std::int32_t loadType) {
    switch (loadType) {
        case QNLoadType_Periodical:
            return "periodical connect";
        case QNLoadType_Full:
            return "full connect";
        default:
            return "(unknown)";
    }
}

// Works on copies and leaves the loaded lists as they were, so the same load can be evaluated
// again with another category count.
QNItemsToShow QNItemsToShowOfLoad(
    const std::vector<orvel::Value::Dictionary>& softwareItems,
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& firmwareItems,
    std::string_view ownProductName, std::uint64_t firmwareCategoryCount) {
    QNItemsToShow shown;
    for (const auto& item : softwareItems) {
        const std::string* product = Text(item, QNFeed_ProductName);
        if (product != nullptr && IsEqualToStringCaseInsensitive(*product, ownProductName))
            shown.items.push_back(item);
    }
    // One item of the notifier's own product is enough to hide all other software and all
    // firmware.
    if (!shown.items.empty()) {
        shown.hasSelfFeed = true;
        return shown;
    }
    shown.items = softwareItems;
    // The map hands out products in the order of their names, so the firmware groups follow each
    // other alphabetically by bytes, whatever their dates.
    for (const auto& [product, items] : firmwareItems) {
        std::vector<orvel::Value::Dictionary> newestFirst = items;
        // A stable sort keeps items with equal dates, or with none, in the order they were loaded.
        std::stable_sort(newestFirst.begin(), newestFirst.end(), [](const auto& a, const auto& b) {
            return QNRSSProcessController_compareFirmwareFeedItem(a, b) < 0;
        });
        // The limit holds per product: with a count of 2, a product with five items keeps its two
        // newest and a product with one keeps it. A count of 0 drops all firmware.
        if (firmwareCategoryCount != QNFirmwareCategoryCountAll &&
            newestFirst.size() > firmwareCategoryCount) {
            newestFirst.resize(static_cast<std::size_t>(firmwareCategoryCount));
        }
        shown.items.insert(shown.items.end(), newestFirst.begin(), newestFirst.end());
    }
    return shown;
}

// Firmware items share one category, so the product name takes its place as the key and each
// product can have its own position.
std::uint32_t QNRSSProcessController_categoryCompareValue(const orvel::Value::Dictionary& item,
                                                          QNBundleResources& resources) {
    const std::string* category = Text(item, QNFeed_Category);
    std::string key = category ? *category : std::string();
    if (IsEqualToStringCaseInsensitive(key, "Firmware")) {
        const std::string* product = Text(item, QNFeed_ProductName);
        key = product != nullptr && !product->empty() ? *product : "OTHER";
    }
    const orvel::Value::Dictionary* values =
        resources.constantDictionary("Application.plist", "CategorySortValues");
    if (values != nullptr) {
        if (const auto found = values->find(key); found != values->end()) {
            // The range is tested on the 64-bit value before narrowing. Without it -1 would wrap
            // to 4294967295 and 4294967296 to 0, which would sort first.
            if (const auto value = found->second.toInt64(); value && *value >= 0 && *value <= UINT32_MAX) {
                return static_cast<std::uint32_t>(*value);
            }
        }
    }
    return UINT32_MAX;
}

// A missing date counts as -1e300 seconds, earlier than real dates, and two undated items compare
// as equal. The sort above needs such a consistent order.
int QNRSSProcessController_compareFirmwareFeedItem(const orvel::Value::Dictionary& a,
                                                   const orvel::Value::Dictionary& b) {
    const auto dateOf = [](const orvel::Value::Dictionary& item) {
        const auto found = item.find(QNFeed_LocalDate);
        return found == item.end() || found->second.asDate() == nullptr
                   ? -1e300
                   : found->second.asDate()->seconds_since_2001;
    };
    const double da = dateOf(a), db = dateOf(b);
    // The sign is turned round for newest first: with a at 100 and b at 200 the result is 1, so b
    // goes before a.
    return db < da ? -1 : (db > da ? 1 : 0);
}

}  // namespace qn
