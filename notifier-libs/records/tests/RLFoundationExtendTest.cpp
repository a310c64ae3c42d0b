// The record library's helpers for text, byte strings and property lists.
#include <gtest/gtest.h>

#include <fstream>

#include "RLFoundationExtend.h"
#include "TempFolder.h"

namespace qnarec_test {
namespace {

using namespace QNARecLib2;

TEST(RLFoundationExtend, TextAndByteStringsCarryTheSameUtf8AndRefuseOtherBytes) {
    // One value for each way to fail: no object is tested as null, `number` is of the wrong kind,
    // and `empty` is a string without characters.
    const Value empty(std::string{}), name(std::string("Lumetra")), number(7);
    EXPECT_FALSE(HasCharacters(nullptr));
    EXPECT_FALSE(HasCharacters(&number));
    EXPECT_FALSE(HasCharacters(&empty));
    EXPECT_TRUE(HasCharacters(&name));

    // Mixes one-, two- and three-byte sequences, 16 bytes for 12 characters, so a conversion that
    // changed the encoding would show.
    const std::string utf8 = "Kamera \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(StringWithRecString(utf8), utf8);
    EXPECT_EQ(StringWithRecString(""), "");
    EXPECT_EQ(StringWithRecString("caf\xE9"), std::nullopt) << "Latin-1 is no UTF-8";
    std::string text = "kept";
    // 0xC3 opens a two-byte sequence that never ends. `text` starts as "kept" to show that a
    // refusal leaves it alone.
    EXPECT_FALSE(InitWithRecString(text, "\xC3"));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(InitWithRecString(text, utf8));
    EXPECT_EQ(text, utf8);

    // Starts non-empty, so that appending instead of replacing would be caught.
    std::string bytes = "old";
    GetRecString(utf8, bytes);
    EXPECT_EQ(bytes, utf8);
    EXPECT_EQ(RecString(utf8), utf8);
}

TEST(RLFoundationExtend, ComparisonsCountOrFoldCase) {
    struct Case {
        const char* text;
        const char* other;
        bool sensitive;
        bool insensitive;
    };
    // The "straße" literal is split because a hex escape takes every hex digit that follows, and
    // the "e" would otherwise join \x9F. The row with the trailing space shows that neither
    // comparison trims.
    const Case cases[] = {
        {"Lumetra", "Lumetra", true, true},
        {"Lumetra", "LUMETRA", false, true},
        {"\xC3\x84rger", "\xC3\xA4RGER", false, true},  // Ärger, äRGER
        {"stra\xC3\x9F"
         "e",
         "STRASSE", false, true},  // full folding: ß is ss
        {"Lumetra", "Lumetra ", false, false},
        {"abc", "abd", false, false},
        {"", "", true, true},
        {"\xFF", "\xFF", true, false},  // no text: equal bytes, but nothing to fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsEqualToStringCaseSensitive(c.text, c.other), c.sensitive) << c.text << " / " << c.other;
        EXPECT_EQ(IsEqualToStringCaseInsensitive(c.text, c.other), c.insensitive)
            << c.text << " / " << c.other;
    }
}

TEST(RLFoundationExtend, PropertyListsComeFromFilesOrCopiesAndOnlyWhatAPropertyListHolds) {
    orvel::test::TempFolder folder("qnarec");
    // A dictionary holding an array with a boolean and a number, placed inside another dictionary,
    // so that the equality checks below reach through nested containers.
    const Value::Dictionary lumetra{{"Version", Value("1.2.3")},
                                    {"Flags", Value(Value::Array{Value(true), Value(3)})}};
    Value::Dictionary products;
    products.emplace("Lumetra", Value(lumetra));
    const Value list(products);
    ASSERT_TRUE(orvel::writePlistFile(folder.path() / "binary.plist", list, orvel::PlistFormat::Binary));
    ASSERT_TRUE(orvel::writePlistFile(folder.path() / "xml.plist", list, orvel::PlistFormat::Xml));
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read. It breaks off inside a key, which leaves no complete list to parse.
    std::ofstream(folder.path() / "broken.plist") << "<plist><dict><key>x";

    EXPECT_EQ(PropertyListFromContentsOfFile(folder.path() / "xml.plist"), list);
    // Starts as the other format, so Binary can only have come from the call.
    orvel::PlistFormat format = orvel::PlistFormat::Xml;
    std::string error;
    EXPECT_EQ(PropertyListFromContentsOfFile(folder.path() / "binary.plist", Mutability::Immutable, &format,
                                             &error),
              list);
    EXPECT_EQ(format, orvel::PlistFormat::Binary);
    // A file that is absent and one that cannot be parsed have to end alike: no value, but a
    // reason. The null format shows that each output can be left out on its own.
    for (const char* unusable : {"missing.plist", "broken.plist"}) {
        // Cleared each time, or the first file's message would satisfy the check for the second.
        error.clear();
        EXPECT_EQ(PropertyListFromContentsOfFile(folder.path() / unusable, Mutability::MutableContainers,
                                                 nullptr, &error),
                  std::nullopt)
            << unusable;
        EXPECT_FALSE(error.empty()) << unusable;
    }

    EXPECT_EQ(PropertyListFromPropertyList(&list), list);
    EXPECT_EQ(PropertyListFromPropertyList(nullptr), std::nullopt);
    // 0xE9 is "é" in Latin-1 but an unfinished sequence in UTF-8, so the copy fails while being
    // written and the reason comes from the writer.
    const Value notText(Value::Dictionary{{"Name", Value(std::string("caf\xE9"))}});
    error.clear();
    EXPECT_EQ(PropertyListFromPropertyList(&notText, Mutability::MutableContainersAndLeaves, &error),
              std::nullopt);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qnarec_test
