/*
 * Exercises the XML property-list reader and writer, from a typical file and exact round trips to
 * malformed and hostile input. Most reading tests wrap a short body in a standard header and
 * compare either the value or a part of the error text, so the wording of those errors is part of
 * what is checked. Round trips feed the writer's output back to the reader, which finds out the
 * format itself. The library-loading test relies on a flag set during static initialisation,
 * before the first test runs.
 */
#include <gtest/gtest.h>
#include <link.h>
#include "TestPlaces.h"

#include <cmath>
#include <fstream>
#include <string_view>

#include "TempFolder.h"
#include "orvel/plist.h"

namespace orvel {
namespace {

// The slash at the end matters, because file names are appended directly.
const std::string fixtures = orvel::test::testSourceFolder() + "/data/";

std::string wrap(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

bool libxmlIsLoaded() {
  // The walk over loaded objects stops at the first callback that returns non-zero and hands that
  // number back, so a non-zero result means the library was found. The search text has no version
  // suffix, so a name such as libxml2.so.2 matches as well.
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void*) {
               return std::string_view(info->dlpi_name).find("/libxml2.so") != std::string_view::npos ? 1 : 0;
             },
             nullptr) != 0;
}

// Taken as the test program starts, before any test could have read an XML property list.
const bool g_libxmlLoadedAtStart = libxmlIsLoaded();

// A program that reads no XML property list does not pay for loading libxml2 and ICU at its start.
TEST(XmlPlist, LibxmlIsLoadedOnlyToReadOne) {
  EXPECT_FALSE(g_libxmlLoadedAtStart);
  // This read has to come before the second check, as it is what brings the library in.
  const auto r = readXmlPlist(wrap("<string>text</string>"));
  ASSERT_TRUE(r) << r.error;
  EXPECT_TRUE(libxmlIsLoaded());
}

TEST(XmlPlist, ReadsATypicalFileWithoutFetchingItsDtd) {
  const auto r = readPlistFile(fixtures + "Info.plist");
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.format, PlistFormat::Xml);
  const Value& v = *r.value;
  EXPECT_EQ(*v.find("CFBundleExecutable")->asString(), "Kondra");
  const auto& devices = *v.find("DevicesLM8")->asArray();
  ASSERT_EQ(devices.size(), 2u);
  // 0x428 is 1064 in decimal.
  EXPECT_EQ(devices[0].find("PID")->toInt64(), 0x428);
  EXPECT_EQ(devices[1].find("PID")->toInt64(), 1067);
  // 1364808600 is 2013-04-01 09:30:00 UTC, counted in seconds from 1970.
  EXPECT_EQ(v.find("Last Connect Date")->asDate()->toUnix(), 1364808600.0);
  EXPECT_EQ(*v.find("Ratio")->asReal(), -0.25);
  EXPECT_EQ(*v.find("Blob")->asData(), (Data{0, 1, 2, 0xff}));
  ASSERT_NE(v.find("Escaped & <text> \xe6\x97\xa5"), nullptr);
  EXPECT_EQ(*v.find("Escaped & <text> \xe6\x97\xa5")->asString(), "a <raw> part and more");
  EXPECT_TRUE(v.find("Empty")->asDictionary()->empty());
  EXPECT_EQ(*v.find("Enabled")->asBool(), true);
}

TEST(XmlPlist, WriteThenReadGivesTheSameValue) {
  // Entries that a careless writer would lose: an XML parser turns a raw CR or CRLF into LF, "]]>"
  // may not stand unescaped in text, and 5e-324 is the smallest positive double, so too few digits
  // or a flush to zero would show. The integers are the two ends of the supported range.
  const Value tree(Value::Dictionary{
      {"text", "caf\xc3\xa9 & <b> \"q\"\ttab ]]> end"},
      {"line ends", "crlf\r\nlf\ncr\r"},
      {"", "empty key"},
      {"min", Integer(INT64_MIN)},
      {"max", Integer::fromUnsigned(UINT64_MAX)},
      {"pi", 3.141592653589793},
      {"tiny", 5e-324},
      {"inf", HUGE_VAL},
      {"yes", true},
      {"no", false},
      {"when", Date::fromUnix(1364808600)},
      {"bytes", Data{0, 1, 2, 3, 4}},
      {"list", Value::Array{Value(Value::Array{}), Value(Value::Dictionary{})}},
  });
  const auto text = writeXmlPlist(tree);
  ASSERT_TRUE(text);
  const auto back = readPlist(*text);
  ASSERT_TRUE(back) << back.error << "\n" << *text;
  EXPECT_EQ(*back.value, tree) << *text;
}

TEST(XmlPlist, NanSurvivesARoundTrip) {
  const auto back = readPlist(*writeXmlPlist(Value(std::nan(""))));
  ASSERT_TRUE(back) << back.error;
  // NaN is unequal to itself, so comparing values as the test above does would not serve here.
  EXPECT_TRUE(std::isnan(*back.value->asReal()));
}

TEST(XmlPlist, NumberForms) {
  // Spaces around the digits, a plus sign and signed hexadecimal are accepted: -0x10 reads as -16.
  // A real without a fraction stays a real, so <real>7</real> gives 7.0, which is not equal to the
  // integer 7.
  const struct {
    const char* body;
    Value expected;
  } cases[] = {
      {"<integer> 42 </integer>", Value(42)},
      {"<integer>+7</integer>", Value(7)},
      {"<integer>-0x10</integer>", Value(-16)},
      {"<integer>-9223372036854775808</integer>", Value(Integer(INT64_MIN))},
      {"<integer>18446744073709551615</integer>", Value(Integer::fromUnsigned(UINT64_MAX))},
      {"<real>1e3</real>", Value(1000.0)},
      {"<real>+2.5</real>", Value(2.5)},
      {"<real>-infinity</real>", Value(-HUGE_VAL)},
      {"<real>7</real>", Value(7.0)},
  };
  for (const auto& c : cases) {
    const auto r = readPlist(wrap(c.body));
    ASSERT_TRUE(r) << c.body << ": " << r.error;
    EXPECT_EQ(*r.value, c.expected) << c.body;
  }
}

TEST(XmlPlist, MalformedInputGivesAClearError) {
  // The out-of-range integers are each one step past a limit: 18446744073709551616 is 2^64, and
  // -9223372036854775809 is one below the signed minimum. February 30 has the right shape but is
  // no day, and a single base64 character carries 6 bits, too few for a byte. A key followed by
  // another key counts as having no value.
  const struct {
    const char* body;
    const char* error_part;
  } cases[] = {
      {"<dict><key>a</key>", "XML"},  // not well-formed
      {"", "no value"},
      {"<string>a</string><string>b</string>", "more than one value"},
      {"<dict><string>a</string></dict>", "expects <key>"},
      {"<dict><key>a</key></dict>", "has no value"},
      {"<dict><key>a</key><key>b</key><true/></dict>", "has no value"},
      {"<integer>12abc</integer>", "integer"},
      {"<integer></integer>", "integer"},
      {"<integer>18446744073709551616</integer>", "integer"},
      {"<integer>-9223372036854775809</integer>", "below the 64-bit range"},
      {"<real>one</real>", "real"},
      {"<date>2013-02-30T00:00:00Z</date>", "date"},
      {"<date>yesterday</date>", "date"},
      {"<data>AB$=</data>", "base64"},
      {"<data>A</data>", "base64"},
      {"<true>x</true>", "must be empty"},
      {"<string><b>x</b></string>", "only text"},
      {"<set/>", "unknown element"},
      {"<array>text<true/></array>", "unexpected text"},
  };
  for (const auto& c : cases) {
    const auto r = readPlist(wrap(c.body));
    EXPECT_FALSE(r) << c.body;
    EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.body << " gave: " << r.error;
  }
  // Written out in full, because wrap would supply the <plist> root whose absence is tested.
  const auto not_plist = readPlist("<?xml version=\"1.0\"?><html/>");
  EXPECT_NE(not_plist.error.find("not <plist>"), std::string::npos) << not_plist.error;
  EXPECT_FALSE(readPlist(std::string_view("")));
}

// libxml2's reason on one line; a UTF-32 file is named for its encoding (libxml2 calls it empty).
TEST(XmlPlist, UnparsableTextIsReportedOnOneLine) {
  // The length is given because the mark contains zero bytes, which would otherwise end the string
  // early. Each character then becomes four bytes, lowest first, to match the mark.
  std::string little("\xff\xfe\0\0", 4);
  for (const char c : wrap("<string>x</string>")) little += std::string{c, '\0', '\0', '\0'};
  // In the first error the reported bytes run on past the bad pair: 0x3C 0x2F is the "</" of the
  // closing tag.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {wrap("<string>\xff\xfe</string>"),
       "XML: Input is not proper UTF-8, indicate encoding ! Bytes: 0xFF 0xFE 0x3C 0x2F (line 2)"},
      {little, "XML: UTF-32 text (little-endian, by its byte-order mark) is not read (line 1)"},
  };
  for (const auto& c : cases) {
    const auto r = readPlist(c.text);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(XmlPlist, EntitiesNeverReachOutsideTheDocument) {
  orvel::test::TempFolder dir("orvel-foundation");
  // The file really exists with known text, so an entity that was followed would have something to
  // bring in. The error is searched too, since a message could also carry the contents.
  std::ofstream(dir / "secret") << "SECRET";
  const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" +
                               (dir / "secret").string() + "\">]>\n<plist><string>&x;</string></plist>";
  const auto r = readPlist(external);
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error.find("SECRET"), std::string::npos);

  const std::string parameter_entity =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file://" + (dir / "secret").string() +
      "\"> %p;]>\n<plist><string>ok</string></plist>";
  const auto p = readPlist(parameter_entity);
  // Refusing the document and reading it without the entity are both accepted; if it is read, the
  // string must be unchanged.
  if (p) {
    EXPECT_EQ(*p.value, Value("ok"));
  }

  // Exponential internal entities: refused, not expanded.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY a0 \"lol\">";
  // Each entity names the one before it twice, so a11 would expand to 2^11 = 2048 copies of "lol".
  for (int i = 1; i < 12; ++i)
    laughs += "<!ENTITY a" + std::to_string(i) + " \"" + std::string("&a") + std::to_string(i - 1) + ";&a" +
              std::to_string(i - 1) + ";\">";
  laughs += "]><plist><string>&a11;</string></plist>";
  EXPECT_FALSE(readPlist(laughs));

  // The parse lifts libxml2's own bounds (for the nesting the format allows), so no entity may
  // be declared at all: this one would grow to 30 MB inside an attribute nobody reads.
  std::string wide = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY b0 \"lol\">";
  // Ten references per level over seven levels make 10^7 copies of three bytes, the 30 MB
  // mentioned above.
  for (int i = 1; i < 8; ++i) {
    wide += "<!ENTITY b" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) wide += "&b" + std::to_string(i - 1) + ";";
    wide += "\">";
  }
  wide += "]><plist version=\"&b7;\"><string>ok</string></plist>";
  const auto w = readPlist(wide);
  EXPECT_FALSE(w);
  EXPECT_EQ(w.error, "entity declarations are not allowed (line 2)");
}

TEST(XmlPlist, DeepNestingIsRefusedNotOverflowed) {
  std::string deep;
  // A reader that called itself for each level without a limit would exhaust the stack and end the
  // test program, so returning with an error is the point. The wording is left open.
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  const auto r = readPlist(wrap(deep));
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
}

TEST(XmlPlist, WriterRefusesWhatXmlCannotCarry) {
  // XML 1.0 has no way to write the bell character, not even as a character reference. The byte
  // 0xff never occurs in UTF-8, and it sits in a key here to show that keys are checked as well as
  // values. The bytes ef bf be are valid UTF-8 for U+FFFE, which XML excludes. 1e15 seconds is
  // more than 30 million years, far beyond a four-digit year.
  const struct {
    Value v;
    const char* error_part;
  } cases[] = {
      {Value("bell\x07"), "control character"},    {Value(Value::Dictionary{{"bad\xff", 1}}), "UTF-8"},
      {Value("\xef\xbf\xbe"), "U+FFFE"},           {Value(Date::fromUnix(1e15)), "date outside"},
      {Value(Date{std::nan("")}), "date outside"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(writeXmlPlist(c.v, &error)) << c.error_part;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace orvel
