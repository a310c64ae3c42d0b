// What a feed's walk keeps of its items: the software items that fit this computer, reduced to the
// newest version per feed and marked unread again when their date changed, and the firmware items
// per product, as the rule engine judges them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FeedItemRules.h"
#include "OvRSSLib/Q7R3Object.h"
#include "Q7R3RuleLibrary/Q7R3RuleEngine.h"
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

// The priorities the feed window tells apart; "1" marks an item shown before all others.
inline constexpr std::string_view QNFeed_Priority1 = "1";
inline constexpr std::string_view QNFeed_Priority2 = "2";
inline constexpr std::string_view QNFeed_Priority3 = "3";

// The outline attributes a feed inherits.
struct OPMLOutlineParsed {
    std::string category, productName, region, language;
};

class QNFeedItems {
public:
    QNFeedItems(OPMLOutlineParsed inherited, Q7R3RuleLibrary::Q7R3RuleEngineInterface& engine,
                QNRSSCache* cache, bool verbose);

    const OPMLOutlineParsed& inherited() const { return inherited_; }
    bool isFirmwareFeed() const;
    // Judges one item (software or firmware by the inherited category) and keeps it when it fits;
    // false would end the channel's items, which no rule does.
    bool checkItem(Q7R3RSSLib::Item& item);
    bool checkSoftwareFeedItem(Q7R3RSSLib::Item& item);
    bool checkFirmwareFeedItem(Q7R3RSSLib::Item& item);
    // Forgets the kept items of an earlier walk; the newest kept item stays the one to beat.
    void clearParsedItems();

    const std::vector<orvel::Value::Dictionary>& parsedFeeds() const { return parsedFeeds_; }
    const std::optional<orvel::Value::Dictionary>& parsedFeedLatest() const { return latest_; }
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& parsedFirmwareFeeds() const {
        return firmware_;
    }
    std::vector<orvel::Value::Dictionary>& parsedFirmwareFeedsForCategory(const std::string& productName) {
        return firmware_[productName];
    }

private:
    orvel::Value::Dictionary record(Q7R3RSSLib::Item& item, const FeedItemRules& rules) const;

    OPMLOutlineParsed inherited_;
    Q7R3RuleLibrary::Q7R3RuleEngineInterface& engine_;
    QNRSSCache* cache_;
    bool verbose_;
    std::vector<orvel::Value::Dictionary> parsedFeeds_;
    std::optional<orvel::Value::Dictionary> latest_;
    std::map<std::string, std::vector<orvel::Value::Dictionary>> firmware_;
};

}  // namespace qn
