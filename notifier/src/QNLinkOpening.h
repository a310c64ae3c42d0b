// Opening the links of feed items in the user's browser. A feed is outside input, so only web
// links (http and https) are handed to the desktop; anything else could open local files or start
// the handler of another scheme.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "orvel/desktop_opener.h"
#include "orvel/liveness.h"
#include "orvel/processes.h"
#include "orvel/run_loop.h"
#include "orvel/value.h"

namespace qn {

class QNRSSCache;

// Hands one URL to the desktop (the user's browser); false when it could not be handed over.
using QNURLOpener = std::function<bool(const std::string& url)>;

// Hands URLs to the desktop's opener (xdg-open: one argument, no shell) and hears each opener end
// on the run loop, which reaps it, so that no press leaves a finished opener behind. An opener that
// cannot start, or that ends with a failure (no browser took the page), is reported through
// `failed` on a later pass of the loop, so that the person can be told.
class QNDesktopLinkOpener {
public:
    using Failed = std::function<void(const std::string& url)>;
    QNDesktopLinkOpener(orvel::RunLoop& loop, Failed failed,
                        std::filesystem::path opener = orvel::kDesktopOpener);
    QNDesktopLinkOpener(const QNDesktopLinkOpener&) = delete;
    QNDesktopLinkOpener& operator=(const QNDesktopLinkOpener&) = delete;

    // False when the opener could not be started (reported as well).
    bool open(const std::string& url);
    // Openers started and not yet heard to end.
    std::size_t runningCount() const { return running_.size(); }

private:
    void ended(pid_t pid, int status);
    void report(const std::string& url);

    orvel::RunLoop& loop_;
    Failed failed_;
    std::filesystem::path opener_;
    std::map<pid_t, std::pair<std::string, std::unique_ptr<orvel::ChildExitWatch>>> running_;
    // Calls put on the loop run only while the opener is still there.
    orvel::Liveness liveness_;
};

// "http://…" or "https://…" (any case) with something after the slashes.
bool QNIsWebLink(std::string_view url);

// Opens the item's "Link", percent-escaped; nothing for an item without a link. A link that is no
// web link or that the opener refuses is logged ("<!> failed to open link: …") and gives false.
bool QNOpenItemLink(const orvel::Value::Dictionary& item, const QNURLOpener& opener);
// Records that the user opened the item: "Clicked" and the item's date in its cache information.
void QNMarkItemRead(const orvel::Value::Dictionary& item, QNRSSCache& cache);

// Several links at once: from `alertMinimum` links on (0: never) the user is asked first.
bool QNOpeningAsksFirst(std::size_t linkCount, std::size_t alertMinimum);
// The pause after the link at `position` (from 0) of `count`: none for a single link.
double QNPauseAfterLink(std::size_t position, std::size_t count, double firstInterval, double laterInterval);

}  // namespace qn
