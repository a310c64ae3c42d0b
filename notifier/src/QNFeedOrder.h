// The feed list's order and icons: sort descriptors kept as "Feed Sort Marks", the icon type of an
// item (read, unread, priority) and the comparison the list is sorted by.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/value.h"

namespace qn {

class QNRSSCache;

inline constexpr std::string_view QNFeedColumn_Icon = "icon";
inline constexpr std::string_view QNFeedColumn_Title = "title";
inline constexpr std::string_view QNFeedColumn_Date = "date";
inline constexpr std::string_view QNFeedColumn_Category = "category";

inline constexpr std::string_view QNSortMark_Key = "Key";
inline constexpr std::string_view QNSortMark_Ascending = "Ascending";

struct QNFeedSortDescriptor {
    std::string key;
    bool ascending = true;
    bool operator==(const QNFeedSortDescriptor&) const = default;
};

// The stored marks as descriptors, in priority order; anything of the wrong shape (no array, an
// entry without a text "Key" or a boolean "Ascending") is left out.
std::vector<QNFeedSortDescriptor> QNSortDescriptorsFromMarks(const orvel::Value* marks);
orvel::Value QNSortMarksFromDescriptors(const std::vector<QNFeedSortDescriptor>& descriptors);

enum QNFeedIconType : int { QNFeedIcon_Read = 1, QNFeedIcon_Unread = 2, QNFeedIcon_Priority = 3 };

// Read once the user opened the item's link; priority for a priority item or an update of the
// notifier itself (`ownProductName`); else unread.
QNFeedIconType QNFeedViewController_iconType(const orvel::Value::Dictionary& item, QNRSSCache& cache,
                                             std::string_view ownProductName);
// The "Feed.plist" key of the type's image.
std::string_view QNFeedIconImageKey(QNFeedIconType type);

struct QNFeedCompareContext {
    std::vector<QNFeedSortDescriptor> descriptors;
    std::function<int(const orvel::Value::Dictionary&)> iconType;
    std::function<std::uint32_t(const orvel::Value::Dictionary&)> categoryValue;
};

// -1, 0 or 1: the first descriptor that tells the items apart decides. The category column puts the
// larger sort value first when ascending; an item without a date comes before dated ones.
int QNFeedViewController_compareFeedItem(const orvel::Value::Dictionary& a, const orvel::Value::Dictionary& b,
                                         const QNFeedCompareContext& context);

}  // namespace qn
