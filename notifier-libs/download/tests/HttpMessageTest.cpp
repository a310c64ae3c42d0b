/*
 * Checks how header values and URLs are read: file names, lengths, ranges, redirect targets and
 * hosts. Most tests are tables of an input and its expected result, where malformed text has to
 * give no value instead of a partly read one. The functions are called directly, and the ones
 * behind HttpResponse also through its members, which find the header first and then parse it.
 */
#include "HttpMessage.h"

#include <gtest/gtest.h>

#include "UrlText.h"

namespace kondra {
namespace {

TEST(HttpMessage, DispositionFilenamePrefersTheExtendedForm) {
    // The extended form wins even when it comes second, and its bytes become UTF-8: %E9 in
    // iso-8859-1 turns into C3 A9. A broken escape such as %G1 or the charset KOI8-R makes the
    // plain form count instead. An empty file name is the same as none.
    struct Case {
        const char* value;
        std::optional<std::string> name;
    } const cases[] = {
        {"attachment; filename=\"report.xml\"", "report.xml"},
        {"attachment; filename=plain.txt", "plain.txt"},
        {"attachment; filename=\"a \\\"q\\\".txt\"", "a \"q\".txt"},
        {"attachment; filename=\"fallback.txt\"; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf",
         "r\xC3\xA9sum\xC3\xA9.pdf"},
        {"attachment; filename*=iso-8859-1'en'caf%E9.txt", "caf\xC3\xA9.txt"},
        {"attachment; filename*=UTF-8''bad%G1; filename=ok.txt", "ok.txt"},
        {"attachment; filename*=KOI8-R''x; filename=ok.txt", "ok.txt"},
        {"attachment; filename=\"../../x\"", "../../x"},  // made safe by the caller
        {"attachment", std::nullopt},
        {"attachment; filename=", std::nullopt},
        {"inline; name=x", std::nullopt},
        {";;;=;\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DispositionFilename(c.value), c.name) << c.value;
}

TEST(HttpMessage, NumbersFromHeadersAreCheckedBeforeUse) {
    // 18446744073709551615 is the largest 64-bit value. One more must give no value, not wrap
    // round to 0, and a minus sign must not be turned into a huge positive number.
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    } const cases[] = {
        {"5000", 5000},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
        // The same text goes through a response, where the header must be found under its
        // lower-case name and the spaces around the number ignored.
        HttpResponse response;
        response.headers = {{"content-length", std::string(" ") + c.text + " "}};
        EXPECT_EQ(response.expectedContentLength(), c.value) << c.text;
    }
}

TEST(HttpMessage, ContentRangeOnlyOfTheByteFormWithinItsLength) {
    // The last position is inclusive, so 1000-4999 of 5000 is the final 4000 bytes and 0-5000 of
    // 5000 is already one too many. A * for the length is accepted and leaves the total empty. An
    // empty first value marks a range that must be refused.
    struct Case {
        const char* value;
        std::optional<std::uint64_t> first, last, total;
    } const cases[] = {
        {"bytes 1000-4999/5000", 1000, 4999, 5000},
        {" bytes 0-0/* ", 0, 0, std::nullopt},
        {"bytes 0-4999/4000", std::nullopt, std::nullopt, std::nullopt},  // runs past its length
        {"bytes 0-5000/5000", std::nullopt, std::nullopt, std::nullopt},
        {"bytes 0-1/x", std::nullopt, std::nullopt, std::nullopt},
        {"bytes 0-1/", std::nullopt, std::nullopt, std::nullopt},
        {"bytes */5000", std::nullopt, std::nullopt, std::nullopt},
        {"bytes 10-5/20", std::nullopt, std::nullopt, std::nullopt},
        {"items 1-2/3", std::nullopt, std::nullopt, std::nullopt},
        {"bytes -5/10", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto range = ParseContentRange(c.value);
        // Stops the test on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(range.has_value(), c.first.has_value()) << c.value;
        if (!range) continue;
        EXPECT_EQ(range->first, *c.first) << c.value;
        EXPECT_EQ(range->last, *c.last) << c.value;
        EXPECT_EQ(range->total, c.total) << c.value;
    }
}

TEST(HttpMessage, SuggestedFilenameFromDispositionThenUrlThenHost) {
    // %2E%2E is decoded to ".." before the name is checked, so it ends as "download". A
    // disposition without a file name falls through to the URL, and a URL without a path to its
    // host.
    struct Case {
        std::string url;
        std::vector<HttpHeader> headers;
        std::string name;
    } const cases[] = {
        {"http://h/dir/feed.xml?x=1", {}, "feed.xml"},
        {"http://h/dir/a%20b.txt", {}, "a b.txt"},
        {"http://h/dir/%2E%2E", {}, "download"},
        {"http://h/file", {{"Content-Disposition", "attachment; filename=\"../../x\""}}, "x"},
        {"http://h/file", {{"Content-Disposition", "attachment"}}, "file"},
        {"http://example.org", {}, "example.org"},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.url = c.url;
        response.headers = c.headers;
        EXPECT_EQ(response.suggestedFilename(), c.name) << c.url;
    }
}

TEST(UrlText, OnlyHttpAndHttpsAsWritten) {
    // The scheme is compared exactly, so upper-case letters are refused although URL schemes in
    // general ignore case. A scheme without a host is refused too.
    struct Case {
        const char* url;
        bool http;
    } const cases[] = {
        {"http://127.0.0.1/x", true},
        {"https://example.org/", true},
        {"HTTP://example.org/", false},
        {"Https://example.org/", false},
        {"ftp://example.org/x", false},
        {"file:///etc/passwd", false},
        {"example.org/x", false},
        {"", false},
        {"http://", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHttpUrl(c.url), c.http) << c.url;
}

TEST(UrlText, RedirectLocationsResolveOrAreRefused) {
    // A relative name replaces b.xml, a leading slash keeps host and port, and a double slash
    // keeps just the scheme. The scheme rule applies to the result, so a redirect cannot lead to a
    // local file.
    const std::string base = "http://127.0.0.1:8080/a/b.xml";
    struct Case {
        const char* location;
        std::optional<std::string> resolved;
    } const cases[] = {
        {"c.xml", "http://127.0.0.1:8080/a/c.xml"},
        {"/root.xml", "http://127.0.0.1:8080/root.xml"},
        {"https://example.org/x", "https://example.org/x"},
        {"//example.org/y", "http://example.org/y"},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.org/x", std::nullopt},
        {"HTTP://example.org/x", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"http://exa mple.org/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveLocation(base, c.location), c.resolved) << c.location;
}

// Asked in turn about different URLs (and about texts curl cannot parse), each answer is that URL's.
TEST(UrlText, NamesAndHostsAskedInTurnAreEachUrlsOwn) {
    struct Case {
        const char* url;
        const char* name;
        const char* host;
    } const cases[] = {
        {"http://a.example/dir/first%20file.xml", "first file.xml", "a.example"},
        {"https://b.example/", "", "b.example"},
        {"not a url", "", ""},
        {"http://a.example/dir/first%20file.xml", "first file.xml", "a.example"},
        {"http://c.example/x/y.bin?z=1", "y.bin", "c.example"},
        {"http://c.example/x/y.bin?z=1", "y.bin", "c.example"},
        {"http://d.example", "", "d.example"},
    };
    // The repeated URLs, the unparsable text between them and the second round would expose an
    // answer left over from an earlier call.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(LastPathComponent(c.url), c.name) << c.url;
            EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
            // In this table a URL counts as http exactly when it has a host, so the host column
            // serves for both checks.
            EXPECT_EQ(IsHttpUrl(c.url), *c.host != '\0') << c.url;
        }
    }
}

// The path alone decides: a slash at the end of the query does not count, and a URL without a path
// does not end in one.
TEST(UrlText, PathEndingInSlash) {
    EXPECT_TRUE(EndsInSlash("http://h/dir/"));
    EXPECT_TRUE(EndsInSlash("http://h/dir/?q=1"));
    EXPECT_FALSE(EndsInSlash("http://h/dir/file?next=/"));
    EXPECT_FALSE(EndsInSlash("http://h"));
}

}  // namespace
}  // namespace kondra
