// Requests and responses of the module's HTTP connections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kondra {

struct HttpHeader {
    std::string name;
    std::string value;
};

// Header names compare without regard to case.
const std::string* FindHeader(const std::vector<HttpHeader>& headers, std::string_view name);

struct HttpRequest {
    std::string url;
    std::vector<HttpHeader> headers;
    int idleTimeoutSeconds = 60;
    // The whole exchange, redirects included, from the first request on; 0: no bound.
    int deadlineSeconds = 0;

    const std::string* header(std::string_view name) const { return FindHeader(headers, name); }
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);
};

struct HttpResponse {
    std::string url;
    long status = 0;
    std::vector<HttpHeader> headers;

    const std::string* header(std::string_view name) const { return FindHeader(headers, name); }
    // Content-Length when it is a plain decimal number that fits; nothing otherwise.
    std::optional<std::uint64_t> expectedContentLength() const;
    // The name to save the body under: Content-Disposition's, else the URL's last path component,
    // else the host; always one safe file name.
    std::string suggestedFilename() const;
};

// A "bytes first-last/length" Content-Range; `total` is nothing for a length of "*".
struct ContentRange {
    std::uint64_t first = 0, last = 0;
    std::optional<std::uint64_t> total;
};
// Nothing when the value is not that form, or its range is reversed or runs past its length.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// A decimal number of at most 20 digits that fits 64 bits; nothing for anything else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text);

// The file name of a Content-Disposition value: filename* (UTF-8 or ISO-8859-1), then filename;
// nothing when it names none.
std::optional<std::string> DispositionFilename(std::string_view value);

}  // namespace kondra
