// What a feed's walk keeps of its items: the software items that fit this computer, reduced to the
// newest version per feed and marked unread again when their date changed, and the firmware items
// per product. The rule engine's answers come through QNItemRuleChecks.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillon/FeedItemRules.h"
#include "orvel/value.h"

namespace qn {

class QNRSSCache;

// Keys of an item record.
inline constexpr std::string_view QNFeed_Title = "Title";
inline constexpr std::string_view QNFeed_Date = "Date";
inline constexpr std::string_view QNFeed_LocalDate = "LocalDate";
inline constexpr std::string_view QNFeed_Link = "Link";
inline constexpr std::string_view QNFeed_Description = "Description";
inline constexpr std::string_view QNFeed_Priority = "Priority";
inline constexpr std::string_view QNFeed_Category = "Category";
inline constexpr std::string_view QNFeed_ProductName = "Product Name";
inline constexpr std::string_view QNFeed_Region = "Region";
inline constexpr std::string_view QNFeed_Language = "Language";
inline constexpr std::string_view QNFeed_Version = "product-version";

// The outline attributes a feed inherits.
struct OPMLOutlineParsed {
    std::string category, productName, region, language;
};

// One item as the feed library gives it: its texts and its comments.
struct QNFeedItemSource {
    std::string title, date, link, description;
    std::vector<std::string> comments;
};

// The rule engine's three checks, in the order and with the strings the item rules ask them.
struct QNItemRuleChecks {
    std::function<bool(const std::string& productName)> isTargetProductGroup;
    std::function<bool(const std::string& productName, const std::string& productName2,
                       const std::string& productVersion, const std::string& targetProductVersion)>
        isTargetProductVersion;
    std::function<bool(const std::string& os, const std::string& osVersion, const std::string& cpu)>
        isTargetProductOS;
};

class QNFeedItems {
public:
    QNFeedItems(OPMLOutlineParsed inherited, QNItemRuleChecks checks, QNRSSCache* cache, bool verbose);

    bool isFirmwareFeed() const;
    // Judges one item (software or firmware by the inherited category) and keeps it when it fits.
    void checkItem(const QNFeedItemSource& item);
    bool checkSoftwareFeedItem(const QNFeedItemSource& item);
    bool checkFirmwareFeedItem(const QNFeedItemSource& item);

    const std::vector<orvel::Value::Dictionary>& parsedFeeds() const { return parsedFeeds_; }
    const std::optional<orvel::Value::Dictionary>& parsedFeedLatest() const { return latest_; }
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& parsedFirmwareFeeds() const {
        return firmware_;
    }
    std::vector<orvel::Value::Dictionary>& parsedFirmwareFeedsForCategory(const std::string& productName) {
        return firmware_[productName];
    }

private:
    orvel::Value::Dictionary record(const QNFeedItemSource& item, const FeedItemRules& rules) const;

    OPMLOutlineParsed inherited_;
    QNItemRuleChecks checks_;
    QNRSSCache* cache_;
    bool verbose_;
    std::vector<orvel::Value::Dictionary> parsedFeeds_;
    std::optional<orvel::Value::Dictionary> latest_;
    std::map<std::string, std::vector<orvel::Value::Dictionary>> firmware_;
};

}  // namespace qn
