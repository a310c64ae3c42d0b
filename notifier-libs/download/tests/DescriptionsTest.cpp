#include "Descriptions.h"

#include <gtest/gtest.h>

#include "FileText.h"

namespace kondra {
namespace {

std::string Golden(const std::string& name) {
    return orvel::test::fileText(std::string(ORVEL_TEST_SOURCE_DIR) + "/golden/" + name);
}

TEST(Descriptions, RequestAndResponseReadAsTheGoldenText) {
    HttpRequest request;
    request.url = "http://127.0.0.1:8080/feed.xml";
    request.idleTimeoutSeconds = 15;
    request.headers = {{"User-Agent", "Quillon/2.0"}, {"If-Modified-Since", "Sat, 01 Jan 2011 00:00:00 GMT"}};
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
    EXPECT_NE(text.find("    Header Fields = \n <Header Fields>\n    --empty-- <Header Fields>\n.\n"),
              std::string::npos);
    HttpResponse response;
    response.url = "http://h/x";
    response.status = 299;
    const std::string described = DescribeResponse(response, nullptr);
    EXPECT_NE(described.find("    MIME Type = (null).\n"), std::string::npos);
    EXPECT_NE(described.find("    Expected Length = -1.\n"), std::string::npos);
    EXPECT_NE(described.find("    Localized Status Code = success.\n"), std::string::npos);
}

}  // namespace
}  // namespace kondra
