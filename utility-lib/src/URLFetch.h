// Fetching an http or https URL whole, bounded in size and in time.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace borrin {

struct FetchLimits {
    std::size_t maxBytes;
    std::chrono::seconds connect{30};
    std::chrono::seconds idle{60};  // no byte for this long ends the transfer
    std::chrono::seconds whole{600};
};

// The body of a successful (2xx) answer, redirects followed over http and https only; nothing on
// any failure, an answer larger than the bound, or a transfer past a time bound.
std::optional<std::string> FetchUrl(const std::string& url, const FetchLimits& limits);

// The path a file URL names (file:///p, file://localhost/p, file:/p), its % escapes decoded;
// nothing for another host, a malformed escape or an escaped zero byte.
std::optional<std::string> PathOfFileUrl(const std::string& url);

}  // namespace borrin
