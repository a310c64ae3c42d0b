// Opening feed items' links: web links only, escaped, and the read mark afterwards.
#include "Quillon/QNLinkOpening.h"

#include "Quillon/QNFeedItems.h"
#include "Quillon/QNFoundationExtend.h"
#include "Quillon/QNRSSCache.h"
#include "orvel/log.h"

namespace qn {
namespace {

bool StartsWithCaseInsensitive(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           IsEqualToStringCaseInsensitive(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool QNIsWebLink(std::string_view url) {
    for (const std::string_view prefix : {"http://", "https://"}) {
        if (StartsWithCaseInsensitive(url, prefix)) return url.size() > prefix.size();
    }
    return false;
}

bool QNOpenItemLink(const orvel::Value::Dictionary& item, const QNURLOpener& opener) {
    const auto found = item.find(QNFeed_Link);
    const std::string* link = found == item.end() ? nullptr : found->second.asString();
    if (link == nullptr || link->empty()) return false;
    const std::string escaped = PercentEscapedString(*link);
    if (!IsEqualToStringCaseInsensitive(escaped, *link)) {
        orvel::logFormatted(orvel::LogLevel::Info, "[?] converted link string from [%s] to [%s]",
                            link->c_str(), escaped.c_str());
    }
    if (!QNIsWebLink(escaped) || !opener || !opener(escaped)) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to open link: %s", link->c_str());
        return false;
    }
    return true;
}

void QNMarkItemRead(const orvel::Value::Dictionary& item, QNRSSCache& cache) {
    const auto title = item.find(QNFeed_Title);
    if (title == item.end() || title->second.asString() == nullptr) return;
    orvel::Value::Dictionary* info = cache.itemInfoForTitle(*title->second.asString(), true);
    if (info == nullptr) return;
    info->insert_or_assign(std::string(QNCache_Clicked), orvel::Value(true));
    if (const auto date = item.find(QNFeed_Date); date != item.end())
        info->insert_or_assign(std::string(QNCache_ItemDate), date->second);
}

bool QNOpeningAsksFirst(std::size_t linkCount, std::size_t alertMinimum) {
    return alertMinimum != 0 && linkCount >= alertMinimum;
}

double QNPauseAfterLink(std::size_t position, std::size_t count, double firstInterval, double laterInterval) {
    if (count < 2) return 0;
    return position == 0 ? firstInterval : laterInterval;
}

}  // namespace qn
