// The software and firmware items of one feed that fit this computer.
#include "Quillon/QNFeedItems.h"

#include "Quillon/QNFoundationExtend.h"
#include "Quillon/QNRSSCache.h"
#include "orvel/log.h"

namespace qn {
namespace {

const std::string& TextOf(const orvel::Value::Dictionary& record, std::string_view key) {
    static const std::string kEmpty;
    const auto found = record.find(key);
    return found == record.end() || found->second.asString() == nullptr ? kEmpty : *found->second.asString();
}

}  // namespace

QNFeedItems::QNFeedItems(OPMLOutlineParsed inherited, QNItemRuleChecks checks, QNRSSCache* cache,
                         bool verbose)
    : inherited_(std::move(inherited)), checks_(std::move(checks)), cache_(cache), verbose_(verbose) {}

bool QNFeedItems::isFirmwareFeed() const {
    return IsEqualToStringCaseInsensitive(inherited_.category, "Firmware");
}

void QNFeedItems::checkItem(const QNFeedItemSource& item) {
    if (isFirmwareFeed()) {
        checkFirmwareFeedItem(item);
    } else {
        checkSoftwareFeedItem(item);
    }
}

orvel::Value::Dictionary QNFeedItems::record(const QNFeedItemSource& item, const FeedItemRules& rules) const {
    orvel::Value::Dictionary record{
        {std::string(QNFeed_Title), item.title},
        {std::string(QNFeed_Date), item.date},
        {std::string(QNFeed_Link), item.link},
        {std::string(QNFeed_Description), item.description},
        {std::string(QNFeed_Priority), rules.priority},
        {std::string(QNFeed_Category), inherited_.category},
        {std::string(QNFeed_ProductName), inherited_.productName},
        {std::string(QNFeed_Region), inherited_.region},
        {std::string(QNFeed_Language), inherited_.language},
        {std::string(QNFeed_Version), rules.productVersion},
    };
    // A date the text does not give leaves the record without a local date rather than a wrong one.
    if (const auto date = QNDateWithW3CDTFString(item.date)) {
        record.insert_or_assign(std::string(QNFeed_LocalDate), orvel::Value(orvel::Date::fromUnix(*date)));
    }
    return record;
}

bool QNFeedItems::checkSoftwareFeedItem(const QNFeedItemSource& item) {
    const FeedItemRules rules = QNParseXMLComments(item.comments);
    const bool major = QNMajorVersionsDiffer(rules);
    bool versionFits = false, osFits = false, fits = false;
    if (!(major && checks_.isTargetProductGroup && checks_.isTargetProductGroup(rules.productName))) {
        versionFits = checks_.isTargetProductVersion &&
                      checks_.isTargetProductVersion(rules.targetProductName, rules.targetProductName,
                                                     rules.productVersion, rules.targetProductVersion);
        osFits = checks_.isTargetProductOS &&
                 checks_.isTargetProductOS(rules.os, rules.macOSVersion, rules.macCPU);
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
            if (CompareNumericCaseInsensitive(latestVersion, rules.productVersion) >= 0) return true;
            newer = true;
        }
    }
    orvel::Value::Dictionary itemRecord = record(item, rules);
    if (newer) {
        std::erase(parsedFeeds_, *latest_);
        latest_.reset();
    }
    if (!latest_) latest_ = itemRecord;
    parsedFeeds_.push_back(std::move(itemRecord));

    // An item opened before whose date changed since shows as unread again.
    if (orvel::Value::Dictionary* info = cache_ ? cache_->itemInfoForTitle(item.title, false) : nullptr) {
        const auto date = info->find(QNCache_ItemDate);
        const bool same = date != info->end() && date->second.asString() &&
                          IsEqualToStringCaseInsensitive(*date->second.asString(), item.date);
        if (!same) info->insert_or_assign(std::string(QNCache_Clicked), orvel::Value(false));
    }
    return true;
}

bool QNFeedItems::checkFirmwareFeedItem(const QNFeedItemSource& item) {
    const FeedItemRules rules = QNParseXMLComments(item.comments);
    // Only the operating-system rule counts for firmware.
    if (checks_.isTargetProductOS && checks_.isTargetProductOS(rules.os, "", "")) {
        parsedFirmwareFeedsForCategory(inherited_.productName).push_back(record(item, rules));
    }
    return true;
}

}  // namespace qn
