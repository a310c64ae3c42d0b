#include <gtest/gtest.h>

#include "ICAHost/browser_protocol.h"
#include "ICAHost/device_host.h"
#include "icahost_state.h"

namespace orvel::icahost {
namespace {

TEST(BrowserProtocol, ObjectLinesRoundTripAndKeepNamesOnOneLine) {
  ICAObjectInfo info;
  info.icaObject = 12;
  info.uniqueID = 1765950000;
  info.type = kICAFile;
  info.subtype = kICAFileImage;
  info.dataSize = 4000000000u;
  info.thumbnailSize = 49166;
  info.flags = 2;
  info.creationDate = "2024:01:02 03:04:05";
  info.name = "a\tname\nwith breaks.JPG";
  auto decoded = decodeObjectLine(encodeObjectLine(info));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->icaObject, 12u);
  EXPECT_EQ(decoded->uniqueID, 1765950000u);
  EXPECT_EQ(decoded->subtype, kICAFileImage);
  EXPECT_EQ(decoded->dataSize, 4000000000u);
  EXPECT_EQ(decoded->creationDate, "2024:01:02 03:04:05");
  EXPECT_EQ(decoded->name, "a name with breaks.JPG");
  info.creationDate.clear();
  EXPECT_EQ(decodeObjectLine(encodeObjectLine(info))->creationDate, "");
}

TEST(BrowserProtocol, RefusesMalformedLinesAndAnswers) {
  for (const char* line : {"", "1\tfile\timag", "x\t1\tfile\timag\t1\t1\t1\t1\t1\t-\tn",
                           "1\t1\tfil\timag\t1\t1\t1\t1\t1\t-\tn", "1\t1\tfile\timag\t99999999999\t1\t1\t1\t1\t-\tn",
                           "1\t1\tfile\timag\t1\t1\t1\t1\t1\t-"})
    EXPECT_FALSE(decodeObjectLine(line)) << line;
  EXPECT_FALSE(decodeBrowserAnswer("OK"));
  EXPECT_FALSE(decodeBrowserAnswer("ERR 0\n"));
  EXPECT_FALSE(decodeBrowserAnswer("ERR x\n"));
  EXPECT_EQ(decodeBrowserAnswer("ERR -9907\n")->status, kICAIndexOutOfRange);
  EXPECT_EQ(decodeBrowserAnswer("OK\nbytes")->payload, "bytes");
}

TEST(BrowserProtocol, AnswersBadRequestsWithAParameterError) {
  DeviceHost host;
  for (const LocalMessage& request :
       {LocalMessage{"child", "1"}, LocalMessage{"child", "a b"}, LocalMessage{"read", "1 file 0"},
        LocalMessage{"read", "1 file 0 99999999999"}, LocalMessage{"read", "1 fi 0 10"},
        LocalMessage{"read", "1 file 0 " + std::to_string(maxBrowserRead + 1)}, LocalMessage{"nonsense", ""}})
    EXPECT_EQ(answerBrowserRequest(host, request), "ERR -50\n") << request.name << " " << request.body;
  EXPECT_EQ(answerBrowserRequest(host, {"list", ""}), "OK\n");
  EXPECT_EQ(answerBrowserRequest(host, {"child", "0 0"}), "ERR -9907\n");
}

}  // namespace
}  // namespace orvel::icahost
