// Opening feed items' links: web links only, escaped, and the read mark afterwards.
#include "QNLinkOpening.h"

#include "QNFeedItems.h"
#include "QNRSSCache.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"

namespace qn {
namespace {

// The length test comes first so that a text shorter than the prefix is rejected without a
// comparison.
bool StartsWithCaseInsensitive(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           IsEqualToStringCaseInsensitive(text.substr(0, prefix.size()), prefix);
}

}  // namespace

QNDesktopLinkOpener::QNDesktopLinkOpener(orvel::RunLoop& loop, Failed failed, std::filesystem::path opener)
    : loop_(loop), failed_(std::move(failed)), opener_(std::move(opener)) {}

// Returns as soon as the opener is started; true therefore says nothing yet about whether a
// browser took the page. That answer comes later through ended().
bool QNDesktopLinkOpener::open(const std::string& url) {
    orvel::SpawnRequest request;
    request.program = opener_;
    request.arguments = {url};
    request.environment = orvel::ownEnvironment();
    pid_t pid = 0;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::system_error& failure) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to start the desktop's opener: %s",
                            failure.what());
        report(url);
        return false;
    }
    try {
        auto watch = std::make_unique<orvel::ChildExitWatch>(loop_, pid, [this, pid](int status) {
            // Not inside the watch's own call: ended() releases the watch.
            loop_.perform(liveness_, [this, pid, status] { ended(pid, status); });
        });
        // The map owns the watch, which has to outlive this call to hear the exit, and keeps the
        // URL for the message if the opener fails.
        running_.insert_or_assign(pid, std::make_pair(url, std::move(watch)));
    } catch (const std::system_error&) {
        // Cannot be heard on the loop (no pidfd): waited for here; the opener hands over at once.
        ended(pid, orvel::waitForExit(pid));
    }
    return true;
}

// Runs on the loop after the exit was heard. The URL is copied out before the erase, which
// destroys the stored one together with the watch.
void QNDesktopLinkOpener::ended(pid_t pid, int status) {
    std::string url;
    if (const auto found = running_.find(pid); found != running_.end()) {
        url = found->second.first;
        running_.erase(found);
    }
    if (status == 0) return;
    orvel::logFormatted(orvel::LogLevel::Error, "<!> no browser opened the link (opener status %d): %s",
                        status, url.c_str());
    if (failed_) failed_(url);
}

// Puts the call on the loop, so open() has returned false before the callback runs. The URL is
// captured by value because the caller's string may be gone by then.
void QNDesktopLinkOpener::report(const std::string& url) {
    loop_.perform(liveness_, [this, url] {
        if (failed_) failed_(url);
    });
}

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
    // Escaping comes before the web-link test, so the text that is tested is exactly the text
    // handed to the opener.
    const std::string escaped = PercentEscapedString(*link);
    // Affects the log only; a difference in letter case alone is not worth a line.
    if (!IsEqualToStringCaseInsensitive(escaped, *link)) {
        orvel::logFormatted(orvel::LogLevel::Info, "[?] converted link string from [%s] to [%s]",
                            link->c_str(), escaped.c_str());
    }
    // The order matters: a link of another scheme stops before the opener is called, and an empty
    // std::function is caught before the call that would throw.
    if (!QNIsWebLink(escaped) || !opener || !opener(escaped)) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to open link: %s", link->c_str());
        return false;
    }
    return true;
}

// The cache finds its entry by title, so an item without a title text leaves no mark.
void QNMarkItemRead(const orvel::Value::Dictionary& item, QNRSSCache& cache) {
    const auto title = item.find(QNFeed_Title);
    if (title == item.end() || title->second.asString() == nullptr) return;
    orvel::Value::Dictionary* info = cache.itemInfoForTitle(*title->second.asString(), true);
    if (info == nullptr) return;
    info->insert_or_assign(std::string(QNCache_Clicked), orvel::Value(true));
    // An item without a date keeps the date already recorded.
    if (const auto date = item.find(QNFeed_Date); date != item.end())
        info->insert_or_assign(std::string(QNCache_ItemDate), date->second);
}

// With a minimum of 5, four links open at once and five ask first.
bool QNOpeningAsksFirst(std::size_t linkCount, std::size_t alertMinimum) {
    return alertMinimum != 0 && linkCount >= alertMinimum;
}

// For three links with intervals 2 and 0.5 the pauses are 2, 0.5 and 0.5; the last link has one as
// well.
double QNPauseAfterLink(std::size_t position, std::size_t count, double firstInterval, double laterInterval) {
    if (count < 2) return 0;
    return position == 0 ? firstInterval : laterInterval;
}

}  // namespace qn
