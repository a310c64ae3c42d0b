/*
 * Checks that a resume record survives being turned into a property list and serialized data and
 * back, and that the manager keeps its list of records in user defaults. The first three tests
 * work on single records: equality, the round trip, and the validator that decides what an
 * If-Range header may carry. The manager tests share a fixture with a temporary folder and a
 * defaults object on it. They build further managers or defaults objects over that same store,
 * because only a fresh load shows that a change was stored and not just held in memory.
 */
#include "VXURLDownloadResumeData.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace kondra {
namespace {

TEST(VXURLDownloadResumeData, EqualByUrlTextAndPathOnly) {
    const VXURLDownloadResumeData record("http://h/f.zip", "/d/_tmpf.zip", 5000);
    struct Case {
        VXURLDownloadResumeData other;
        bool equal;
    } const cases[] = {
        {{"http://h/f.zip", "/d/_tmpf.zip", 9999}, true},
        {{"http://h/f.zip", "/e/_tmpf.zip", 5000}, false},
        {{"http://h/g.zip", "/d/_tmpf.zip", 5000}, false},
        {{"HTTP://h/f.zip", "/d/_tmpf.zip", 5000}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(record == c.other, c.equal) << c.other.URL() << " " << c.other.Destination();
}

TEST(VXURLDownloadResumeData, PropertyListAndDataRoundTrip) {
    // 6ll << 30 is 6442450944, more than 32 bits can hold, so a length narrowed anywhere on the
    // way would fail the checks below.
    const VXURLDownloadResumeData record("http://h/f.zip", "/d/_tmpf.zip", 6ll << 30);
    const auto dictionary = record.PropertyListRepresentation();
    EXPECT_EQ(dictionary.at("__URL"), orvel::Value("http://h/f.zip"));
    EXPECT_EQ(dictionary.at("__Destination"), orvel::Value("/d/_tmpf.zip"));
    EXPECT_EQ(dictionary.at("__ExpectedContentLength"), orvel::Value(6ll << 30));
    ASSERT_TRUE(dictionary.at("__CreationDate").asDate());

    const auto data = record.Data();
    ASSERT_TRUE(data);
    const auto back = VXURLDownloadResumeData::FromData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record);
    EXPECT_EQ(back->ExpectedContentLength(), 6ll << 30);
    ASSERT_TRUE(back->CreationDate());
    // The date may shift by up to a second, which leaves room for a stored form without fractions.
    EXPECT_NEAR(back->CreationDate()->seconds_since_2001, record.CreationDate()->seconds_since_2001, 1.0);

    // FromData gives nothing in two cases: text that does not parse, and a list that parses but
    // has an array at its root instead of a dictionary.
    EXPECT_FALSE(VXURLDownloadResumeData::FromData("not a property list"));
    EXPECT_FALSE(VXURLDownloadResumeData::FromData("<plist><array/></plist>"));
    // FromPropertyList returns a record even for an empty dictionary; missing keys become 0 and
    // empty text.
    const auto bare = VXURLDownloadResumeData::FromPropertyList({});
    EXPECT_EQ(bare.ExpectedContentLength(), 0);
    EXPECT_TRUE(bare.URL().empty());
}

// The version a partial file holds is stored with it; a record of an earlier build has none, and
// a stored value that could not go back into a header as it stands is dropped.
TEST(VXURLDownloadResumeData, KeepsTheValidatorOnlyWhenItCanBeSentBack) {
    const VXURLDownloadResumeData record(
        "http://h/f.zip", "/d/_tmpf.zip", 5000,
        ResumeValidator::Checked("\"abc-1\"", "Sat, 01 Jan 2011 00:00:00 GMT"));
    const auto back = VXURLDownloadResumeData::FromData(*record.Data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Validator().entityTag, "\"abc-1\"");
    EXPECT_EQ(back->Validator().lastModified, "Sat, 01 Jan 2011 00:00:00 GMT");
    // With both parts present the strong entity tag wins over the date.
    EXPECT_EQ(back->Validator().IfRange(), "\"abc-1\"");

    const orvel::Value::Dictionary earlier{{"__URL", orvel::Value("http://h/f.zip")},
                                           {"__Destination", orvel::Value("/d/_tmpf.zip")},
                                           {"__ExpectedContentLength", orvel::Value(std::int64_t{5000})}};
    const auto old = VXURLDownloadResumeData::FromPropertyList(earlier);
    EXPECT_EQ(old.ExpectedContentLength(), 5000);
    EXPECT_TRUE(old.Validator().Empty());

    // The date is the fallback for a weak tag. Bare text, an inner quote, a space, a line break
    // (which would begin another header) and a tag of 302 characters with its quotes all leave
    // nothing to send.
    struct Case {
        std::string tag, date;
        std::string ifRange;
    } const cases[] = {
        {"\"x\"", "", "\"x\""},
        {"W/\"x\"", "Sat, 01 Jan 2011 00:00:00 GMT", "Sat, 01 Jan 2011 00:00:00 GMT"},  // a weak tag
        {"x", "", ""},
        {"\"a\"b\"", "", ""},
        {"\"a b\"", "", ""},
        {"\"x\"\r\nSet-Cookie: a=b", "", ""},
        {"", "Sat, 01 Jan 2011\r\nX: y", ""},
        {"\"" + std::string(300, 'a') + "\"", "", ""},
    };
    // The same pair goes in by both routes, a stored dictionary and a response's headers, so the
    // two must apply the same check.
    for (const auto& c : cases) {
        // A fresh copy for each row: emplace does not replace a key that is already there, so a
        // reused dictionary would keep the first row's values.
        orvel::Value::Dictionary stored = earlier;
        stored.emplace("__ETag", orvel::Value(c.tag));
        stored.emplace("__LastModified", orvel::Value(c.date));
        EXPECT_EQ(VXURLDownloadResumeData::FromPropertyList(stored).Validator().IfRange(), c.ifRange)
            << c.tag;
        HttpResponse response;
        response.headers = {{"ETag", c.tag}, {"Last-Modified", c.date}};
        EXPECT_EQ(ResumeValidator::Of(response).IfRange(), c.ifRange) << c.tag;
    }
}

class ResumeDataManagerTest : public ::testing::Test {
protected:
    // Declared before the defaults, which are built from its path and are destroyed before the
    // folder.
    orvel::test::TempFolder m_folder{"kondra-records"};
    orvel::UserDefaults m_defaults{m_folder.path(), "com.orvel.test"};
};

TEST_F(ResumeDataManagerTest, AddsOnceRemovesEveryEqualAndFindsFromTheFront) {
    VXURLDownloadResumeDataManager manager(&m_defaults);
    const VXURLDownloadResumeData a("http://h/f.zip", "/d/_tmpf.zip", 5000);
    const VXURLDownloadResumeData b("http://h/f.zip", "/e/_tmpf.zip", 7000);
    manager.AddData(a);
    manager.AddData(b);
    manager.AddData(VXURLDownloadResumeData("http://h/f.zip", "/d/_tmpf.zip", 1));  // equal to a: no change
    ASSERT_EQ(manager.Records().size(), 2u);
    // 5000 and not 1: adding an equal record keeps the one already held.
    EXPECT_EQ(manager.DataForURL("http://h/f.zip", "/d/_tmpf.zip")->ExpectedContentLength(), 5000);
    EXPECT_EQ(manager.DataForURL("http://h/f.zip", "/e/_tmpf.zip")->ExpectedContentLength(), 7000);
    EXPECT_FALSE(manager.DataForURL("http://h/f.zip", "/x"));

    // Stored in order, each with the class that wrote it.
    orvel::UserDefaults reread(m_folder.path(), "com.orvel.test");
    // Read through a second defaults object, so the check passes only if the additions reached the
    // shared store.
    const auto stored = reread.value("VXURLDownloadResumeData");
    ASSERT_TRUE(stored && stored->asArray());
    ASSERT_EQ(stored->asArray()->size(), 2u);
    EXPECT_EQ(*(*stored->asArray())[0].find("ClassForPlistRep"), orvel::Value("VXURLDownloadResumeData"));
    EXPECT_EQ(*(*stored->asArray())[1].find("__Destination"), orvel::Value("/e/_tmpf.zip"));

    manager.RemoveData(a);
    EXPECT_FALSE(manager.DataForURL("http://h/f.zip", "/d/_tmpf.zip"));
    // A new manager loads its records from the defaults, so a count of 1 shows that the removal
    // was stored too.
    VXURLDownloadResumeDataManager later(&m_defaults);
    EXPECT_EQ(later.Records().size(), 1u);
}

TEST_F(ResumeDataManagerTest, LoadSkipsEntriesOfAnotherClassOrForm) {
    // The module's own list form gives the one good entry its class key. The three entries added
    // after it fail by class, by type and by a missing class.
    orvel::Value::Array stored = PropertyListRepresentation({{"http://h/a", "/d/_tmpa", 10}});
    orvel::Value::Dictionary foreign{{"ClassForPlistRep", orvel::Value("NSObject")},
                                     {"__URL", orvel::Value("x")}};
    stored.emplace_back(foreign);
    stored.emplace_back(orvel::Value("not a dictionary"));
    stored.emplace_back(orvel::Value::Dictionary{{"__URL", orvel::Value("http://h/b")}});  // no class
    m_defaults.set("VXURLDownloadResumeData", orvel::Value(stored));
    VXURLDownloadResumeDataManager manager(&m_defaults);
    ASSERT_EQ(manager.Records().size(), 1u);
    EXPECT_EQ(manager.Records()[0].URL(), "http://h/a");

    // A stored value that is not an array loads as no records at all.
    m_defaults.set("VXURLDownloadResumeData", orvel::Value("no list"));
    EXPECT_TRUE(VXURLDownloadResumeDataManager(&m_defaults).Records().empty());
}

}  // namespace
}  // namespace kondra
