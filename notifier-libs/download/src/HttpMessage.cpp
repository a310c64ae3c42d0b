/*
 * Reads and edits HTTP headers and derives from them what a download needs: its length, its range
 * and a file name. FindHeader and the request's setters compare names without regard to case. The
 * parsers return an empty optional for text they cannot read, so a caller can fall back on
 * something else. suggestedFilename shows this: it tries Content-Disposition, then the URL's last
 * component, then its host.
 */
#include "HttpMessage.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "FileNames.h"
#include "UrlText.h"

namespace kondra {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters: tolower is undefined for a negative char, which bytes from 0x80
               // up can be.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One bad escape rejects the whole text: "a%20b" gives "a b", while "a%2" and "a%zz" give nothing.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Latin-1 codes equal the first 256 Unicode code points, so each byte from 0x80 up becomes two:
// 0xE9 turns into 0xC3 0xA9.
std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One parameter of a header value: name and value (a quoted string unquoted).
struct Parameter {
    std::string name;
    std::string value;
};

// Splits what follows the first ';'; the leading word, such as "attachment", is skipped. At the
// start of each round i stands on a ';'. For attachment; filename="a;b.txt"; size=3 the result is
// filename with a;b.txt and size with 3.
std::vector<Parameter> Parameters(std::string_view value) {
    std::vector<Parameter> parameters;
    std::size_t i = value.find(';');
    while (i != std::string_view::npos && i < value.size()) {
        ++i;
        const std::size_t equals = value.find('=', i);
        if (equals == std::string_view::npos) break;
        Parameter p;
        p.name = std::string(Trim(value.substr(i, equals - i)));
        i = equals + 1;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the string.
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                p.value += value[i];
            }
            // Whatever stands between the closing quote and the next ';' is ignored; with no
            // further ';' the loop ends.
            i = value.find(';', i);
        } else {
            const std::size_t end = value.find(';', i);
            p.value = std::string(Trim(value.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end;
        }
        parameters.push_back(std::move(p));
    }
    return parameters;
}

// charset'language'percent-encoded text
std::optional<std::string> ExtendedValue(std::string_view value) {
    // Example: UTF-8'en'a%20b.txt gives "a b.txt". The language is skipped, and an unknown charset
    // gives nothing, so that DispositionFilename can use the plain parameter.
    const std::size_t first = value.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view charset = value.substr(0, first);
    auto decoded = PercentDecoded(value.substr(second + 1));
    if (!decoded) return std::nullopt;
    if (EqualNoCase(charset, "UTF-8")) return decoded;
    if (EqualNoCase(charset, "ISO-8859-1")) return Latin1ToUtf8(*decoded);
    return std::nullopt;
}

}  // namespace

// The first match wins. The pointer leads into the vector and is void once the headers change;
// null means there is no such header.
const std::string* FindHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const auto& header : headers)
        if (EqualNoCase(header.name, name)) return &header.value;
    return nullptr;
}

// Replaces the value of the first match and keeps the spelling of its name; without a match the
// header is appended.
void HttpRequest::setHeader(std::string_view name, std::string value) {
    for (auto& header : headers) {
        if (EqualNoCase(header.name, name)) {
            header.value = std::move(value);
            return;
        }
    }
    headers.push_back({std::string(name), std::move(value)});
}

void HttpRequest::removeHeader(std::string_view name) {
    std::erase_if(headers, [name](const HttpHeader& header) { return EqualNoCase(header.name, name); });
}

// Digits only: a sign, a blank or an empty text gives nothing. The largest 64-bit value,
// 18446744073709551615, has 20 digits, hence the length limit.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap around. After 1844674407370955161 a
        // 5 still fits, but a 6 lowers the bound to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Empty for a missing header as well as an unreadable one; TakeHeaderLine looks at the header
// itself to tell them apart.
std::optional<std::uint64_t> HttpResponse::expectedContentLength() const {
    const std::string* value = header("Content-Length");
    return value ? ParseDecimal(Trim(*value)) : std::nullopt;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
    value = Trim(value);
    if (value.substr(0, 6) != "bytes ") return std::nullopt;
    value.remove_prefix(6);
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    const auto first = ParseDecimal(value.substr(0, dash));
    const auto last = ParseDecimal(value.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const std::string_view total = value.substr(slash + 1);
    if (total == "*") return range;
    range.total = ParseDecimal(total);
    // The last position is inclusive, so the total must be greater: 499 needs at least 500.
    if (!range.total || *last >= *range.total) return std::nullopt;
    return range;
}

// The extended form wins wherever it stands in the header. If it cannot be decoded or is empty,
// the plain "filename" is used.
std::optional<std::string> DispositionFilename(std::string_view value) {
    const auto parameters = Parameters(value);
    for (const auto& p : parameters)
        if (EqualNoCase(p.name, "filename*"))
            if (auto name = ExtendedValue(p.value); name && !name->empty()) return name;
    for (const auto& p : parameters)
        if (EqualNoCase(p.name, "filename") && !p.value.empty()) return p.value;
    return std::nullopt;
}

std::string HttpResponse::suggestedFilename() const {
    std::string name;
    if (const std::string* disposition = header("Content-Disposition"))
        name = DispositionFilename(*disposition).value_or("");
    if (name.empty()) name = LastPathComponent(url);
    if (name.empty()) name = UrlHost(url);
    // The name comes from the server or the URL, so whichever source supplied it, it passes
    // through SafeFileName before it can become part of a path.
    return SafeFileName(name);
}

}  // namespace kondra
