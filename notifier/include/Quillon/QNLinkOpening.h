// Opening the links of feed items in the user's browser. A feed is outside input, so only web
// links (http and https) are handed to the desktop; anything else could open local files or start
// the handler of another scheme.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "orvel/value.h"

namespace qn {

class QNRSSCache;

// Hands one URL to the desktop (the user's browser); false when it could not be handed over.
using QNURLOpener = std::function<bool(const std::string& url)>;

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
