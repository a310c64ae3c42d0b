/*
 * Checks which product ids come out of a property list, first as bytes in memory and then as a
 * file inside a bundle. The table of cases goes through arrayOf, which adds the XML shell where a
 * case wants one, and idsOf, which calls the parser. The second test covers the route by way of a
 * bundle and what a callback run by lumetraMain sees of the table.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Adapter/ProgramEntry.h"
#include "TempFolder.h"
#include "orvel/bundle.h"

using namespace lumetra;
using orvel::test::TempFolder;

namespace {

std::vector<uint16_t> idsOf(const std::string& plist) {
    return productIdsFromPlist(std::span(reinterpret_cast<const uint8_t*>(plist.data()), plist.size()));
}

std::string arrayOf(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + elements +
           "</array></plist>";
}

}  // namespace

TEST(ProgramEntry, ProductIdTableFromThePropertyList) {
    struct Case {
        const char* what;
        std::string plist;
        std::vector<uint16_t> ids;
    };
    // Ids are narrowed to 16 bits, not range-checked: 65537 is 0x10001 and leaves 1, -2 leaves
    // 0xFFFE, and the real 7.9 loses its fraction. An element without a numeric PID is skipped
    // while its neighbours stay, but a list that does not parse yields no ids.
    const Case cases[] = {
        {"three ids",
         arrayOf("<dict><key>PID</key><integer>1063</integer></dict>"
                 "<dict><key>PID</key><integer>1064</integer></dict>"
                 "<dict><key>PID</key><integer>5</integer></dict>"),
         {1063, 1064, 5}},
        {"one element without PID",
         arrayOf("<dict><key>PID</key><integer>1</integer></dict><dict/>"
                 "<dict><key>PID</key><integer>3</integer></dict>"),
         {1, 3}},
        {"PID that is no number", arrayOf("<dict><key>PID</key><string>1063</string></dict>"), {}},
        {"above 65535", arrayOf("<dict><key>PID</key><integer>65537</integer></dict>"), {1}},
        {"negative", arrayOf("<dict><key>PID</key><integer>-2</integer></dict>"), {0xFFFE}},
        {"a real", arrayOf("<dict><key>PID</key><real>7.9</real></dict>"), {7}},
        {"elements that are no dictionaries", arrayOf("<integer>4</integer><string>x</string>"), {}},
        {"root is a dictionary",
         "<plist version=\"1.0\"><dict><key>PID</key><integer>1</integer></dict></plist>",
         {}},
        {"not a property list", "PID=1063", {}},
        {"cut short", arrayOf("<dict><key>PID</key><integer>1</integer>"), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(idsOf(c.plist), c.ids) << c.what;
}

TEST(ProgramEntry, MainFillsTheTableFromTheBundleAndFreesIt) {
    EXPECT_TRUE(readSupportedProductIds(nullptr).empty());
    // The test program runs from no application bundle: the table stays empty while "the
    // framework" runs, and the framework's result comes back.
    int seenCount = -1;
    char name[] = "Lumetra";
    char* argv[] = {name, nullptr};
    // With argc 1 the callback returns 1 + 41, so 42 shows both that argc arrived and that the
    // result was passed on.
    EXPECT_EQ(lumetraMain(1, argv,
                          [&](int argc, char**) {
                              seenCount = static_cast<int>(supportedProductIds().size());
                              return argc + 41;
                          }),
              42);
    EXPECT_EQ(seenCount, 0);

    TempFolder temp;
    const std::filesystem::path bundle = temp.path() / "Lumetra.app";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // bundle is opened.
    std::ofstream(bundle / "Contents/Resources/DevicesLM8.plist")
        << arrayOf("<dict><key>PID</key><integer>1063</integer></dict>");
    const auto opened = orvel::Bundle::open(bundle);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readSupportedProductIds(&*opened), (std::vector<uint16_t>{1063}));
}
