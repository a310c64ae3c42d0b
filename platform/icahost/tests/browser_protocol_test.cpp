/*
 * Checks the text protocol between a browser client and the device host, both as single lines and
 * as whole requests. The line tests encode and decode records without a device. The request tests
 * pass a name and a body to answerBrowserRequest, which answers "OK", a line end and the payload,
 * or "ERR" with a status. For these a small module is put into the global callback table, and a
 * host opens one device on it, so an answer shows the way through parser, host and module and
 * back.
 */
#include <gtest/gtest.h>

#include "ICAHost/browser_protocol.h"
#include "ICAHost/device_host.h"
#include "icahost_state.h"
#include "orvel/plist.h"

namespace orvel::icahost {
namespace {

TEST(BrowserProtocol, ObjectLinesRoundTripAndKeepNamesOnOneLine) {
  ICAObjectInfo info;
  info.icaObject = 12;
  info.uniqueID = 1765950000;
  info.type = kICAFile;
  info.subtype = kICAFileImage;
  // Larger than a signed 32-bit number can hold, so a signed conversion on either side would show.
  info.dataSize = 4000000000u;
  info.thumbnailSize = 49166;
  info.flags = 2;
  info.creationDate = "2024:01:02 03:04:05";
  // Tabs separate the fields of a line, so one inside the name would shift the fields and a line
  // break would end the record. Each comes back as a space.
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
  // In order: nothing at all, too few fields, an id that is no number, a type of three letters, a
  // size beyond 32 bits, and a line whose name is missing.
  for (const char* line :
       {"", "1\tfile\timag", "x\t1\tfile\timag\t1\t1\t1\t1\t1\t-\tn", "1\t1\tfil\timag\t1\t1\t1\t1\t1\t-\tn",
        "1\t1\tfile\timag\t99999999999\t1\t1\t1\t1\t-\tn", "1\t1\tfile\timag\t1\t1\t1\t1\t1\t-"})
    EXPECT_FALSE(decodeObjectLine(line)) << line;
  // The line end after the status is part of the answer; without it the answer counts as cut
  // short. An error must also carry a number other than 0.
  EXPECT_FALSE(decodeBrowserAnswer("OK"));
  EXPECT_FALSE(decodeBrowserAnswer("ERR 0\n"));
  EXPECT_FALSE(decodeBrowserAnswer("ERR x\n"));
  EXPECT_EQ(decodeBrowserAnswer("ERR -9907\n")->status, kICAIndexOutOfRange);
  EXPECT_EQ(decodeBrowserAnswer("OK\nbytes")->payload, "bytes");
}

TEST(BrowserProtocol, AnswersBadRequestsWithAParameterError) {
  DeviceHost host;
  // Missing fields, words for numbers, a length beyond 32 bits, a short type code, one byte over
  // the read limit and an unknown request all get the same status.
  for (const LocalMessage& request :
       {LocalMessage{"child", "1"}, LocalMessage{"child", "a b"}, LocalMessage{"read", "1 file 0"},
        LocalMessage{"read", "1 file 0 99999999999"}, LocalMessage{"read", "1 fi 0 10"},
        LocalMessage{"read", "1 file 0 " + std::to_string(maxBrowserRead + 1)}, LocalMessage{"nonsense", ""}})
    EXPECT_EQ(answerBrowserRequest(host, request), "ERR -50\n") << request.name << " " << request.body;
  EXPECT_EQ(answerBrowserRequest(host, {"list", ""}), "OK\n");
  // Well formed, but with no device open the root has no child 0, so the status is the index error
  // and not the parameter error.
  EXPECT_EQ(answerBrowserRequest(host, {"child", "0 0"}), "ERR -9907\n");
}

// A module with one device that answers messages: 'echo' upper-cases its data and keeps 3 bytes,
// 'pas2' adds a key to its dictionary; and fills dictionaries.
ICAError OpenDevice(uint32_t, ICAObjectInfo* device) noexcept {
  device->type = kICADevice;
  device->name = "Cam";
  // Four different bytes, so that the test of 'dsiz' can tell their order.
  device->dataSize = 0x01020304;
  return kICANoError;
}
ICAError GetPropertyData(const ICAObjectInfo* object, ICAGetPropertyDataPB* request) noexcept {
  return ICDGetStandardPropertyData(object, request);
}
// Answers before it returns and leaves the completion unused. What dataPtr points to depends on
// the message: a dictionary for 'pas2', raw bytes for 'echo'.
ICAError SendMessage(const ICAObjectInfo*, ICAObjectSendMessagePB* pb, ICDCompletion) noexcept {
  ICAMessage& m = pb->message;
  if (m.messageType == ICAFourCC("pas2")) {
    static_cast<Value::Dictionary*>(m.dataPtr)->emplace("answered", true);
    return kICANoError;
  }
  if (m.messageType != ICAFourCC("echo")) return kICAParamError;
  auto* bytes = static_cast<char*>(m.dataPtr);
  for (uint32_t i = 0; i < m.dataSize; ++i) bytes[i] = char(std::toupper(bytes[i]));
  // dataSize carries the request's size in and the answer's size out. All bytes are upper-cased in
  // place first, so "abcd" becomes "ABCD" and 3 of them are reported.
  m.dataSize = std::min<uint32_t>(m.dataSize, 3);
  return kICANoError;
}
// Reads: the device's bytes are 'a'.. from offset 0, 20 of them; 'thum' is refused.
ICAError ReadFileData(const ICAObjectInfo*, uint32_t dataType, uint8_t* buffer, uint32_t offset,
                      uint32_t* length) noexcept {
  // Offset 20 is the end of the data and gives an empty read, while 21 is an error. The check also
  // keeps 20 - offset from wrapping round to a huge length.
  if (dataType != kICAFile || offset > 20) return kICAParamError;
  *length = std::min<uint32_t>(*length, 20 - offset);
  for (uint32_t i = 0; i < *length; ++i) buffer[i] = uint8_t('a' + offset + i);
  return kICANoError;
}
ICAError AddProperties(const ICAObjectInfo* object, Value::Dictionary* dictionary) noexcept {
  // The type goes into the answer, so a test can see which type of object the host passed in.
  dictionary->emplace("kind", fourCCText(object->type));
  return kICANoError;
}

class BrowserControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table is global, so entries from another test are cleared before this module's are set.
    gICDCallbackFunctions = {};
    gICDCallbackFunctions.openDevice = OpenDevice;
    gICDCallbackFunctions.sendMessage = SendMessage;
    gICDCallbackFunctions.addPropertiesToDictionary = AddProperties;
    gICDCallbackFunctions.getPropertyData = GetPropertyData;
    gICDCallbackFunctions.readFileData = ReadFileData;
    // A location is registered before it is opened. The device is then child 0 of object 0, the
    // root, and its id is kept as text because request bodies are text.
    host.registerLocation(1);
    ASSERT_EQ(host.openLocation(1), kICANoError);
    device = std::to_string(host.child(0, 0, nullptr)->icaObject);
  }
  void TearDown() override {
    // The host closes its devices while the module's callbacks are still in the table; only then
    // is the table emptied.
    host.closeAll();
    gICDCallbackFunctions = {};
  }
  std::string ask(const std::string& name, const std::string& body) {
    return answerBrowserRequest(host, {name, body});
  }
  DeviceHost host;
  std::string device;
};

TEST_F(BrowserControl, MessagesCarryTheirRoomAndAnswerWhatTheModuleLeft) {
  // The body gives object, message type, a number, the room for the answer and, after the line
  // end, the data. Four bytes go in with room for 8, and the answer names the 3 the module left
  // before giving them.
  EXPECT_EQ(ask("message", device + " echo 0 8\nabcd"), "OK\n3\nABC");
  const std::string plist = *writeXmlPlist(Value(Value::Dictionary{{"given", 1}}));
  const std::string answer =
      ask("message", device + " pas2 0 " + std::to_string(plist.size()) + "\n" + plist);
  ASSERT_EQ(answer.substr(0, 3), "OK\n");
  // The search starts behind "OK\n", so it finds the end of the size line, and the plist begins
  // right after it.
  const std::string returned = answer.substr(answer.find('\n', 3) + 1);
  EXPECT_EQ(readPlist(returned).value, Value(Value::Dictionary{{"answered", true}, {"given", 1}}));

  // Most of these fail on their form or on an unknown object. The last one is well formed and
  // reaches the module, whose own refusal gives the same status.
  for (const std::string& bad : {device + " echo 0 2\nabcd",  // more data than room
                                 device + " echo 0 " + std::to_string(maxBrowserRead + 1) + "\n",
                                 device + " echo 0 8",  // no line end
                                 device + " ech 0 8\n", std::string("999 echo 0 8\n"), device + " echo x 8\n",
                                 device + " pas2 0 9\nnot plist", device + " what 0 0\n"})
    EXPECT_EQ(ask("message", bad), "ERR -50\n") << bad;
}

// A read answers exactly the bytes the module delivered, however much room was asked for, and
// the client's decoding hands them on whole.
TEST_F(BrowserControl, ReadsAnswerTheModulesBytesOnly) {
  // Only 20 bytes exist: 100 asked for at offset 18 give the last two, and the largest read at
  // offset 20 gives an empty success. The last two cases are the module's refusals passed on.
  const struct {
    std::string body;
    std::string answer;
  } cases[] = {
      {device + " file 0 5", "OK\nabcde"},
      {device + " file 18 100", "OK\nst"},
      {device + " file 20 " + std::to_string(maxBrowserRead), "OK\n"},
      {device + " file 21 5", "ERR -50\n"},
      {device + " thum 0 5", "ERR -50\n"},
  };
  for (const auto& c : cases) {
    const std::string answer = ask("read", c.body);
    EXPECT_EQ(answer, c.answer) << c.body;
    const std::optional<BrowserAnswer> decoded = decodeBrowserAnswer(answer);
    ASSERT_TRUE(decoded) << c.body;
    // The expected payload is what follows the first line end, which is empty for the two errors,
    // so one check serves for both kinds of answer.
    EXPECT_EQ(decoded->payload, c.answer.substr(c.answer.find('\n') + 1)) << c.body;
  }
}

TEST_F(BrowserControl, PropertiesAndEventsAnswerAsTheProtocolSays) {
  const std::string own = ask("properties", device + " icdv");
  ASSERT_EQ(own.substr(0, 3), "OK\n");
  EXPECT_EQ(readPlist(own.substr(3)).value, Value(Value::Dictionary{{"kind", "icdv"}}));
  // The same device asked for as 'objl' reaches the module with that type, so the type comes from
  // the request and not from the record alone. 'file' is refused for a device.
  const std::string entry = ask("properties", device + " objl");
  EXPECT_EQ(readPlist(entry.substr(3)).value, Value(Value::Dictionary{{"kind", "objl"}}));
  EXPECT_EQ(ask("properties", device + " file"), "ERR -50\n");
  EXPECT_EQ(ask("properties", "999 icdv"), "ERR -50\n");

  EXPECT_EQ(ask("events", "0"), "OK\nlast 0\n");
  host.notify(std::stoul(device), kICANotificationTypeCaptureComplete);
  // The fields are sequence, object, device, type, cookie and name. The device reports about
  // itself here, so its id stands twice.
  EXPECT_EQ(ask("events", "0"), "OK\nlast 1\n1 " + device + " " + device + " ccmp 0 Cam\n");
  // The number in the request is the last event already seen. Nothing newer follows, but "last"
  // still tells where the sequence stands.
  EXPECT_EQ(ask("events", "1"), "OK\nlast 1\n");
  EXPECT_EQ(ask("events", "-1"), "ERR -50\n");
}

TEST_F(BrowserControl, StandardPropertiesComeFromTheHostsRecordWithinTheirRoom) {
  EXPECT_EQ(ask("property", device + " name 64"), "OK\nCam");
  // The size 0x01020304 is sent as raw bytes, lowest first: three bytes of "OK\n" and four of
  // value make the 7.
  EXPECT_EQ(ask("property", device + " dsiz 4"), std::string("OK\n\x04\x03\x02\x01", 7));
  // "Cam" needs 3 bytes and only 2 are offered; no shortened name is sent.
  EXPECT_EQ(ask("property", device + " name 2"), "ERR -108\n") << "no room for the whole name";
  EXPECT_EQ(ask("property", device + " what 64"), "ERR -50\n");
  EXPECT_EQ(ask("property", device + " name " + std::to_string(maxBrowserRead + 1)), "ERR -50\n");
}

TEST(BrowserProtocol, NotificationLinesRoundTripAndRefuseMalformedOnes) {
  HostNotification n;
  n.sequence = 12;
  n.object = 40;
  n.device = 3;
  n.type = kICANotificationTypeObjectAdded;
  n.cookie = 9;
  n.name = "a name\nwith a break.JPG";
  std::optional<HostNotification> decoded = decodeNotificationLine(encodeNotificationLine(n));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->sequence, 12u);
  EXPECT_EQ(decoded->device, 3u);
  EXPECT_EQ(decoded->type, kICANotificationTypeObjectAdded);
  EXPECT_EQ(decoded->name, "a name with a break.JPG");
  n.name.clear();
  // An empty name is written as "-", so the line still has all six fields.
  EXPECT_EQ(encodeNotificationLine(n), "12 40 3 oadd 9 -");
  // Refused are an empty line, a missing name, a sequence that is no number, a three-letter type
  // and a negative cookie.
  for (const char* bad : {"", "12 40 3 oadd 9", "x 40 3 oadd 9 -", "12 40 3 oad 9 -", "12 40 3 oadd -1 -"})
    EXPECT_FALSE(decodeNotificationLine(bad)) << bad;
}

}  // namespace
}  // namespace orvel::icahost
