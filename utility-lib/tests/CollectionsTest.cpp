/*
 * Runs array, dictionary and tree-walk helpers on small literal inputs and compares the results
 * with literal expectations. Letters turns a string into an array of one-letter strings, so a
 * whole array can be stated and compared at once. Within a test the calls often share one array or
 * dictionary and each edit starts from what the last one left, so reordering them changes the
 * expected values. The final test parses the same property-list text twice, first from memory and
 * then as a resource of a bundle written to a temp folder.
 */
#include "Borrin/Collections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TempFolder.h"

namespace borrin {
namespace {

// Splits by char, so "AB" gives two strings; a letter of several UTF-8 bytes would be cut apart,
// so pass ASCII. The pointer must not be null.
Array Letters(const char* letters) {
    Array array;
    for (const char* c = letters; *c; ++c) array.emplace_back(std::string(1, *c));
    return array;
}

// Packs the indexes as consecutive 32-bit values in host byte order, so {0, 1} becomes 8 bytes.
// The copy length is the buffer's own size, which equals the list's size in bytes.
orvel::Data Indexes(std::initializer_list<std::uint32_t> indexes) {
    orvel::Data data(indexes.size() * 4);
    std::memcpy(data.data(), std::data(indexes), data.size());
    return data;
}

TEST(CollectionsArrays, MembershipBySelector) {
    const Array names = Letters("");
    const Array folders{orvel::Value("library"), orvel::Value("System")};
    const orvel::Value library("Library");
    // "library" matches "Library" only when case is ignored; the exact comparison on the next line
    // finds neither element equal.
    EXPECT_TRUE(XArrayAnalyzing::containsObjectUsingSelector(folders, &library, "caseInsensitiveCompare:"));
    EXPECT_FALSE(XArrayAnalyzing::containsObjectUsingSelector(folders, &library, "compare:"));
    // A null selector, a null object and a selector name the elements don't know all answer false
    // instead of raising an error.
    EXPECT_FALSE(XArrayAnalyzing::containsObjectUsingSelector(folders, &library, nullptr));
    EXPECT_FALSE(XArrayAnalyzing::containsObjectUsingSelector(folders, nullptr, "compare:"));
    EXPECT_FALSE(XArrayAnalyzing::containsObjectUsingSelector(names, &library, "compare:"));
    EXPECT_FALSE(XArrayAnalyzing::containsObjectUsingSelector(folders, &library, "unknown:"));
}

// Case folds beyond ASCII, and a predicate selector's YES is a match as a comparison's 0 is.
TEST(CollectionsArrays, MembershipFoldsEveryCaseAndTakesPredicates) {
    struct Case {
        Array array;
        orvel::Value object;
        const char* selector;
        bool found;
    };
    // "straße" against "STRASSE" needs full case folding, where ß becomes "ss"; mapping letter by
    // letter would leave different lengths. The last row guards the two meanings of 0: "isEqual:"
    // on 0 and 1 gives NO, which must not be taken for a comparison's "same".
    const std::vector<Case> cases{
        {{orvel::Value("äpfel")}, orvel::Value("Äpfel"), "caseInsensitiveCompare:", true},
        {{orvel::Value("ΣΟΦΙΑ")}, orvel::Value("σοφια"), "caseInsensitiveCompare:", true},
        {{orvel::Value("straße")}, orvel::Value("STRASSE"), "caseInsensitiveCompare:", true},
        {{orvel::Value("äpfel")}, orvel::Value("Äpfel"), "compare:", false},
        {{orvel::Value("äpfel")}, orvel::Value("Birnen"), "caseInsensitiveCompare:", false},
        {{orvel::Value("a"), orvel::Value(2)}, orvel::Value(2), "isEqual:", true},
        {{orvel::Value("a"), orvel::Value("b")}, orvel::Value("b"), "isEqual:", true},
        {{orvel::Value("a"), orvel::Value("b")}, orvel::Value("c"), "isEqual:", false},
        {{orvel::Value(0)}, orvel::Value(1), "isEqual:", false},
    };
    for (const auto& c : cases) {
        // The rows carry no name, so the sought object and the selector are printed to tell which
        // one failed.
        EXPECT_EQ(XArrayAnalyzing::containsObjectUsingSelector(c.array, &c.object, c.selector), c.found)
            << c.object.description() << " " << c.selector;
    }
}

TEST(CollectionsArrays, InsertionAndMovingTable) {
    using namespace XMutableArrayEditing;
    // The array has to be sorted already, since the insertion looks for the place by comparing.
    // Three goes in at index 1, ahead of both equal elements, and nine after the 5, at index 5 of
    // the array that has grown to five elements.
    Array numbers{1, 3, 3, 5};
    const orvel::Value three(3), nine(9);
    EXPECT_EQ(insertObjectAtIndexUsingSelector(numbers, &three, nullptr), 1u) << "before the equal elements";
    EXPECT_EQ(insertObjectAtIndexUsingSelector(numbers, &nine, "compare:"), 5u);
    // A null object also returns 0, which is a valid index too, so only the comparison of the
    // whole array shows that nothing was inserted.
    EXPECT_EQ(insertObjectAtIndexUsingSelector(numbers, nullptr, nullptr), 0u);
    EXPECT_EQ(numbers, (Array{1, 3, 3, 3, 5, 9}));

    Array array = Letters("AB");
    const Array xy = Letters("XY");
    insertObjectsFromArray(array, &xy, 1);
    EXPECT_EQ(array, Letters("AXYB"));
    // An index past the end appends: 99 in a four-element array puts X and Y last.
    insertObjectsFromArray(array, &xy, 99);
    EXPECT_EQ(array, Letters("AXYBXY"));

    struct Case {
        const char* before;
        orvel::Data indexes;
        std::uint32_t target;
        const char* after;
        std::uint32_t result;
    };
    // The target counts positions in the array before the move, and the result is where the first
    // moved element lands. For {0, 1} to 3, taking out A and B leaves CD; two removed elements lay
    // before the target, so they go in at 3 - 2 = 1, giving CABD. Target 9 is first cut to the
    // length 4, then lowered by one to 3. The last row's two bytes are not a whole number of
    // 4-byte indexes.
    const Case cases[] = {
        {"ABCD", Indexes({0, 1}), 3, "CABD", 1},
        {"ABCD", Indexes({3}), 0, "DABC", 0},
        {"ABCD", Indexes({1}), 9, "ACDB", 3},
        {"ABCD", Indexes({4}), 0, "ABCD", kNothingMoved},     // outside the array
        {"ABCD", Indexes({2, 1}), 0, "ABCD", kNothingMoved},  // out of order
        {"ABCD", Indexes({1, 1}), 0, "ABCD", kNothingMoved},  // twice
        {"ABCD", orvel::Data{1, 0}, 0, "ABCD", kNothingMoved},
    };
    for (const Case& c : cases) {
        Array letters = Letters(c.before);
        EXPECT_EQ(moveObjectsToIndex(letters, &c.indexes, c.target), c.result)
            << c.before << " to " << c.target;
        // Checked for the refused rows as well: a bad index list must leave the array as it was,
        // not half moved.
        EXPECT_EQ(letters, Letters(c.after));
    }
    // The edits build on each other: AB becomes ZAB, then ZABZ because index 7 is past the end and
    // the object is added, which is what false reports. Replacing index 1 gives ZZBZ, and the null
    // replacement changes nothing. Removing B leaves three elements, so index 3 is then out of
    // range.
    Array letters = Letters("AB");
    EXPECT_EQ(moveObjectsToIndex(letters, nullptr, 0), kNothingMoved);
    const orvel::Value z("Z");
    EXPECT_TRUE(insertOrAddObject(letters, &z, 0));
    EXPECT_FALSE(insertOrAddObject(letters, &z, 7));
    EXPECT_TRUE(replaceOrAddObjectAtIndex(letters, 1, &z));
    EXPECT_FALSE(replaceOrAddObjectAtIndex(letters, 1, nullptr));
    EXPECT_EQ(letters, Letters("ZZBZ"));
    EXPECT_EQ(copyRemoveObjectAtIndex(letters, 2), orvel::Value("B"));
    EXPECT_FALSE(copyRemoveObjectAtIndex(letters, 3));
}

// A tree of named nodes: a node is its name, its children come from the table.
class TreeWalk : public testing::Test {
protected:
    void SetUp() override {
        // The visitor reads the node from a[1] and the depth from a[3], and answers through the
        // arguments: a[2] is the stop flag and a[4] the user data, counted up by one per visit.
        // Its return value is the array of children, or nothing for a leaf. value_or(0) lets the
        // count start when no number was passed in.
        processor.defineSelector("visit:node:stop:depth:data:", 5,
                                 [this](InvocationArguments& a) -> std::optional<orvel::Value> {
                                     const std::string name = *a[1]->asString();
                                     visits.push_back(name + "@" + std::to_string(*a[3]->toInt64()));
                                     a[4] = orvel::Value(a[4]->toInt64().value_or(0) + 1);
                                     if (name == stopAt) a[2] = orvel::Value(true);
                                     if (name == "top") return orvel::Value(Letters("ab"));
                                     if (name == "a") return orvel::Value(Letters("c"));
                                     return std::nullopt;
                                 });
    }
    XObject processor;
    std::vector<std::string> visits;
    // Name of the node at which the visitor raises the stop flag; set it before the walk starts.
    std::string stopAt;
};

TEST_F(TreeWalk, VisitsLevelByLevelUntilStopped) {
    orvel::Value count(0);
    const Array top{orvel::Value("top"), orvel::Value("z")};
    EXPECT_TRUE(XArrayAnalyzing::searchObjectTree(top, &processor, "visit:node:stop:depth:data:", &count));
    // Breadth first: z, the second root, comes before a and b, the children of top, and c, the
    // child of a, comes last.
    EXPECT_EQ(visits, (std::vector<std::string>{"top@0", "z@0", "a@1", "b@1", "c@2"}));
    EXPECT_EQ(count, orvel::Value(5)) << "the user data comes back";
    // The fixture keeps adding to visits, so the second walk needs it emptied.
    visits.clear();
    stopAt = "top";
    EXPECT_TRUE(XArrayAnalyzing::searchObjectTree(top, &processor, "visit:node:stop:depth:data:", nullptr));
    // Stopping at top drops its children and also z on the same level, yet the walk still returns
    // true. False is kept for a processor that is null or lacks the selector, as the next two
    // checks show.
    EXPECT_EQ(visits, std::vector<std::string>{"top@0"});
    EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(top, &processor, "other:", nullptr));
    EXPECT_FALSE(XArrayAnalyzing::searchObjectTree(top, nullptr, "visit:node:stop:depth:data:", nullptr));
}

TEST(CollectionsDictionaries, KeyPathsAndEditsTable) {
    const orvel::Value nested(Dictionary{{"a", orvel::Value(Dictionary{{"b", orvel::Value("leaf")}})},
                                         {"s", orvel::Value("text")}});
    using XDictionaryValue::objectForKeys;
    EXPECT_EQ(*objectForKeys(nested, std::vector<std::string>{"a", "b"}), orvel::Value("leaf"));
    EXPECT_EQ(objectForKeys(nested, std::vector<std::string>{"s", "x"}), nullptr)
        << "a string before the last key";
    EXPECT_EQ(objectForKeys(nested, std::vector<std::string>{"a", "zz"}), nullptr);
    // An empty path returns the very object passed in, so the address is compared rather than the
    // value.
    EXPECT_EQ(objectForKeys(nested, {}), &nested);
    EXPECT_EQ(XDictionaryValue::objectForKeyStrings(nested, nullptr), nullptr);

    using namespace XMutableValueEditing;
    Dictionary dictionary{{"old", orvel::Value(1)}, {"taken", orvel::Value(2)}};
    const std::string old = "old", taken = "taken", fresh = "fresh", none = "none";
    // Without leave to overwrite, a taken target key refuses the change and the old entry stays.
    // Later, with overwriting allowed, the value 1 replaces the 2 under "taken" and one entry is
    // left.
    EXPECT_FALSE(changeKey(dictionary, &old, &taken, false));
    EXPECT_EQ(dictionary.at("old"), orvel::Value(1));
    EXPECT_TRUE(changeKey(dictionary, &old, &fresh, false));
    EXPECT_FALSE(changeKey(dictionary, &none, &fresh, true));
    EXPECT_TRUE(changeKey(dictionary, &fresh, &taken, true));
    EXPECT_EQ(dictionary, (Dictionary{{"taken", orvel::Value(1)}}));
    const orvel::Value spare("spare");
    // The spare is also stored under the missing key, which is why the next call finds it with no
    // spare given.
    EXPECT_EQ(*objectForKeyWithSpare(dictionary, &none, &spare), spare);
    EXPECT_EQ(*objectForKeyWithSpare(dictionary, &none, nullptr), spare);
    EXPECT_EQ(exchangeObject(dictionary, nullptr, &none), spare);
    EXPECT_EQ(exchangeObject(dictionary, &spare, &taken), orvel::Value(1));
    EXPECT_EQ(copyRemoveObjectForKey(dictionary, &taken), spare);
    // The first removal took the entry out, so a second one has nothing to return.
    EXPECT_FALSE(copyRemoveObjectForKey(dictionary, &taken));
    setObjectForNumber(dictionary, &spare, -3);
    EXPECT_EQ(*XDictionaryValue::objectForNumber(dictionary, -3), spare);
}

TEST(CollectionsCreation, FromXmlDataAndResources) {
    const std::string xml =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>";
    const orvel::Data data(xml.begin(), xml.end());
    EXPECT_EQ(XArrayCreation::arrayWithXMLData(&data), Letters("x"));
    // The root of the text is an array, so the dictionary reader returns nothing although the XML
    // parses.
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithXMLData(&data));
    EXPECT_FALSE(XArrayCreation::arrayWithXMLData(nullptr));
    // Capturing has to start before the failing call, as the parse error is reported on standard
    // error.
    testing::internal::CaptureStderr();
    const orvel::Data broken{'<', 'p'};
    EXPECT_FALSE(XArrayCreation::arrayWithXMLData(&broken));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("arrayWithXMLData error:"), std::string::npos);

    orvel::test::TempFolder folder{"borrin-lists"};
    folder.file("B.bundle/Contents/Info.plist", "<plist><dict/></plist>");
    folder.file("B.bundle/Contents/Resources/Paths.plist", xml);
    const auto bundle = orvel::Bundle::open(folder / "B.bundle");
    const std::string name = "Paths.plist", missing = "Missing.plist";
    EXPECT_EQ(XArrayCreation::arrayWithResource(&name, &*bundle), Letters("x"));
    EXPECT_FALSE(XArrayCreation::arrayWithResource(&missing, &*bundle));
    // The resource exists but holds an array, so this fails on the type, unlike the missing name
    // above.
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithResource(&name, &*bundle));
}

}  // namespace
}  // namespace borrin
