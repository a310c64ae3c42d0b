#include "UrlText.h"

#include <curl/curl.h>

#include <memory>

namespace kondra {
namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

UrlHandle Parse(const std::string& url) {
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    return handle;
}

// The URL last parsed on this thread, parsed once: a download asks about the same URL several
// times (whether it is one, then its name for each step), and curl's parse is a good part of what
// a small download costs. Null when curl cannot parse it. Only read, never changed.
CURLU* ParsedOnce(const std::string& url) {
    thread_local std::string lastText;
    thread_local UrlHandle last;
    thread_local bool parsed = false;
    if (!parsed || lastText != url) {
        last = Parse(url);
        lastText = url;
        parsed = true;
    }
    return last.get();
}

std::string Part(const std::string& url, CURLUPart part, unsigned int flags) {
    CURLU* handle = ParsedOnce(url);
    CurlText text;
    if (!handle || curl_url_get(handle, part, &text.text, flags) != CURLUE_OK || !text.text) return {};
    return text.text;
}

// The scheme as the text writes it, when the text starts with one.
std::optional<std::string_view> WrittenScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::nullopt;
    }
    return url.substr(0, colon);
}

bool IsHttpScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

bool IsHttpUrl(std::string_view url) {
    const auto scheme = WrittenScheme(url);
    return scheme && IsHttpScheme(*scheme) && url.find('\0') == std::string_view::npos &&
           ParsedOnce(std::string(url)) != nullptr;
}

std::optional<std::string> ResolveLocation(const std::string& base, const std::string& location) {
    if (location.empty() || location.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
        return std::nullopt;
    if (const auto scheme = WrittenScheme(location); scheme && !IsHttpScheme(*scheme)) return std::nullopt;
    const UrlHandle handle = Parse(base);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    CurlText text;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text.text, 0) != CURLUE_OK || !text.text)
        return std::nullopt;
    std::string resolved = text.text;
    const auto scheme = WrittenScheme(resolved);
    if (!scheme || !IsHttpScheme(*scheme)) return std::nullopt;
    return resolved;
}

bool EndsInSlash(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    return !url.empty() && url.back() == '/';
}

std::string LastPathComponent(const std::string& url) {
    const std::string path = Part(url, CURLUPART_PATH, CURLU_URLDECODE);
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UrlHost(const std::string& url) { return Part(url, CURLUPART_HOST, 0); }

}  // namespace kondra
