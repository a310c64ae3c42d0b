/*
 * Turns a request or a response into a block of text for the log, one field after another. Both
 * public functions build the block in one expression and pass every piece that may hold a
 * credential through a filter first: the URL through ShownUrl, the headers through HeaderText.
 * They read the message and change nothing, so they can be called at any point of a transfer.
 * Fields for which the message has no value are written as fixed text such as "(null)" or "-1".
 */
#include "Descriptions.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>

namespace kondra {
namespace {

// The requests go out ignoring any locally cached data.
constexpr int kReloadIgnoringLocalCacheData = 1;

// Bare hexadecimal digits without a prefix; the callers write the "0x" themselves. A 64-bit
// address takes 16 digits and the closing NUL, so 32 bytes leave room.
std::string Address(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<std::uintptr_t>(address));
    return text;
}

// The descriptions go to the log, where no credential may be read.
constexpr const char* kHidden = "--hidden--";

// Header names are case-insensitive in HTTP, so "cookie" and "COOKIE" must match as well. A new
// header that carries a secret has to be added to this list, or HeaderText writes its value out.
bool CarriesCredentials(const std::string& headerName) {
    for (const char* name : {"Authorization", "Proxy-Authorization", "Cookie", "Set-Cookie"}) {
        if (::strcasecmp(headerName.c_str(), name) == 0) return true;
    }
    return false;
}

// The URL with its user information (a name, a password) hidden.
std::string ShownUrl(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t authority = scheme + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", authority);
    const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
    if (at == std::string::npos || at < authority) return url;
    return url.substr(0, authority) + kHidden + url.substr(at);
}

// Hides just the value of a credential header; its name stays, so the log still shows that it was
// there.
std::string HeaderText(const std::vector<HttpHeader>& headers) {
    std::string text = "\n <Header Fields>\n";
    if (headers.empty()) text += "    --empty--";
    for (const auto& header : headers) {
        text +=
            "    " + header.name + " = " + (CarriesCredentials(header.name) ? kHidden : header.value) + "\n";
    }
    return text + " <Header Fields>\n";
}

// The status code's phrase as the platform words it for people.
const char* LocalizedStatus(long status) {
    switch (status) {
        case 200:
            return "no error";
        case 201:
            return "created";
        case 204:
            return "no content";
        case 206:
            return "partial content";
        case 301:
            return "moved permanently";
        case 302:
            return "found";
        case 303:
            return "see other";
        case 304:
            return "not modified";
        case 307:
            return "temporarily redirected";
        case 400:
            return "bad request";
        case 401:
            return "unauthorized";
        case 403:
            return "forbidden";
        case 404:
            return "not found";
        case 416:
            return "requested range not satisfiable";
        case 500:
            return "internal server error";
        case 503:
            return "service unavailable";
        default:
            // Codes without a phrase of their own are worded by their hundred: 308 gives
            // "redirected", 410 "client error". What no range takes, 502 for example, ends at the
            // last return.
            if (status >= 100 && status < 200) return "informational";
            if (status >= 200 && status < 300) return "success";
            if (status >= 300 && status < 400) return "redirected";
            if (status >= 400 && status < 500) return "client error";
            return "server error";
    }
}

}  // namespace

std::string DescribeRequest(const HttpRequest& request, const void* address) {
    char timeout[64];
    std::snprintf(timeout, sizeof timeout, "%f", static_cast<double>(request.idleTimeoutSeconds));
    return "\n\n[NSURLRequest]<0x" + Address(address) + "> -----\n" +  //
           "    URL = " + ShownUrl(request.url) + ".\n" +              //
           "    Cache Policy = " + std::to_string(kReloadIgnoringLocalCacheData) + "dd.\n" +
           "    Timeout = " + timeout + ".\n" +                                                          //
           "    Main Document URL = (null).\n" + "\n" + "    HTTP Method = GET.\n" +                     //
           "    Header Fields = " + HeaderText(request.headers) + ".\n" + "    HTTP Body = (null).\n" +  //
           "    Should Handle Cookies = 1.\n" + "----- [NSURLRequest]\n\n";
}

std::string DescribeResponse(const HttpResponse& response, const void* address) {
    // The pointer leads into the response's own headers and is null when there is no such header;
    // both texts then stay "(null)".
    const std::string* type = response.header("Content-Type");
    std::string mime = "(null)", encoding = "(null)";
    if (type) {
        mime = type->substr(0, type->find(';'));
        // For "text/html; charset=utf-8" the match is at 11, so the value starts at 19. Without a
        // further ';' the computed length is huge, and substr cuts it to the end of the text.
        if (const std::size_t charset = type->find("charset="); charset != std::string::npos)
            encoding = type->substr(charset + 8, type->find(';', charset) - charset - 8);
    }
    // Empty both when the header is missing and when its value is no plain number; either is shown
    // as "-1".
    const auto length = response.expectedContentLength();
    return "\n\n[NSHTTPURLResponse]<0x" + Address(address) + "> -----\n" +  //
           "    URL = " + ShownUrl(response.url) + ".\n" +                  //
           "    MIME Type = " + mime + ".\n" +                              //
           "    Expected Length = " + (length ? std::to_string(*length) : "-1") + ".\n" +
           "    Text Encoding = " + encoding + ".\n" +  //
           "    Suggested Name = " + response.suggestedFilename() + ".\n" + "\n" +
           "    Status Code = " + std::to_string(response.status) + ".\n" +
           "    Header Fields = " + HeaderText(response.headers) + ".\n" +
           "    Localized Status Code = " + LocalizedStatus(response.status) + ".\n" +
           "----- [NSHTTPURLResponse]\n]n";
}

}  // namespace kondra
