// What a finished load shows: the notifier's own items alone when there are any, else every software
// item followed by each product's newest firmware items; and the order helpers of the lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QNBundleResources.h"
#include "orvel/value.h"

namespace qn {

inline constexpr std::int32_t QNLoadType_Periodical = 1;
inline constexpr std::int32_t QNLoadType_Full = 2;
inline constexpr std::uint64_t QNFirmwareCategoryCountAll = UINT64_MAX;

// "periodical connect", "full connect" or "(unknown)", for logs.
std::string_view QNLoadTypeText(std::int32_t loadType);

struct QNItemsToShow {
    std::vector<orvel::Value::Dictionary> items;
    bool hasSelfFeed = false;
};

QNItemsToShow QNItemsToShowOfLoad(
    const std::vector<orvel::Value::Dictionary>& softwareItems,
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& firmwareItems,
    std::string_view ownProductName, std::uint64_t firmwareCategoryCount);

// The sort value of an item's category ("CategorySortValues" of Application.plist; a firmware item
// is keyed by its product name, "OTHER" without one); 4294967295 sorts last.
std::uint32_t QNRSSProcessController_categoryCompareValue(const orvel::Value::Dictionary& item,
                                                          QNBundleResources& resources);
// Newest "LocalDate" first (-1 when a comes first); an item without a date comes last.
int QNRSSProcessController_compareFirmwareFeedItem(const orvel::Value::Dictionary& a,
                                                   const orvel::Value::Dictionary& b);

}  // namespace qn
