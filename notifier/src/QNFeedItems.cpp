// The software and firmware items of one feed that fit this computer.
#include "QNFeedItems.h"

#include "QNLibraryExtend.h"
#include "QNRSSCache.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"

namespace qn {
namespace {

// Judges the items of one feed against the rule engine and keeps a record of those that fit. An
// item's comment lines are parsed into rules, and the inherited category sends it down the
// software or the firmware path. The software path also compares versions with latest_, so a newer
// item pushes out the one it beats, and it may mark the item's cache entry as not clicked. The
// firmware path only appends, to a list per inherited product name. Both paths build their records
// with the same function, and the version stored there is what later software items are measured
// against.
const std::string& TextOf(const orvel::Value::Dictionary& record, std::string_view key) {
    static const std::string kEmpty;
    const auto found = record.find(key);
    return found == record.end() || found->second.asString() == nullptr ? kEmpty : *found->second.asString();
}

std::vector<std::string> CommentsOf(Q7R3RSSLib::Item& item) {
    Q7R3RSSLib::Q7R3StringVector lines;
    item.GetComments(lines);
    std::vector<std::string> comments;
    comments.reserve(lines.size());
    for (const auto& line : lines) comments.push_back(StringWithQ7R3String(line));
    return comments;
}

}  // namespace

// The engine is held by reference and the cache by plain pointer, so both must outlive this
// object. The cache may be null; the unread check is then skipped.
QNFeedItems::QNFeedItems(OPMLOutlineParsed inherited, Q7R3RuleLibrary::Q7R3RuleEngineInterface& engine,
                         QNRSSCache* cache, bool verbose)
    : inherited_(std::move(inherited)), engine_(engine), cache_(cache), verbose_(verbose) {}

// latest_ is left alone, so on the next walk an item with a version must still exceed the version
// kept there, if it has one.
void QNFeedItems::clearParsedItems() {
    parsedFeeds_.clear();
    firmware_.clear();
}

// Case does not matter here. Any other category, an empty one included, takes the software path.
bool QNFeedItems::isFirmwareFeed() const {
    return IsEqualToStringCaseInsensitive(inherited_.category, "Firmware");
}

bool QNFeedItems::checkItem(Q7R3RSSLib::Item& item) {
    return isFirmwareFeed() ? checkFirmwareFeedItem(item) : checkSoftwareFeedItem(item);
}

// Title, date, link and description come from the item, priority and version from its parsed
// comments, and the remaining texts from the feed's outline. Software and firmware records
// therefore have the same keys.
orvel::Value::Dictionary QNFeedItems::record(Q7R3RSSLib::Item& item, const FeedItemRules& rules) const {
    const std::string date = StringWithQ7R3String(item.GetDate());
    orvel::Value::Dictionary record{
        {std::string(QNFeed_Title), StringWithQ7R3String(item.GetTitle())},
        {std::string(QNFeed_Date), date},
        {std::string(QNFeed_Link), StringWithQ7R3String(item.GetLink())},
        {std::string(QNFeed_Description), StringWithQ7R3String(item.GetDescription())},
        {std::string(QNFeed_Priority), rules.priority},
        {std::string(QNFeed_Category), inherited_.category},
        {std::string(QNFeed_ProductName), inherited_.productName},
        {std::string(QNFeed_Region), inherited_.region},
        {std::string(QNFeed_Language), inherited_.language},
        {std::string(QNFeed_Version), rules.productVersion},
    };
    // A date the text does not give leaves the record without a local date rather than a wrong one.
    if (const auto local = QNDateWithW3CDTFString(date)) {
        record.insert_or_assign(std::string(QNFeed_LocalDate), orvel::Value(orvel::Date::fromUnix(*local)));
    }
    return record;
}

bool QNFeedItems::checkSoftwareFeedItem(Q7R3RSSLib::Item& item) {
    const FeedItemRules rules = QNParseXMLComments(CommentsOf(item));
    const bool major = QNMajorVersionsDiffer(rules);
    bool versionFits = false, osFits = false, fits = false;
    // The engine rewrites the strings it gets (version codes), so each check works on copies.
    std::string group = rules.productName;
    // When the major versions differ and the engine accepts the product group, no further check
    // runs: all three flags stay false and the item is dropped below.
    if (!(major && engine_.IsTargetProductGroup(group))) {
        std::string name = rules.targetProductName, sameName = rules.targetProductName;
        std::string version = rules.productVersion, targetVersion = rules.targetProductVersion;
        versionFits = engine_.IsTargetProductVersion(name, sameName, version, targetVersion);
        std::string os = rules.os, osVersion = rules.macOSVersion, cpu = rules.macCPU;
        osFits = engine_.IsTargetProductOS(os, osVersion, cpu);
        fits = versionFits && osFits;
    }
    if (verbose_) {
        orvel::logFormatted(orvel::LogLevel::Info, "\t\tos[%s] mac_cpu[%s] mac_os_version[%s]",
                            rules.os.c_str(), rules.macCPU.c_str(), rules.macOSVersion.c_str());
        orvel::logFormatted(orvel::LogLevel::Info, "\t\tproduct_name[%s] product_version[%s]",
                            rules.productName.c_str(), rules.productVersion.c_str());
        orvel::logFormatted(
            orvel::LogLevel::Info, "\t\ttarget_product_name[%s] target_product_version[%s] priority[%s]",
            rules.targetProductName.c_str(), rules.targetProductVersion.c_str(), rules.priority.c_str());
        orvel::logFormatted(orvel::LogLevel::Info,
                            "\t\tisMajor[%i] isTargetProductVersion[%i] isTargetProductOS[%i]", major,
                            versionFits, osFits);
        orvel::logFormatted(orvel::LogLevel::Info, "\t\t\t-> result[%i]", fits);
    }
    if (!fits) return true;

    bool newer = false;
    if (latest_) {
        const std::string& latestVersion = TextOf(*latest_, QNFeed_Version);
        if (!latestVersion.empty() && !rules.productVersion.empty()) {
            // A tie goes to the item kept first. With 2.0 kept, another 2.0 is dropped, while 2.1
            // goes on to replace it. If either version is empty nothing is compared, and the item
            // is kept beside the others.
            if (CompareNumericCaseInsensitive(latestVersion, rules.productVersion) >= 0) return true;
            newer = true;
        }
    }
    orvel::Value::Dictionary itemRecord = record(item, rules);
    if (newer) {
        // The list is searched by value, so this has to come before the reset, which destroys the
        // record being looked for. latestVersion points into that record too and must not be read
        // after it.
        std::erase(parsedFeeds_, *latest_);
        latest_.reset();
    }
    // latest_ is a separate copy, taken before the record is moved into the list.
    if (!latest_) latest_ = itemRecord;
    parsedFeeds_.push_back(std::move(itemRecord));

    // An item opened before whose date changed since shows as unread again.
    const std::string title = StringWithQ7R3String(item.GetTitle());
    if (orvel::Value::Dictionary* info = cache_ ? cache_->itemInfoForTitle(title, false) : nullptr) {
        const auto date = info->find(QNCache_ItemDate);
        // A cache entry with no date, or with one that is not a string, counts as changed.
        const bool same =
            date != info->end() && date->second.asString() &&
            IsEqualToStringCaseInsensitive(*date->second.asString(), StringWithQ7R3String(item.GetDate()));
        if (!same) info->insert_or_assign(std::string(QNCache_Clicked), orvel::Value(false));
    }
    return true;
}

bool QNFeedItems::checkFirmwareFeedItem(Q7R3RSSLib::Item& item) {
    const FeedItemRules rules = QNParseXMLComments(CommentsOf(item));
    // Only the operating-system rule counts for firmware.
    std::string os = rules.os, noVersion, noCPU;
    if (engine_.IsTargetProductOS(os, noVersion, noCPU)) {
        // There is no version comparison here, so each firmware item that fits is kept, in feed
        // order. The product's list is created by the first one.
        parsedFirmwareFeedsForCategory(inherited_.productName).push_back(record(item, rules));
    }
    return true;
}

}  // namespace qn
