/*
 * Checks reading property lists from files, copying them deeply and looking them up in user
 * defaults. One constant with nested containers goes through both file formats and through the
 * copy, and has to come back equal. A failed read or copy gives an empty result and puts the
 * reason in the error string.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "QNPropertyListExtend.h"
#include "TempFolder.h"

namespace qn {
namespace {

using orvel::Value;

// Several kinds of value are mixed, so a format or copy that lost one would no longer compare
// equal. The date falls on a whole second because dates in XML property lists carry no fraction.
const Value kSettings(Value::Dictionary{
    {"Firmware Category List", Value::Array{Value::Dictionary{{"Name", "Camera"}, {"IsDisplay", true}}}},
    {"Auto Connection Interval", 7},
    {"Last Connect Date", orvel::Date::fromUnix(1367371230.0)},
    {"Blob", orvel::Data{0, 1, 2}}});

TEST(PropertyListExtend, FilesReadInEitherFormatAndFailuresSayWhy) {
    orvel::test::TempFolder folder("quillon-plist");
    for (const orvel::PlistFormat written : {orvel::PlistFormat::Xml, orvel::PlistFormat::Binary}) {
        const auto path = folder.path() / "settings.plist";
        ASSERT_TRUE(orvel::writePlistFile(path, kSettings, written));
        // Both formats are written under the same file name, so the reported format can only come
        // from the content.
        orvel::PlistFormat format{};
        EXPECT_EQ(PropertyListFromContentsOfFile(path, &format), kSettings);
        EXPECT_EQ(format, written);
    }
    std::string error;
    EXPECT_FALSE(PropertyListFromContentsOfFile(folder.path() / "missing.plist", nullptr, &error));
    EXPECT_FALSE(error.empty());
    // Without this, the message of the missing file would satisfy the next check as well.
    error.clear();
    std::ofstream(folder.path() / "page.html") << "<html><body>Not Found</body></html>";
    EXPECT_FALSE(PropertyListFromContentsOfFile(folder.path() / "page.html", nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PropertyListExtend, DeepCopyHoldsOnlyWhatAFileCanKeep) {
    auto copy = PropertyListFromPropertyList(&kSettings);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, kSettings);
    // The copy is the caller's own: changing it leaves the original as it was.
    (*copy->find("Firmware Category List")->asArray())[0].asDictionary()->insert_or_assign("IsDisplay",
                                                                                           false);
    EXPECT_NE(*copy, kSettings);
    EXPECT_FALSE(PropertyListFromPropertyList(nullptr));
    std::string error;
    // The bytes 0xFF 0xFE are not valid UTF-8, so no property list text can hold them, and one
    // such string makes the whole copy fail.
    const Value notText(Value::Dictionary{{"Title", std::string("\xff\xfe")}});
    EXPECT_FALSE(PropertyListFromPropertyList(&notText, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PropertyListExtend, DefaultsValueIsACopyOfStoredElseRegistered) {
    orvel::test::TempFolder folder("quillon-defaults");
    orvel::UserDefaults defaults(folder.path(), "com.orvel.quillon2");
    defaults.registerDefaults({{"Items", Value::Dictionary{}}, {"Feed", Value::Dictionary{}}});
    // The stored "Feed" has one entry and the registered one none, so the size of 1 below shows
    // both that the stored value wins and that clearing the copy did not reach it.
    defaults.set("Feed", Value::Dictionary{{"http://x/feed.rdf", Value::Dictionary{{"Path", "/c/f"}}}});
    EXPECT_EQ(PropertyListForKey(defaults, "Items"), Value(Value::Dictionary{}));
    auto feed = PropertyListForKey(defaults, "Feed");
    ASSERT_TRUE(feed && feed->asDictionary());
    feed->asDictionary()->clear();
    EXPECT_EQ(defaults.value("Feed")->asDictionary()->size(), 1u);
    EXPECT_FALSE(PropertyListForKey(defaults, "OPML"));
}

}  // namespace
}  // namespace qn
