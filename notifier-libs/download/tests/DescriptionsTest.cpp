/*
 * Checks the multi-line text that DescribeRequest and DescribeResponse build from a message and an
 * address. The full layout is compared with golden files, while the fallbacks for absent values
 * are looked for as single lines. A table then puts a URL and a header through both functions and
 * expects one piece of text to be present and another to be absent.
 */
#include "Descriptions.h"
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include "FileText.h"

namespace kondra {
namespace {

// The file is compared whole with the built text, so a changed space or final newline in it fails
// the test too.
std::string Golden(const std::string& name) {
    return orvel::test::fileText(orvel::test::testSourceFolder() + "/golden/" + name);
}

TEST(Descriptions, RequestAndResponseReadAsTheGoldenText) {
    HttpRequest request;
    request.url = "http://127.0.0.1:8080/feed.xml";
    request.idleTimeoutSeconds = 15;
    request.headers = {{"User-Agent", "Quillon/2.0"}, {"If-Modified-Since", "Sat, 01 Jan 2011 00:00:00 GMT"}};
    // The pointer is a made-up number, so the function may use its value but must not read through
    // it. A real object's address would differ from run to run.
    EXPECT_EQ(DescribeRequest(request, reinterpret_cast<const void*>(0x1234abcd)), Golden("request.txt"));

    HttpResponse response;
    response.url = "http://127.0.0.1:8080/files/feed.xml";
    response.status = 404;
    response.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"Content-Length", "5000"}};
    EXPECT_EQ(DescribeResponse(response, reinterpret_cast<const void*>(0xbeef)), Golden("response.txt"));
}

TEST(Descriptions, NoHeadersAndUnknownValues) {
    HttpRequest request;
    request.url = "http://h/";
    const std::string text = DescribeRequest(request, nullptr);
    // An empty header list still prints its opening and closing lines, with --empty-- between
    // them.
    EXPECT_NE(text.find("    Header Fields = \n <Header Fields>\n    --empty-- <Header Fields>\n.\n"),
              std::string::npos);
    HttpResponse response;
    response.url = "http://h/x";
    // 299 has no registered reason phrase, so the general word for the 2xx class is expected. With
    // no headers set, the type reads (null) and the length -1.
    response.status = 299;
    const std::string described = DescribeResponse(response, nullptr);
    EXPECT_NE(described.find("    MIME Type = (null).\n"), std::string::npos);
    EXPECT_NE(described.find("    Expected Length = -1.\n"), std::string::npos);
    EXPECT_NE(described.find("    Localized Status Code = success.\n"), std::string::npos);
}

// The descriptions go to the log: credentials in a URL and the values of credential headers never
// appear in them.
TEST(Descriptions, CredentialsAreHidden) {
    struct Case {
        const char* url;
        HttpHeader header;
        const char* shown;
        const char* hidden;
    };
    const Case cases[] = {
        {"http://ann:s3cret@h/feed", {"Accept", "*/*"}, "    URL = http://--hidden--@h/feed.\n", "s3cret"},
        {"https://ann@h:81/x?a=b@c",
         {"Accept", "*/*"},
         "    URL = https://--hidden--@h:81/x?a=b@c.\n",
         "ann"},
        {"http://h/p@q", {"Accept", "*/*"}, "    URL = http://h/p@q.\n", "--hidden--"},
        {"http://h/",
         {"Authorization", "Basic YW5uOnMzY3JldA=="},
         "    Authorization = --hidden--\n",
         "YW5u"},
        {"http://h/",
         {"proxy-authorization", "Basic eA=="},
         "    proxy-authorization = --hidden--\n",
         "eA=="},
        {"http://h/", {"Cookie", "session=42"}, "    Cookie = --hidden--\n", "session"},
        {"http://h/", {"Set-Cookie", "session=42; Path=/"}, "    Set-Cookie = --hidden--\n", "session"},
    };
    // One case fills both a request and a response, so hiding that is dropped from just one of the
    // two functions still fails.
    for (const Case& c : cases) {
        HttpRequest request;
        request.url = c.url;
        request.headers = {c.header};
        HttpResponse response;
        response.url = c.url;
        response.status = 200;
        response.headers = {c.header};
        for (const std::string& text :
             {DescribeRequest(request, nullptr), DescribeResponse(response, nullptr)}) {
            EXPECT_NE(text.find(c.shown), std::string::npos) << c.url << " " << c.header.name << "\n" << text;
            EXPECT_EQ(text.find(c.hidden), std::string::npos) << c.url << " " << c.header.name << "\n"
                                                              << text;
        }
    }
}

}  // namespace
}  // namespace kondra
