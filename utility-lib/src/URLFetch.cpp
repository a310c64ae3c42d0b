/*
 * Downloads a web resource into memory through libcurl and turns file URLs into local paths.
 * FetchUrl configures a curl handle and runs it to the end on the calling thread. Meanwhile curl
 * passes the body piece by piece to OnBody, which gathers it in a Transfer living on FetchUrl's
 * stack. PathOfFileUrl touches neither network nor disk: it takes the string apart and decodes
 * escapes with HexValue.
 */
#include "URLFetch.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>
#include <mutex>

namespace borrin {

namespace {

struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
};

std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    // The body never grows past maxBytes, so the subtraction below cannot wrap. With a bound of 10
    // and 8 bytes held, a piece of 2 is taken and one of 3 is refused.
    const std::size_t length = size * count;
    // A short count ends the transfer with an error.
    if (length > transfer->maxBytes - transfer->body.size()) return 0;
    transfer->body.append(bytes, length);
    return length;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> FetchUrl(const std::string& url, const FetchLimits& limits) {
    static std::once_flag started;
    // libcurl's global setup has to come before the first handle; call_once also makes threads
    // racing here wait until it is done.
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) return std::nullopt;
    Transfer transfer;
    transfer.maxBytes = limits.maxBytes;
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // A status of 400 or above makes the transfer fail, so an error page is not returned as the
    // body.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    // An announced length past the bound is refused before the body comes.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    // Together with the next option: a speed under 1 byte per second for the idle time ends the
    // transfer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idle.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.whole.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    if (curl_easy_perform(handle) != CURLE_OK) return std::nullopt;
    return std::move(transfer.body);
}

std::optional<std::string> PathOfFileUrl(const std::string& url) {
    if (url.size() < 5 || strncasecmp(url.c_str(), "file:", 5) != 0) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The view is not zero-terminated at the host's end, so the length is checked before the
        // nine characters are compared.
        if (!host.empty() && !(host.size() == 9 && strncasecmp(host.data(), "localhost", 9) == 0))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    // A query or fragment is no part of the path; a '?' or '#' in a name comes escaped.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path.push_back(rest[i]);
            continue;
        }
        // Both digits must lie inside the text: "%4" at the end is refused.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int high = HexValue(rest[i + 1]), low = HexValue(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        // "%41" gives 4 and 1, and 4 << 4 | 1 is 65, an 'A'.
        path.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    return path;
}

}  // namespace borrin
